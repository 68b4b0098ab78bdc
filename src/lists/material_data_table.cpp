/*
 * Lays out a record grid whose heights depend on workstation mode and whose check-box column
 * depends on where the table stands in the widget tree. The constructor fixes the heights, makes a
 * first decision about the column and builds the model. The first show may decide again, because
 * the table can have been put into its page since, and then rebuilds from the rows the current
 * model holds. Both paths go through `build`, which replaces the model as a whole.
 */
#include "lists/material_data_table.h"

#include "api/session/version_gates.h"
#include "lists/hoverable_data_cell.h"
#include "lists/list_page_markers.h"
#include "lists/object_list_view.h"
#include "meta/runtime/provider.h"
#include "widgets/observable_values.h"

#include <QHeaderView>

namespace lists {

GridPlace gridPlaceOf(const QWidget *widget)
{
    GridPlace place;
    place.insideObjectListPage = meta::find<ObjectListPageMarker>(widget) != nullptr;
    place.insideObjectPage = meta::find<ObjectPageMarker>(widget) != nullptr;
    // The walk starts at `widget` itself, so a list view passed in counts as being inside one, and
    // it stops at the first hit.
    for (const QWidget *at = widget; at && !place.insideObjectListView; at = at->parentWidget())
        place.insideObjectListView = qobject_cast<const ObjectListView *>(at) != nullptr;
    return place;
}

MaterialDataTable::MaterialDataTable(MaterialDataTableOptions options, MultipleSelectionController *selection,
                                     QWidget *parent)
    : RecordGridView(parent), m_options(std::move(options)), m_selection(selection)
{
    setObjectName(QStringLiteral("MaterialDataTable"));
    // The mode is read once, so a later switch does not resize an existing table. The box height
    // has to be set before the delegate below, which is given its value.
    const bool workstation = widgets::workstationMode().value();
    m_headingHeight = workstation ? 35 : 45;
    m_rowHeight = workstation ? 25 : 45;
    m_boxHeight = workstation ? 32 : 48;
    setItemDelegate(new HoverableDataCell({.resizableMode = false, .boxHeight = m_boxHeight}, this));
    horizontalHeader()->setFixedHeight(m_headingHeight);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(m_rowHeight);
    // Qt's own item selection is off; the selection controller is handed to the model in `build`
    // instead.
    setSelectionMode(QAbstractItemView::NoSelection);
    m_multiSelect = materialMultiSelect(m_options.objectType, m_options.place ? *m_options.place : gridPlaceOf(parent));
    std::vector<GridRow> rows = std::move(m_options.rows);
    // The rows now belong to the model alone. A moved-from vector has no specified content, so it
    // is emptied explicitly.
    m_options.rows.clear();
    build(std::move(rows));
}

void MaterialDataTable::build(std::vector<GridRow> rows)
{
    bool done = false;
    if (m_options.dataSource)
        for (const miravolt_api::RecordColumn &column : m_options.dataSource->recordSet().columns())
            done = done || column.alias() == "__DONE";
    // The leading columns are worked out before `rows` is moved into the model, since `hasRows`
    // would no longer be reliable afterwards.
    const std::vector<LeadingColumn> leading = materialLeadingColumns({.type = m_options.objectType,
                                                                       .hasDoneColumn = done,
                                                                       .api4112OrNewer = !api::olderThanApiVersion("4.1.12"),
                                                                       .multiSelect = m_multiSelect,
                                                                       .hasRows = !rows.empty()});
    RecordGridModel *old = gridModel();
    auto *model = new RecordGridModel(m_options.dataSource, m_options.columns, leading, std::move(rows),
                                      {.objectType = m_options.objectType, .multiSelect = m_multiSelect,
                                       .labelSelectColumn = true},
                                      m_selection, this);
    setGridModel(model);
    // The old model goes only after the view has switched to the new one. On the first build there
    // is none to replace.
    delete old;
    // One page of at most 100 rows: the columns fit their texts.
    resizeColumnsToContents();
    // Runs after the fit to contents, which would otherwise override these widths. Two leading
    // columns get 60 and 48 with multi-selection, 48 each without.
    for (int column = 0; column < int(leading.size()); ++column)
        horizontalHeader()->resizeSection(column, column == 0 && m_multiSelect ? 60 : 48);
}

void MaterialDataTable::showEvent(QShowEvent *event)
{
    // A table made before its list was put in its page learns where it stands when first shown.
    if (!m_placeResolved && !m_options.place) {
        m_placeResolved = true;
        const bool multiSelect = materialMultiSelect(m_options.objectType, gridPlaceOf(this));
        if (multiSelect != m_multiSelect) {
            m_multiSelect = multiSelect;
            // `build` takes its rows by value, so they outlive the old model that it deletes. This
            // happens before the base class handles the show event.
            build(gridModel() ? gridModel()->rows() : std::vector<GridRow>());
        }
    }
    RecordGridView::showEvent(event);
}

} // namespace lists

#include "moc_material_data_table.cpp"
