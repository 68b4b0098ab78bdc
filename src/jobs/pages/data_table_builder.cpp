/*
 * Puts a table of GeoPackage data into a scrollable widget and keeps its row heights in step with
 * workstation mode. The constructor builds source, table and layout once; after that only two
 * signals act, the mode's change on the heights and the filter's change on the scroll position.
 */
#include "jobs/pages/data_table_builder.h"

#include "jobs/pages/geopackage_data_source.h"
#include "jobs/pages/paginated_data_table.h"

#include "lists/filtered_list_controller.h"
#include "lists/horizontal_scrollbar.h"
#include "widgets/observable_values.h"
#include "widgets/theme/miravolt_theme.h"

#include <QScrollBar>
#include <QVBoxLayout>

namespace jobs_pages {

DataTableBuilder::DataTableBuilder(lists::FilteredListController *filter, jobs::GeoPackageTables data, QWidget *parent)
    : QWidget(parent), m_table(new PaginatedDataTable)
{
    setObjectName(QStringLiteral("DataTableBuilder"));
    const widgets::MiravoltTheme theme = widgets::MiravoltTheme::of(this);
    // A window colour in the darker half of the lightness range (0 to 255) picks 60% white as the
    // source's last colour, a lighter one 45% black.
    const bool dark = palette().color(QPalette::Window).lightness() < 128;
    m_table->setSource(new GeoPackageDataSource(
        std::move(data), {theme.hoveredItemColor(), theme.mutedTableRowColor(), theme.tableRowColor(),
                          dark ? QColor::fromRgba(0x99FFFFFF) : QColor::fromRgba(0x73000000)}));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new lists::HorizontalScrollbar(m_table, m_table->horizontalScrollBar(), this));
    // Called once by hand, since the signal connected below reports later changes only.
    applyLayout(widgets::workstationMode().value());
    connect(&widgets::workstationMode(), &widgets::ObservableFlag::changed, this, &DataTableBuilder::applyLayout);
    // The filter may be null; the grid then keeps its scroll position.
    if (filter)
        connect(filter, &lists::FilteredListController::changed, this, [this] { setPageNumber(1); });
}

void DataTableBuilder::setPageNumber(int page)
{
    if (page != 1)
        return;
    m_pageNumber = 1;
    m_table->horizontalScrollBar()->setValue(0);
    m_table->verticalScrollBar()->setValue(0);
}

void DataTableBuilder::applyLayout(bool desktop)
{
    if (desktop)
        m_table->setRowHeights(32, 40);
    else
        m_table->setRowHeights(48, 56);
}

} // namespace jobs_pages

#include "moc_data_table_builder.cpp"
