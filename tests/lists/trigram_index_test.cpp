// The trigram index: the trigrams of a text, word matching and the final substring test,
// checked against a literal reading of the rules over generated texts.
#include "lists/trigram_index.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <random>
#include <set>

namespace {

using lists::TrigramIndex;
using lists::toTrigrams;

// Leaves the order of the trigrams out of a comparison.
std::set<QString> asSet(const std::vector<QString> &trigrams)
{
    return {trigrams.begin(), trigrams.end()};
}

TEST(TrigramIndexTest, TrigramsOfATextLowerAndBlankOutOtherCharacters)
{
    // The text becomes "ab 1" once lowered and with the hyphen blanked, and a window of three
    // characters moves over it one step at a time.
    EXPECT_EQ(toTrigrams(QStringLiteral("Ab-1")), (std::vector<QString>{QStringLiteral("ab "), QStringLiteral("b 1")}));
    EXPECT_TRUE(toTrigrams(QStringLiteral("ab")).empty());
    // Both windows of "aaaa" read "aaa", and a repeated trigram is given once.
    EXPECT_EQ(toTrigrams(QStringLiteral("aaaa")), (std::vector<QString>{QStringLiteral("aaa")}));
    // The é is blanked like punctuation, although it is a letter. Only the later substring test
    // can tell "café" from "caf-".
    EXPECT_EQ(asSet(toTrigrams(QStringLiteral("Café"))), (std::set<QString>{QStringLiteral("caf"), QStringLiteral("af ")}));
    // A character outside the basic plane is one character, not two.
    EXPECT_EQ(toTrigrams(QStringLiteral("a\U0001F600b")), (std::vector<QString>{QStringLiteral("a b")}));
}

struct Items {
    std::vector<std::vector<QString>> texts;
    // The returned function keeps a pointer to this object, so the Items must outlive the index
    // and stay where it is. It looks the texts up at each call, so a changed text is seen the next
    // time the index reads that item.
    TrigramIndex::Texts function() const
    {
        return [this](TrigramIndex::ItemNumber item) { return texts[item]; };
    }
};

TEST(TrigramIndexTest, WordsNarrowAndTheWholeTextDecides)
{
    Items items{{{QStringLiteral("Pump station"), QStringLiteral("North")},
                 {QStringLiteral("Café Road")},
                 {QStringLiteral("Valve")}}};
    TrigramIndex index(items.function());
    index.addAll({0, 1, 2});
    EXPECT_EQ(index.length(), 3u);

    EXPECT_EQ(index.matches(QStringLiteral("pump")), (std::vector<TrigramIndex::ItemNumber>{0}));
    // The words come from two texts of item 0. They match because the texts are joined by a blank,
    // as in "pump station north".
    EXPECT_EQ(index.matches(QStringLiteral("station north")), (std::vector<TrigramIndex::ItemNumber>{0}));
    // Item 0 holds both words and passes the narrowing, but its joined text has them in the other
    // order.
    EXPECT_TRUE(index.matches(QStringLiteral("north pump")).empty());
    EXPECT_EQ(index.matches(QString()), (std::vector<TrigramIndex::ItemNumber>{0, 1, 2}));
    EXPECT_EQ(index.matches(QStringLiteral("CAFÉ")), (std::vector<TrigramIndex::ItemNumber>{1}));
    // "cafe" needs the trigram "afe". Item 1 has "af " in its place, so it drops out before the
    // substring test.
    EXPECT_TRUE(index.matches(QStringLiteral("cafe")).empty());
    // Two letters make no trigram and narrow nothing, so the substring test alone picks "Valve".
    EXPECT_EQ(index.matches(QStringLiteral("al")), (std::vector<TrigramIndex::ItemNumber>{2}));

    // Indexing an item again replaces its texts.
    items.texts[2] = {QStringLiteral("Pump house")};
    index.add(2);
    EXPECT_EQ(index.length(), 3u);
    EXPECT_EQ(index.matches(QStringLiteral("pump")), (std::vector<TrigramIndex::ItemNumber>{0, 2}));
    // The former trigrams of item 2 must go as well, or the item would still be found by its old
    // text.
    EXPECT_TRUE(index.matches(QStringLiteral("valve")).empty());
}

// A list shows its rows before their texts are read: the index reads an item's texts once,
// on the first text it is asked for, and again only after the item is added again.
TEST(TrigramIndexTest, ReadsTextsOnlyWhenAskedForAText)
{
    std::vector<std::vector<QString>> texts = {{QStringLiteral("Pump station")}, {QStringLiteral("Valve")}};
    // There are three counters for two items because item 2 is added further down.
    std::vector<int> reads(3, 0);
    // The function captures both vectors by reference and indexes them at each call, so the
    // push_back below may move the texts without harm.
    TrigramIndex index([&](TrigramIndex::ItemNumber item) {
        ++reads[item];
        return texts[item];
    });
    EXPECT_TRUE(index.matches(QStringLiteral("pump")).empty()) << "nothing indexed";
    index.addAll({0, 1});
    EXPECT_EQ(index.length(), 2u);
    EXPECT_EQ(index.matches(QString()), (std::vector<TrigramIndex::ItemNumber>{0, 1}));
    // An empty text matches every indexed item without reading a single one.
    EXPECT_EQ(reads, (std::vector<int>{0, 0, 0}));

    EXPECT_EQ(index.matches(QStringLiteral("pump")), (std::vector<TrigramIndex::ItemNumber>{0}));
    EXPECT_EQ(index.matches(QStringLiteral("va")), (std::vector<TrigramIndex::ItemNumber>{1}));
    EXPECT_EQ(reads, (std::vector<int>{1, 1, 0}));

    // An item added again and a new one are read at the next text; the others are not.
    texts[1] = {QStringLiteral("Pump house")};
    texts.push_back({QStringLiteral("Pumping main")});
    // Adding item 1 twice before the next query must cost one read, not two: its count goes from 1
    // to 2.
    index.add(1);
    index.add(1);
    index.add(2);
    EXPECT_EQ(index.length(), 3u);
    EXPECT_EQ(index.matches(QStringLiteral("pump")), (std::vector<TrigramIndex::ItemNumber>{0, 1, 2}));
    EXPECT_TRUE(index.matches(QStringLiteral("valve")).empty());
    EXPECT_EQ(reads, (std::vector<int>{1, 2, 1}));
}

// The rules read literally: sets of trigram texts per item, words split at single blanks,
// candidates intersected word by word, then the substring test on the joined lower texts.
class ReferenceIndex {
public:
    // An item's number is its position in the outer vector. Trigrams are taken from each text
    // separately, so none spans the blank that joins two texts.
    explicit ReferenceIndex(const std::vector<std::vector<QString>> &texts)
    {
        for (const std::vector<QString> &item : texts)
            m_texts.push_back(QStringList(item.begin(), item.end()));
        for (std::size_t item = 0; item < texts.size(); ++item)
            for (const QString &text : texts[item])
                for (const QString &trigram : toTrigrams(text))
                    m_trigramItems[trigram].insert(item);
    }

