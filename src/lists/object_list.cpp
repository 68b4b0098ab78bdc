/*
 * Shows one list as a wide layout, as cards or as a "no records" label, all in one stack, with the
 * filter picker and map button floating above. Rows pass from the data source through the row
 * model and the filter proxy to the cards, while the wide layout is given the source and the
 * filter controller. Row, workstation mode and device width changes run updateContent, which picks
 * the layout and then calls updateHud to make or delete the controls; that ends in placeHud, which
 * positions them. Filter changes enter at updateHud, and resizes at placeHud.
 */
#include "lists/object_list.h"

#include "api/session/session_dependencies.h"
#include "api/session/version_gates.h"
#include "lists/filtered_list_controller.h"
#include "lists/list_control_rules.h"
#include "lists/list_dependencies.h"
#include "lists/list_overlay_controls.h"
#include "lists/list_page_markers.h"
#include "lists/multiple_selection_controller.h"
#include "lists/object_list_filter_proxy.h"
#include "lists/object_list_narrow_layout.h"
#include "lists/object_list_row_model.h"
#include "lists/object_list_wide_layout.h"
#include "meta/runtime/async.h"
#include "meta/runtime/provider.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"
#include "widgets/observable_values.h"

#include <QLabel>
#include <QStackedLayout>

namespace lists {

ObjectList::ObjectList(std::shared_ptr<RecordDataSource> source, FilteredListController *filter,
                       MultipleSelectionController *selection, ObjectListPager::PageFetcher fetchPage,
                       ObjectListOptions options, QWidget *parent)
    : QWidget(parent), m_options(std::move(options)), m_filter(filter), m_rows(new ObjectListRowModel(this)),
      m_shown(new ObjectListFilterProxy(filter, this)), m_noRecords(new QLabel(QStringLiteral("no records"), this)),
      m_stack(new QStackedLayout(this))
{
    setObjectName(QStringLiteral("ObjectList"));
    // The row model takes over the source, and `source` is empty after the move; later code reads
    // it back through m_rows->dataSource().
    m_rows->setDataSource(std::move(source));
    m_shown->setSourceModel(m_rows);
    m_selection = selection;
    // Copied before the original is moved into the pager, because a wide layout needs the fetcher
    // each time one is made.
    m_fetchPage = fetchPage;
    // The pager must exist before the cards can ask for a page, since their callback goes through
    // m_pager. Offline mode is passed as a function, so it is read when asked for and not fixed
    // here.
    m_pager = new ObjectListPager(m_rows, selection, filter, std::move(fetchPage),
                                  [] { return api::SessionDependencies::current().offlineModeActive(); }, this);
    // Shown at once, the cards are made first: they follow the rows' changes before the list.
    if (!widgets::workstationMode().value() || m_options.isObjectListSelector)
        narrowLayout();
    m_noRecords->setObjectName(QStringLiteral("noRecords"));
    m_noRecords->setAlignment(Qt::AlignCenter);
    m_stack->addWidget(m_noRecords);
    // The selection's commands find this list through its context (a reload after an
    // unrelate, say), whichever layout shows it: the cards when they are made by then, else
    // the list itself. Before the wide layout's own claim, which comes after a frame too.
    if (selection)
        meta::afterFrame(this, [this] {
            // The controller is not owned and may be gone a frame later, hence the second test.
            if (m_selection)
                m_selection->setListContext(m_narrow ? static_cast<QObject *>(m_narrow) : this);
        });
    // These watch the proxy and not the row model, because the label and the picker's count depend
    // on the rows that pass the filter.
    connect(m_shown, &QAbstractItemModel::rowsInserted, this, [this] { updateContent(); });
    connect(m_shown, &QAbstractItemModel::rowsRemoved, this, [this] { updateContent(); });
    connect(m_shown, &QAbstractItemModel::modelReset, this, [this] { updateContent(); });
    connect(m_shown, &QAbstractItemModel::layoutChanged, this, [this] { updateContent(); });
    connect(&widgets::workstationMode(), &widgets::ObservableFlag::changed, this, [this] { updateContent(); });
    connect(&widgets::deviceWidth(), &widgets::DeviceWidthValue::changed, this, [this] { updateContent(); });
    // Needed beside the row signals, because the map button also depends on whether the filter is
    // fetching. The proxy connected to this signal earlier, in its constructor, so it has filtered
    // again by the time updateHud counts its rows.
    if (filter)
        connect(filter, &FilteredListController::changed, this, [this] { updateHud(); });
    updateContent();
}

ObjectListNarrowLayout *ObjectList::narrowLayout() const
{
    // Made once and then kept, even while the wide layout is showing. The const_cast is there
    // because a const getter has to create a child of this widget.
    if (!m_narrow) {
        auto *self = const_cast<ObjectList *>(this);
        m_narrow = new ObjectListNarrowLayout(m_shown, m_rows, m_selection,
                                              ExpandableObjectListItemOptions{
                                                  .selectionController = m_options.selectionController,
                                                  .expansionController = m_options.expansionController,
                                                  .canOpenRecordObject = m_options.canOpenRecordObject,
                                                  .selectorStyle = m_options.isObjectListSelector,
                                              },
                                              [self] { self->m_pager->handlePagination(); }, self);
        // Behind whatever the stack shows until it is chosen.
        m_stack->insertWidget(0, m_narrow);
    }
    return m_narrow;
}

ObjectListFilterPicker *ObjectList::filterPicker() const
{
    return m_picker;
}

ObjectListMapButton *ObjectList::mapButton() const
{
    return m_mapButton;
}

bool ObjectList::showsNoRecords() const
{
    return m_stack->currentWidget() == m_noRecords;
}

void ObjectList::updateContent()
{
    // A selector keeps the cards even in workstation mode.
    const bool wide = widgets::workstationMode().value() && !m_options.isObjectListSelector;
    // The cards once the wide layout no longer shows the list.
    if (!wide)
        narrowLayout();
    if (wide && !m_wide) {
        // The list dependencies get the first chance to supply the layout; a null answer leads to
        // the standard one below. An existing wide layout is kept, so this runs only on entering
        // wide mode.
        m_wide = ListDependencies::current().wideLayout(
            this, WideLayoutArguments{.dataSource = m_rows->dataSource(),
                                      .filteredListController = m_filter,
                                      .query = m_options.query,
                                      .buildSimpleListView = m_options.buildSimpleListView,
                                      .canOpenRecordObject = m_options.canOpenRecordObject});
        if (!m_wide)
            m_wide = new ObjectListWideLayout(
                m_rows->dataSource(), m_filter, m_selection,
                ObjectListWideLayoutOptions{.query = m_options.query,
                                            .selectionController = m_options.selectionController,
                                            .buildSimpleListView = m_options.buildSimpleListView,
                                            .canOpenRecordObject = m_options.canOpenRecordObject,
                                            .fetchPage = m_fetchPage,
                                            .appendPage = [rows = QPointer<ObjectListRowModel>(m_rows)](
                                                              miravolt_api::RecordSet &page) {
                                                // The layout's callback holds a guarded pointer, so
                                                // a page delivered after the row model is gone is
                                                // dropped.
                                                if (rows)
                                                    rows->appendPage(page);
                                            }},
                this);
        m_stack->addWidget(m_wide);
    }
    if (!wide && m_wide) {
        // The widget itself lives on until the event loop deletes it, but the pointer is cleared
        // now, so that the choice below and wideLayout() no longer see it.
        m_wide->deleteLater();
        m_wide = nullptr;
    }
    const bool narrowDevice = widgets::deviceWidth().value() == widgets::DeviceWidth::Narrow;
    // A wide layout wins whenever there is one, even with no rows. Without one, 0 shown rows give
    // the label and 1 or more give the cards.
    if (narrowDevice && m_shown->rowCount() == 0 && !m_wide)
        m_stack->setCurrentWidget(m_noRecords);
    else if (m_wide)
        m_stack->setCurrentWidget(m_wide);
    else
        m_stack->setCurrentWidget(m_shown->rowCount() == 0 ? static_cast<QWidget *>(m_noRecords) : narrowLayout());
    updateHud();
}

bool ObjectList::mapButtonWanted() const
{
    // The row model must hold a data source: it is dereferenced on each updateHud, even when the
    // options rule out the map button.
    const RecordDataSource &source = *m_rows->dataSource();
    // Without a filter controller the list counts as loaded; with one, only while it is not
    // fetching.
    const bool loaded = !m_filter || !m_filter->isFetching();
    return m_options.showMapButton &&
           mapButtonShown(source.objectType(), meta::getSetting(&meta::enableMapViews).value_or(false), loaded,
                          !api::olderThanApiVersion("4.2.0"), source.any());
}

void ObjectList::updateHud()
{
    const bool inPage = meta::find<ObjectListPageMarker>(this) != nullptr;
    const bool workstation = widgets::workstationMode().value();
    const HudPlacement placement = hudPlacement(inPage, workstation, m_options.isObjectListSelector,
                                                m_filter != nullptr, mapButtonWanted());
    const int shown = m_shown->rowCount();
    // The picker gets its count when it is made, so a new count means a new picker. If a filter
    // cuts 12 rows to 5, the picker for 12 is deleted here and one for 5 is made below. A re-sort
    // that leaves the count alone keeps the picker.
    if (m_picker && (!placement.showPicker || m_pickerCount != shown)) {
        delete m_picker;
        m_picker = nullptr;
    }
    if (placement.showPicker && !m_picker) {
        m_pickerCount = shown;
        m_picker = new ObjectListFilterPicker(m_rows->dataSource(), m_filter, shown, inPage && workstation,
                                              m_options.isObjectListSelector, [this] { m_rows->rowsResorted(); }, this);
        m_picker->show();
    }
    // The map button carries no count, so it is kept for as long as it is wanted.
    if (m_mapButton && !placement.showMapButton) {
        delete m_mapButton;
        m_mapButton = nullptr;
    }
    if (placement.showMapButton && !m_mapButton) {
        m_mapButton = new ObjectListMapButton(m_rows->dataSource(), m_options.query, false, this);
        m_mapButton->show();
    }
    placeHud();
}

void ObjectList::placeHud()
{
    // Only the offsets are used here, so both controls are passed as wanted; updateHud has already
    // decided which of them exist.
    const bool inPage = meta::find<ObjectListPageMarker>(this) != nullptr;
    const HudPlacement placement =
        hudPlacement(inPage, widgets::workstationMode().value(), m_options.isObjectListSelector, true, true);
    if (m_picker) {
        // The size must be settled before the move, which works back from the right and bottom
        // edges. In a list 800 wide, an offset of 16 and a picker 120 wide give x = 800 - 16 - 120
        // = 664.
        m_picker->adjustSize();
        m_picker->move(width() - placement.pickerRight - m_picker->width(),
                       height() - placement.pickerBottom - m_picker->height());
        // Raised on each placement, or a layout added to the stack later could cover it.
        m_picker->raise();
    }
    if (m_mapButton) {
        m_mapButton->move(width() - placement.mapRight - m_mapButton->width(),
                          height() - placement.mapBottom - m_mapButton->height());
        m_mapButton->raise();
    }
}

void ObjectList::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeHud();
}

void ObjectList::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The page marker is looked up again, since the list may have been placed elsewhere after the
    // last update.
    updateHud();
}

} // namespace lists

#include "moc_object_list.cpp"
