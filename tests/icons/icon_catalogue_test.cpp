/*
 * Follows the icon catalogue from its text table to the list the program reads. readCatalogueTable
 * yields either a table or a fault message, so the tests settle which one they hold before reading
 * it. The build tool is then run as a process on a broken file and on the project's own, and the
 * last test walks the finished catalogue. Expected counts go along with a table, but a table
 * marked as a sample is exempt from them, and the last test likewise stops before the full
 * numbers.
 */
#include "icon_catalogue_table.h"
#include "icons/icon_catalogue.h"

#include "icons_tests_paths.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace icon_catalogue_test {

using icon_tables::CatalogueCounts;
using icon_tables::CatalogueTable;
using icon_tables::readCatalogueTable;

// Counts that fit the four-line table most rows start from.
const CatalogueCounts fourLines{4, 2, 2, {0, 0, 0, 2, 0, 0, 0, 2}};
// Columns are parted by tabs, and the regular block comes before the filled one. The counts above
// fit it: 4 definitions, 2 regular, 2 filled, then one number per size in the order 10, 12, 16,
// 20, 24, 28, 32, 48, which puts a 2 at size 20 and a 2 at size 48.
const std::string goodTable = "add_20_regular\tregular\tE000\nadd_48_regular\tregular\tE001\n"
                              "add_20_filled\tfilled\tE000\nadd_48_filled\tfilled\tE001\n";

