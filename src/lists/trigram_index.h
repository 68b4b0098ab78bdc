#pragma once

// Client-side text filtering of a fetched list: every item's texts are cut into trigrams
// (three-character windows over the alphabet of the blank, the small letters and the digits;
// any other character counts as a blank), the trigrams of a filter text narrow the candidates
// to the items holding all of them, and a substring test on the item's lower-case texts
// decides.

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace lists {

// The trigrams of a text, lowered, in order of first occurrence; none below three characters.
std::vector<QString> toTrigrams(const QString &text);

class TrigramIndex {
public:
    using ItemNumber = std::uint32_t;
    using Texts = std::function<std::vector<QString>(ItemNumber)>;

    explicit TrigramIndex(Texts textsOf);
    ~TrigramIndex();
    TrigramIndex(TrigramIndex &&) noexcept;
    TrigramIndex &operator=(TrigramIndex &&) noexcept;

    // Indexes one item (again, replacing what it had). Its texts are read when the index is
    // next asked for a text (or told to read them), so a list shows its rows before they are
    // indexed; the texts function must give the same texts until then.
    void add(ItemNumber item);
    void addAll(const std::vector<ItemNumber> &items);
    // Reads and indexes the texts of the items added since the last time.
    void indexPending() const;
    // The same for as long as `budget` allows (at least one item); true once none is left.
    bool indexPending(std::chrono::nanoseconds budget) const;
    // The number of items whose texts are still to be read.
    std::size_t pendingCount() const { return m_pendingItems.size() - m_pendingDone; }

    // The items whose joined lower-case texts contain the whole lower-case text, in
    // ascending order. A text of fewer than three characters does not narrow.
    std::vector<ItemNumber> matches(const QString &text) const;

    // The number of items indexed.
    std::size_t length() const { return m_length; }
    // The bytes the index holds (posting lists, their table and the texts of the items), all
    // items read.
    std::size_t memoryUsage() const;

private:
    struct Store;

    Texts m_textsOf;
    // Per item number: whether it is indexed, and whether its texts are still to be read.
    std::vector<bool> m_indexed;
    mutable std::vector<bool> m_pending;
    // The items whose texts are still to be read, in the order they were added; the first
    // `m_pendingDone` of them have been read.
    mutable std::vector<ItemNumber> m_pendingItems;
    mutable std::size_t m_pendingDone = 0;
    // The indexed items, ascending.
    std::vector<ItemNumber> m_items;
    std::size_t m_length = 0;
    // What the texts read so far give: the posting lists and the lowered texts.
    mutable std::unique_ptr<Store> m_store;
};

} // namespace lists
