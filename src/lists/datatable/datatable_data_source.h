#pragma once

// The rows of the general tables: one row per shown item and, when the first column has a
// footer, a footer row. Cells are built from the column builders only when a view asks for
// them (rows on screen, or rows measured), and kept until the table is told its rows changed.
// Free of widgets.

#include "lists/datatable/table_columns.h"

#include <QAbstractTableModel>

#include <functional>
#include <optional>
#include <vector>

namespace lists::datatable {

struct DataSourceOptions {
    std::vector<TableColumnBuilder> columns;
    std::function<bool(int item)> isRowSelected;
    RowStyleCallback rowStyle;
    // No hover and no selection tint on data rows.
    bool disableHover = false;
    // Handed to the cell builders.
    bool wide = true;
    // Inner horizontal spacing of cells that are not raw (the data grid: 5; the custom table: 12).
    int cellPadding = 5;
    RowColors colors;
    QColor footerColor;
};

class DataTableDataSource final : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Role {
        // The item index of a data row; -1 on the footer row.
        ItemRole = Qt::UserRole + 200,
        FooterRole,
        // The cell's content stays hidden (a hover-or-selected column off its row).
        HiddenContentRole,
        PaddingRole,
        // Whether the cell has a widget factory.
        HasWidgetRole,
        SelectedRole,
    };

    explicit DataTableDataSource(DataSourceOptions options, std::vector<int> items, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    const DataSourceOptions &options() const { return m_options; }
    const std::vector<int> &items() const { return m_items; }
    bool hasFooter() const { return m_hasFooter; }
    // The row of `item`, or -1.
    int rowOfItem(int item) const;
    // The item of `row`, or -1 (the footer row, or outside).
    int itemOfRow(int row) const;

    // The built cell (the footer's on the footer row); null outside the table.
    const TableCell *cell(int row, int column) const;
    // The header cell of `column`.
    const TableCell *header(int column) const;

    // Other items: rows removed and inserted, no reset.
    void setItems(std::vector<int> items);
    // New columns and callbacks: a reset when the columns differ in number, else every row changed.
    void setOptions(DataSourceOptions options);
    // The screen's state changed (selection, texts): cells are built again.
    void refresh();

    std::optional<int> hoveredItem() const { return m_hovered; }
    // Repaints the row left and the row entered only.
    void setHoveredItem(std::optional<int> item);

Q_SIGNALS:
    // The cells were built anew (other items, options or a refresh): views drop what they
    // made from the old cells.
    void cellsRebuilt();

private:
    QColor background(int row, int item) const;
    void dropCache();

    DataSourceOptions m_options;
    std::vector<int> m_items;
    bool m_hasFooter = false;
    std::optional<int> m_hovered;
    mutable QHash<quint64, TableCell> m_cache;
};

} // namespace lists::datatable
