#include "map/pages/map_view_page.h"

#include "api/network/network_status.h"
#include "lists/job_monitor_store.h"
#include "lists/refreshable_object_list_loading.h"
#include "map/data/map_view_data_source.h"
#include "map/data/map_view_info_model.h"
#include "map/data/offline_mode.h"
#include "map/geometry/mapped_item.h"
#include "map/layers/map_data_source.h"
#include "map/pages/map_view_filter_state.h"
#include "map/pages/map_view_page_tasks.h"
#include "map/pages/map_view_selector.h"
#include "map/view/interactive_map.h"
#include "meta/keys/object_key.h"
#include "meta/records/record_state.h"
#include "meta/runtime/provider.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"
#include "pages/pinned_items_service.h"
#include "query/context_query.h"
#include "shell/models/page_navigation_controller.h"
#include "shell/start_up.h"
#include "shell/views/drawers.h"
#include "store/record_store.h"
#include "form/task_drawer_model.h"
#include "widgets/icons/icon_glyphs.h"
#include "widgets/navigation/close_navigation.h"
#include "widgets/navigation/drawer_width.h"
#include "widgets/observable_values.h"
#include "widgets/notifications/notification_scope.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace map {

// The data sources of one map view, held as raw pointers that the page's destructor disposes of
// and deletes. `positioned` is set once the record was read and its default extent applied, so
// coming back to the map view does not reset its position.
struct MapViewPage::Sources {
    MapViewDataSource *view = nullptr;
    MapDataSource *map = nullptr;
    bool positioned = false;
};

MapViewPage::MapViewPage(MapViewFilterState &filterState, int mapViewId, widgets::ObservableFlag *notifyTabClosed,
                         bool withAppBar, QWidget *parent)
    : QWidget(parent), m_filterState(&filterState), m_mapViewId(mapViewId), m_withAppBar(withAppBar)
{
    setObjectName(QStringLiteral("MapViewPage"));
    // An id of 0 means the page follows the filter state's choice; only a page with an id of its
    // own moves the last opened one here.
    if (mapViewId > 0)
        lastOpenedMapViewState().setMapViewID(mapViewId);
    // rebuild() below dereferences the builder, so one must exist before any map view is known.
    // modelUpdated() replaces it with one that has a data source.
    m_builder = std::make_unique<MapViewPageAppBarBuilder>(filterState, this, nullptr, mapViewId);
    m_builder->openDrawer = [this] {
        // The drawer is replaced by updateEndDrawer(), so it is looked up at the click. isHidden()
        // tells the explicit state, where isVisible() would also be false while a parent is
        // hidden.
        if (m_drawer)
            m_drawer->setVisible(m_drawer->isHidden());
    };

    // The page's own scope presents the errors posted while it is up, those of any record too,
    // and offers "View Error" for the download job it follows.
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scope = new widgets::NotificationScope(
        {.builder = [](QWidget *content) { return new QWidget(content); }, .showRecordErrors = true}, this);
    m_scope->setObjectName(QStringLiteral("MapViewPageNotificationScope"));
    outer->addWidget(m_scope);
    // Body and drawer share this row; updateEndDrawer() appends each new drawer behind the body.
    auto *row = new QHBoxLayout(m_scope->content());
    m_row = row;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *body = new QWidget(this);
    m_column = new QVBoxLayout(body);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    auto *bar = new QWidget(body);
    bar->setObjectName(QStringLiteral("MapViewPageAppBar"));
    bar->setVisible(withAppBar);
    m_appBar = new QHBoxLayout(bar);
    m_appBar->setContentsMargins(12, 4, 4, 4);
    if (mapViewPageHasBackButton(widgets::workstationMode().value(), withAppBar)) {
        auto *back = new QToolButton(bar);
        back->setObjectName(QStringLiteral("MapViewPageBack"));
        back->setToolTip(QStringLiteral("Back"));
        back->setAutoRaise(true);
        back->setIcon(QIcon(widgets::glyphPixmap(widgets::materialIcon(QStringLiteral("arrow_back")), 20, Qt::black)));
        connect(back, &QToolButton::clicked, this, [this] {
            deactivatePinnedItem();
            widgets::handleCloseNavigation(this);
        });
        m_appBar->addWidget(back);
    }
    m_title = new QLabel(QStringLiteral("Map View"), bar);
    m_title->setObjectName(QStringLiteral("MapViewTitle"));
    QFont font = m_title->font();
    font.setPointSize(14);
    font.setBold(true);
    m_title->setFont(font);
    m_appBar->addWidget(m_title, 1);
    // The map view selector; in the narrow shell it stands over the map beside its back button.
    m_selector = new MapViewSelector(&filterState, withAppBar ? bar : this);
    if (withAppBar)
        m_appBar->addWidget(m_selector);
    else
        m_selector->move(56, 8);
    m_column->addWidget(bar);
    rebuildActions();
    row->addWidget(body, 1);

    if (notifyTabClosed)
        connect(notifyTabClosed, &widgets::ObservableFlag::changed, this, &MapViewPage::deactivatePinnedItem);
    // Connected before load() starts, so the changed() at the end of the load reaches
    // modelUpdated().
    connect(&filterState, &MapViewFilterState::changed, this, &MapViewPage::modelUpdated);
    connect(&store::RecordStore::instance(), &meta::StoreBase::changed, this, [this] { shell::runDetached(onStoreUpdated()); });
    connect(&lists::jobMonitorStore(), &lists::JobMonitorStore::changed, this, &MapViewPage::onJobStoreUpdate);
    connect(&form::kTaskDrawerWidth(), &widgets::ObservableReal::changed, this, [this] { updateEndDrawer(); });
    rebuild();
    shell::runDetached(load());
}

