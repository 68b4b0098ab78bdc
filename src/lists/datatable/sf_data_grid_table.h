#pragma once

// The general data-grid table: columns described by column builders, rows built from cell
// builders for the rows on screen, resizable columns with bounds, a frozen first column or
// footer row on request, rows grouped by their first cells, computed row heights, a footer row
// of column footers, rows tinted by selection and hover, and header taps reported to the
// screen (sorting is the screen's business).

#include "lists/datatable/data_table_view.h"
#include "lists/datatable/grouped_rows_model.h"

#include <QPointer>
#include <QWidget>

class QTreeView;

namespace lists {
class FilteredListController;
}

namespace lists::datatable {

struct SFDataGridTableOptions {
    std::vector<TableColumnBuilder> columns;
    bool sortAscending = true;
    int sortColumnIndex = 0;
    bool showSortArrow = false;
    // Callbacks take item indexes (the row numbers the screen counts), filtered or not.
    std::function<bool(int item)> isRowSelected;
    std::function<void(int item)> onRowSelected;
    RowStyleCallback rowStyle;
    // Not owned; must outlive the table or be replaced first.
    FilteredListController *filteredListController = nullptr;
    int rowCount = 0;
    std::optional<int> headerRowHeight;
    bool freezeFooterRow = false;
    bool fixedRowHeight = false;
    bool borderless = false;
    bool freezeFirstColumn = false;
    bool lastColumnFill = false;
    bool fillColumns = false;
    bool trackFocus = false;
    std::optional<QColor> gridLineColor;
    QStringList intrinsicHeightExcludedColumns;
    QStringList groupColumns;
    bool disableHover = false;
    bool shrinkToRows = false;
    bool allowColumnsResizing = false;
    bool hideScrollBarTheme = false;
    std::vector<StackedHeaderRow> stackedHeaderRows;
    std::optional<double> totalRowHeight;
    std::optional<double> gridLineWidth;
    std::optional<QColor> headerColor;
    bool tightTotalHeight = false;
    bool measureRowHeights = false;
    // The header labels at the start of their sections rather than centred.
    bool leftAlignedHeaders = false;
    // Every data row this high, whatever the other height rules say.
    std::optional<int> rowHeight;
};

class SFDataGridTable final : public QWidget {
    Q_OBJECT

public:
    static constexpr int sortArrowSize = 15;
    static constexpr int stackedRowHeight = 40;

    explicit SFDataGridTable(SFDataGridTableOptions options, QWidget *parent = nullptr);
    ~SFDataGridTable() override;

    // A new configuration from the screen: widths the user dragged are given up.
    void setOptions(SFDataGridTableOptions options);
    // The screen's state changed (selection, texts): the rows are built again.
    void refresh();
    // Another number of rows: rows removed or inserted at the end, the others kept (no reset).
    void setRowCount(int rowCount);

    const SFDataGridTableOptions &options() const { return m_options; }
    const ColumnWidths &columnWidths() const { return m_widths; }
    DataTableDataSource *dataSource() const { return m_source; }
    // The grid (null while grouped), the grouped tree (null otherwise), the frozen first column
    // and the frozen footer (null without them).
    DataTableView *grid() const { return m_grid; }
    QTreeView *groupedView() const { return m_tree; }
    GroupedRowsModel *groupedModel() const { return m_grouped; }
    DataTableView *frozenColumn() const { return m_frozenColumn; }
    DataTableView *frozenFooter() const { return m_footer; }
    QWidget *stackedHeader() const { return m_stacked; }
    QHeaderView *header() const;

    // The height of a data row of the data source by the table's rule.
    int rowHeightOf(int sourceRow) const;
    double totalHeight() const;
    // The height that shows the header, every row, the horizontal scroll bar and the frozen
    // footer without scrolling (the grouped tree: its own size hint).
    int contentHeight() const;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void build();
    DataSourceOptions sourceOptions(bool withFooter) const;
    void applyColumns(QHeaderView *header);
    double autoFitWidth(int column) const;
    void onSectionResized(int logical, int oldSize, int newSize);
    void onSelectionChanged(const QItemSelection &selected);
    void placeOverlays();
    void rebuildRows();
    void listenToFilter();
    CellLook cellLook() const;
    DataTableHeader::Look headerLook() const;

    SFDataGridTableOptions m_options;
    ColumnWidths m_widths;
    bool m_shown = false;
    bool m_applyingWidths = false;
    bool m_rebuildingRows = false;
    DataTableDataSource *m_source = nullptr;
    DataTableDataSource *m_footerSource = nullptr;
    GroupedRowsModel *m_grouped = nullptr;
    DataTableView *m_grid = nullptr;
    QTreeView *m_tree = nullptr;
    DataTableView *m_frozenColumn = nullptr;
    DataTableView *m_footer = nullptr;
    QWidget *m_stacked = nullptr;
    QWidget *m_body = nullptr;
    QWidget *m_themed = nullptr;
    QPointer<FilteredListController> m_filter;
    QMetaObject::Connection m_filterConnection;
};

} // namespace lists::datatable
