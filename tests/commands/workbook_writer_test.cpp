/*
 * Checks the export of record sets to a workbook by writing real bytes to a temporary file,
 * reading them back and comparing the cells. A hand-built record set goes through the column
 * choice and then the sheet writer, and the reader returns values, types, bold and wrap flags,
 * formats and widths. Two tests skip the record set: one feeds cells straight to the writer to
 * measure column widths, the other checks how formatted text is sorted into numbers and text. The
 * expectations depend on the exact order of columns and values in the shared record set, so a
 * change there moves the cell coordinates below.
 */
#include "commands/workbook_writer.h"

#include "workbook_reader.h"
#include "commands_tests_paths.h"

#include "miravolt_software/api_v4/shared_types.pb.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace workbook_writer_test {

using miravolt_api::AnyValue;
using miravolt_api::RecordSet;
using miravolt_api::ValueType;

// `index` is the place of the column's value within each row, which need not be the column's place
// in the list. Only "Notes" gets a caption that differs from its alias, which shows that the
// header is taken from the caption.
void addColumn(RecordSet &set, const std::string &alias, ValueType type, int index)
{
    miravolt_api::RecordColumn *column = set.add_columns();
    column->set_alias(alias);
    column->set_caption(alias == "Notes" ? "Notes on the asset" : alias);
    column->set_valuetype(type);
    column->set_index(index);
}

// Stands for a value the record set does not have; it still takes up a place in the row, so the
// values after it keep their index.
AnyValue unknown()
{
    AnyValue value;
    value.set_unknownvalue(true);
    return value;
}

constexpr std::int64_t dueSeconds = 1700000000;

// A record set of every kind of column, the hidden ones among them, listed in another order
// than the rows hold their values.
RecordSet everyKind()
{
    // Notes is listed before Due but has index 8 against 7, so a writer that read the rows by list
    // position would swap the two columns.
    RecordSet set;
    addColumn(set, "ID", miravolt_api::ValueType_Int32, 0);
    addColumn(set, "__TITLE", miravolt_api::ValueType_String, 1);
    addColumn(set, "GeographyData", miravolt_api::ValueType_GeographyData, 2);
    addColumn(set, "Count", miravolt_api::ValueType_Int32, 3);
    addColumn(set, "Condition", miravolt_api::ValueType_Code, 4);
    addColumn(set, "Kind", miravolt_api::ValueType_Enumeration, 5);
    addColumn(set, "Class", miravolt_api::ValueType_CodeList, 6);
    addColumn(set, "Notes", miravolt_api::ValueType_String, 8);
    addColumn(set, "Due", miravolt_api::ValueType_DateTime, 7);
    addColumn(set, "Asset", miravolt_api::ValueType_ObjectKey, 9);
    addColumn(set, "Rate", miravolt_api::ValueType_Number, 10);

    // Values are added in index order, 0 to 10: the due time comes eighth and the notes ninth, the
    // reverse of the column list.
    miravolt_api::RecordRow *full = set.add_rows();
    full->add_columns()->set_int32value(1);
    full->add_columns()->set_stringvalue("title");
    full->add_columns()->mutable_geographydatavalue();
    full->add_columns()->set_int32value(7);
    // Record sets carry codes, code lists and enumerations as their numbers.
    full->add_columns()->set_int32value(3);
    full->add_columns()->set_int32value(2);
    full->add_columns()->set_int32value(5);
    google::protobuf::Timestamp *due = full->add_columns()->mutable_datetimevalue();
    due->set_seconds(dueSeconds);
    // Seven tenths of a second, so that rounding up would show in the seconds of the written time.
    due->set_nanos(700000000);
    full->add_columns()->set_stringvalue("first line\nsecond line");
    miravolt_api::ObjectKey *asset = full->add_columns()->mutable_objectkeyvalue();
    asset->set_objecttype(miravolt_api::ObjectType_Asset);
    asset->set_int32value(42);
    full->add_columns()->set_numbervalue(12.5);

    miravolt_api::RecordRow *empty = set.add_rows();
    empty->add_columns()->set_int32value(2);
    // Fills indexes 1 to 7, which puts "plain" at index 8, where Notes reads it; two more unknowns
    // complete the eleven values.
    for (int index = 1; index < 8; ++index)
        *empty->add_columns() = unknown();
    empty->add_columns()->set_stringvalue("plain");
    *empty->add_columns() = unknown();
    *empty->add_columns() = unknown();
    return set;
}