// The order matters. The flag goes first, so that a showMap() task still waiting stops before it
// touches freed sources. The map widget goes next: left to Qt's child clean-up it would outlive
// this body and the sources it draws from. Last, each map source goes before the view source it
// was built on.
MapViewPage::~MapViewPage()
{
    *m_alive = false;
    delete m_map.data();
    for (auto &[id, sources] : m_sources) {
        sources->map->dispose();
        sources->view->dispose();
        delete sources->map;
        delete sources->view;
    }
}

MapViewSelector *MapViewPage::selector() const
{
    return m_selector;
}

InteractiveMap *MapViewPage::map() const
{
    return m_map;
}

QString MapViewPage::title() const
{
    return m_title->text();
}

// rebuild() is called here as well as through changed(), because modelUpdated() returns early when
// the list failed to load, and the error would not appear otherwise.
QCoro::Task<void> MapViewPage::load()
{
    QPointer<MapViewPage> self(this);
    QPointer<MapViewFilterState> state = m_filterState;
    if (!state)
        co_return;
    co_await state->loadFilters();
    if (self)
        self->rebuild();
}

void MapViewPage::modelUpdated()
{
    if (!m_filterState || !m_filterState->loaded())
        return;
    const std::optional<miravolt_api::Filter> chosen = m_filterState->mapView();
    // The page's own id wins: a page made for 12 stays on 12 when 7 is chosen, while a page made
    // with 0 moves to 7.
    const int id = m_mapViewId >= 1 ? m_mapViewId : (chosen ? chosen->mapviewid() : 0);
    if (id < 1)
        return;
    if (id != m_currentId || !m_current) {
        // Creates an empty slot for a new id. The unique_ptr keeps the Sources object at one
        // address as the container changes, which showMap()'s task needs for its raw pointer.
        auto &sources = m_sources[id];
        if (!sources) {
            sources = std::make_unique<Sources>();
            sources->view = new MapViewDataSource(query::ContextQuery(query::ContextQueryParts{.mapViewID = id, .withoutDefaultCriteria = true}));
            sources->map = new MapDataSource(sources->view);
            connect(sources->map, &MapDataSource::currentZoomChanged, this, &MapViewPage::updateEndDrawer);
            connect(sources->map, &MapDataSource::selectedMultipleItemsChanged, this, &MapViewPage::updateEndDrawer);
            // Sources of map views shown earlier stay connected; their changes must not rebuild
            // the drawer of the current one.
            connect(sources->map, &MapDataSource::changed, this, [this, map = sources->map] {
                if (map == m_current)
                    updateEndDrawer();
            });
        }
        m_current = sources->map;
        m_currentId = id;
        // The new builder knows the current data source. It starts without a drawer handler, so
        // that is set again.
        m_builder = std::make_unique<MapViewPageAppBarBuilder>(*m_filterState, this, m_current, m_mapViewId);
        m_builder->openDrawer = [this] {
            if (m_drawer)
                m_drawer->setVisible(m_drawer->isHidden());
        };
        // A download for the new id may already be running, and the store need not change again to
        // tell us.
        onJobStoreUpdate();
        showMap();
    }
    rebuild();
}

