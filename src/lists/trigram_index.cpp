/*
 * Finds the items whose texts contain a search text, ignoring case, without reading every text.
 * Each item's lowered texts are joined, stored and cut into windows of three characters, and each
 * window's code leads to an ascending list of the items holding it. Adding an item only queues it;
 * its texts are read when a query, a memory count or a timed call works off the queue. A search
 * intersects the lists of its own windows and then checks the remaining candidates against the
 * stored texts, since sharing all windows does not prove a match.
 */
#include "lists/trigram_index.h"

#include <QList>
#include <QStringList>
#include <QStringView>

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>

namespace lists {

namespace {

constexpr int alphabetSize = 37;
// The greatest code is 50,652, which still fits the 16 bits a code is kept in.
constexpr std::size_t trigramCount = alphabetSize * alphabetSize * alphabetSize; // 50,653
constexpr std::uint32_t noSlot = ~std::uint32_t(0);

// The blank is 0, the small letters 1 to 26, the digits 27 to 36; anything else a blank.
int letterOf(char32_t c)
{
    // Capitals would fall through to the blank, so callers lower the text first.
    if (c >= U'a' && c <= U'z')
        return 1 + int(c - U'a');
    if (c >= U'0' && c <= U'9')
        return 27 + int(c - U'0');
    return 0;
}

// The inverse of letterOf() for 0 to 36: 1 gives "a", 27 gives "0". Characters that were folded
// into the blank come back as a blank.
QChar letterText(int letter)
{
    if (letter == 0)
        return QLatin1Char(' ');
    if (letter <= 26)
        return QLatin1Char(char('a' + letter - 1));
    return QLatin1Char(char('0' + letter - 27));
}

// Reads the three letters as digits of a number in base 37: "abc" is 1 * 1369 + 2 * 37 + 3 = 1446.
std::uint16_t codeOf(char32_t a, char32_t b, char32_t c)
{
    return std::uint16_t(letterOf(a) * alphabetSize * alphabetSize + letterOf(b) * alphabetSize + letterOf(c));
}

// Appends the code of every window of an already lowered text, repeats included.
void appendTrigramCodes(QStringView lower, std::vector<std::uint16_t> &codes)
{
    // Whole code points are counted, so a character outside the basic plane takes one place in a
    // window and not two.
    const QList<uint> points = lower.toUcs4();
    for (qsizetype i = 0; i + 2 < points.size(); ++i)
        codes.push_back(codeOf(points[i], points[i + 1], points[i + 2]));
}

// The same over a text of Latin-1 characters, one byte each.
void appendTrigramCodes(std::string_view latin1, std::vector<std::uint16_t> &codes)
{
    const auto point = [&](std::size_t i) { return char32_t(static_cast<unsigned char>(latin1[i])); };
    // Written as i + 2 < size because size - 2 would wrap around for texts shorter than two bytes.
    // Such texts yield no code.
    for (std::size_t i = 0; i + 2 < latin1.size(); ++i)
        codes.push_back(codeOf(point(i), point(i + 1), point(i + 2)));
}

void sortUnique(std::vector<std::uint16_t> &codes)
{
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
}

bool isLatin1(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x100; });
}

// The items of one trigram, ascending: the gaps between them as variable-length numbers
// (seven bits a byte, the first item as it is), or, once that takes more room, one bit per
// item number.
struct Posting {
    // Holds either gap bytes or item bits, depending on `dense`; the two must never be mixed.
    std::vector<std::uint8_t> data;
    std::uint32_t count = 0;
    // The greatest item held and the base of the next gap; without meaning while `count` is 0.
    std::uint32_t last = 0;
    bool dense = false;

    // Valid for the dense form only. Item 13 is bit 5 of byte 1; an item beyond the last byte is
    // not held.
    bool has(std::uint32_t item) const
    {
        return (item >> 3) < data.size() && (data[item >> 3] >> (item & 7) & 1) != 0;
    }

    // The item must be greater than every item held, otherwise the unsigned gap wraps around. In
    // the sparse form a gap of 300 becomes the bytes 0xAC 0x02: the low seven bits with the
    // continuation bit set, then the remaining 2.
    void append(std::uint32_t item)
    {
        if (dense) {
            if ((item >> 3) >= data.size())
                data.resize((item >> 3) + 1, 0);
            data[item >> 3] |= std::uint8_t(1u << (item & 7));
        } else {
            std::uint32_t gap = count == 0 ? item : item - last;
            while (gap >= 0x80) {
                data.push_back(std::uint8_t(gap | 0x80));
                gap >>= 7;
            }
            data.push_back(std::uint8_t(gap));
        }
        // Both are updated before the switch below, because makeDense() sizes its bits by `last`
        // and decodes `count` items. With the items 0, 1, 2 and so on, the switch comes at item 9,
        // when 10 bytes exceed 1 + 8.
        ++count;
        last = item;
        // The bits of every item number up to this one take fewer bytes now.
        if (!dense && data.size() > (item >> 3) + 8)
            makeDense();
    }

