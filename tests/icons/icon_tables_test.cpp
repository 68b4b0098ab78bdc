/*
 * Checks the reader of the Font Awesome text table and the C++ code generated from it.
 * readFontAwesomeTable returns either a table or a fault text; a parameterised test feeds it
 * faulty tables and looks for the expected words in that text. A further test reads a good table
 * and searches the generated header and source for the expected lines. The last one runs the built
 * tool as a process and checks its exit code, its error output and the files it writes.
 */
#include "font_awesome_table.h"

#include "icons_tests_paths.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

namespace {

using icon_tables::FontAwesomeCounts;
using icon_tables::FontAwesomeTable;
using icon_tables::readFontAwesomeTable;

struct BrokenTable {
    const char *name;
    const char *text;
    // In order: all entries, brands, solid, regular and distinct glyphs. The three styles add up
    // to the first number, as in 3 = 1 + 1 + 1 for threeLines.
    FontAwesomeCounts counts;
    // Only a part of the message, looked up with find, so the rest of the wording may change.
    const char *fault;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in place of its raw
// bytes.
void PrintTo(const BrokenTable &row, std::ostream *out)
{
    *out << row.name;
}

// Counts that fit the three-line table of most rows: two regular-and-solid lines and a brand.
constexpr FontAwesomeCounts threeLines{3, 1, 1, 1, 3};

class BrokenFontAwesomeTableTest : public testing::TestWithParam<BrokenTable> {};

TEST_P(BrokenFontAwesomeTableTest, FailsWithItsFault)
{
    const BrokenTable &row = GetParam();
    const auto read = readFontAwesomeTable(row.text, row.counts);
    // Must stop the test, because std::get on the next line throws when the variant holds a table.
    ASSERT_TRUE(std::holds_alternative<std::string>(read)) << row.name;
    EXPECT_NE(std::get<std::string>(read).find(row.fault), std::string::npos) << std::get<std::string>(read);
}

// Line numbers in the faults count from 1. The rows with their own counts have lines that read
// well but totals that differ: in otherDistinct, book and bookAlt are both regular F02D, so with
// solidBook there are 2 distinct glyphs where 3 are expected.
INSTANTIATE_TEST_SUITE_P(
    Faults, BrokenFontAwesomeTableTest,
    testing::Values(
        BrokenTable{"repeatedKey", "book R F02D\nsolidBook S F02D\nbook B F111\n", threeLines,
                    "line 3: the key \"book\" repeats line 1"},
        BrokenTable{"otherStyle", "book R F02D\nsolidBook S F02D\nadn L F170\n", threeLines,
                    "line 3: the style \"L\""},
        BrokenTable{"threeDigits", "book R F02D\nsolidBook S F02D\nadn B F17\n", threeLines,
                    "line 3: the code point \"F17\""},
        BrokenTable{"notHex", "book R F02D\nsolidBook S F02D\nadn B F17G\n", threeLines,
                    "line 3: the code point \"F17G\""},
        BrokenTable{"solidFirst", "solidBook S F02D\nbook R F02D\nadn B F170\n", threeLines,
                    "line 1: \"solidBook\" does not follow its regular glyph \"book\""},
        BrokenTable{"solidApart", "book R F02D\nadn B F170\nsolidBook S F02D\n", threeLines,
                    "line 3: \"solidBook\" does not follow"},
        BrokenTable{"solidOtherCode", "book R F02D\nsolidBook S F02E\nadn B F170\n", threeLines,
                    "line 2: \"solidBook\" does not follow"},
        BrokenTable{"missingField", "book R\n", threeLines, "line 1: expected a key"},
        BrokenTable{"fewerEntries", "book R F02D\nsolidBook S F02D\n", threeLines, "2 entries, not 3"},
        BrokenTable{"otherBrands", "book R F02D\nsolidBook S F02D\nadn B F170\n", {3, 2, 1, 0, 3},
                    "1 brands entries, not 2"},
        BrokenTable{"otherDistinct", "book R F02D\nsolidBook S F02D\nbookAlt R F02D\n", {3, 0, 1, 2, 3},
                    "2 distinct glyphs, not 3"}),
    [](const testing::TestParamInfo<BrokenTable> &info) { return std::string(info.param.name); });

TEST(FontAwesomeTableTest, SharedGlyphsAndGeneratedCode)
{
    // The comment and the blank line yield no entries, so four remain. Style is part of a glyph:
    // regular F02D, solid F02D and solid 0040 make the 3 distinct ones. The solid key "at" is
    // accepted without a regular twin.
    const auto read = readFontAwesomeTable("# comment\nbook R F02D\nsolidBook S F02D\n\nbookAlt R F02D\nat S 0040\n",
                                           {4, 0, 2, 2, 3});
    ASSERT_TRUE(std::holds_alternative<FontAwesomeTable>(read)) << std::get<std::string>(read);
    const FontAwesomeTable &table = std::get<FontAwesomeTable>(read);
    ASSERT_EQ(table.entries.size(), 4u);
    // An index into the entries: bookAlt, at index 2, has the style and code point of book, at
    // index 0.
    EXPECT_EQ(table.entries[2].sameGlyphAs, 0);
    EXPECT_EQ(table.entries[3].codePoint, 0x40u);
    const std::string header = icon_tables::fontAwesomeGlyphsHeader(table);
    EXPECT_NE(header.find("inline constexpr FontAwesomeGlyph book{0xF02D, FontAwesomeStyle::Regular};"), std::string::npos);
    // The repeated glyph becomes a reference to the first, so &bookAlt and &book are the same
    // address, although the table names each entry's own key.
    EXPECT_NE(header.find("inline constexpr const FontAwesomeGlyph &bookAlt = book;"), std::string::npos);
    const std::string source = icon_tables::fontAwesomeTableSource(table);
    EXPECT_NE(source.find("{\"bookAlt\", &font_awesome::bookAlt},"), std::string::npos);
    EXPECT_NE(source.find("fontAwesomeTableSize = 4;"), std::string::npos);
}

// Returns -1 when the tool does not start, crashes or takes longer than 30 seconds, which keeps
// those cases apart from the exit code 1 that the tests expect for a broken file.
int runTool(const QStringList &arguments, QString *errors = nullptr)
{
    QProcess tool;
    tool.start(QStringLiteral(ICON_TABLES_TOOL), arguments);
    if (!tool.waitForFinished(30000))
        return -1;
    if (errors)
        *errors = QString::fromUtf8(tool.readAllStandardError());
    return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
}

TEST(FontAwesomeTableTest, TheToolFailsTheBuildOnABrokenFileAndPassesTheProjectsOwn)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString broken = dir.filePath("broken.txt");
    std::ofstream(broken.toStdString()) << "book R F02D\nsolidBook S F02D\nbook B F111\n";
    const QStringList outputs{dir.filePath("glyphs.h"), dir.filePath("table.cpp")};
    QString errors;
    EXPECT_EQ(runTool(QStringList{"font-awesome", broken, "3", "1", "1", "1", "3"} + outputs, &errors), 1);
    EXPECT_TRUE(errors.contains("the key \"book\" repeats line 1")) << errors.toStdString();
    // A failed run must leave no header behind that a build could pick up.
    EXPECT_FALSE(QFile::exists(outputs[0]));

    // The project's data file with counts other than its own.
    EXPECT_EQ(runTool(QStringList{"font-awesome", FONT_AWESOME_DATA, "1553", "436", "953", "165", "1544"} + outputs,
                      &errors),
              1);
    // Only the regular count was changed, from 164 to 165, so that is the one the tool must name.
    EXPECT_TRUE(errors.contains("164 regular entries, not 165")) << errors.toStdString();
    // The right counts add up: 436 + 953 + 164 = 1553. With 1544 distinct glyphs, nine entries
    // repeat a glyph listed elsewhere.
    EXPECT_EQ(runTool(QStringList{"font-awesome", FONT_AWESOME_DATA, "1553", "436", "953", "164", "1544"} + outputs), 0);
    EXPECT_TRUE(QFile::exists(outputs[1]));
}

} // namespace
