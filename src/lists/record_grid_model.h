#pragma once

// The rows of one page of the wide list as both record grids show them: the leading cells
// (check box, icon, stash glyph, valuation tasks) and one `CellValue` per data column. The
// background follows the row colours (selected and hovered rows included), numbers align right,
// and the contractor rule blanks cells by the row's record-set position. A page or filter change
// changes rows in place; only a new data source resets the model.

#include "lists/cell_value.h"
#include "lists/multiple_selection_controller.h"
#include "lists/record_grid_rules.h"

#include <QAbstractTableModel>
#include <QPointer>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lists {

// A data column: the record column's caption (shown) and alias (sorted and redacted by).
struct GridColumn {
    std::string title;
    std::string alias;
};

// The cells of one row, one per data column.
using GridRow = std::vector<CellValue>;

class RecordGridModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    static constexpr int CellValueRole = Qt::UserRole + 1;
    static constexpr int LeadingColumnRole = Qt::UserRole + 2;
    static constexpr int RecordRowRole = Qt::UserRole + 3;
    // Whether the row's object is selected in the multiple selection.
    static constexpr int SelectedRole = Qt::UserRole + 4;
    // A leading icon cell's done flag or stash state.
    static constexpr int DoneRole = Qt::UserRole + 5;
    static constexpr int StashedRole = Qt::UserRole + 6;
    static constexpr int CommentButtonRole = Qt::UserRole + 7;

    struct Options {
        miravolt_api::ObjectType objectType = miravolt_api::ObjectType_None;
        bool simple = false;
        bool multiSelect = false;
        // Rows are coloured (the plain table and the resizable grid); false: no background.
        bool coloured = true;
        // The check-box column is headed "Select".
        bool labelSelectColumn = false;
        // The icon column also holds the row's check box (the resizable grid).
        bool checkBoxInIconColumn = false;
    };

    RecordGridModel(std::shared_ptr<RecordDataSource> source, std::vector<GridColumn> columns,
                    std::vector<LeadingColumn> leading, std::vector<GridRow> rows, Options options,
                    MultipleSelectionController *selection, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const std::vector<LeadingColumn> &leadingColumns() const { return m_leading; }
    const std::vector<GridColumn> &columns() const { return m_columns; }
    const std::vector<GridRow> &rows() const { return m_rows; }
    const Options &options() const { return m_options; }
    const std::shared_ptr<RecordDataSource> &dataSource() const { return m_source; }
    MultipleSelectionController *selection() const { return m_selection; }
    // The row's identifying cell (its first); null for a row without cells.
    const CellValue *rowValue(int row) const;
    // The data column of a model column; none for a leading one.
    std::optional<int> dataColumn(int column) const;

    std::optional<int> hoveredRow() const { return m_hovered; }
    // Repaints the rows left and entered only.
    void setHoveredRow(std::optional<int> row);

    enum class RowChange { Replaced, Sorted };
    // The rows of another page, filter or merge: rows in place change, further rows are
    // inserted or removed. A sort (same rows, new order) is a layout change.
    void setRows(std::vector<GridRow> rows, RowChange change = RowChange::Replaced);
    // Gives the rows up to another model of the same grid (the model resets to none).
    std::vector<GridRow> takeRows();
    // Another data source: the model resets.
    void setDataSource(std::shared_ptr<RecordDataSource> source, std::vector<GridRow> rows);

    // Whether the row's object is selected in the multiple selection.
    bool isRowSelected(int row) const;
    // Ticks or unticks the row's object.
    void toggleRow(int row, QObject *context);

private:
    void selectionChanged();
    QVariant leadingData(LeadingColumn column, int row, int role) const;

    std::shared_ptr<RecordDataSource> m_source;
    std::vector<GridColumn> m_columns;
    std::vector<LeadingColumn> m_leading;
    std::vector<GridRow> m_rows;
    Options m_options;
    QPointer<MultipleSelectionController> m_selection;
    std::optional<int> m_hovered;
};

// The cells of the page rows `recordRows` (record-set positions) of `source`, one per column,
// each with the row's keys: the "ID" key (the empty None key without one) and `secondKey`.
std::vector<GridRow> gridRowsOf(const RecordDataSource &source, const std::vector<GridColumn> &columns,
                                const std::vector<int> &recordRows,
                                const std::function<std::optional<miravolt_api::ObjectKey>(int row)> &secondKey,
                                const CellValue &prototype);
// The data columns of the source's group 0.
std::vector<GridColumn> gridColumnsOf(const RecordDataSource &source);

} // namespace lists

Q_DECLARE_METATYPE(lists::CellValue)