// Follows the same rule as modelUpdated() and must stay in step with it. 0 means there is no map
// view to show.
int MapViewPage::shownMapViewId() const
{
    if (m_mapViewId >= 1)
        return m_mapViewId;
    if (!m_filterState)
        return 0;
    const std::optional<miravolt_api::Filter> chosen = m_filterState->mapView();
    return chosen ? chosen->mapviewid() : 0;
}

MapViewPageBody MapViewPage::body() const
{
    // A retry under way counts as failed, so the status view keeps its place; with the failure
    // cleared it is built without an error.
    return mapViewPageBody({.listLoaded = m_filterState && m_filterState->loaded(),
                            .hasMapView = shownMapViewId() >= 1,
                            .mapViewFailed = m_mapViewFailure != nullptr || m_retrying,
                            .mapShown = m_map != nullptr});
}

// Brings the column's widgets in line with body(). The prompt is made once and then shown or
// hidden, while the status view is made anew for each failure or retry, since it takes its failure
// at construction.
void MapViewPage::updateBody()
{
    const MapViewPageBody shown = body();
    if (shown == MapViewPageBody::getStarted && !m_getStarted) {
        // The prompt to create the first map view, in a scrolling list.
        auto *scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("MapViewPageGetStarted"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        auto *list = new QWidget(scroll);
        auto *column = new QVBoxLayout(list);
        auto *prompt = new QPushButton(QString::fromUtf8(kGetStartedText), list);
        prompt->setObjectName(QStringLiteral("GetStartedButton"));
        prompt->setFlat(true);
        QFont font = prompt->font();
        font.setPointSize(17);
        prompt->setFont(font);
        connect(prompt, &QPushButton::clicked, this, [this] {
            // Read at the click, as modelUpdated() replaces the builder.
            if (m_builder)
                shell::runDetached(m_builder->createNewMapView());
        });
        column->addWidget(prompt);
        column->addStretch();
        scroll->setWidget(list);
        m_column->addWidget(scroll, 1);
        m_getStarted = scroll;
    }
    if (m_getStarted)
        m_getStarted->setVisible(shown == MapViewPageBody::getStarted);
    if (shown == MapViewPageBody::mapViewError && !m_mapViewStatus) {
        QPointer<MapViewPage> self(this);
        // The error view runs its retry by itself at every change of the network status that
        // leaves the server unreachable, for a page that then reads its local copy. Online the
        // map view would only be asked of the same server again, and each refusal would keep
        // the server marked unreachable: that retry waits for offline mode, and online only
        // the user's tap asks again.
        lists::RefreshableObjectListLoading::Retry retry;
        // While a retry runs there is no failure and so nothing to retry; the function stays
        // empty.
        if (m_mapViewFailure)
            retry = [self]() {
                if (self && mapOfflineModeActive())
                    self->retryMapView();
                return []() -> QCoro::Task<void> { co_return; }();
            };
        auto *status = new lists::RefreshableObjectListLoading(m_mapViewFailure, std::move(retry), this);
        status->setObjectName(QStringLiteral("MapViewPageMapViewStatus"));
        // The two conditions are opposites: offline the retry function acts, online the tap does,
        // so a tap does not start the load twice.
        if (QToolButton *tap = status->retryButton())
            connect(tap, &QToolButton::clicked, this, [self] {
                if (self && !mapOfflineModeActive())
                    self->retryMapView();
            });
        if (m_mapViewFailure)
            status->setText(QString::fromStdString(mapViewLoadErrorText(
                m_mapViewFailure, api::networkStatus().connected(api::NetworkStatus::currentApiHost().value_or("")))));
        m_column->addWidget(status, 1);
        m_mapViewStatus = status;
    } else if (shown != MapViewPageBody::mapViewError) {
        dropMapViewStatus();
    }
    if (m_empty)
        m_empty->setVisible(shown == MapViewPageBody::empty);
}

// The status view's own button can lead here through retryMapView(), so it can't be deleted inside
// its signal. It is hidden at once because deleteLater() waits for the event loop, and the pointer
// is cleared so that updateBody() can build a new one.
void MapViewPage::dropMapViewStatus()
{
    if (!m_mapViewStatus)
        return;
    m_mapViewStatus->hide();
    m_mapViewStatus->deleteLater();
    m_mapViewStatus = nullptr;
}

void MapViewPage::retryMapView()
{
    // The error goes; "loading ..." shows until the map view's record and layers are there.
    m_mapViewFailure.reset();
    // Set before updateBody(), which would otherwise find neither a failure nor a retry. The old
    // status view must be gone too, since updateBody() builds one only when there is none.
    m_retrying = true;
    dropMapViewStatus();
    updateBody();
    // showMap() looks the id up with at(), which throws for an unknown one.
    if (m_currentId >= 1 && m_sources.count(m_currentId))
        showMap();
}

// Removes the old map, then lets a detached task read the record if needed and create the new one.
// The sources for m_currentId must exist.
void MapViewPage::showMap()
{
    delete m_map.data();
    // A failure of the map view shown before doesn't belong to this one. During a retry it was
    // already cleared.
    if (!m_retrying)
        m_mapViewFailure.reset();
    Sources *sources = m_sources.at(m_currentId).get();
    QPointer<MapViewPage> self(this);
    // The task holds its own share of the flag, so it can be read after the page is gone, when
    // `sources` no longer can.
    const std::shared_ptr<bool> alive = m_alive;
    const int id = m_currentId;
    // A map view opens at its default extent: its record is read before the map's first load.
    shell::runDetached([](QPointer<MapViewPage> self, Sources *sources, int id, std::shared_ptr<bool> alive) -> QCoro::Task<void> {
        // What the task needs comes in as parameters, which the coroutine's frame keeps. Captures
        // would belong to the temporary lambda and be gone after the first suspension.
        if (!sources->positioned) {
            const bool loaded = co_await sources->view->infoModel().load();
            if (!*alive || !self)
                co_return;
            // A refused or failed load shows its error with a retry in place of an empty map.
            if (const meta::FailurePtr failure = sources->view->infoModel().loadFailure(); !loaded && failure) {
                // If another map view was chosen during the load, this failure is not shown.
                // `positioned` stays false, so the next showMap() for this id reads the record
                // again.
                if (self->m_currentId == id) {
                    self->m_retrying = false;
                    self->m_mapViewFailure = failure;
                    self->dropMapViewStatus();
                    self->updateBody();
                }
                co_return;
            }
            // Also reached when load() returns false without a failure: the map then opens with
            // what is there.
            sources->positioned = true;
            // Without a default extent the source keeps the position it has. With one, a missing
            // zoom level becomes 16.
            if (const auto &extent = sources->view->infoModel().defaultExtent())
                sources->map->setPosition(
                    MapPosition{extent->center(), extent,
                                double(sources->view->infoModel().defaultZoomLevel().value_or(16))},
                    true);
        }
        // Switching from A to B and back quickly leaves two tasks for A; the second finds m_map
        // set and stops, so a single map is added.
        if (!self || self->m_currentId != id || self->m_map)
            co_return;
        self->m_map = new InteractiveMap(*sources->map, self);
        self->m_map->setObjectName(QStringLiteral("MapViewPageMap"));
        self->m_column->addWidget(self->m_map, 1);
        if (self->m_selector && !self->m_withAppBar)
            self->m_selector->raise();
        self->m_retrying = false;
        self->m_mapViewFailure.reset();
        self->updateBody();
    }(self, sources, id, alive));
}

// Without a loaded list only the loading or error view is handled. With one, the page's parts are
// brought in line; the title, the tab and the drawer are refreshed each time, the actions only
// when their key changed.
void MapViewPage::rebuild()
{
    const bool loaded = m_filterState && m_filterState->loaded();
    if (!loaded) {
        if (!m_loading && m_filterState) {
            QPointer<MapViewPage> self(this);
            // Not a coroutine, and the load runs by itself: the loading view that holds the
            // retry goes once the list is there.
            m_loading = new lists::RefreshableObjectListLoading(
                m_filterState->failure(),
                [self]() {
                    if (self)
                        shell::runDetached(self->load());
                    return []() -> QCoro::Task<void> { co_return; }();
                },
                this);
            m_loading->setObjectName(QStringLiteral("MapViewPageLoading"));
            m_column->addWidget(m_loading, 1);
        } else if (m_loading && m_filterState && m_filterState->failure()) {
            // The error of the last load, with its retry.
            m_loading->hide();
            m_loading->deleteLater();
            m_loading = nullptr;
            // The view takes its failure at construction, so an old one can't show a new error.
            // With m_loading cleared, the inner call takes the first branch and builds a fresh
            // one, so the recursion is one level deep.
            rebuild();
            return;
        }
        return;
    }
    if (m_loading) {
        // Deleted later and not at once, as in dropMapViewStatus(): its retry may have led here.
        m_loading->hide();
        m_loading->deleteLater();
        m_loading = nullptr;
    }
    if (!m_current && !m_empty) {
        m_empty = new QWidget(this);
        m_empty->setObjectName(QStringLiteral("MapViewPageEmpty"));
        m_column->addWidget(m_empty, 1);
    }
    // Needed when the shared list was loaded before this page connected, so no changed() reached
    // it. modelUpdated() calls rebuild() in turn, but only after setting m_current, so this does
    // not repeat.
    if (!m_current && m_filterState && !m_filterState->filters().empty())
        modelUpdated();
    updateBody();
    const std::optional<miravolt_api::Filter> view = m_builder->mapView();
    m_title->setText(QString::fromStdString(
        mapViewPageTitle(std::nullopt, view ? std::optional<std::string>(view->filtername()) : std::nullopt)));
    retitleTab();
    if (m_actionsFor != actionsKey())
        rebuildActions();
    updateEndDrawer();
}

// Map view 12 named "North" gives "12:North", so a rename renews the buttons as well as a change
// of id. No map view gives an empty text.
std::string MapViewPage::actionsKey() const
{
    const std::optional<miravolt_api::Filter> view = m_builder ? m_builder->mapView() : std::nullopt;
    return view ? std::to_string(view->mapviewid()) + ":" + view->filtername() : std::string();
}

// Replaces the app bar's buttons and notes the key they were made for, which rebuild() compares.
// The guarded pointers let a button that is already gone be deleted without harm.
void MapViewPage::rebuildActions()
{
    // The app bar's own builder: the filter state and the page's id, no data source.
    for (const QPointer<QWidget> &action : m_actions)
        delete action.data();
    m_actions.clear();
    m_actionsFor = actionsKey();
    MapViewPageAppBarBuilder builder(*m_filterState, this, nullptr, m_mapViewId);
    QWidget *bar = m_title->parentWidget();
    for (QWidget *action : builder.buildActionBar(bar)) {
        action->setParent(bar);
        // This local builder is given no openDrawer handler, so the Tasks button is connected to
        // the drawer here.
        if (auto *tasks = qobject_cast<QToolButton *>(action); tasks && tasks->objectName() == QStringLiteral("Tasks"))
            connect(tasks, &QToolButton::clicked, this, [this] {
                if (m_drawer)
                    m_drawer->setVisible(m_drawer->isHidden());
            });
        m_appBar->addWidget(action);
        m_actions.push_back(action);
    }
}

void MapViewPage::deactivatePinnedItem()
{
    // An unset setting counts as off.
    if (!mapViewPageLeavingDeactivatesPinnedItem(meta::getSetting(&meta::enablePinnedOrFavouriteMapViews).value_or(false)))
        return;
    if (const meta::PinnedItemPtr &active = pages::pinnedItemStore().activeItem())
        pages::setItemAsInactive.dispatch(active);
}

void MapViewPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A rebuild that ran before the page was placed in a tab found no index and left the title
    // alone, so it is tried again here.
    retitleTab();
}