    // Calls `f` with every item in ascending order.
    template <typename F>
    void forEach(F &&f) const
    {
        if (dense) {
            for (std::size_t byte = 0; byte < data.size(); ++byte) {
                // Takes the lowest set bit and then clears it, so the order stays ascending: 0x28
                // in byte 1 gives 11, then 13. The loop ends at zero, for which __builtin_ctz is
                // undefined.
                for (unsigned bits = data[byte]; bits != 0; bits &= bits - 1)
                    f(std::uint32_t(byte * 8 + unsigned(__builtin_ctz(bits))));
            }
            return;
        }
        std::uint32_t item = 0;
        std::size_t i = 0;
        for (std::uint32_t n = 0; n < count; ++n) {
            std::uint32_t gap = 0;
            int shift = 0;
            std::uint8_t byte = 0;
            // Puts seven bits at a time back together, lowest first: 0xAC 0x02 gives 44 + (2 << 7)
            // = 300. The clear top bit ends the number.
            do {
                byte = data[i++];
                gap |= std::uint32_t(byte & 0x7F) << shift;
                shift += 7;
            } while (byte & 0x80);
            item = n == 0 ? gap : item + gap;
            f(item);
        }
    }

    std::vector<std::uint32_t> items() const
    {
        std::vector<std::uint32_t> out;
        out.reserve(count);
        forEach([&](std::uint32_t item) { out.push_back(item); });
        return out;
    }

    // Keeps `items` (ascending) as the items of this trigram.
    void assign(const std::vector<std::uint32_t> &items)
    {
        // Starts over in the sparse form, so append() chooses the form afresh for the new items.
        data.clear();
        count = 0;
        last = 0;
        dense = false;
        for (const std::uint32_t item : items)
            append(item);
        data.shrink_to_fit();
    }

    void insert(std::uint32_t item)
    {
        // Items arriving in ascending order are appended cheaply. Any other is placed by decoding
        // and rebuilding the whole list, and one already held leaves it unchanged.
        if (count == 0 || item > last) {
            append(item);
            return;
        }
        std::vector<std::uint32_t> all = items();
        const auto at = std::lower_bound(all.begin(), all.end(), item);
        if (at != all.end() && *at == item)
            return;
        all.insert(at, item);
        assign(all);
    }

    // A gap list cannot be shortened in place, so it is decoded and rebuilt. The last item's
    // removal leaves an empty list that keeps its slot, which is why matches() also tests `count`.
    void remove(std::uint32_t item)
    {
        std::vector<std::uint32_t> all = items();
        const auto at = std::lower_bound(all.begin(), all.end(), item);
        if (at == all.end() || *at != item)
            return;
        all.erase(at);
        assign(all);
    }

    std::size_t bytes() const { return sizeof(Posting) + data.capacity(); }

private:
    // `dense` must stay false until the bits are complete, since forEach() picks its decoding by
    // it and still has to read the gaps.
    void makeDense()
    {
        std::vector<std::uint8_t> bits((last >> 3) + 1, 0);
        forEach([&](std::uint32_t item) { bits[item >> 3] |= std::uint8_t(1u << (item & 7)); });
        data = std::move(bits);
        dense = true;
    }
};

// Keeps of the ascending `candidates` those `posting` holds.
void intersectInto(std::vector<std::uint32_t> &candidates, const Posting &posting)
{
    // Bits can be tested at random, so only the candidates are visited; gaps can only be read from
    // the front, so the sparse form is merged with the candidates in one pass. Both ways keep the
    // ascending order.
    if (posting.dense) {
        std::erase_if(candidates, [&](std::uint32_t item) { return !posting.has(item); });
        return;
    }
    std::vector<std::uint32_t> out;
    out.reserve(std::min<std::size_t>(candidates.size(), posting.count));
    auto next = candidates.begin();
    posting.forEach([&](std::uint32_t item) {
        while (next != candidates.end() && *next < item)
            ++next;
        if (next != candidates.end() && *next == item)
            out.push_back(item);
    });
    candidates.swap(out);
}

