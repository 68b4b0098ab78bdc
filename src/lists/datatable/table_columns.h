#pragma once

// The general tables that screens describe with columns and a row count: the column
// description, the row style, the row colour rule and the layout rules both tables share
// (widths, heights, group captions, heading taps). Free of widgets.

#include <QColor>
#include <QFont>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class QWidget;

namespace lists {
class FilteredListController;
}

namespace lists::datatable {

// What a cell shows. Plain cells are painted; a cell with `widget` gets that widget made for
// it while its row is on screen (for the few interactive cells: buttons, check boxes).
struct TableCell {
    QString text;
    std::optional<QColor> textColor;
    // 0: the table's weight.
    int fontWeight = 0;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    std::function<QWidget *(QWidget *parent)> widget;

    TableCell() = default;
    TableCell(QString t) : text(std::move(t)) {}
    TableCell(const char *t) : text(QString::fromUtf8(t)) {}
};

// One column of a table; `cellBuilder` is asked only for rows the table shows or measures.
struct TableColumnBuilder {
    TableCell header;
    std::function<TableCell(int item, bool wide)> cellBuilder;
    // The first column's footer decides whether the table has a footer row.
    std::optional<TableCell> footer;
    std::function<void(int column, bool ascending)> onSort;
    // The content shows only on the hovered row and on selected rows; elsewhere a blank 64 wide.
    bool visibleOnHoverOrSelected = false;
    // Keys the width map; " " marks a narrow action column.
    QString columnName;
    std::optional<double> minWidth;
    std::optional<double> maxWidth;
    // Read from the first column: the footer cells take the footer colours.
    bool footerHover = false;
    // Initial width; absent: sized by the table.
    std::optional<double> columnWidth;
    // The content as built: no inner spacing and no hover-only blank.
    bool rawCell = false;
    // No horizontal inner spacing (else 5 each side).
    bool noPadding = false;
};

struct RowStyle {
    QColor color;
};
using RowStyleCallback = std::function<std::optional<RowStyle>(int item)>;

// Columns kept at a fixed width (140 at its one use).
struct FixedColumn {
    std::vector<int> columnIndexes;
    double width = 140;
    bool contains(int column) const;
};

// A caption over a run of columns, in a header row above the column headers.
struct StackedHeaderCell {
    QString text;
    QStringList columnNames;
};
using StackedHeaderRow = std::vector<StackedHeaderCell>;

// The colours the row colour rule reads.
struct RowColors {
    bool darkMode = false;
    QColor hoveredItemColor;
    QColor tableRowColor;
    QColor mutedTableRowColor;

    // From the dark-mode setting and the theme.
    static RowColors current();
};

// 0xFFCDE8FF in light brightness, white at 10 % in dark.
QColor selectedRowColor(bool darkMode);

// Selected, then hovered; without a callback even items muted and odd ones plain; with one the
// style it answers, else the plain row colour.
QColor setColorsForRows(const RowColors &colors, bool selected, bool hovered, int item,
                        const RowStyleCallback &rowStyle);

// Resize bounds of a data-grid column: `minWidth`, else 35 for " " and 200; `maxWidth`, else
// 50 for " ", none with `lastColumnFill`, else 700.
struct ColumnBounds {
    double minimum = 0;
    std::optional<double> maximum;
    double clamp(double width) const;
};
ColumnBounds gridColumnBounds(const TableColumnBuilder &column, bool lastColumnFill);
inline bool isActionColumn(const QString &name) { return name == QStringLiteral(" "); }

enum class GridWidthMode { Fill, LastColumnFill, FitCells };
// `fillColumns` wins over `lastColumnFill`.
GridWidthMode gridWidthMode(bool fillColumns, bool lastColumnFill);

// The width map: each column's name to its initial width, NaN when absent (the table sizes
// it); columns of one name share one entry, the last wins.
using ColumnWidths = std::map<QString, double>;
ColumnWidths initialColumnWidths(const std::vector<TableColumnBuilder> &columns);

// The data grid's sort arrow shows on the columns named like the one at `sortColumnIndex`.
bool gridShowsSortArrow(const std::vector<TableColumnBuilder> &columns, int column, int sortColumnIndex,
                        bool showSortArrow);

// The group of a caption: a blank caption gives ""; the first match of `:\s*(.*?)\s*-`
// gives its group, trimmed; without a match the caption itself.
QString extractGroupHeader(const QString &caption);

// The items a table shows: 0 … rowCount − 1 without a filter (or while it has no model),
// else the filter's set ascending. Prints which.
std::vector<int> filteredItemIndexes(FilteredListController *filter, int rowCount);

// Row heights of the data grid.
struct GridRowHeightOptions {
    int headerRowHeight = 40;
    bool measureRowHeights = false;
    bool fixedRowHeight = false;
    bool borderless = false;
};
enum class RowHeightRule { Measured, Fixed, Borderless, Intrinsic };
RowHeightRule gridRowHeightRule(const GridRowHeightOptions &options);
constexpr int defaultGridRowHeight = 30;
constexpr int borderlessRowHeight = 50;

// The width a measured cell text may take: the column's entry, 170 without one, 300 for NaN.
double measureWidthOf(const ColumnWidths &widths, const QString &columnName);
// 30 at least, the tallest text laid out at 14 pt within its column's width, 300 at most.
// Each pair: the cell text and its column's name.
int calculateRowHeight(const std::vector<std::pair<QString, QString>> &cells, const ColumnWidths &widths,
                       const QFont &base);

// (80 with stacked header rows, else the header height) + rows × the total row height, minus
// 12 when tight, else minus 2. `gridRows` counts the footer row.
double calculateTableTotalHeight(bool stackedHeaderRows, int headerRowHeight, int gridRows, double totalRowHeight,
                                 bool tightTotalHeight);

// The width of a cell text as the data grid's column sizer measures it: weight 800 in a named
// column, the given font otherwise, with 4 of spacing each side.
double columnSizerCellWidth(const QString &text, const QString &columnName, const QFont &font);

// The generic table's heading tap: the reverse order on the sort column, ascending elsewhere.
bool headingTapAscending(int column, std::optional<int> sortColumnIndex, bool sortAscending);

// How the generic table lays out one column.
struct ColumnLayout {
    // A fixed width, else the column's own width.
    std::optional<double> fixedWidth;
    // Takes a share of the remaining width.
    bool flex = false;
};
// One column: it takes the whole width. Without fixed columns: own widths. With them: the fixed
// ones 140 plus twice the check-box margin, the others share the rest.
std::vector<ColumnLayout> genericColumnLayouts(int columnCount, const std::optional<FixedColumn> &fixed,
                                              double checkboxHorizontalMargin = 0);

constexpr int genericDataRowHeight = 48;

// The custom table's heights: heading 40 in a wide workstation layout and 60 elsewhere; data
// rows 32 in a wide workstation layout, else the table body's own (48).
struct CustomTableHeights {
    int heading = 60;
    int dataRow = genericDataRowHeight;
};
CustomTableHeights customTableHeights(bool wide, std::optional<int> headingRowHeight, std::optional<int> dataRowHeight);

// One change of a table's shown items, in the order to apply it.
struct ShownRowsStep {
    bool insert = false;
    int position = 0;
    int count = 0;
};
// The row removals and insertions that turn one ascending item list into another.
std::vector<ShownRowsStep> shownRowsSteps(const std::vector<int> &from, const std::vector<int> &to);

} // namespace lists::datatable