struct BrokenCatalogue {
    const char *name;
    std::string text;
    // Only a part of the expected message; the test searches for it inside the whole text.
    const char *fault;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the row
// type; without it a failing row would be printed as raw bytes.
void PrintTo(const BrokenCatalogue &row, std::ostream *out)
{
    *out << row.name;
}

class BrokenCatalogueTest : public testing::TestWithParam<BrokenCatalogue> {};

TEST_P(BrokenCatalogueTest, FailsWithItsFault)
{
    const BrokenCatalogue &row = GetParam();
    const auto read = readCatalogueTable(row.text, fourLines);
    // Has to be an ASSERT, because std::get below throws when the reader accepted the text and
    // returned a table.
    ASSERT_TRUE(std::holds_alternative<std::string>(read)) << row.name;
    EXPECT_NE(std::get<std::string>(read).find(row.fault), std::string::npos) << std::get<std::string>(read);
}

// Several rows hold one or two definitions where fourLines asks for four, yet they expect the
// fault of their line, so line faults must be reported ahead of the counts. The last two rows have
// faultless lines and reach the counts: one has a fifth definition, the other keeps the total of 4
// but has one of size 24 where a 48 belongs.
INSTANTIATE_TEST_SUITE_P(
    Faults, BrokenCatalogueTest,
    testing::Values(
        BrokenCatalogue{"halfOutOfOrder", "add_48_regular\tregular\tE001\nadd_20_regular\tregular\tE000\n",
                        "line 2: the title \"add_20_regular\" stands after \"add_48_regular\", out of title order"},
        BrokenCatalogue{"filledBeforeRegular", "add_20_filled\tfilled\tE000\nadd_20_regular\tregular\tE000\n",
                        "line 2: the regular \"add_20_regular\" stands after a filled definition"},
        BrokenCatalogue{"sizeOutsideTheSet", "add_14_regular\tregular\tE000\n",
                        "line 1: the size 14 of \"add_14_regular\" is not one of 10, 12, 16, 20, 24, 28, 32, 48"},
        BrokenCatalogue{"styleOtherThanTheTitles", "add_20_regular\tfilled\tE000\n",
                        "line 1: the title \"add_20_regular\" is not a lower-case name, its size and its style"},
        BrokenCatalogue{"noSizePart", "add_regular\tregular\tE000\n", "line 1: the title \"add_regular\""},
        BrokenCatalogue{"nameHolds48", "tile_48_x_20_regular\tregular\tE000\n",
                        "line 1: the name of \"tile_48_x_20_regular\" holds \"_48_\""},
        BrokenCatalogue{"nameEndsIn32", "tile_32_20_regular\tregular\tE000\n",
                        "line 1: the name of \"tile_32_20_regular\" holds \"_32_\""},
        BrokenCatalogue{"repeatedTitle", "add_20_regular\tregular\tE000\nadd_20_regular\tregular\tE001\n",
                        "line 2: the title \"add_20_regular\" repeats line 1"},
        BrokenCatalogue{"badCodePoint", "add_20_regular\tregular\tE0G0\n", "line 1: the code point \"E0G0\""},
        BrokenCatalogue{"blanksForTabs", "add_20_regular regular E000\n", "line 1: expected a title, a style"},
        BrokenCatalogue{"otherCount", goodTable + "add_circle_20_filled\tfilled\tE002\n",
                        "the table holds 5 definitions, not 4"},
        BrokenCatalogue{"otherSizeCount",
                        "add_20_regular\tregular\tE000\nadd_24_regular\tregular\tE001\n"
                        "add_20_filled\tfilled\tE000\nadd_48_filled\tfilled\tE001\n",
                        "the table holds 1 definitions of size 24, not 0"}),
    [](const testing::TestParamInfo<BrokenCatalogue> &info) { return std::string(info.param.name); });

TEST(CatalogueTableTest, ReadsAndGeneratesAGoodTableAndSkipsASamplesCounts)
{
    // Comment and blank lines must not count as definitions, so the size is still 4.
    const auto read = readCatalogueTable("# comment\n\n" + goodTable, fourLines);
    // The streamed std::get is evaluated only when the assertion fails, so it does not throw on a
    // good table.
    ASSERT_TRUE(std::holds_alternative<CatalogueTable>(read)) << std::get<std::string>(read);
    const CatalogueTable &table = std::get<CatalogueTable>(read);
    ASSERT_EQ(table.entries.size(), 4u);
    // Index 2 is the first filled line, right after the two regular ones.
    EXPECT_TRUE(table.entries[2].filled);
    EXPECT_EQ(table.entries[1].size, 48);
    EXPECT_FALSE(table.sample);
    const std::string source = icon_tables::catalogueTableSource(table);
    // A generated row holds the title, the code point, the size and whether the glyph is filled.
    EXPECT_NE(source.find("{\"add_48_filled\", 0xE001, 48, true},"), std::string::npos) << source;
    EXPECT_NE(source.find("iconCatalogueIsSample = false;"), std::string::npos);

    // One definition would break the counts for four; the mark on the first line is what lets it
    // pass.
    const auto sample = readCatalogueTable("#! sample\nadd_20_regular\tregular\tE000\n", fourLines);
    ASSERT_TRUE(std::holds_alternative<CatalogueTable>(sample)) << std::get<std::string>(sample);
    EXPECT_TRUE(std::get<CatalogueTable>(sample).sample);
}

// Returns the tool's exit code, or -1 when it did not start, did not end within 30 seconds or
// crashed. The messages are both output streams joined, errors first, and stay untouched when the
// wait fails.
int runCatalogueTool(const QString &data, const QString &output, QString *messages)
{
    QProcess tool;
    // The numbers are passed in the order of CatalogueCounts: total, regular, filled, then the
    // sizes from 10 to 48. They agree with each other, as 7969 + 8093 = 16062 and the eight size
    // counts add up to 16062 too. The last test of the file expects the same numbers.
    tool.start(QStringLiteral(ICON_TABLES_TOOL),
               {"icon-catalogue", data, "16062", "7969", "8093", "11", "325", "2816", "5014", "4411", "1318", "1135",
                "1032", output});
    if (!tool.waitForFinished(30000))
        return -1;
    *messages = QString::fromUtf8(tool.readAllStandardError() + tool.readAllStandardOutput());
    // An exit code means something only after a normal exit, so a crash is kept apart as -1.
    return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
}

TEST(CatalogueTableTest, TheToolFailsTheBuildOnABrokenFileAndSaysWhenItSkipsTheCounts)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString broken = dir.filePath("broken.tsv");
    // The sample mark lifts the count check only, so the wrong order still has to fail. The
    // temporary stream closes at the end of this statement, so the file is complete before the
    // tool starts.
    std::ofstream(broken.toStdString()) << "#! sample\nadd_20_filled\tfilled\tE000\nadd_20_regular\tregular\tE000\n";
    const QString output = dir.filePath("table.cpp");
    QString messages;
    EXPECT_EQ(runCatalogueTool(broken, output, &messages), 1);
    EXPECT_TRUE(messages.contains("stands after a filled definition")) << messages.toStdString();
    // Must be checked before the next run, which writes to the same path.
    EXPECT_FALSE(QFile::exists(output));