// Where an item's lowered texts, joined with a blank, are kept: `size` characters from
// `offset` on in Latin-1 block `block` or, with `wideBit` set in `size`, in the UTF-16 texts.
struct TextRef {
    // Leaves 31 bits for the length. `none` has this bit set as well, so it must be ruled out
    // before a reference is read.
    static constexpr std::uint32_t wideBit = 0x8000'0000u;
    static constexpr std::uint32_t none = ~std::uint32_t(0);
    std::uint32_t block = 0;
    std::uint32_t offset = 0;
    std::uint32_t size = none;
};

// Latin-1 texts one after another in blocks of 64 KiB (a longer text has a block of its own),
// so that adding texts never moves those kept.
constexpr std::size_t textBlockSize = 64 * 1024;

} // namespace

// Everything derived from the items' texts: the posting lists by trigram and the lowered texts
// they were made from, which serve both to verify matches and to find an item's old trigrams
// again.
struct TrigramIndex::Store {
    // Per trigram code the number of its posting list in `postings`, or none.
    std::vector<std::uint32_t> postingNumbers = std::vector<std::uint32_t>(trigramCount, noSlot);
    // Grows only when a trigram first occurs, so unused codes cost just a number in the table
    // above. Growth may move the lists, hence references to them are short-lived.
    std::vector<Posting> postings;
    // Indexed by item number; a number not indexed yet holds `none`.
    std::vector<TextRef> texts;
    std::vector<std::string> latin1;
    std::u16string wide;

    const Posting *posting(std::uint16_t code) const
    {
        return postingNumbers[code] == noSlot ? nullptr : &postings[postingNumbers[code]];
    }

    Posting &postingFor(std::uint16_t code)
    {
        if (postingNumbers[code] == noSlot) {
            postingNumbers[code] = std::uint32_t(postings.size());
            postings.emplace_back();
        }
        return postings[postingNumbers[code]];
    }

    // Yields the same codes each time for a stored text, which lets index() undo an earlier
    // indexing without keeping a list of codes per item.
    void codesOf(const TextRef &ref, std::vector<std::uint16_t> &codes) const
    {
        if (ref.size & TextRef::wideBit)
            appendTrigramCodes(QStringView(wide.data() + ref.offset, qsizetype(ref.size & ~TextRef::wideBit)), codes);
        else
            appendTrigramCodes(latin1Text(ref), codes);
    }

    std::string_view latin1Text(const TextRef &ref) const
    {
        return std::string_view(latin1[ref.block].data() + ref.offset, ref.size);
    }

    // The text must have passed isLatin1(), as each character is cut to one byte.
    TextRef keepLatin1(const QString &joined)
    {
        const std::size_t size = std::size_t(joined.size());
        // A block is filled only up to its reserved capacity, so its characters never move. When
        // the text does not fit, a new block is started and the rest of the old one stays unused.
        if (latin1.empty() || latin1.back().size() + size > latin1.back().capacity()) {
            latin1.emplace_back();
            latin1.back().reserve(std::max(size, textBlockSize));
        }
        std::string &block = latin1.back();
        TextRef ref{std::uint32_t(latin1.size() - 1), std::uint32_t(block.size()), std::uint32_t(size)};
        for (const QChar c : joined)
            block.push_back(char(c.unicode()));
        return ref;
    }

    void index(ItemNumber item, const std::vector<QString> &itemTexts)
    {
        if (texts.size() <= item)
            texts.resize(std::size_t(item) + 1);
        std::vector<std::uint16_t> codes;
        // An item indexed before loses its old trigrams first.
        if (texts[item].size != TextRef::none) {
            codesOf(texts[item], codes);
            sortUnique(codes);
            // The posting number needs no check: each of these codes was given a list when the
            // item was indexed before.
            for (const std::uint16_t code : codes)
                postings[postingNumbers[code]].remove(item);
            codes.clear();
        }

        // The blank between texts takes part in the windows: "ab" and "cd" become "ab cd", so a
        // search for "b c" matches across the two.
        QString joined;
        bool first = true;
        for (const QString &text : itemTexts) {
            if (!first)
                joined += QLatin1Char(' ');
            first = false;
            joined += text.toLower();
        }
        TextRef ref;
        if (isLatin1(joined)) {
            ref = keepLatin1(joined);
        } else {
            ref.offset = std::uint32_t(wide.size());
            ref.size = std::uint32_t(joined.size()) | TextRef::wideBit;
            wide.append(reinterpret_cast<const char16_t *>(joined.utf16()), std::size_t(joined.size()));
        }
        texts[item] = ref;
        codesOf(ref, codes);
        // Without this, a trigram repeated in the text would make insert() decode the list again
        // merely to find the item present.
        sortUnique(codes);
        for (const std::uint16_t code : codes)
            postingFor(code).insert(item);
    }