class WorkbookWriterTest : public ::testing::Test {
protected:
    // A failed result is reported but does not stop the helper: it then writes an empty file, and
    // the reader is run on that. The file is closed before reading so that all bytes are on disk,
    // and a later call overwrites it.
    testing_support::ReadWorkbook writeAndRead(const meta::Result<QByteArray> &bytes)
    {
        EXPECT_TRUE(bytes.isSuccess()) << (bytes.error() ? bytes.error()->toString() : "");
        const QString path = folder.filePath("written.xlsx");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes.value().value_or(QByteArray()));
        file.close();
        return testing_support::readWorkbook(MIRAVOLT_READ_WORKBOOK, path);
    }

    QTemporaryDir folder;
};

TEST_F(WorkbookWriterTest, ListDataLeaveOutTheColumnsNoListShowsAndQueryDataKeepThem)
{
    const RecordSet set = everyKind();
    const std::vector<int> listed = commands::exportedColumns(set, false);
    // These are positions in the column list, not value indexes: 7 is Notes, whose index is 8. ID,
    // __TITLE and GeographyData, at 0 to 2, are left out.
    EXPECT_EQ(listed, (std::vector<int>{3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(commands::exportedColumns(set, true).size(), std::size_t(set.columns_size()));

    const testing_support::ReadWorkbook query = writeAndRead(commands::recordSetWorkbook(set, commands::exportedColumns(set, true)));
    // One header row and the two rows of data.
    ASSERT_EQ(query.rows.size(), 3);
    EXPECT_EQ(query.cell(0, 0).value("value").toString(), "ID");
    EXPECT_EQ(query.cell(0, 1).value("value").toString(), "__TITLE");
    EXPECT_EQ(query.cell(1, 1).value("value").toString(), "title");
}

TEST_F(WorkbookWriterTest, TheSheetHoldsABoldHeaderAndOneCellOfItsKindPerValue)
{
    const RecordSet set = everyKind();
    const testing_support::ReadWorkbook book = writeAndRead(commands::recordSetWorkbook(set, commands::exportedColumns(set, false)));
    EXPECT_EQ(book.sheets, QJsonArray({"Sheet1"}));
    ASSERT_EQ(book.rows.size(), 3);

    const QStringList captions = {"Count", "Condition", "Kind", "Class", "Notes on the asset", "Due", "Asset", "Rate"};
    for (int column = 0; column < captions.size(); ++column) {
        EXPECT_EQ(book.cell(0, column).value("value").toString(), captions[column]);
        EXPECT_TRUE(book.cell(0, column).value("bold").toBool()) << column;
        EXPECT_FALSE(book.cell(1, column).value("bold").toBool()) << column;
    }

    // Built in the local time zone of the machine, as the writer does, so the test holds in any
    // zone.
    const QString due = QDateTime::fromSecsSinceEpoch(dueSeconds).toString("yyyy-MM-ddTHH:mm:ss");
    // `row` and `column` are places in the sheet, with row 0 as the header and columns counted
    // after the hidden ones are dropped. Notes is therefore column 4 and Due column 5.
    struct Case {
        int row;
        int column;
        QJsonValue value;
        QString type;
    } cases[] = {
        {1, 0, 7, "n"},           // an integer
        {1, 1, 3, "n"},           // a code: its number, not its description
        {1, 2, 2, "n"},           // an enumeration
        {1, 3, 5, "n"},           // a code list
        {1, 4, "first line\nsecond line", "s"},
        {1, 5, due, "d"},         // the local time, fractions of a second dropped
        {1, 6, 42, "n"},          // a key: its id
        {1, 7, 12.5, "n"},        // another value whose text reads as a number
        {2, 0, QJsonValue(), "n"}, // an integer without a value: empty, not 0
        {2, 1, QJsonValue(), "n"},
        {2, 4, "plain", "s"},
        {2, 5, QJsonValue(), "n"}, // a date-time without a timestamp: empty
        {2, 6, 0, "n"},           // no key: 0
    };
    for (const Case &c : cases) {
        const QJsonObject cell = book.cell(c.row, c.column);
        // An empty cell must be reported with an explicit null: a missing "value" would be
        // undefined, which does not equal the null expected here.
        EXPECT_EQ(cell.value("value"), c.value) << c.row << "," << c.column << ": " << cell.value("value").toVariant().toString().toStdString();
        // The type is compared only where a value is expected, so the type given for the empty
        // cases is not checked.
        if (!c.value.isNull()) {
            EXPECT_EQ(cell.value("type").toString(), c.type) << c.row << "," << c.column;
        }
    }
    // Wrapping follows the content, not the column: the text with a line break wraps and "plain"
    // in the same column does not.
    EXPECT_TRUE(book.cell(1, 4).value("wrap").toBool());
    EXPECT_FALSE(book.cell(2, 4).value("wrap").toBool());
    EXPECT_EQ(book.cell(1, 5).value("format").toString(), "DD/MM/YYY hh:mm AM/PM");
    EXPECT_EQ(book.cell(2, 5).value("format").toString(), "DD/MM/YYY hh:mm AM/PM");
}

TEST_F(WorkbookWriterTest, EveryColumnIsAsWideAsItsLongestContent)
{
    const std::string longText(300, 'x');
    // The writer gets the captions, the number of rows and a function that fills one row; the
    // cells are pushed in the order of the captions.
    const meta::Result<QByteArray> bytes = commands::writeWorkbook(
        {"A", "Long caption here", "Lines", "When", "Huge"}, 1, [&](std::size_t, std::vector<commands::WorkbookCell> &cells) {
            cells.push_back(commands::WorkbookCell::ofNumber(123456));
            cells.push_back(commands::WorkbookCell::ofText("short"));
            cells.push_back(commands::WorkbookCell::ofText("a somewhat longer line\nshort"));
            cells.push_back(commands::WorkbookCell::ofDateTime(dueSeconds));
            cells.push_back(commands::WorkbookCell::ofText(longText));
        });
    const testing_support::ReadWorkbook book = writeAndRead(bytes);
    const auto width = [&](const char *letter) { return book.widths.value(letter).toDouble(); };
    EXPECT_GE(width("A"), 6);                                // "123456"
    EXPECT_GE(width("B"), 17);                               // the caption
    // The first line has 22 characters and the whole text 28, so a width from 22 to below 28 shows
    // that lines are measured one by one.
    EXPECT_GE(width("C"), 22);                               // the longest line
    EXPECT_LT(width("C"), 28);
    EXPECT_GE(width("D"), 19);                               // "14/11/2023 10:13 PM"
    EXPECT_LT(width("A"), width("B"));
    // The text has 300 characters, so without the limit the width would be well outside this
    // tolerance.
    EXPECT_NEAR(width("E"), 255, 1); // at most 255
}

TEST(WorkbookCellTest, AFormattedTextIsANumberOnlyWhenAllOfItReadsAsOne)
{
    using Kind = commands::WorkbookCell::Kind;
    // A decimal comma, a unit after the number, "nan" and "inf" all stay text, although common
    // number parsers accept the last two or the leading part of "12.5 kg". Empty text is a kind of
    // its own, not a zero.
    struct Case {
        std::string text;
        Kind kind;
    } cases[] = {{"12.5", Kind::number}, {"12,5", Kind::text}, {"-7", Kind::number}, {"12.5 kg", Kind::text},
                 {"nan", Kind::text},    {"inf", Kind::text},  {"", Kind::empty}};
    for (const Case &c : cases)
        EXPECT_EQ(commands::formattedTextCell(c.text).kind, c.kind) << c.text;
    EXPECT_DOUBLE_EQ(commands::formattedTextCell("12.5").number, 12.5);
    // Text that is not taken as a number keeps its spelling unchanged.
    EXPECT_EQ(commands::formattedTextCell("12,5").text, "12,5");
}

} // namespace workbook_writer_test