    // The items come out in ascending order because the candidates are a std::set. The results are
    // compared as vectors, so the index has to answer in the same order.
    std::vector<TrigramIndex::ItemNumber> matches(const QString &text) const
    {
        const QString lower = text.toLower();
        std::set<std::size_t> candidates;
        bool first = true;
        // Empty words are kept by the split: an empty text gives one, and "a  b" gives one between
        // its letters. They have no trigrams, so matchesToken answers every item and they narrow
        // nothing.
        for (const QString &word : lower.split(QLatin1Char(' '))) {
            const std::set<std::size_t> found = matchesToken(word);
            // The first word fills the candidates. Intersecting it with the initially empty set
            // would leave nothing.
            if (first) {
                candidates = found;
                first = false;
            } else {
                std::set<std::size_t> both;
                // The intersection needs sorted ranges, which std::set provides. It writes to a
                // separate set because both inputs are still being read.
                std::set_intersection(candidates.begin(), candidates.end(), found.begin(), found.end(),
                                      std::inserter(both, both.begin()));
                candidates = both;
            }
            if (candidates.empty())
                return {};
        }
        std::vector<TrigramIndex::ItemNumber> out;
        // The whole query is searched for, blanks included, so word order and double blanks count
        // here.
        for (const std::size_t item : candidates)
            if (m_texts[item].join(QLatin1Char(' ')).toLower().contains(lower))
                out.push_back(TrigramIndex::ItemNumber(item));
        return out;
    }

private:
    // Gives the items that hold all trigrams of the word, in any order and place. A word too short
    // for a trigram admits every item, while a trigram that no item holds rules out all of them.
    std::set<std::size_t> matchesToken(const QString &word) const
    {
        const std::vector<QString> trigrams = toTrigrams(word);
        std::set<std::size_t> all;
        if (trigrams.empty()) {
            for (std::size_t item = 0; item < m_texts.size(); ++item)
                all.insert(item);
            return all;
        }
        std::set<std::size_t> candidates;
        for (std::size_t i = 0; i < trigrams.size(); ++i) {
            const auto it = m_trigramItems.find(trigrams[i]);
            if (it == m_trigramItems.end())
                return {};
            if (i == 0) {
                candidates = it->second;
                continue;
            }
            std::set<std::size_t> both;
            std::set_intersection(candidates.begin(), candidates.end(), it->second.begin(), it->second.end(),
                                  std::inserter(both, both.begin()));
            candidates = both;
            if (candidates.empty())
                return {};
        }
        return candidates;
    }