    // Gives back what the lists grew beyond their items.
    void trim()
    {
        for (Posting &posting : postings) {
            if (posting.data.capacity() > posting.data.size() + 16)
                posting.data.shrink_to_fit();
        }
    }

    // Only a hint to the processor; it changes no result. Wide texts are left out.
    void prefetch(ItemNumber item) const
    {
        const TextRef &ref = texts[item];
        if (!(ref.size & TextRef::wideBit))
            __builtin_prefetch(latin1[ref.block].data() + ref.offset);
    }

    bool contains(ItemNumber item, QStringView needle, const std::string &latin1Needle, bool needleIsLatin1) const
    {
        const TextRef &ref = texts[item];
        if (ref.size & TextRef::wideBit)
            return QStringView(wide.data() + ref.offset, qsizetype(ref.size & ~TextRef::wideBit)).contains(needle);
        // A Latin-1 text cannot hold a search text with other characters, so that case is answered
        // without a search.
        return needleIsLatin1 && latin1Text(ref).find(latin1Needle) != std::string_view::npos;
    }
};

// Gives the distinct trigrams in order of first occurrence: "abcabc" gives "abc", "bca", "cab",
// and "A-B" gives "a b".
std::vector<QString> toTrigrams(const QString &text)
{
    std::vector<std::uint16_t> codes;
    const QString lower = text.toLower();
    appendTrigramCodes(QStringView(lower), codes);
    std::vector<std::uint16_t> firstOccurrences;
    for (const std::uint16_t code : codes)
        if (std::find(firstOccurrences.begin(), firstOccurrences.end(), code) == firstOccurrences.end())
            firstOccurrences.push_back(code);
    std::vector<QString> trigrams;
    for (const std::uint16_t code : firstOccurrences) {
        QString trigram;
        // Takes the base-37 digits apart again: 1446 gives 1, 2 and 3, which is "abc".
        trigram += letterText(code / (alphabetSize * alphabetSize));
        trigram += letterText((code / alphabetSize) % alphabetSize);
        trigram += letterText(code % alphabetSize);
        trigrams.push_back(trigram);
    }
    return trigrams;
}

TrigramIndex::TrigramIndex(Texts textsOf) : m_textsOf(std::move(textsOf)) {}
// Defaulted here because destroying or moving the owned store needs the complete Store type, which
// is defined above.
TrigramIndex::~TrigramIndex() = default;
TrigramIndex::TrigramIndex(TrigramIndex &&) noexcept = default;
TrigramIndex &TrigramIndex::operator=(TrigramIndex &&) noexcept = default;

// Adding a known item again does not count it twice but queues it, so its texts are read anew. No
// text is read here.
void TrigramIndex::add(ItemNumber item)
{
    if (item >= m_indexed.size()) {
        m_indexed.resize(item + 1, false);
        m_pending.resize(item + 1, false);
    }
    if (!m_indexed[item]) {
        m_indexed[item] = true;
        ++m_length;
        // `m_items` stays ascending without duplicates, as matches() returns it directly or scans
        // it in order.
        if (m_items.empty() || m_items.back() < item)
            m_items.push_back(item);
        else
            m_items.insert(std::lower_bound(m_items.begin(), m_items.end(), item), item);
    }
    // An item waits in the queue at most once, however often it is added before its turn.
    if (!m_pending[item]) {
        m_pending[item] = true;
        m_pendingItems.push_back(item);
    }
}

void TrigramIndex::addAll(const std::vector<ItemNumber> &items)
{
    m_pendingItems.reserve(m_pendingItems.size() + items.size());
    for (const ItemNumber item : items)
        add(item);
}

void TrigramIndex::indexPending() const
{
    // The greatest duration stands for no limit; the clock is then not consulted between items.
    indexPending(std::chrono::nanoseconds::max());
}