void MapViewPage::retitleTab()
{
    // Inside the narrow home shell the page is no tab of its own.
    const std::optional<miravolt_api::Filter> view = m_builder ? m_builder->mapView() : std::nullopt;
    if (!m_withAppBar || !view || view->filtername().empty())
        return;
    auto *tabs = meta::find<shell::PageNavigationController>(this);
    const int index = tabs ? tabs->indexOfPage(this) : -1;
    const QString title = QString::fromStdString(view->filtername());
    // Compared first, so the many rebuilds don't update a tab that already has the title.
    if (index >= 0 && tabs->openTabs()[std::size_t(index)].title != title)
        tabs->updateTabTitle(index, title, QString());
}

// Replaces the drawer, since its tasks are fixed at construction and depend on the items, zoom and
// selection. Does nothing until the list is loaded.
void MapViewPage::updateEndDrawer()
{
    if (!m_filterState || !m_filterState->loaded())
        return;
    // Whether the user left the drawer open; not whether it is on screen, which a page built
    // behind another tab is not.
    const bool visible = !m_drawer || !m_drawer->isHidden();
    delete m_drawer.data();
    std::vector<QWidget *> tasks = m_builder->buildTaskBar(nullptr);
    std::vector<QWidget *> subTasks;
    // The sub tasks appear only when at least one mapped item is an Asset; without a current data
    // source the lambda is not run.
    const bool hasAsset = m_current && m_current->viewDataSource() && [this] {
        const auto items = m_current->viewDataSource()->mappedItems();
        return std::any_of(items.begin(), items.end(), [](const MappedItemPtr &item) {
            return item->objectKey().objecttype() == miravolt_api::ObjectType_Asset;
        });
    }();
    if (hasAsset)
        subTasks = m_builder->buildSubTaskBar(miravolt_api::ObjectType_MapView, nullptr);
    auto *drawer = new shell::EndDrawer(std::move(tasks), std::move(subTasks), this);
    drawer->setObjectName(QStringLiteral("MapViewPageDrawer"));
    drawer->setFixedWidth(qRound(form::kTaskDrawerWidth().value()));
    m_drawer = drawer;
    m_row->addWidget(drawer);
    drawer->setVisible(visible);
}

