/*
 * Plain calculations behind the tables: colours, widths, heights, captions and the rows to show.
 * Most functions take all their input as arguments and keep no state; RowColors::current() reads
 * the theme, and filteredItemIndexes() reads the filter and prints. Some results feed others:
 * initialColumnWidths() writes NaN for a column without a width, which measureWidthOf() turns into
 * a number for calculateRowHeight(). The item lists from filteredItemIndexes() are ascending, the
 * order shownRowsSteps() needs to compare an old list with a new one.
 */
#include "lists/datatable/table_columns.h"

#include "lists/filtered_list_controller.h"
#include "lists/row_colors.h"
#include "meta/log/console.h"

#include <QFontMetricsF>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

namespace lists::datatable {

bool FixedColumn::contains(int column) const
{
    return std::find(columnIndexes.begin(), columnIndexes.end(), column) != columnIndexes.end();
}

RowColors RowColors::current()
{
    const RowColorTheme theme = RowColorTheme::current();
    return {theme.darkMode, theme.hoveredItemColor, theme.tableRowColor, theme.mutedTableRowColor};
}

QColor selectedRowColor(bool darkMode)
{
    return darkMode ? QColor::fromRgba(0x1AFFFFFF) : QColor::fromRgba(0xFFCDE8FF);
}

// The first rule that applies wins, so a selected row ignores both the hover and the callback.
// Striping exists only without a callback: item 4 is then muted and item 5 plain, while a callback
// that answers nothing gives the plain colour to both.
QColor setColorsForRows(const RowColors &colors, bool selected, bool hovered, int item, const RowStyleCallback &rowStyle)
{
    if (selected)
        return selectedRowColor(colors.darkMode);
    if (hovered)
        return colors.hoveredItemColor;
    if (!rowStyle)
        return item % 2 == 0 ? colors.mutedTableRowColor : colors.tableRowColor;
    const std::optional<RowStyle> style = rowStyle(item);
    return style ? style->color : colors.tableRowColor;
}

double ColumnBounds::clamp(double width) const
{
    width = std::max(width, minimum);
    // The minimum wins over a smaller maximum: with bounds 200 and 120, a width of 150 is first
    // raised to 200 and the cap is then lifted to 200 as well.
    return maximum ? std::min(width, std::max(*maximum, minimum)) : width;
}

ColumnBounds gridColumnBounds(const TableColumnBuilder &column, bool lastColumnFill)
{
    // An action column keeps its cap of 50 even with lastColumnFill; only other columns lose
    // theirs.
    const bool action = isActionColumn(column.columnName);
    ColumnBounds bounds;
    bounds.minimum = column.minWidth.value_or(action ? 35 : 200);
    if (column.maxWidth)
        bounds.maximum = *column.maxWidth;
    else if (action)
        bounds.maximum = 50;
    else if (!lastColumnFill)
        bounds.maximum = 700;
    return bounds;
}

GridWidthMode gridWidthMode(bool fillColumns, bool lastColumnFill)
{
    if (fillColumns)
        return GridWidthMode::Fill;
    return lastColumnFill ? GridWidthMode::LastColumnFill : GridWidthMode::FitCells;
}

ColumnWidths initialColumnWidths(const std::vector<TableColumnBuilder> &columns)
{
    ColumnWidths widths;
    for (const TableColumnBuilder &column : columns)
        widths[column.columnName] = column.columnWidth.value_or(std::numeric_limits<double>::quiet_NaN());
    return widths;
}

bool gridShowsSortArrow(const std::vector<TableColumnBuilder> &columns, int column, int sortColumnIndex,
                        bool showSortArrow)
{
    // Both indexes are checked before they are used, so a table without a sort column (a negative
    // index) shows no arrow.
    if (!showSortArrow || column < 0 || std::size_t(column) >= columns.size() || sortColumnIndex < 0 ||
        std::size_t(sortColumnIndex) >= columns.size())
        return false;
    return columns[std::size_t(column)].columnName == columns[std::size_t(sortColumnIndex)].columnName;
}

QString extractGroupHeader(const QString &caption)
{
    if (caption.trimmed().isEmpty())
        return {};
    // The lazy group ends at the first hyphen after the colon, and the spaces around it stay
    // outside: "Status: Open - 3 items" gives "Open".
    static const QRegularExpression pattern(QStringLiteral(R"(:\s*(.*?)\s*-)"));
    const QRegularExpressionMatch match = pattern.match(caption);
    if (!match.hasMatch())
        return caption;
    return match.captured(1).trimmed();
}

std::vector<int> filteredItemIndexes(FilteredListController *filter, int rowCount)
{
    std::vector<int> items;
    if (!filter || !filter->model()) {
        // A negative row count would become a huge size in the cast, hence the floor of 0; the
        // loop then adds nothing.
        items.reserve(std::size_t(std::max(rowCount, 0)));
        for (int i = 0; i < rowCount; ++i)
            items.push_back(i);
        meta::consolePrint("showing " + std::to_string(items.size()));
        return items;
    }
    meta::consolePrint("filteredListController.fetched()");
    for (const TrigramIndex::ItemNumber item : filter->filtered())
        items.push_back(int(item));
    // Callers can pass this list to shownRowsSteps(), which relies on ascending order.
    std::sort(items.begin(), items.end());
    return items;
}

// The options are ranked: measuring beats a fixed height, which beats borderless.
RowHeightRule gridRowHeightRule(const GridRowHeightOptions &options)
{
    if (options.measureRowHeights)
        return RowHeightRule::Measured;
    if (options.fixedRowHeight)
        return RowHeightRule::Fixed;
    return options.borderless ? RowHeightRule::Borderless : RowHeightRule::Intrinsic;
}

double measureWidthOf(const ColumnWidths &widths, const QString &columnName)
{
    const auto found = widths.find(columnName);
    if (found == widths.end())
        return 170;
    // NaN means the column is known but has no width of its own; a missing entry means the name is
    // unknown. NaN must be caught here, as it would spoil the comparisons and the layout that
    // follow.
    return std::isnan(found->second) ? 300 : found->second;
}

int calculateRowHeight(const std::vector<std::pair<QString, QString>> &cells, const ColumnWidths &widths,
                       const QFont &base)
{
    QFont font = base;
    // The size is set in pixels, so the base font contributes its family and style but not its
    // size.
    font.setPixelSize(14);
    const QFontMetricsF metrics(font);
    double height = 30;
    for (const auto &[text, column] : cells) {
        if (text.isEmpty())
            continue;
        const double width = std::max(1.0, measureWidthOf(widths, column));
        // The box is far taller than the 300 cap, so only the width limits the text. A tallest
        // text of 52.5 gives a row of 53.
        const QRectF box = metrics.boundingRect(QRectF(0, 0, width, 100000), Qt::AlignLeft | Qt::TextWordWrap, text);
        height = std::max(height, box.height());
    }
    return int(std::ceil(std::clamp(height, 30.0, 300.0)));
}

double calculateTableTotalHeight(bool stackedHeaderRows, int headerRowHeight, int gridRows, double totalRowHeight,
                                 bool tightTotalHeight)
{
    const double header = stackedHeaderRows ? 80 : headerRowHeight;
    // Header 40 with 5 rows of 30 gives 40 + 150 - 2 = 188; stacked and tight, it gives 80 + 150 -
    // 12 = 218.
    return header + gridRows * totalRowHeight - (tightTotalHeight ? 12 : 2);
}

double columnSizerCellWidth(const QString &text, const QString &columnName, const QFont &font)
{
    QFont measured = font;
    // The name is trimmed, so an action column, named " ", is measured in the given weight.
    if (!columnName.trimmed().isEmpty())
        measured.setWeight(QFont::ExtraBold);
    return QFontMetricsF(measured).horizontalAdvance(text) + 2 * 4;
}

bool headingTapAscending(int column, std::optional<int> sortColumnIndex, bool sortAscending)
{
    // With column 2 sorted ascending, a tap on 2 gives descending and a tap on 3 ascending.
    // Without a sort column the answer is ascending.
    return sortColumnIndex && *sortColumnIndex == column ? !sortAscending : true;
}

std::vector<ColumnLayout> genericColumnLayouts(int columnCount, const std::optional<FixedColumn> &fixed,
                                              double checkboxHorizontalMargin)
{
    std::vector<ColumnLayout> layouts(std::size_t(std::max(columnCount, 0)));
    for (int i = 0; i < columnCount; ++i) {
        ColumnLayout &layout = layouts[std::size_t(i)];
        // A single column fills the table even if it is listed as fixed. With three columns,
        // column 0 fixed and a margin of 10, column 0 gets 160 and the other two flex.
        if (columnCount == 1)
            layout.flex = true;
        else if (!fixed)
            continue;
        else if (fixed->contains(i))
            layout.fixedWidth = 140 + 2 * checkboxHorizontalMargin;
        else
            layout.flex = true;
    }
    return layouts;
}

CustomTableHeights customTableHeights(bool wide, std::optional<int> headingRowHeight, std::optional<int> dataRowHeight)
{
    CustomTableHeights heights;
    heights.heading = headingRowHeight.value_or(wide ? 40 : 60);
    heights.dataRow = dataRowHeight.value_or(wide ? 32 : genericDataRowHeight);
    return heights;
}

// From {1, 2, 3, 5} to {2, 4, 5} the steps are: remove 1 row at 0, remove 1 at 1, insert 1 at 1.
// Each position counts the steps before it as done, so they must be applied in order.
std::vector<ShownRowsStep> shownRowsSteps(const std::vector<int> &from, const std::vector<int> &to)
{
    // Walk both ascending lists; `position` is the row in the list as changed so far.
    std::vector<ShownRowsStep> steps;
    std::size_t i = 0;
    std::size_t j = 0;
    int position = 0;
    auto add = [&steps](bool insert, int at) {
        // Joins neighbouring changes of one kind. Inserts at 4, 5 and 6 become one step of 3 at 4,
        // whereas removals in a run all carry the same position, because the rows below move up.
        if (!steps.empty() && steps.back().insert == insert &&
            steps.back().position + (insert ? steps.back().count : 0) == at) {
            ++steps.back().count;
            return;
        }
        steps.push_back({insert, at, 1});
    };
    while (i < from.size() || j < to.size()) {
        if (i < from.size() && j < to.size() && from[i] == to[j]) {
            ++i;
            ++j;
            ++position;
        } else if (j >= to.size() || (i < from.size() && from[i] < to[j])) {
            // `position` stays put: the next row moves into the place of the removed one.
            add(false, position);
            ++i;
        } else {
            add(true, position);
            ++j;
            ++position;
        }
    }
    return steps;
}

} // namespace lists::datatable
