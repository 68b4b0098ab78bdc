#pragma once

// The plain table of screens that describe their rows with column builders: the generic table
// body in a horizontal scrollbar, fixed-width columns, selected and hovered rows tinted, columns
// shown only on hovered or selected rows, a footer row, and rows that follow a client filter.

#include "lists/datatable/miravolt_data_table.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace lists {
class FilteredListController;
class HorizontalScrollbar;
} // namespace lists

namespace lists::datatable {

struct CustomDataTableOptions {
    std::vector<TableColumnBuilder> columns;
    // Callbacks take item indexes (the row numbers the screen counts), filtered or not.
    std::function<bool(int item)> isRowSelected;
    std::function<void(int item)> onRowSelected;
    int rowCount = 0;
    bool sortAscending = true;
    int sortColumnIndex = 0;
    std::optional<int> dataRowHeight;
    std::optional<int> headingRowHeight;
    // Not owned; must outlive the table or be replaced first.
    FilteredListController *filteredListController = nullptr;
    RowStyleCallback rowStyle;
    std::optional<FixedColumn> fixedColumn;
    // The headings at the end of their columns.
    bool rightAlignedHeadings = false;
};

class CustomDataTable final : public QWidget {
    Q_OBJECT

public:
    static constexpr int cellPadding = 12;
    static constexpr int hiddenContentWidth = 64;

    explicit CustomDataTable(CustomDataTableOptions options, QWidget *parent = nullptr);
    ~CustomDataTable() override;

    // A new configuration from the screen.
    void setOptions(CustomDataTableOptions options);
    // The screen's state changed (selection, texts): the rows are built again.
    void refresh();

    const CustomDataTableOptions &options() const { return m_options; }
    MiravoltDataTable *table() const { return m_table; }
    DataTableDataSource *dataSource() const { return m_source; }
    HorizontalScrollbar *scrollbar() const { return m_scrollbar; }
    // Workstation mode in a wide scaffold.
    bool wide() const { return m_wide; }

protected:
    void showEvent(QShowEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    DataSourceOptions sourceOptions() const;
    MiravoltDataTableOptions tableOptions() const;
    void rebuildRows();
    void placeScrollbar();

    CustomDataTableOptions m_options;
    bool m_wide = false;
    bool m_shown = false;
    DataTableDataSource *m_source;
    MiravoltDataTable *m_table;
    HorizontalScrollbar *m_scrollbar = nullptr;
    int m_scrollbarRowCount = -1;
    QPointer<FilteredListController> m_filter;
    QMetaObject::Connection m_filterConnection;
};

} // namespace lists::datatable