// Runs at each change of the record store and reloads the map when the shown map view's own record
// calls for it.
QCoro::Task<void> MapViewPage::onStoreUpdated()
{
    if (!m_filterState || !m_current)
        co_return;
    const std::optional<miravolt_api::Filter> view = m_builder->mapView();
    if (!view)
        co_return;
    QPointer<MapViewPage> self(this);
    const int id = view->mapviewid();
    const meta::RecordKey key(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_MapView, {.id = id}));
    store::RecordStore &records = store::RecordStore::instance();
    MapViewRecordReloadTest::Look look;
    const auto &states = records.states();
    const auto active = std::find_if(states.begin(), states.end(),
                                     [&](const meta::RecordStatePtr &state) { return state->recordKey() == key; });
    // A record state held in memory answers at once with status and field values; otherwise only
    // the status is fetched, and the wait makes the check below necessary.
    if (active != states.end())
        look = {(*active)->status(), (*active)->fields().i};
    else
        look.status = co_await records.getStatus(key);
    if (!self || !self->m_current)
        co_return;
    if (self->m_reloadTest.shouldReload(id, look)) {
        ++self->m_reloads;
        // The saved record may hold other layers.
        if (MapViewDataSource *viewSource = self->m_current->viewDataSource())
            viewSource->rereadMapViewOnNextLoad();
        // Must follow the reread mark above, which takes effect at the next load. No member is
        // touched after this wait, so no further check is needed.
        co_await self->m_current->loadAll(true);
    }
}

// When no download matches the current id, the job followed before is kept and not cleared.
void MapViewPage::onJobStoreUpdate()
{
    const std::optional<miravolt_api::JobKey> job =
        mapViewDownloadJob(lists::jobMonitorStore().forType(miravolt_api::JobType_DownloadOfflineData), m_currentId);
    if (!job)
        return;
    m_jobKey = job;
    if (m_scope)
        m_scope->setJobKeyValue(*job);
}

} // namespace map

#include "moc_map_view_page.cpp"