    std::vector<QStringList> m_texts;
    std::map<QString, std::set<std::size_t>> m_trigramItems;
};

// Texts of random characters of an alphabet.
class RandomTexts {
public:
    RandomTexts(QString alphabet, unsigned seed) : m_alphabet(std::move(alphabet)), m_random(seed) {}
    // Lengths and letters are drawn from the same generator, so one more or one fewer call changes
    // every text after it.
    unsigned operator()() { return unsigned(m_random()); }
    QString pick(int length)
    {
        QString text;
        // A character repeated in the alphabet is drawn more often: "ab a1" gives an "a" twice in
        // five.
        for (int i = 0; i < length; ++i)
            text += m_alphabet[int(m_random() % unsigned(m_alphabet.size()))];
        return text;
    }

private:
    QString m_alphabet;
    std::mt19937 m_random;
};

// The reference is built from the texts as they stand now. A test that changes a text must add
// that item to the index again before calling this, or the two answer from different texts.
void expectReferenceAnswers(const TrigramIndex &index, const std::vector<std::vector<QString>> &texts,
                            const std::vector<QString> &queries)
{
    const ReferenceIndex reference(texts);
    for (const QString &query : queries)
        EXPECT_EQ(index.matches(query), reference.matches(query)) << query.toStdString();
}

TEST(TrigramIndexTest, MatchesAsTheRulesReadLiterally)
{
    RandomTexts random(QStringLiteral("aAbBcdeéÉo0123  -ü"), 11);
    const auto pick = [&random](int length) { return random.pick(length); };
    Items items;
    // Lengths run from 0 to 11 and from 0 to 5, so some texts are empty or too short for a
    // trigram. The braces fix the order of the two draws.
    for (int i = 0; i < 300; ++i)
        items.texts.push_back({pick(int(random() % 12)), pick(int(random() % 6))});
    TrigramIndex index(items.function());
    std::vector<TrigramIndex::ItemNumber> numbers(items.texts.size());
    for (std::size_t i = 0; i < numbers.size(); ++i)
        numbers[i] = TrigramIndex::ItemNumber(i);
    index.addAll(numbers);

    // The fixed queries cover the edges: no text, a lone blank that splits into two empty words,
    // words below three characters, and leading blanks.
    std::vector<QString> queries = {QString(), QStringLiteral(" "), QStringLiteral("ab"), QStringLiteral("abc"),
                                    QStringLiteral("a b"), QStringLiteral("é0"), QStringLiteral("  b")};
    for (int i = 0; i < 200; ++i)
        queries.push_back(pick(1 + int(random() % 5)));
    expectReferenceAnswers(index, items.texts, queries);
}

// The same over many items of few letters, whose trigrams are held by most of them (the index
// keeps such lists as bits), with items added in slices, out of order and again.
TEST(TrigramIndexTest, MatchesAsTheRulesReadLiterallyOverListsOfMostItems)
{
    RandomTexts random(QStringLiteral("ab a1"), 5);
    const auto pick = [&random](int length) { return random.pick(length); };
    Items items;
    for (int i = 0; i < 3000; ++i)
        items.texts.push_back({pick(3 + int(random() % 8))});
    TrigramIndex index(items.function());
    std::vector<TrigramIndex::ItemNumber> numbers;
    // Item 1500 is left out here so that adding it later puts a lower number after higher ones.
    for (TrigramIndex::ItemNumber i = 0; i < 3000; ++i)
        if (i != 1500)
            numbers.push_back(i);
    index.addAll(numbers);
    // A time budget of zero cuts the work into slices. The loop ends only because each call still
    // gets something done.
    while (!index.indexPending(std::chrono::nanoseconds(0))) {
    }
    index.add(1500);
    // Item 7 has been read by now, so the new text counts only through the add that follows. The
    // text is unlike the random ones and gives the query "b1b" a sure match.
    items.texts[7] = {QStringLiteral("b1b1b1")};
    index.add(7);
    std::vector<QString> queries = {QStringLiteral("aba"), QStringLiteral("a b"), QStringLiteral("b1b"), QStringLiteral("1a")};
    for (int i = 0; i < 100; ++i)
        queries.push_back(pick(3 + int(random() % 4)));
    expectReferenceAnswers(index, items.texts, queries);
}

} // namespace
