/*
 * Turns rows of cells into the bytes of an .xlsx file by way of a temporary file, since the
 * workbook library writes to a path. recordSetWorkbook picks captions, fields and value indexes
 * from a record set and hands writeWorkbook a callback that converts one row at a time through
 * workbookCell or the caller's own conversion. writeWorkbook writes the captions, then the rows,
 * tracking the widest content of each column, and sets the widths last. The file is complete only
 * after workbook_close, so the bytes are read back after that call.
 */
#include "commands/workbook_writer.h"

#include "meta/metadata/field.h"
#include "meta/metadata/metadata_registry.h"
#include "meta/metadata/record_column_view_attribute.h"
#include "meta/results/err.h"
#include "meta/values/date_time_value.h"
#include "meta/values/integer_value.h"
#include "meta/values/key_value.h"
#include "meta/values/string_value.h"
#include "query/displayable_aliases.h"

#include "miravolt_software/api_v4/shared_types.pb.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>

namespace commands {

namespace {

// The longest text a cell holds (the format's own limit, in bytes).
constexpr std::size_t maxCellText = 32767;
constexpr double maxColumnWidth = 255;
// What the date format shows: "18/12/2026 01:30 AM".
constexpr std::size_t dateTextLength = 19;

// Closes the workbook when it is still owned at scope exit, for instance when a row callback
// throws; the normal path releases it first to see the close result.
struct WorkbookCloser {
    void operator()(lxw_workbook *workbook) const
    {
        if (workbook)
            workbook_close(workbook);
    }
};

// Counts every byte except UTF-8 continuation bytes (10xxxxxx), so "é", two bytes long, counts as
// 1.
std::size_t utf8Length(std::string_view text)
{
    return std::size_t(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// The width a text takes: its longest line, in characters.
std::size_t textWidth(std::string_view text)
{
    std::size_t widest = 0;
    while (true) {
        // Without a further line break `end` is npos, and substr then takes the whole rest.
        // "ab\nabcd" measures 2, then 4, and answers 4; an empty text answers 0.
        const std::size_t end = text.find('\n');
        widest = std::max(widest, utf8Length(text.substr(0, end)));
        if (end == std::string_view::npos)
            return widest;
        text.remove_prefix(end + 1);
    }
}

// Cuts at a character boundary: when the first byte beyond the limit is a continuation byte, the
// end moves back to that character's lead byte, which drops the whole character instead of leaving
// half of it. The view points into `text`, which must outlive it.
std::string_view cellText(const std::string &text)
{
    std::string_view view = text;
    if (view.size() <= maxCellText)
        return view;
    std::size_t end = maxCellText;
    while (end > 0 && (static_cast<unsigned char>(view[end]) & 0xC0) == 0x80)
        --end;
    return view.substr(0, end);
}

// A worksheet date carries no time zone, so the instant is broken down in the zone of the machine
// that runs the export; the same seconds can give different cells elsewhere.
lxw_datetime localDateTime(std::int64_t seconds)
{
    const QDateTime local = QDateTime::fromSecsSinceEpoch(seconds);
    const QDate date = local.date();
    const QTime time = local.time();
    return lxw_datetime{date.year(), date.month(), date.day(), time.hour(), time.minute(), double(time.second())};
}

meta::FailurePtr writerFailure(const std::string &what, lxw_error error)
{
    return std::make_shared<const meta::Err>(meta::ErrStatusCode::unhandled,
                                             what + ": " + lxw_strerror(error));
}

} // namespace

meta::Result<QByteArray> writeWorkbook(const std::vector<std::string> &captions, std::size_t rowCount,
                                       const WorkbookRowSource &rowCells,
                                       const std::vector<WorkbookCaptionStyle> &captionStyles)
{
    // Opening creates the file and fixes its unique name. The object must live to the end of the
    // function, because its destructor removes the file.
    QTemporaryFile file;
    if (!file.open())
        return meta::Result<QByteArray>(std::make_shared<const meta::Err>(
            meta::ErrStatusCode::unhandled, "Could not create the workbook: " + file.errorString().toStdString()));
    const QByteArray path = QFile::encodeName(file.fileName());
    // Closing keeps the file and its name, so the library can open the same path itself.
    file.close();

    std::unique_ptr<lxw_workbook, WorkbookCloser> workbook(workbook_new(path.constData()));
    if (!workbook)
        return meta::Result<QByteArray>(
            std::make_shared<const meta::Err>(meta::ErrStatusCode::unhandled, "Could not create the workbook"));
    lxw_worksheet *sheet = workbook_add_worksheet(workbook.get(), "Sheet1");
    lxw_format *bold = workbook_add_format(workbook.get());
    format_set_bold(bold);
    lxw_format *wrapped = workbook_add_format(workbook.get());
    format_set_text_wrap(wrapped);
    lxw_format *dated = workbook_add_format(workbook.get());
    format_set_num_format(dated, workbookDateFormat);

    // One width per caption, starting from the caption's own; the rows below can only raise it.
    std::vector<std::size_t> widths(captions.size(), 0);
    for (std::size_t column = 0; column < captions.size(); ++column) {
        lxw_format *captionFormat = bold;
        // There may be fewer styles than captions. A styled caption gets a format of its own,
        // because a format applies to every cell that uses it and colouring `bold` would colour
        // the other captions too.
        if (column < captionStyles.size() && (captionStyles[column].fill || captionStyles[column].fontColour)) {
            captionFormat = workbook_add_format(workbook.get());
            format_set_bold(captionFormat);
            if (const auto fill = captionStyles[column].fill) {
                format_set_pattern(captionFormat, LXW_PATTERN_SOLID);
                format_set_bg_color(captionFormat, lxw_color_t(*fill));
            }
            if (const auto colour = captionStyles[column].fontColour)
                format_set_font_color(captionFormat, lxw_color_t(*colour));
        }
        worksheet_write_string(sheet, 0, lxw_col_t(column), std::string(cellText(captions[column])).c_str(),
                               captionFormat);
        widths[column] = textWidth(captions[column]);
    }

    std::vector<WorkbookCell> cells;
    char number[32];
    for (std::size_t row = 0; row < rowCount; ++row) {
        cells.clear();
        rowCells(row, cells);
        // Sheet rows count from 0 and the captions hold row 0, so data row 0 goes to sheet row 1.
        const lxw_row_t sheetRow = lxw_row_t(row + 1);
        // Cells beyond the captions are dropped, as `widths` has no entry for them; missing ones
        // stay blank.
        for (std::size_t column = 0; column < std::min(cells.size(), captions.size()); ++column) {
            const WorkbookCell &cell = cells[column];
            const lxw_col_t sheetColumn = lxw_col_t(column);
            std::size_t width = 0;
            switch (cell.kind) {
            case WorkbookCell::Kind::empty:
                break;
            case WorkbookCell::Kind::number: {
                worksheet_write_number(sheet, sheetRow, sheetColumn, cell.number, nullptr);
                // Used for the width only, the cell keeps the full double: 12.5 prints as "12.5"
                // and takes 4.
                const int length = std::snprintf(number, sizeof number, "%.15g", cell.number);
                width = length > 0 ? std::size_t(length) : 0;
                break;
            }
            case WorkbookCell::Kind::text: {
                const std::string_view text = cellText(cell.text);
                if (text.empty())
                    break;
                const bool multiline = text.find('\n') != std::string_view::npos;
                // The library wants a null-terminated string, which a view that may have been cut
                // is not.
                const std::string owned(text);
                worksheet_write_string(sheet, sheetRow, sheetColumn, owned.c_str(), multiline ? wrapped : nullptr);
                width = textWidth(text);
                break;
            }
            case WorkbookCell::Kind::dateTime: {
                lxw_datetime value = localDateTime(cell.seconds);
                worksheet_write_datetime(sheet, sheetRow, sheetColumn, &value, dated);
                width = dateTextLength;
                break;
            }
            case WorkbookCell::Kind::emptyDateTime:
                // The format is what makes this cell exist: the library skips a blank written
                // without one.
                worksheet_write_blank(sheet, sheetRow, sheetColumn, dated);
                break;
            }
            widths[column] = std::max(widths[column], width);
        }
    }
    // Two characters of room are added and the sum is capped: a date column of 19 becomes 21, a
    // text of 400 becomes 255.
    for (std::size_t column = 0; column < widths.size(); ++column)
        worksheet_set_column(sheet, lxw_col_t(column), lxw_col_t(column),
                             std::min(maxColumnWidth, double(widths[column]) + 2), nullptr);

    // Released so that the closer does not close it a second time; workbook_close frees the
    // workbook and reports errors from writing the file.
    const lxw_error closed = workbook_close(workbook.release());
    if (closed != LXW_NO_ERROR)
        return meta::Result<QByteArray>(writerFailure("Could not write the workbook", closed));
    QFile written(file.fileName());
    if (!written.open(QIODevice::ReadOnly))
        return meta::Result<QByteArray>(std::make_shared<const meta::Err>(
            meta::ErrStatusCode::unhandled, "Could not read the workbook: " + written.errorString().toStdString()));
    return meta::Result<QByteArray>::success(written.readAll());
}

// Tries the known value types in turn and falls back to the formatted text. A missing value
// differs by type: an integer gives an empty cell, a date-time an empty date cell, a key the
// number 0.
WorkbookCell workbookCell(const meta::Value &value)
{
    if (const auto *integer = dynamic_cast<const meta::IntegerValue *>(&value))
        return integer->isUnset() ? WorkbookCell{} : WorkbookCell::ofNumber(double(*integer->value()));
    if (const auto *text = dynamic_cast<const meta::StringValue *>(&value))
        return text->value() && !text->value()->empty() ? WorkbookCell::ofText(*text->value()) : WorkbookCell{};
    if (const auto *dateTime = dynamic_cast<const meta::DateTimeValue *>(&value))
        return dateTime->value() ? WorkbookCell::ofDateTime(dateTime->value()->seconds()) : WorkbookCell::emptyDateTime();
    if (const auto *key = dynamic_cast<const meta::KeyValue *>(&value))
        return WorkbookCell::ofNumber(key->value() ? double(key->value()->int32value()) : 0.0);
    return formattedTextCell(value.formattedValue());
}

WorkbookCell formattedTextCell(std::string text)
{
    if (text.empty())
        return {};
    double number = 0;
    const char *end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, number);
    // All three tests are needed: "12,5" parses as 12 but stops at the comma, "1e999" is out of
    // range, and "inf" and "nan" parse but are not finite, so these stay text. "007" passes and
    // becomes the number 7.
    if (error == std::errc() && stop == end && std::isfinite(number))
        return WorkbookCell::ofNumber(number);
    return WorkbookCell::ofText(std::move(text));
}

// Answers positions in the record set's column list, in its order; these are not the indexes of
// the values in a row, which recordSetWorkbook looks up.
std::vector<int> exportedColumns(const miravolt_api::RecordSet &recordSet, bool queryData)
{
    std::vector<int> columns;
    for (int position = 0; position < recordSet.columns_size(); ++position)
        if (queryData || query::fieldCanBeDisplayed(recordSet.columns(position).alias()))
            columns.push_back(position);
    return columns;
}

meta::Result<QByteArray> recordSetWorkbook(const miravolt_api::RecordSet &recordSet, const std::vector<int> &columns,
                                           const WorkbookCellConversion &convert)
{
    // An empty function stands for the default conversion; the reference keeps the chosen function
    // alive until the return.
    const WorkbookCellConversion &cellOf = convert ? convert : WorkbookCellConversion(workbookCell);
    std::vector<std::string> captions;
    std::vector<meta::Field> fields;
    std::vector<int> indexes;
    for (const int position : columns) {
        const miravolt_api::RecordColumn &column = recordSet.columns(position);
        captions.push_back(column.caption());
        fields.emplace_back(std::make_shared<const meta::RecordColumnViewAttribute>(
            column, &meta::MetadataRegistry::applicationLookup));
        // The position finds the column's description, while its index finds the value in each
        // row. The three lists grow together, so one subscript serves them all.
        indexes.push_back(column.index());
    }
    // Capturing by reference works because writeWorkbook calls the function only before it
    // returns.
    return writeWorkbook(captions, std::size_t(recordSet.rows_size()), [&](std::size_t row, std::vector<WorkbookCell> &cells) {
        const miravolt_api::RecordRow &values = recordSet.rows(int(row));
        for (std::size_t column = 0; column < fields.size(); ++column) {
            const int index = indexes[column];
            // A row without a value at this index still gets a cell, or the later values would
            // slide one column to the left.
            if (index < 0 || index >= values.columns_size()) {
                cells.emplace_back();
                continue;
            }
            cells.push_back(cellOf(*fields[column].readValue(values.columns(index))));
        }
    });
}

} // namespace commands