// Works off the queue until it is empty or the budget is spent, and answers whether nothing is
// left. A stopped run continues at `m_pendingDone` on the next call.
bool TrigramIndex::indexPending(std::chrono::nanoseconds budget) const
{
    if (pendingCount() == 0)
        return true;
    if (!m_store)
        m_store = std::make_unique<Store>();
    m_store->texts.reserve(m_indexed.size());
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const bool timed = budget != std::chrono::nanoseconds::max();
    for (std::size_t n = 0; m_pendingDone < m_pendingItems.size(); ++n) {
        // The clock is read only every 16 items, and first after 16, so even a budget of zero
        // makes progress on each call.
        if (timed && n > 0 && n % 16 == 0 && Clock::now() - start >= budget)
            break;
        const ItemNumber item = m_pendingItems[m_pendingDone++];
        // Cleared as the item is taken, so that a later add() queues it again.
        m_pending[item] = false;
        m_store->index(item, m_textsOf(item));
    }
    if (m_pendingDone < m_pendingItems.size())
        return false;
    // The queue is emptied only once all is done; until then the finished items stay in front of
    // `m_pendingDone`.
    m_pendingItems.clear();
    m_pendingItems.shrink_to_fit();
    m_pendingDone = 0;
    m_store->trim();
    return true;
}

std::vector<TrigramIndex::ItemNumber> TrigramIndex::matches(const QString &text) const
{
    // Every item's texts hold the empty text: no text needs reading for it.
    if (text.isEmpty() || m_items.empty())
        return text.isEmpty() ? m_items : std::vector<ItemNumber>();
    // Runs without a budget, so the first search after many additions bears the whole cost of
    // indexing them.
    indexPending();
    if (!m_store)
        return {};
    const QString lower = text.toLower();
    // A match holds the whole text, so every window of it: the candidates are the items
    // holding all its trigrams, the shortest list first.
    std::vector<std::uint16_t> codes;
    appendTrigramCodes(QStringView(lower), codes);
    sortUnique(codes);
    std::vector<const Posting *> lists;
    for (const std::uint16_t code : codes) {
        const Posting *posting = m_store->posting(code);
        // A window that no item holds rules out every match.
        if (!posting || posting->count == 0)
            return {};
        lists.push_back(posting);
    }
    // Starting with the shortest list keeps the candidates few for every later intersection.
    std::sort(lists.begin(), lists.end(), [](const Posting *a, const Posting *b) { return a->count < b->count; });
    std::vector<ItemNumber> candidates;
    if (!lists.empty()) {
        candidates = lists.front()->items();
        for (std::size_t i = 1; i < lists.size() && !candidates.empty(); ++i)
            intersectInto(candidates, *lists[i]);
    }
    // A text of three letters or digits is its own trigram: every candidate holds it as it is.
    if (lower.size() == 3 && codes.size() == 1 &&
        std::all_of(lower.begin(), lower.end(), [](QChar c) { return letterOf(c.unicode()) != 0; }))
        return candidates;
    // Candidates still need checking: "abc bcd" holds both windows of "abcd" but not the text, and
    // "a-b" shares its code with "a b". A search text under three characters has no window, so all
    // items are scanned.
    const std::vector<ItemNumber> &pool = lists.empty() ? m_items : candidates;
    const bool needleIsLatin1 = isLatin1(lower);
    const std::string latin1Needle = needleIsLatin1 ? lower.toLatin1().toStdString() : std::string();
    std::vector<ItemNumber> result;
    constexpr std::size_t ahead = 8;
    for (std::size_t i = 0; i < pool.size(); ++i) {
        // The candidates' texts lie apart: the next ones are fetched while this one is read.
        if (i + ahead < pool.size())
            m_store->prefetch(pool[i + ahead]);
        if (m_store->contains(pool[i], lower, latin1Needle, needleIsLatin1))
            result.push_back(pool[i]);
    }
    // Ascending, because the pool is walked in order.
    return result;
}

std::size_t TrigramIndex::memoryUsage() const
{
    // Indexes what is pending first, so the figure covers all added items, at the cost of possibly
    // reading many texts.
    indexPending();
    // The two flag vectors are counted at one bit an entry.
    std::size_t bytes = m_items.capacity() * sizeof(ItemNumber) + m_indexed.capacity() / 8 +
                        m_pending.capacity() / 8 + m_pendingItems.capacity() * sizeof(ItemNumber);
    if (!m_store)
        return bytes;
    // Only the spare places of `postings` are counted here, as bytes() includes the size of each
    // list in use.
    bytes += m_store->postingNumbers.capacity() * sizeof(std::uint32_t) + m_store->texts.capacity() * sizeof(TextRef) +
             m_store->latin1.capacity() * sizeof(std::string) + m_store->wide.capacity() * sizeof(char16_t) +
             (m_store->postings.capacity() - m_store->postings.size()) * sizeof(Posting);
    for (const std::string &block : m_store->latin1)
        bytes += block.capacity();
    for (const Posting &posting : m_store->postings)
        bytes += posting.bytes();
    return bytes;
}

} // namespace lists
