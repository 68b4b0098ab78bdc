#pragma once

// The workbooks (.xlsx) the exports write: one worksheet "Sheet1", row 1 the column captions
// in bold, then one row of cells per data row. Texts are shared strings (wrapped when they
// hold a line break), date-times date cells of the local time with the date format, and
// every column is as wide as its longest content. The cells of a record set's rows come from
// workbookCell; another export may convert its own values into cells.

#include "meta/results/result.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace miravolt_api {
class RecordSet;
}

namespace meta {
class Value;
}

namespace commands {

// The number format of date-time cells, as users' workbooks have always had it.
inline constexpr const char *workbookDateFormat = "DD/MM/YYY hh:mm AM/PM";

struct WorkbookCell {
    // emptyDateTime: a date-time without a value, an empty cell carrying the date format.
    enum class Kind { empty, number, text, dateTime, emptyDateTime };
    Kind kind = Kind::empty;
    double number = 0;
    std::string text;
    // A dateTime: whole seconds since the epoch, written as the local date and time.
    std::int64_t seconds = 0;

    static WorkbookCell ofNumber(double number) { return {Kind::number, number, {}, 0}; }
    static WorkbookCell ofText(std::string text) { return {Kind::text, 0, std::move(text), 0}; }
    static WorkbookCell ofDateTime(std::int64_t seconds) { return {Kind::dateTime, 0, {}, seconds}; }
    static WorkbookCell emptyDateTime() { return {Kind::emptyDateTime, 0, {}, 0}; }
};

// Fills `cells` (as many as there are captions, cleared beforehand) with the cells of data
// row `row`.
using WorkbookRowSource = std::function<void(std::size_t row, std::vector<WorkbookCell> &cells)>;

// The look of one caption cell of row 1 (always bold): its fill and font colours as 0xRRGGBB.
struct WorkbookCaptionStyle {
    std::optional<std::uint32_t> fill;
    std::optional<std::uint32_t> fontColour;
};

// Writes the workbook and answers the file's bytes, or the writer's failure. `captionStyles`
// gives the caption cells their look, column by column (none: bold only).
meta::Result<QByteArray> writeWorkbook(const std::vector<std::string> &captions, std::size_t rowCount,
                                       const WorkbookRowSource &rowCells,
                                       const std::vector<WorkbookCaptionStyle> &captionStyles = {});

// The cell of a typed value: an integer (codes, code lists and enumerations among them) its
// number, empty without one; a text itself, empty when it is empty; a date-time its whole
// seconds, an empty date cell without a timestamp; a key its id, 0 without a key; any other
// value its formatted text, a number when that text reads as one.
WorkbookCell workbookCell(const meta::Value &value);
// The cell of a formatted text: a number when the whole text reads as a finite real number
// ("12.5"), else the text ("12,5"); empty for an empty text.
WorkbookCell formattedTextCell(std::string text);

// The positions of the columns of `recordSet` an export writes: every one for query data,
// else those whose alias a list displays.
std::vector<int> exportedColumns(const miravolt_api::RecordSet &recordSet, bool queryData);

// The cell of one typed value of a record set.
using WorkbookCellConversion = std::function<WorkbookCell(const meta::Value &value)>;

// The workbook of the rows of `recordSet`, the columns at `columns` (exportedColumns), each
// value converted by `convert` (workbookCell unless given).
meta::Result<QByteArray> recordSetWorkbook(const miravolt_api::RecordSet &recordSet, const std::vector<int> &columns,
                                           const WorkbookCellConversion &convert = {});

} // namespace commands
