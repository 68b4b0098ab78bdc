#pragma once

// The resizable grid of the wide list (the device setting "Show resizable columns in data
// table" on): leading check-box, valuation, stash and icon columns, data columns the user can
// widen within their bounds (the widths outlive page and filter changes), the sort shown in the
// headers and changed by a header tap, a select-all box, and the grid's row selection kept in
// step with the list's `MultipleSelectionController`, which stays the truth across pages. A
// simple form (lists inside selectors) has other sizes, frozen leading columns and no header sort.

#include "lists/multiple_selection_controller.h"
#include "lists/record_grid_view.h"
#include "lists/sort_parameters.h"

#include <QHeaderView>

#include <functional>
#include <map>

namespace lists {

struct ResizableTableOptions {
    std::vector<GridColumn> columns;
    std::vector<GridRow> rows;
    std::shared_ptr<RecordDataSource> dataSource;
    // A header tap's new sort order.
    std::function<void(SortParameters)> onSort;
    bool simple = false;
    // Where the grid stands (found from `parent` when not given).
    std::optional<GridPlace> place;
};

class RecordDataTableWithResizableColumns final : public RecordGridView {
    Q_OBJECT

public:
    RecordDataTableWithResizableColumns(ResizableTableOptions options, MultipleSelectionController *selection,
                                        QWidget *parent = nullptr);

    bool multiSelect() const { return m_multiSelect; }
    bool resizingAllowed() const { return m_resizingAllowed; }
    // The frozen leading columns of the simple form (0 otherwise) and their view.
    int frozenColumns() const { return m_frozenCount; }
    QTableView *frozenView() const { return m_frozen; }
    WidthBounds bounds(int column) const;
    SelectAllState selectAll() const;

    // Another page or filter: rows change in place, widths stay.
    void setRows(std::vector<GridRow> rows,
                 RecordGridModel::RowChange change = RecordGridModel::RowChange::Replaced) override;
    // A header tap: pauses resizing for 4 s and asks for the sort by the column's alias.
    void tapHeader(int column);
    // The select-all box: a full selection is cleared, any other selects every row.
    void tapSelectAll();

protected:
    void toggleRow(int row) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void showEvent(QShowEvent *event) override;

private:
    class Header;

    std::vector<LeadingColumn> leadingFor(const std::vector<GridRow> &rows) const;
    std::string titleOf(int column) const;
    // Sizes the columns: the data columns by their cells unless `keepDataWidths` and they were
    // sized for the same rows already (other leading columns alone).
    void applyWidths(bool keepDataWidths = false);
    void installRows(std::vector<GridRow> rows, RecordGridModel::RowChange change);
    void fillNotesColumn();
    void onSectionResized(int column, int oldWidth, int newWidth);
    void restoreSelection();
    void onGridSelectionChanged(const QItemSelection &selected, const QItemSelection &deselected);
    void onControllerChanged();
    void setResizing(bool allowed);
    void layoutFrozen();

    ResizableTableOptions m_options;
    QPointer<MultipleSelectionController> m_selection;
    miravolt_api::ObjectType m_type = miravolt_api::ObjectType_None;
    bool m_multiSelect = false;
    bool m_placeResolved = false;
    bool m_resizingAllowed = true;
    bool m_adjusting = false;
    bool m_syncing = false;
    int m_selectedIndex = -1;
    int m_frozenCount = 0;
    // Widths by column title; not a number: the column sizer decides.
    std::map<std::string, double> m_widths;
    // What the column sizer gave each data column for the rows shown (empty: not sized yet).
    std::vector<int> m_sizedDataWidths;
    Header *m_header = nullptr;
    QTableView *m_frozen = nullptr;
};

// How wide the column sizer makes a column: the widest of the header and the cells, texts of
// named columns measured at 17 weight 900, with 4 either side, within the column's bounds.
int sizedColumnWidth(const QString &title, const std::vector<QString> &cells, WidthBounds bounds, bool leading,
                     int leadingContent);

} // namespace lists
