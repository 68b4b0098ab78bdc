/*
 * Combines a data source, a table view and a horizontal scrollbar into one widget driven by a
 * single options struct. The options are split in two, one part for the source and one for the
 * table, and both depend on the wide flag, so a change of either has to be sent to both. Rows
 * reach the source as item indexes that pass the client filter. The filter's change signal is
 * connected on the first show, when the width is also measured again.
 */
#include "lists/datatable/custom_data_table.h"

#include "lists/filtered_list_controller.h"
#include "lists/horizontal_scrollbar.h"
#include "shell/views/device_scaffold.h"
#include "widgets/theme/miravolt_theme.h"

#include <QScrollBar>
#include <QVBoxLayout>

namespace lists::datatable {

CustomDataTable::CustomDataTable(CustomDataTableOptions options, QWidget *parent)
    : QWidget(parent), m_options(std::move(options))
{
    setObjectName(QStringLiteral("CustomDataTable"));
    m_wide = shell::DeviceScaffold::forWorkstation() && shell::DeviceScaffold::isWide(parent ? parent : this);
    // `sourceOptions()` reads `m_wide`, so the flag has to be set before this line.
    m_source = new DataTableDataSource(sourceOptions(), {}, this);
    m_table = new MiravoltDataTable(tableOptions(), this);
    m_table->setModel(m_source);
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Connected after `setModel`, which gives the view a new selection model; a connection made
    // earlier would watch the old one. Rows are translated to item indexes, and a negative result
    // is not reported.
    connect(m_table->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex &current) {
        const int item = m_source->itemOfRow(current.row());
        if (item >= 0 && m_options.onRowSelected)
            m_options.onRowSelected(item);
    });
    // A click on the row that is already current changes no current row, so it is reported from
    // here. A click on another row can arrive through both connections, so `onRowSelected` must
    // bear a repeated call for the same item.
    connect(m_table, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        const int item = m_source->itemOfRow(index.row());
        if (item >= 0 && m_options.onRowSelected)
            m_options.onRowSelected(item);
    });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    rebuildRows();
}

CustomDataTable::~CustomDataTable()
{
    disconnect(m_filterConnection);
}

DataSourceOptions CustomDataTable::sourceOptions() const
{
    DataSourceOptions source;
    source.columns = m_options.columns;
    source.isRowSelected = m_options.isRowSelected;
    source.rowStyle = m_options.rowStyle;
    source.wide = m_wide;
    source.cellPadding = cellPadding;
    source.colors = RowColors::current();
    source.footerColor = widgets::MiravoltTheme::of(this).actionTaskRowColor();
    return source;
}

MiravoltDataTableOptions CustomDataTable::tableOptions() const
{
    const RowColors colors = RowColors::current();
    const CustomTableHeights heights = customTableHeights(m_wide, m_options.headingRowHeight, m_options.dataRowHeight);
    MiravoltDataTableOptions table;
    table.fixedColumn = m_options.fixedColumn;
    table.dataRowHeight = heights.dataRow;
    table.headingRowHeight = heights.heading;
    table.sortAscending = m_options.sortAscending;
    table.sortColumnIndex = m_options.sortColumnIndex;
    table.headingPixelSize = 15;
    table.headingWeight = 600;
    table.headingColor = colors.darkMode ? QColor::fromRgba(0x99FFFFFF) : QColor::fromRgba(0x73000000);
    table.headingPadding = 20;
    table.headingIndent = m_options.fixedColumn ? 0 : 20;
    table.headingsAtEnd = m_options.rightAlignedHeadings;
    table.cells.lines = GridLines::All;
    table.cells.lineColor = QColor::fromRgba(0xFFE0E0E0);
    table.cells.lineWidth = 1;
    table.cells.fontPixelSize = 14;
    table.cells.textColor = widgets::MiravoltTheme::of(this).focusedTextColor();
    return table;
}

void CustomDataTable::setOptions(CustomDataTableOptions options)
{
    // Compared before the move below replaces the old options.
    const bool filterChanged = options.filteredListController != m_options.filteredListController;
    m_options = std::move(options);
    m_source->setOptions(sourceOptions());
    m_table->setOptions(tableOptions());
    // Before the first show nothing is connected yet; `showEvent` then attaches whichever
    // controller the options hold by that time.
    if (filterChanged && m_shown) {
        disconnect(m_filterConnection);
        m_filter = m_options.filteredListController;
        if (m_filter)
            m_filterConnection = connect(m_filter, &FilteredListController::changed, this, &CustomDataTable::rebuildRows);
    }
    rebuildRows();
}

// Rebuilds the source's cells only; the filter is not run again and the row count stays.
void CustomDataTable::refresh()
{
    m_source->refresh();
}

void CustomDataTable::rebuildRows()
{
    // Until the first show `m_filter` is empty, so the controller in the options decides which
    // rows appear.
    m_source->setItems(filteredItemIndexes(m_filter ? m_filter.data() : m_options.filteredListController,
                                           m_options.rowCount));
    placeScrollbar();
}

void CustomDataTable::placeScrollbar()
{
    // The scrollbar is keyed by the row count: a new count makes a new one.
    if (m_scrollbar && m_scrollbarRowCount == m_options.rowCount)
        return;
    m_scrollbarRowCount = m_options.rowCount;
    if (m_scrollbar) {
        // The table is taken back before the delete, because a deleted widget takes its child
        // widgets with it.
        m_table->setParent(this);
        delete m_scrollbar;
    }
    m_scrollbar = new HorizontalScrollbar(m_table, m_table->horizontalScrollBar(), this);
    m_scrollbar->setObjectName(QStringLiteral("HorizontalScrollbar") + QString::number(m_options.rowCount));
    layout()->addWidget(m_scrollbar);
    // Changing a widget's parent hides it, so the table has to be shown again.
    m_table->show();
}

// The constructor could measure only the parent; now the widget sits in its window and is measured
// itself. Options are sent again only if the flag differs, and later shows skip all of this.
void CustomDataTable::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    const bool wide = shell::DeviceScaffold::forWorkstation() && shell::DeviceScaffold::isWide(this);
    if (wide != m_wide) {
        m_wide = wide;
        m_source->setOptions(sourceOptions());
        m_table->setOptions(tableOptions());
    }
    m_filter = m_options.filteredListController;
    if (m_filter)
        m_filterConnection = connect(m_filter, &FilteredListController::changed, this, &CustomDataTable::rebuildRows);
    rebuildRows();
}

void CustomDataTable::leaveEvent(QEvent *event)
{
    m_source->setHoveredItem(std::nullopt);
    QWidget::leaveEvent(event);
}

} // namespace lists::datatable

#include "moc_custom_data_table.cpp"
