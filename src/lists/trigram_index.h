#pragma once

// Client-side text filtering of a fetched list: every item's texts are cut into trigrams
// (three-character windows over the alphabet of the blank, the small letters and the digits;
// any other character counts as a blank), the words of a filter text narrow the candidates to
// the items holding all their trigrams, and a substring test on the item's lower-case texts
// decides.

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace lists {

// The trigrams of a text, lowered, in order of first occurrence; none below three characters.
std::vector<QString> toTrigrams(const QString &text);

class TrigramIndex {
public:
    using ItemNumber = std::uint32_t;
    using Texts = std::function<std::vector<QString>(ItemNumber)>;

    explicit TrigramIndex(Texts textsOf);

    // Indexes one item (again, replacing what it had).
    void add(ItemNumber item);
    void addAll(const std::vector<ItemNumber> &items);

    // The items whose joined lower-case texts contain the whole lower-case text, in
    // ascending order. Words of fewer than three characters (also empty ones) do not narrow.
    std::vector<ItemNumber> matches(const QString &text) const;

    // The number of items indexed.
    std::size_t length() const { return m_length; }
    // The bytes the index holds (posting lists, trigrams and texts of the items).
    std::size_t memoryUsage() const;

private:
    // The items holding every trigram of `word`; all when it has none (`all` set).
    std::vector<ItemNumber> matchesToken(const std::vector<std::uint16_t> &trigrams, bool &all) const;

    Texts m_textsOf;
    // One sorted posting list per trigram code.
    std::vector<std::vector<ItemNumber>> m_trigramItems;
    // Per item number: its trigram codes, and whether it is indexed.
    std::vector<std::vector<std::uint16_t>> m_itemTrigrams;
    std::vector<bool> m_indexed;
    // Per item number: its texts joined with a blank, lowered.
    std::vector<QString> m_lowerTexts;
    // The indexed items, ascending.
    std::vector<ItemNumber> m_items;
    std::size_t m_length = 0;
};

} // namespace lists
