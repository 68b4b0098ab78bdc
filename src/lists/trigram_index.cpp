#include "lists/trigram_index.h"

#include <QList>
#include <QStringList>
#include <QStringView>

#include <algorithm>
#include <iterator>

namespace lists {

namespace {

constexpr int alphabetSize = 37;
constexpr std::size_t trigramCount = alphabetSize * alphabetSize * alphabetSize; // 50,653

// The blank is 0, the small letters 1 to 26, the digits 27 to 36; anything else a blank.
int letterOf(char32_t c)
{
    if (c >= U'a' && c <= U'z')
        return 1 + int(c - U'a');
    if (c >= U'0' && c <= U'9')
        return 27 + int(c - U'0');
    return 0;
}

QChar letterText(int letter)
{
    if (letter == 0)
        return QLatin1Char(' ');
    if (letter <= 26)
        return QLatin1Char(char('a' + letter - 1));
    return QLatin1Char(char('0' + letter - 27));
}

// Appends the code of every window of an already lowered text, repeats included.
void appendTrigramCodes(const QString &lower, std::vector<std::uint16_t> &codes)
{
    const QList<uint> points = QStringView(lower).toUcs4();
    for (qsizetype i = 0; i + 2 < points.size(); ++i)
        codes.push_back(std::uint16_t(letterOf(points[i]) * alphabetSize * alphabetSize +
                                      letterOf(points[i + 1]) * alphabetSize + letterOf(points[i + 2])));
}

void sortUnique(std::vector<std::uint16_t> &codes)
{
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
}

void intersectInto(std::vector<std::uint32_t> &candidates, const std::vector<std::uint32_t> &items)
{
    std::vector<std::uint32_t> out;
    out.reserve(std::min(candidates.size(), items.size()));
    std::set_intersection(candidates.begin(), candidates.end(), items.begin(), items.end(), std::back_inserter(out));
    candidates.swap(out);
}

} // namespace

std::vector<QString> toTrigrams(const QString &text)
{
    std::vector<std::uint16_t> codes;
    appendTrigramCodes(text.toLower(), codes);
    std::vector<std::uint16_t> firstOccurrences;
    for (const std::uint16_t code : codes)
        if (std::find(firstOccurrences.begin(), firstOccurrences.end(), code) == firstOccurrences.end())
            firstOccurrences.push_back(code);
    std::vector<QString> trigrams;
    for (const std::uint16_t code : firstOccurrences) {
        QString trigram;
        trigram += letterText(code / (alphabetSize * alphabetSize));
        trigram += letterText((code / alphabetSize) % alphabetSize);
        trigram += letterText(code % alphabetSize);
        trigrams.push_back(trigram);
    }
    return trigrams;
}

TrigramIndex::TrigramIndex(Texts textsOf) : m_textsOf(std::move(textsOf)) {}

void TrigramIndex::add(ItemNumber item)
{
    if (item >= m_indexed.size()) {
        m_indexed.resize(item + 1, false);
        m_pending.resize(item + 1, false);
    }
    if (!m_indexed[item]) {
        m_indexed[item] = true;
        ++m_length;
        if (m_items.empty() || m_items.back() < item)
            m_items.push_back(item);
        else
            m_items.insert(std::lower_bound(m_items.begin(), m_items.end(), item), item);
    }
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
    if (m_pendingItems.empty())
        return;
    if (m_trigramItems.empty())
        m_trigramItems.resize(trigramCount);
    if (m_itemTrigrams.size() < m_indexed.size()) {
        m_itemTrigrams.resize(m_indexed.size());
        m_lowerTexts.resize(m_indexed.size());
    }
    const std::vector<ItemNumber> pending = std::move(m_pendingItems);
    m_pendingItems.clear();
    for (const ItemNumber item : pending) {
        m_pending[item] = false;
        indexTexts(item);
    }
}

void TrigramIndex::indexTexts(ItemNumber item) const
{
    // An item indexed before loses its old trigrams first.
    for (const std::uint16_t code : m_itemTrigrams[item]) {
        std::vector<ItemNumber> &posting = m_trigramItems[code];
        posting.erase(std::lower_bound(posting.begin(), posting.end(), item));
    }

    QString joined;
    std::vector<std::uint16_t> codes;
    bool first = true;
    for (const QString &text : m_textsOf(item)) {
        const QString lower = text.toLower();
        if (!first)
            joined += QLatin1Char(' ');
        first = false;
        joined += lower;
        appendTrigramCodes(lower, codes);
    }
    sortUnique(codes);
    codes.shrink_to_fit();
    m_lowerTexts[item] = joined;
    for (const std::uint16_t code : codes) {
        std::vector<ItemNumber> &posting = m_trigramItems[code];
        // Items mostly come in ascending order, so appending keeps the list sorted.
        if (posting.empty() || posting.back() < item)
            posting.push_back(item);
        else
            posting.insert(std::lower_bound(posting.begin(), posting.end(), item), item);
    }
    m_itemTrigrams[item] = std::move(codes);
}

std::vector<TrigramIndex::ItemNumber> TrigramIndex::matchesToken(const std::vector<std::uint16_t> &trigrams,
                                                                 bool &all) const
{
    all = trigrams.empty();
    if (all)
        return {};
    // Starting from the shortest posting list keeps every intersection small.
    std::vector<std::uint16_t> order = trigrams;
    std::sort(order.begin(), order.end(), [this](std::uint16_t a, std::uint16_t b) {
        return m_trigramItems[a].size() < m_trigramItems[b].size();
    });
    std::vector<ItemNumber> candidates = m_trigramItems[order.front()];
    for (std::size_t i = 1; i < order.size() && !candidates.empty(); ++i)
        intersectInto(candidates, m_trigramItems[order[i]]);
    return candidates;
}

std::vector<TrigramIndex::ItemNumber> TrigramIndex::matches(const QString &text) const
{
    // Every item's texts hold the empty text: no text needs reading for it.
    if (text.isEmpty() || m_items.empty())
        return text.isEmpty() ? m_items : std::vector<ItemNumber>();
    indexPending();
    const QString lower = text.toLower();
    bool allItems = true;
    std::vector<ItemNumber> candidates;
    for (const QString &word : lower.split(QLatin1Char(' '), Qt::KeepEmptyParts)) {
        bool all = false;
        std::vector<std::uint16_t> codes;
        appendTrigramCodes(word, codes);
        sortUnique(codes);
        std::vector<ItemNumber> found = matchesToken(codes, all);
        if (all)
            continue;
        if (allItems) {
            candidates = std::move(found);
            allItems = false;
        } else {
            intersectInto(candidates, found);
        }
        if (candidates.empty())
            return {};
    }
    const std::vector<ItemNumber> &pool = allItems ? m_items : candidates;
    std::vector<ItemNumber> result;
    for (const ItemNumber item : pool) {
        if (m_lowerTexts[item].contains(lower))
            result.push_back(item);
    }
    return result;
}

std::size_t TrigramIndex::memoryUsage() const
{
    indexPending();
    std::size_t bytes = m_trigramItems.capacity() * sizeof(std::vector<ItemNumber>);
    for (const std::vector<ItemNumber> &posting : m_trigramItems)
        bytes += posting.capacity() * sizeof(ItemNumber);
    bytes += m_itemTrigrams.capacity() * sizeof(std::vector<std::uint16_t>);
    for (const std::vector<std::uint16_t> &codes : m_itemTrigrams)
        bytes += codes.capacity() * sizeof(std::uint16_t);
    for (const QString &text : m_lowerTexts)
        bytes += sizeof(QString) + std::size_t(text.capacity()) * sizeof(QChar);
    bytes += m_items.capacity() * sizeof(ItemNumber) + m_indexed.capacity() / 8;
    return bytes;
}

} // namespace lists
