#include "lists/material_data_table.h"

#include "api/session/version_gates.h"
#include "lists/hoverable_data_cell.h"
#include "lists/list_page_markers.h"
#include "lists/object_list_view.h"
#include "meta/runtime/provider.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"
#include "widgets/observable_values.h"

#include <QHeaderView>

namespace lists {

GridPlace gridPlaceOf(const QWidget *widget)
{
    GridPlace place;
    place.insideObjectListPage = meta::find<ObjectListPageMarker>(widget) != nullptr;
    place.insideObjectPage = meta::find<ObjectPageMarker>(widget) != nullptr;
    for (const QWidget *at = widget; at && !place.insideObjectListView; at = at->parentWidget())
        place.insideObjectListView = qobject_cast<const ObjectListView *>(at) != nullptr;
    return place;
}

MaterialDataTable::MaterialDataTable(MaterialDataTableOptions options, MultipleSelectionController *selection,
                                     QWidget *parent)
    : RecordGridView(parent)
{
    setObjectName(QStringLiteral("MaterialDataTable"));
    const GridPlace place = options.place ? *options.place : gridPlaceOf(parent);
    m_multiSelect = materialMultiSelect(options.objectType, place);
    bool done = false;
    if (options.dataSource)
        for (const miravolt_api::RecordColumn &column : options.dataSource->recordSet().columns())
            done = done || column.alias() == "__DONE";
    const std::vector<LeadingColumn> leading = materialLeadingColumns({.type = options.objectType,
                                                                       .hasDoneColumn = done,
                                                                       .api4112OrNewer = !api::olderThanApiVersion("4.1.12"),
                                                                       .multiSelect = m_multiSelect,
                                                                       .hasRows = !options.rows.empty()});
    const bool workstation = widgets::workstationMode().value();
    m_headingHeight = workstation ? 35 : 45;
    m_rowHeight = workstation ? 25 : 45;
    m_boxHeight = workstation ? 32 : 48;
    auto *model = new RecordGridModel(options.dataSource, std::move(options.columns), leading, std::move(options.rows),
                                      {.objectType = options.objectType, .multiSelect = m_multiSelect, .labelSelectColumn = true}, selection, this);
    setGridModel(model);
    setItemDelegate(new HoverableDataCell({.resizableMode = false, .boxHeight = m_boxHeight}, this));
    horizontalHeader()->setFixedHeight(m_headingHeight);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(m_rowHeight);
    setSelectionMode(QAbstractItemView::NoSelection);
    // One page of at most 100 rows: the columns fit their texts.
    resizeColumnsToContents();
    for (int column = 0; column < int(leading.size()); ++column)
        horizontalHeader()->resizeSection(column, column == 0 && m_multiSelect ? 60 : 48);
}

} // namespace lists