    // The project's own file.
    EXPECT_EQ(runCatalogueTool(ICON_CATALOGUE_DATA, output, &messages), 0) << messages.toStdString();
    EXPECT_TRUE(QFile::exists(output));
    if (icons::iconCatalogueIsSample()) {
        EXPECT_TRUE(messages.contains("the count check was skipped")) << messages.toStdString();
    }
}

TEST(IconCatalogueTest, HoldsRegularThenFilledInTitleOrderWithTheirSizes)
{
    const icons::IconCatalogue &catalogue = icons::iconCatalogue();
    // Comparing addresses shows that both calls return one object and not two equal ones.
    EXPECT_EQ(&catalogue, &icons::iconCatalogue()) << "made once";
    ASSERT_FALSE(catalogue.empty());
    std::map<std::pair<bool, int>, int> counts;
    int regular = 0, filled = 0, titled48 = 0;
    for (std::size_t i = 0; i < catalogue.size(); ++i) {
        const icons::IconDefinition &definition = catalogue[i];
        // The style is read from the title and then held against the font family, so a title and a
        // glyph of different styles are caught.
        const bool isFilled = definition.title().endsWith(QLatin1String("_filled"));
        EXPECT_EQ(*definition.iconData().fontFamily,
                  isFilled ? icons::fluentFilledFamily : icons::fluentRegularFamily);
        EXPECT_EQ(*definition.iconData().fontPackage, icons::fluentPackage);
        EXPECT_TRUE(definition.title().contains(QStringLiteral("_%1_").arg(int(definition.size()))))
            << definition.title().toStdString();
        // Holds in both directions: a title with this part has size 48, and a definition of size
        // 48 has this part. A name with such a number in it would break a search for a size by
        // text, which is why the reader refuses names like "tile_48_x".
        EXPECT_EQ(definition.title().contains(QLatin1String("_48_")), definition.size() == 48);
        EXPECT_EQ(definition.title().contains(QLatin1String("_32_")), definition.size() == 32);
        titled48 += definition.title().contains(QLatin1String("_48_"));
        (isFilled ? filled : regular) += 1;
        counts[{isFilled, int(definition.size())}] += 1;
        if (i > 0) {
            // Comparing neighbours is enough: once no regular definition follows a filled one, the
            // list is two blocks. Inside a block the order must be strictly rising, which also
            // rules out a repeated title.
            const bool previousFilled = catalogue[i - 1].title().endsWith(QLatin1String("_filled"));
            EXPECT_FALSE(previousFilled && !isFilled) << "a regular definition after a filled one";
            if (previousFilled == isFilled) {
                EXPECT_LT(catalogue[i - 1].compareTo(definition), 0) << definition.title().toStdString();
            }
        }
    }
    // Looking up a pair that never occurred inserts it with 0, so the lambda holds the map by
    // reference and the map cannot be const.
    const auto countOf = [&counts](bool isFilled, int size) { return counts[std::pair(isFilled, size)]; };
    // Even a sample has to hold a regular glyph of size 48 and a filled one of size 32.
    EXPECT_GT(countOf(false, 48), 0);
    EXPECT_GT(countOf(true, 32), 0);
    if (icons::iconCatalogueIsSample())
        return;
    // The published set.
    EXPECT_EQ(catalogue.size(), 16062u);
    EXPECT_EQ(regular, 7969);
    EXPECT_EQ(filled, 8093);
    const std::map<int, int> perSize{{10, 11},    {12, 325},   {16, 2816}, {20, 5014},
                                     {24, 4411},  {28, 1318},  {32, 1135}, {48, 1032}};
    // The expected numbers cover both styles of a size together.
    for (const auto &[size, count] : perSize)
        EXPECT_EQ(countOf(false, size) + countOf(true, size), count) << size;
    EXPECT_EQ(titled48, 1032);
}

} // namespace icon_catalogue_test
