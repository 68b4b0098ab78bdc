// Sorting rows in place by one column: the order of each kind of value, unknown values, the
// direction, the cases that leave the order alone, and a mixed column whose order does not
// depend on the order the rows came in (built with the standard library's assertions).
#include "lists/record_data_source.h"

#include "meta/log/console.h"
#include "meta/values/api_decimal.h"
#include "record_set_builder.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <random>

namespace {

using namespace lists_testing;
using lists::SortParameters;
using namespace miravolt_api;

// Names go with cells by position: "N" names cell 0 and "V" cell 1 of the rows that rowsOf builds.
// Sorting by a name outside this list finds no cell to compare.
const std::vector<std::string> columns = {"N", "V"};

// Rows of two cells: the row's number and the value.
lists::RecordRows rowsOf(const std::vector<AnyValue> &values)
{
    RecordSetBuilder builder;
    // Cell 0 records where the row stood before the sort, so a moved row can still be told by its
    // number.
    for (std::size_t i = 0; i < values.size(); ++i)
        builder.row({integer(int(i)), values[i]});
    return builder.build().rows();
}

// Sorts the values and gives back the original row numbers in their new order. A result of {1, 0}
// means that the second value came out first.
std::vector<int> sortedNumbers(const std::vector<AnyValue> &values, bool ascending, std::string column = "V")
{
    lists::RecordRows rows = rowsOf(values);
    lists::sortRows(columns, rows, SortParameters{"Assets", std::move(column), ascending});
    std::vector<int> numbers;
    for (const RecordRow &row : rows)
        numbers.push_back(row.columns(0).int32value());
    return numbers;
}

TEST(SortRowsTest, OrdersEachKindAsItsTableSays)
{
    const std::int64_t big = 9007199254740992; // 2^53: one more is no double
    // Each order lists original row numbers. In the first case b, unknown, a, B are rows 0 to 3,
    // and {1, 3, 2, 0} reads unknown, B, a, b. Among the 32-bit integers the unknown falls between
    // -7 and 3, as a zero would. U+1F600 sorts before U+FFFD because its first UTF-16 unit is
    // 0xD83D; by code point it would come after. A date-time 999,999 nanoseconds past the epoch
    // still counts as millisecond 0.
    const struct {
        const char *name;
        std::vector<AnyValue> values;
        bool ascending;
        std::vector<int> order;
    } cases[] = {
        {"texts, unknown first, capitals first", {text("b"), unknown(), text("a"), text("B")}, true, {1, 3, 2, 0}},
        {"empty text first", {text("x"), text("")}, true, {1, 0}},
        {"texts descending", {text("b"), unknown(), text("a"), text("B")}, false, {0, 2, 3, 1}},
        {"UTF-16 code units", {text("\uFFFD"), text("\U0001F600"), text("z")}, true, {2, 1, 0}},
        {"date-times, unknown at the epoch", {dateTime(100), unknown(), dateTime(-50)}, true, {2, 1, 0}},
        {"whole milliseconds", {dateTime(0, 999'999), dateTime(-1, 0), dateTime(0, 1'000'000)}, true, {1, 0, 2}},
        {"dates", {date(86400), date(0)}, true, {1, 0}},
        {"32-bit integers", {integer(5), integer(-7), unknown(), integer(3)}, true, {1, 2, 3, 0}},
        {"nullable numbers", {nNumber(2.5), nNumber(-1)}, true, {1, 0}},
        {"numbers", {number(2.5), number(-1), number(2.25)}, true, {1, 2, 0}},
        {"decimals exactly", {decimal(big + 1, 1), decimal(big, 1), decimal(105, 3)}, true, {2, 1, 0}},
        {"64-bit integers", {int64(big + 1), int64(big)}, true, {1, 0}},
        {"no such column", {text("b"), text("a")}, true, {0, 1}},
    };
    // The missing column "W" is chosen by the case's name, so the text in this loop and the one in
    // the table must stay the same. Sorted by "V", that case would give {1, 0}.
    for (const auto &c : cases)
        EXPECT_EQ(sortedNumbers(c.values, c.ascending, std::string(c.name) == "no such column" ? "W" : "V"), c.order)
            << c.name;
}

// Values that compare equal may come out in either order, so these checks look only at the end
// where the single distinct value must stand.
TEST(SortRowsTest, EqualDecimalsAndBooleans)
{
    // 1.10 and 1.1 are one number: only 1.05 has a place of its own.
    EXPECT_EQ(sortedNumbers({decimal(110, 3), decimal(105, 3), decimal(11, 2)}, true).front(), 1);
    EXPECT_EQ(sortedNumbers({decimal(110, 3), decimal(105, 3), decimal(11, 2)}, false).back(), 1);
    // Ascending puts true first; descending puts false and unknown first.
    EXPECT_EQ(sortedNumbers({boolean(false), unknown(), boolean(true)}, true).front(), 2);
    // Row 2 holds the only true. False and unknown tie ahead of it, and their order between
    // themselves is left open.
    EXPECT_EQ(sortedNumbers({boolean(false), unknown(), boolean(true)}, false).back(), 2);
}

TEST(SortRowsTest, WithoutRowsColumnsOrSortColumnNothingMoves)
{
    // The texts start out of order, so a sort that did run would bring row 1 to the front. One
    // check after both calls therefore covers the empty column name and the empty column list.
    lists::RecordRows rows = rowsOf({text("b"), text("a")});
    lists::sortRows(columns, rows, SortParameters{"Assets", "", true});
    lists::sortRows({}, rows, SortParameters{"Assets", "V", true});
    EXPECT_EQ(rows.Get(0).columns(0).int32value(), 0);
    lists::RecordRows none;
    lists::sortRows(columns, none, SortParameters{"Assets", "V", true});
    EXPECT_TRUE(none.empty());
}

TEST(SortRowsTest, EachSortLogsItsOwnComparisonCount)
{
    // The capture has to exist before the first sort, since the counts are read back from what the
    // sorts print.
    meta::ConsoleCapture console;
    for (int i = 0; i < 2; ++i) {
        // The rows are built anew each time because sortRows works in place. A second sort of rows
        // already in order could need a different number of comparisons.
        lists::RecordRows rows = rowsOf({text("c"), text("a"), text("b")});
        lists::sortRows(columns, rows, SortParameters{"Assets", "V", true});
    }
    const QRegularExpression line(QStringLiteral("Total Iterations : ([0-9]+)"));
    std::vector<int> counts;
    for (auto it = line.globalMatch(QString::fromStdString(console.text())); it.hasNext();)
        counts.push_back(it.next().captured(1).toInt());
    // This stops the test unless there are exactly two counts, because the lines below index both.
    ASSERT_EQ(counts.size(), 2u);
    EXPECT_GT(counts[0], 0);
    // A counter carried over from the first sort would make the second count larger, for example 6
    // after 3.
    EXPECT_EQ(counts[0], counts[1]);
}

// How a row of the mixed column ranks: texts (unknowns as ""), then integers, then the rest.
std::string rankOf(const RecordRow &row)
{
    // Rows with fewer than two cells have no "V" cell, so this test must come before columns(1) is
    // read.
    if (row.columns_size() != 2)
        return "other";
    const AnyValue &v = row.columns(1);
    if (v.has_unknownvalue())
        return "text:";
    if (v.has_stringvalue())
        return "text:" + v.stringvalue();
    if (v.has_int32value())
        return "int:" + std::to_string(v.int32value());
    // Keys, booleans and short rows share one rank. The comparison of ranks then does not depend
    // on how the rows within that group are ordered.
    return "other";
}

TEST(SortRowsTest, AMixedColumnSortsTheSameWhateverTheOrderOfItsRows)
{
    std::vector<RecordRow> pool;
    // The values include ties on purpose: two unknowns and an empty text rank alike, and 5 occurs
    // twice. Keys and booleans stand for the kinds that are neither text nor integer.
    const std::vector<AnyValue> values = {text("pump"), integer(5),    unknown(), key(ObjectType_Asset, 3),
                                          text("Pump"), integer(-2),   text(""),  boolean(true),
                                          text("b"),    integer(5),    unknown(), text("a")};
    for (const AnyValue &value : values) {
        RecordRow row;
        *row.add_columns() = integer(0);
        *row.add_columns() = value;
        pool.push_back(row);
    }
    // Six rows with one cell and six with none join the twelve full rows, which makes 24.
    for (int i = 0; i < 6; ++i) {
        RecordRow shortRow;
        *shortRow.add_columns() = text("short");
        pool.push_back(shortRow);
        pool.push_back(RecordRow());
    }
    // Enough rows that the standard sort leaves its insertion sort for partitioning.
    for (int i = 0; i < 5; ++i) {
        // The size is taken before the inner loop because the pool grows inside it. The pool goes
        // from 24 to 48, 96, 192 and then 200, where the limit stops it; the last pass adds
        // nothing.
        const std::size_t size = pool.size();
        for (std::size_t j = 0; j < size && pool.size() < 200; ++j)
            pool.push_back(pool[j]);
    }

    std::vector<std::string> expected;
    // The fixed seed repeats the same shuffles on each run with the same standard library, so a
    // failing round can be reproduced.
    std::mt19937 random(7);
    for (int round = 0; round < 40; ++round) {
        std::shuffle(pool.begin(), pool.end(), random);
        for (bool ascending : {true, false}) {
            // Both directions start from the same shuffled pool, because the sort works on a fresh
            // copy.
            lists::RecordRows rows;
            for (const RecordRow &row : pool)
                *rows.Add() = row;
            lists::sortRows(columns, rows, SortParameters{"Assets", "V", ascending});
            std::vector<std::string> ranks;
            for (const RecordRow &row : rows)
                ranks.push_back(rankOf(row));
            // The first ascending result becomes the yardstick for later rounds, so its shape is
            // checked here once. Without these checks a wrong but repeatable order would pass.
            if (ascending && expected.empty()) {
                expected = ranks;
                // Texts by code units, then integers, then the other kinds and short rows.
                EXPECT_EQ(ranks.front(), "text:");
                EXPECT_EQ(ranks.back(), "other");
                // -2 is the smallest integer in the pool, so its first occurrence marks where the
                // texts end.
                const auto firstInt = std::find(ranks.begin(), ranks.end(), "int:-2");
                ASSERT_NE(firstInt, ranks.end());
                EXPECT_TRUE(std::all_of(ranks.begin(), firstInt, [](const std::string &r) { return r.starts_with("text:"); }));
                // "pump" is the greatest of the texts, as "Pump" starts with a capital and "a" and
                // "b" come before "p".
                EXPECT_EQ(*(firstInt - 1), "text:pump");
            }
            if (ascending)
                EXPECT_EQ(ranks, expected) << "round " << round;
            else
                EXPECT_EQ(ranks.back(), "other") << "round " << round;
        }
    }
}

} // namespace
