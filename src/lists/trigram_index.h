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

    // Indexes one item (again, replacing what it had). Its texts are read when the index is
    // next asked for a text (or told to read them), so a list shows its rows before they are
    // indexed; the texts function must give the same texts until then.
    void add(ItemNumber item);
    void addAll(const std::vector<ItemNumber> &items);
    // Reads and indexes the texts of the items added since the last time.
    void indexPending() const;

    // The items whose joined lower-case texts contain the whole lower-case text, in
    // ascending order. Words of fewer than three characters (also empty ones) do not narrow.
    std::vector<ItemNumber> matches(const QString &text) const;

    // The number of items indexed.
    std::size_t length() const { return m_length; }
    // The bytes the index holds (posting lists, trigrams and texts of the items), all items read.
    std::size_t memoryUsage() const;

private:
    // The items holding every trigram of `word`; all when it has none (`all` set).
    std::vector<ItemNumber> matchesToken(const std::vector<std::uint16_t> &trigrams, bool &all) const;
    void indexTexts(ItemNumber item) const;

    Texts m_textsOf;
    // Per item number: whether it is indexed, and whether its texts are still to be read.
    std::vector<bool> m_indexed;
    mutable std::vector<bool> m_pending;
    // The items whose texts are still to be read, in the order they were added.
    mutable std::vector<ItemNumber> m_pendingItems;
    // The indexed items, ascending.
    std::vector<ItemNumber> m_items;
    std::size_t m_length = 0;
    // What the texts read so far give: one sorted posting list per trigram code; per item
    // number its trigram codes and its texts joined with a blank, lowered.
    mutable std::vector<std::vector<ItemNumber>> m_trigramItems;
    mutable std::vector<std::vector<std::uint16_t>> m_itemTrigrams;
    mutable std::vector<QString> m_lowerTexts;
};

} // namespace lists
