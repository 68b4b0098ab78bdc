/*
 * Builds the app bar actions and task buttons of a map view page and carries out the tasks behind
 * them. Settings, session, filter state and data source are gathered into plain inputs, the rules
 * choose the entries, and a click on a task button starts run(), which hands over to the method
 * for that task. Creating, deleting, tagging and the object download end in a registered command
 * found by id and caption, while editing opens a dialog and saving a location writes a setting or
 * calls the API. The page can close while a coroutine waits, so guarded pointers are taken before
 * a wait and tested after it where members are needed again.
 */
#include "map/pages/map_view_page_tasks.h"

#include "api/client/miravolt_api_client.h"
#include "api/helpers/offline_mode.h"
#include "api/map_view_service_client.h"
#include "api/signin/session_store.h"
#include "api/signin/current_api_client.h"
#include "form/task_drawer_model.h"
#include "map/canvas/tiles/tile_region_download.h"
#include "map/data/map_base_layer_data_source.h"
#include "map/data/map_view_data_source.h"
#include "map/geometry/mapped_item.h"
#include "map/layers/map_data_source.h"
#include "map/pages/map_view_filter_state.h"
#include "map/view/selected_map_items_view.h"
#include "pages/favourite_item.h"
#include "meta/keys/object_key.h"
#include "meta/log/console.h"
#include "meta/log/logging_client.h"
#include "meta/records/record.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"
#include "meta/settings/system_preference.h"
#include "meta/results/err.h"
#include "meta/runtime/provider.h"
#include "meta/settings/unknown_error_notification.h"
#include "meta/values/api_version_gate.h"
#include "meta/values/lat_lng_bounds.h"
#include "record/record_command_registry.h"
#include "record/record_command_view.h"
#include "shell/models/app_controller.h"
#include "shell/models/download_provider.h"
#include "shell/models/routes.h"
#include "shell/start_up.h"
#include "store/tile_cache_stores.h"
#include "store/tile_download_progress.h"
#include "widgets/dialogs/message_dialog.h"
#include "widgets/icons/icon_glyphs.h"

#include "miravolt_software/api_v4/map_view.pb.h"

#include <QApplication>
#include <QDialog>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>
#include <utility>

namespace map {

namespace {

// The icon font of this build lacks a few of the newer Material names; their nearest glyphs.
QString iconName(const std::string &name)
{
    if (name == "edit_location_alt")
        return QStringLiteral("edit");
    if (name == "share_location")
        return QStringLiteral("share");
    if (name == "download_for_offline")
        return QStringLiteral("download");
    if (name == "sell")
        return QStringLiteral("local_offer");
    return QString::fromStdString(name);
}

meta::RecordKey mapViewRecordKey(std::int32_t id)
{
    return meta::RecordKey(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_MapView, {.id = id}));
}

// Built outside the coroutines: GCC mishandles brace-initialised lists and temporaries inside
// their bodies.
record::CallerParameters commandParameters(const meta::RecordKey &key, std::optional<miravolt_api::Filter> filter = {})
{
    record::CallerParameters parameters{.recordKey = key, .record = meta::Record::empty(key)};
    parameters.filter = std::move(filter);
    return parameters;
}

// The command key of tagging `items` together: their ids as "[1, 2, 3]".
meta::RecordKey tagAsInspectedKey(const std::vector<MappedItemPtr> &items)
{
    // The ids keep the order of `items`, so the same two assets give "[1, 2]" or "[2, 1]"
    // depending on how they were selected, and with that a different text in the key.
    std::vector<std::int32_t> ids;
    for (const MappedItemPtr &item : items)
        ids.push_back(item->objectKey().int32value());
    return meta::RecordKey(meta::RecordType::Command,
                           meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.stringValue = inspectedIdsText(ids)}),
                           std::nullopt, std::nullopt, "tag_asset_as_inspected");
}

meta::RecordKey newMapViewKey()
{
    return meta::RecordKey(meta::RecordType::Command, meta::objectKeyFor(miravolt_api::ObjectType_MapView), std::nullopt,
                           std::nullopt, "new_map_view");
}

// What the offline base layer reads back of the store: the source, the cache behaviour, the
// valid duration in days and the largest number of tiles.
std::map<std::string, std::string> tileStoreMetadata(const std::string &sourceUrl)
{
    return {{"sourceURL", sourceUrl},
            {"validDuration", "60000000"},
            {"maxLength", std::to_string(kOfflineTileStoreMaxLength)},
            {"behaviour", "cacheOnly"}};
}

store::TileDownloadProgress tileDownloadProgress(const DownloadProgress &progress)
{
    // `skippedTiles` is fixed at 0, so only cached and failed tiles are reported against the
    // total.
    return {.cachedTiles = progress.cached, .skippedTiles = 0, .failedTiles = progress.failed, .maxTiles = progress.total};
}

// The answer comes back through the shared flag: Confirm sets it, and every other way of ending
// the dialog leaves it as the caller made it. The action owns the flag together with the caller,
// so it still exists if the button is pressed after the caller has gone.
widgets::MessageDialogOptions confirmOptions(std::shared_ptr<bool> confirmed)
{
    widgets::MessageDialogOptions options;
    options.actions = {{QStringLiteral("Cancel"), [] {}}, {QStringLiteral("Confirm"), [confirmed] { *confirmed = true; }}};
    return options;
}

std::string numberText(double value)
{
    // A stream's default format keeps six significant digits, so 51.507351 becomes "51.5074". That
    // suits the log line it is used for, not a value to be read back.
    std::ostringstream out;
    out << value;
    return out.str();
}

} // namespace

// Runs the command registered under `id` with exactly this caption. False means that no entry
// matched and nothing ran; true means that the command ran to its end, not that it achieved
// anything. Callers pass `id` and `caption` as temporaries, which are gone once the coroutine has
// been suspended, so both may be read only before the co_await.
QCoro::Task<bool> runRegisteredCommand(const std::string &id, const std::string &caption, QObject *context,
                                       record::CallerParameters parameters)
{
    // A copy held by the coroutine, because `entries` and `found` refer into it.
    const record::RecordCommandRegistry registry = record::recordCommandRegistry();
    const auto &entries = registry.entries();
    // An entry without a view has no caption to compare, so the view is tested before caption() is
    // called on it.
    const auto found = std::find_if(entries.begin(), entries.end(), [&](const record::RecordCommandEntry &entry) {
        return entry.id == id && entry.view && entry.view->caption() == caption;
    });
    if (found == entries.end())
        co_return false;
    const record::RecordCommandEntry entry = *found;
    parameters.context = context;
    QCoro::Task<void> running = record::runCommand(entry, context, std::move(parameters), nullptr);
    co_await std::move(running);
    co_return true;
}

// The minimum zoom for offline data is read once, here, unlike the other task inputs, which
// taskInputs() collects afresh on each call.
MapViewPageAppBarBuilder::MapViewPageAppBarBuilder(MapViewFilterState &filterState, QWidget *context,
                                                   MapDataSource *dataSource, int mapViewId, QObject *parent)
    : widgets::TabAppBarBuildersBase(parent), m_filterState(&filterState), m_context(context), m_dataSource(dataSource),
      m_mapViewId(mapViewId),
      m_minimumZoomForOffline(meta::getSetting(&meta::SystemPreference::minimumZoomLevelForOffline))
{
    connect(&filterState, &MapViewFilterState::changed, this, &TabAppBarBuildersBase::changed);
}

// Prefers the page's own map view to the filter state's choice. With page id 7 while 3 is chosen,
// the list's entry for 7 is returned; if the list has none, the chosen filter is returned with its
// id set to 7, so callers can rely on the id in both cases. A page id of 0 follows the choice. No
// choice gives none, whatever the page's id.
std::optional<miravolt_api::Filter> MapViewPageAppBarBuilder::mapView() const
{
    if (!m_filterState)
        return std::nullopt;
    std::optional<miravolt_api::Filter> chosen = m_filterState->mapView();
    if (chosen && m_mapViewId > 0 && chosen->mapviewid() != m_mapViewId) {
        // The page's own map view: its entry of the list when there is one.
        const auto &filters = m_filterState->filters();
        const auto own = std::find_if(filters.begin(), filters.end(),
            [this](const miravolt_api::Filter &filter) { return filter.mapviewid() == m_mapViewId; });
        if (own != filters.end())
            chosen = *own;
        else
            chosen->set_mapviewid(m_mapViewId);
    }
    return chosen;
}

MapViewTaskInputs MapViewPageAppBarBuilder::taskInputs() const
{
    MapViewTaskInputs in;
    in.api419 = meta::apiVersionAtLeast("4.1.9");
    in.mapViewChosen = mapView().has_value();
    // An unset setting counts as the narrow layout, for which the rules leave out every task but
    // the offline download.
    in.desktopLayout = meta::getSetting(&meta::enableDesktopLayout).value_or(false);
    in.offline = api::offlineModeActive();
    in.offlineFunctionalityAvailable = api::isOfflineFunctionalityAvailable(api::sessionStore().model());
    in.mapManagerMode = MapViewFilterState::mapManagerMode();
    in.hasDataSource = m_dataSource != nullptr;
    // 0 stands in for the zoom only to fill the field: without a data source the download entry is
    // disabled whatever the zoom.
    in.currentZoom = m_dataSource ? m_dataSource->currentZoom() : 0;
    in.minimumZoomForOffline = m_minimumZoomForOffline;
    return in;
}

std::vector<MapViewTaskEntry> MapViewPageAppBarBuilder::taskEntries() const
{
    return mapViewTaskList(taskInputs());
}

std::vector<MapViewTaskEntry> MapViewPageAppBarBuilder::subTaskEntries(miravolt_api::ObjectType type) const
{
    // The selection is looked at once, when the entries are made. They keep no link to it, so they
    // have to be made again after a selection change for the enabled state to follow.
    return mapViewSubTaskList(type, m_dataSource != nullptr,
                              m_dataSource && !m_dataSource->selectedMultipleItems().empty());
}

MapViewAppBarInputs MapViewPageAppBarBuilder::appBarInputs() const
{
    return {.mapViewChosen = mapView().has_value(),
            .api415 = meta::apiVersionAtLeast("4.1.5"),
            .pinnedOrFavouriteMapViews = meta::getSetting(&meta::enablePinnedOrFavouriteMapViews).value_or(false),
            .lockedDrawer = shell::AppController::instance().shouldShowLockedDrawer()};
}

// The static is made on first use, so a factory can be set during start-up regardless of the order
// in which other statics are initialised. The reference lets the setter below replace it in place.
MapViewMobileSwitchFactory &mapViewMobileSwitchFactory()
{
    static MapViewMobileSwitchFactory factory;
    return factory;
}

// Hands back the previous factory, so a caller that replaces it for a while can restore it.
MapViewMobileSwitchFactory setMapViewMobileSwitchFactory(MapViewMobileSwitchFactory factory)
{
    return std::exchange(mapViewMobileSwitchFactory(), std::move(factory));
}

// The star and the "Tasks" button are created without a parent, so the caller has to take them
// over, for example by adding them to a layout.
QList<QWidget *> MapViewPageAppBarBuilder::buildActionBar(QWidget *)
{
    QList<QWidget *> actions;
    // Dereferenced below without a test for the switch and the star: the rules list those two only
    // when a map view is chosen, and appBarInputs() takes that from the same mapView(). A new
    // action that needs the map view must keep to this condition.
    const std::optional<miravolt_api::Filter> view = mapView();
    for (const MapViewAppBarAction action : mapViewAppBarActions(appBarInputs())) {
        const miravolt_api::ObjectKey key =
            meta::objectKeyFor(miravolt_api::ObjectType_MapView, {.id = view ? view->mapviewid() : 0});
        if (action == MapViewAppBarAction::mobileSwitch && mapViewMobileSwitchFactory()) {
            // The factory may return null, and then the bar has no switch.
            if (QWidget *mobile = mapViewMobileSwitchFactory()(key, *view)) {
                mobile->setObjectName(QString::fromStdString(mapViewMobileSwitchName(view->mapviewid())));
                actions << mobile;
            }
        } else if (action == MapViewAppBarAction::favourite) {
            auto *star = new pages::FavouriteItem(key, view->filtername());
            star->setObjectName(QString::fromStdString(mapViewFavouriteName(view->mapviewid())));
            actions << star;
        } else if (action == MapViewAppBarAction::tasks) {
            actions << tasksButton();
        }
    }
    return actions;
}

QWidget *MapViewPageAppBarBuilder::tasksButton()
{
    auto *tasks = new QToolButton;
    tasks->setObjectName(QStringLiteral("Tasks"));
    tasks->setText(QStringLiteral("Tasks"));
    tasks->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tasks->setIcon(QIcon(widgets::glyphPixmap(widgets::materialIcon(QStringLiteral("menu")), 20, Qt::black)));
    tasks->setAutoRaise(true);
    connect(tasks, &QToolButton::clicked, this, [this] {
        // `openDrawer` is looked up at each click, so it may be set after the button was built;
        // until then a click does nothing.
        if (openDrawer)
            openDrawer();
    });
    return tasks;
}

// Makes one drawer button from an entry. Enabled state, icon colour and caption are all settled
// here, so a change in any of them calls for building the buttons again.
QWidget *MapViewPageAppBarBuilder::taskButton(const MapViewTaskEntry &entry, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    const QString caption = QString::fromStdString(entry.caption);
    button->setObjectName(caption);
    button->setToolTip(caption);
    button->setAutoRaise(true);
    button->setEnabled(entry.enabled);
    const QColor colour = entry.enabled ? QColor(0x33, 0x33, 0x33) : QColor(0xBD, 0xBD, 0xBD);
    button->setIcon(QIcon(widgets::glyphPixmap(widgets::materialIcon(iconName(entry.icon)), 20, colour)));
    button->setIconSize(QSize(24, 24));
    // The drawer's width is read at this moment. At 55 or less the button shows its icon alone,
    // and the tooltip set above is what still tells the task's name.
    const bool captions = taskButtonShowsCaption(form::kTaskDrawerWidth().value());
    button->setText(captions ? caption : QString());
    button->setToolButtonStyle(captions ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setMinimumHeight(40);
    button->setStyleSheet(captions ? QStringLiteral("QToolButton { padding: 0 16px; font-size: 14px; font-weight: 600; "
                                                    "text-align: left; }")
                                   : QStringLiteral("QToolButton { border-bottom: 1px solid rgba(158,158,158,51); }"));
    // Copied because `entry` refers to an element of the caller's temporary list, which no longer
    // exists when the button is clicked.
    const MapViewTask task = entry.task;
    QPointer<MapViewPageAppBarBuilder> self(this);
    connect(button, &QToolButton::clicked, this, [self, task] {
        // A slot cannot await, so the task runs detached.
        if (self)
            shell::runDetached(self->run(task));
    });
    return button;
}

std::vector<QWidget *> MapViewPageAppBarBuilder::buildTaskBar(QWidget *parent)
{
    std::vector<QWidget *> buttons;
    for (const MapViewTaskEntry &entry : taskEntries())
        buttons.push_back(taskButton(entry, parent));
    return buttons;
}

std::vector<QWidget *> MapViewPageAppBarBuilder::buildSubTaskBar(miravolt_api::ObjectType type, QWidget *parent)
{
    std::vector<QWidget *> buttons;
    for (const MapViewTaskEntry &entry : subTaskEntries(type))
        buttons.push_back(taskButton(entry, parent));
    return buttons;
}

// Finishes when the chosen method finishes, which for editing is as soon as the dialog is open,
// not when it closes. The results of the two save methods are dropped here, so a failure the user
// should hear of has to be reported inside the method.
QCoro::Task<void> MapViewPageAppBarBuilder::run(MapViewTask task)
{
    switch (task) {
    case MapViewTask::newMapView:
        co_await createNewMapView();
        break;
    case MapViewTask::editMapView:
        co_await editMapView();
        break;
    case MapViewTask::deleteMapView:
        co_await deleteMapView();
        break;
    case MapViewTask::saveDefaultLocation:
        saveDefaultLocation();
        break;
    case MapViewTask::saveCurrentViewLocation:
        co_await saveCurrentViewLocation();
        break;
    case MapViewTask::downloadOfflineData:
        co_await downloadMapData();
        break;
    case MapViewTask::tagAsInspected:
        co_await tagAsInspected();
        break;
    }
}

QCoro::Task<void> MapViewPageAppBarBuilder::createNewMapView()
{
    // A new key keyed by its creation time.
    const meta::RecordKey key = newMapViewKey();
    QCoro::Task<bool> running = runRegisteredCommand("new_map_view", "New Map View", m_context.data(), commandParameters(key));
    co_await std::move(running);
}

QCoro::Task<void> MapViewPageAppBarBuilder::editMapView()
{
    const std::optional<miravolt_api::Filter> view = mapView();
    if (!view || !m_context)
        co_return;
    // Taken for the handler below, which runs when the dialog is destroyed, long after this
    // coroutine has ended.
    QPointer<MapViewPageAppBarBuilder> self(this);
    auto *dialog = new QDialog(m_context->window());
    dialog->setObjectName(QStringLiteral("EditMapViewDialog"));
    // Closing must destroy the dialog and not just hide it, since the reload of the map below
    // hangs on its destroyed signal.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    shell::PageFactories::ObjectPageArguments arguments{.recordKey = mapViewRecordKey(view->mapviewid())};
    if (QWidget *page = shell::PageFactories::current().objectPage(dialog, arguments))
        layout->addWidget(page);
    // The dialog takes the full width and four fifths of the height: a free area of 1920 by 1000
    // gives 1920 by 800. Without a screen, 1280 by 800 is assumed.
    const QRect screen = m_context->screen() ? m_context->screen()->availableGeometry() : QRect(0, 0, 1280, 800);
    dialog->resize(screen.width(), int(screen.height() * 0.8));
    // The map view's layers may have changed: the map reads them again and loads its objects.
    connect(dialog, &QObject::destroyed, this, [self] {
        if (self && self->m_dataSource && self->m_dataSource->viewDataSource()) {
            MapViewDataSource *view = self->m_dataSource->viewDataSource();
            // Has to precede load(), because it applies to the next load; in the other order the
            // load started here would not read the map view again.
            view->rereadMapViewOnNextLoad();
            shell::runDetached(view->load(true, true, std::nullopt));
        }
    });
    // open() returns at once, so the coroutine ends while the dialog is still on screen.
    dialog->open();
}

QCoro::Task<void> MapViewPageAppBarBuilder::deleteMapView()
{
    const std::optional<miravolt_api::Filter> view = mapView();
    if (!view)
        co_return;
    const meta::RecordKey key = mapViewRecordKey(view->mapviewid());
    miravolt_api::Filter filter;
    filter.set_mapviewid(view->mapviewid());
    // "Delete" is the caption of the registered command, not that of the drawer button, "Delete
    // Map View". The lookup compares the whole text, so the two must not be exchanged.
    QCoro::Task<bool> running =
        runRegisteredCommand("delete_map_view", "Delete", m_context.data(), commandParameters(key, filter));
    co_await std::move(running);
}

bool MapViewPageAppBarBuilder::saveDefaultLocation()
{
    // A position without bounds gives nothing to store, so the setting keeps its former value.
    if (!m_dataSource || !m_dataSource->position().bounds)
        return false;
    meta::setSetting.dispatch(
        meta::SystemPreference::mapDefaultLatLngExtent()->update(m_dataSource->position().bounds->apiType()));
    meta::consolePrint("Saved new current viewbounds as default location...");
    return true;
}

// Sends the extent and zoom the map shows now to the server as the defaults of the map view.
// Returns false, with nothing sent, when the data source, the map view or the bounds are missing,
// and false with a notification when the server call fails.
QCoro::Task<bool> MapViewPageAppBarBuilder::saveCurrentViewLocation()
{
    const std::optional<miravolt_api::Filter> view = mapView();
    if (!m_dataSource || !view || !m_dataSource->position().bounds)
        co_return false;
    // Copied before the wait: the map can move while the server answers, and the log line
    // afterwards must tell what was sent.
    const MapPosition position = m_dataSource->position();
    const miravolt_api::LatLngBounds extent = position.bounds->apiType();
    // A fraction is cut off, not rounded, so 14.7 is saved as 14; a missing zoom is saved as 0.
    const int zoom = int(position.zoom.value_or(0));
    miravolt_api::MapViewRecordChangeSet changeSet;
    changeSet.set_mapviewid(view->mapviewid());
    // Each name listed in `changes` goes with one field filled in `updated` below. A further field
    // needs both entries.
    changeSet.add_changes("DefaultExtent");
    changeSet.add_changes("DefaultZoomLevel");
    *changeSet.mutable_updated()->mutable_defaultextent() = extent;
    changeSet.mutable_updated()->set_defaultzoomlevel(zoom);
    // Named, not a temporary of the co_await: GCC destroys such temporaries twice.
    QCoro::Task<meta::Result<miravolt_api::ChangeSetResult>> call = api::currentApiClient().call(
        [changeSet](const api::Api &api) { return api.mapView().updateMapView(changeSet); });
    const meta::Result<miravolt_api::ChangeSetResult> result = co_await std::move(call);
    if (result.isFailure()) {
        meta::sendNotification(meta::UnknownErrorNotification::of(result.error()));
        co_return false;
    }
    meta::debugLog().info("Saved current location (" + numberText(extent.lat1()) + "," + numberText(extent.lng1()) +
                          "," + numberText(extent.lat2()) + "," + numberText(extent.lng2()) + "," +
                          std::to_string(zoom) + ") for map view " + std::to_string(view->mapviewid()));
    co_return true;
}

// Lets the user confirm or narrow the selected items in a dialog; the tagging itself starts from
// the dialog's callback and not after the wait at the end.
QCoro::Task<void> MapViewPageAppBarBuilder::tagAsInspected()
{
    if (!m_dataSource || !m_context)
        co_return;
    QPointer<MapViewPageAppBarBuilder> self(this);
    SelectedMapItemsOptions options;
    options.isMultiSelect = true;
    options.title = QStringLiteral("Select Items");
    options.primaryButtonText = QStringLiteral("Ok");
    // The dialog's confirmation carries on, whenever the dialog itself ends.
    options.callBack = [self](bool confirmed, const std::vector<MappedItemPtr> &items) {
        // The callback is a plain function and cannot await. The coroutine takes `items` by value,
        // so it keeps its own list after the callback has returned and the reference is gone.
        if (confirmed && self)
            shell::runDetached(self->tagItemsAsInspected(items));
    };
    QCoro::Task<void> showing = showSelectedMapItems(m_context.data(), m_dataSource->selectedMultipleItems(), std::move(options));
    co_await std::move(showing);
}

QCoro::Task<void> MapViewPageAppBarBuilder::tagItemsAsInspected(std::vector<MappedItemPtr> items)
{
    if (!m_dataSource)
        co_return;
    // The dialog was filled from this selection, so another count means that the user changed it
    // there. With three selected and one dropped, the map's selection is replaced by the remaining
    // two before the command starts; an equal count leaves it untouched.
    if (items.size() != m_dataSource->selectedMultipleItems().size()) {
        m_dataSource->clearSelectedItems();
        m_dataSource->updateSelectedMultipleItems(items);
    }
    const meta::RecordKey key = tagAsInspectedKey(items);
    // The registry id ends in "_for_multiple" while the key above carries
    // "tag_asset_as_inspected". The lookup goes by the registry id, so the key's name would not do
    // here.
    QCoro::Task<bool> running = runRegisteredCommand("tag_asset_as_inspected_for_multiple", "Tag as Inspected",
                                                     m_context.data(), commandParameters(key));
    co_await std::move(running);
}

QCoro::Task<void> MapViewPageAppBarBuilder::downloadMapData()
{
    if (!m_context)
        co_return;
    QPointer<MapViewPageAppBarBuilder> self(this);
    // Starts as false, so a dialog closed without an answer counts as a refusal.
    auto confirmed = std::make_shared<bool>(false);
    QCoro::Task<void> asking = widgets::displayOptions(
        m_context.data(), QStringLiteral("Are you sure you want to download the data?"), confirmOptions(confirmed));
    co_await std::move(asking);
    // The page may have closed while the question was open, so `self` is tested before the builder
    // is used again.
    if (!self || !*confirmed)
        co_return;
    // The tiles run by themselves; the objects' command follows at once.
    shell::runDetached(self->downloadMapTileData());
    // Does not depend on the outcome of the tiles: a region refused as too large still has its
    // objects downloaded.
    co_await self->downloadMapObjectData();
}

// Fetches the tiles of the current base layer for the visible bounds into an offline store named
// after the layer. The order is fixed: check the size, make sure the stores answer, create the
// store, describe it, connect the progress, then run. Ends quietly when the data source, the
// stores or the bounds are missing.
QCoro::Task<void> MapViewPageAppBarBuilder::downloadMapTileData()
{
    store::TileCacheStores *stores = store::tileCacheStores();
    if (!m_dataSource || !m_dataSource->viewDataSource() || !stores)
        co_return;
    const std::optional<meta::LatLngBounds> bounds = m_dataSource->viewDataSource()->position().bounds;
    if (!bounds)
        co_return;
    QPointer<MapViewPageAppBarBuilder> self(this);
    QPointer<store::TileCacheStores> guard(stores);
    // `base` is a reference into the data source and is used only up to the first wait. The
    // layer's id, the layer and the region are copies, so switching the base layer during the
    // download does not alter what is fetched.
    const MapBaseLayerDataSource &base = m_dataSource->baseLayers();
    const std::string storeName = base.currentLayerId();
    const store::MapTileLayer layer = base.currentLayer();
    // A layer without zoom limits of its own gets 6 and 21.
    const TileRegion region{*bounds, int(layer.minZoom.value_or(6)), int(layer.maxZoom.value_or(21))};
    const std::optional<miravolt_api::Filter> view = mapView();
    // A region over the tile limit is refused before any store is made for it.
    if (const std::optional<std::string> tooLarge =
            TileRegionDownload(*stores, storeName, layer, region, kOfflineTileStoreMaxLength).refusal()) {
        meta::sendNotification(meta::UnknownErrorNotification::of(
            std::make_shared<const meta::Err>(meta::ErrStatusCode::failed_precondition, *tooLarge)));
        co_return;
    }
    // The listing only probes whether the stores answer; the names are thrown away. C++ forbids
    // co_await inside a catch handler, so the handler just notes the failure and initialise() is
    // awaited further down.
    bool listed = true;
    try {
        QCoro::Task<std::vector<std::string>> listing = stores->storeNames();
        co_await std::move(listing);
    } catch (const std::exception &) {
        listed = false;
    }
    if (!guard)
        co_return;
    if (!listed) {
        QCoro::Task<void> initialising = stores->initialise();
        co_await std::move(initialising);
        QCoro::Task<std::vector<std::string>> listing = stores->storeNames();
        co_await std::move(listing);
    }
    // The store must exist before its metadata is written. Its name is the layer's id, so
    // downloads of different regions of one layer use the same store name.
    QCoro::Task<void> creating = stores->createStore(storeName);
    co_await std::move(creating);
    QCoro::Task<void> describing = stores->setMetadata(storeName, tileStoreMetadata(layer.urlTemplate));
    co_await std::move(describing);
    if (!self || !guard)
        co_return;
    // The builder is the parent, so the download is deleted with it when the page closes.
    auto *download = new TileRegionDownload(*stores, storeName, layer, region, kOfflineTileStoreMaxLength, nullptr, self);
    auto stream = std::make_shared<store::TileDownloadProgressStream>();
    // The lambda shares ownership of the stream, which therefore lives at least as long as this
    // connection, even without a provider to show the progress.
    connect(download, &TileRegionDownload::progress, stream.get(), [stream](const DownloadProgress &progress) {
        stream->publish(tileDownloadProgress(progress));
        if (progress.finished)
            stream->finish();
    });
    // The provider is optional; without one the tiles are fetched with no progress shown. Name,
    // store and stream are handed over, and listening begins, before run() starts, so that the
    // first progress reports are not missed.
    if (shell::DownloadProvider *provider = self->m_context ? meta::find<shell::DownloadProvider>(self->m_context.data()) : nullptr) {
        provider->mapViewName = view ? QString::fromStdString(view->filtername()) : QString();
        provider->tileStore = storeName;
        provider->setDownloadProgress(stream);
        provider->listenDownloadProgress();
    }
    // Collects the text of a refusal or of another failure, so that both are reported in one place
    // after the stream has been finished.
    std::optional<std::string> refusal;
    try {
        QCoro::Task<DownloadProgress> running = download->run();
        co_await std::move(running);
    } catch (const TileDownloadRefused &refused) {
        refusal = refused.what();
    } catch (const std::exception &failed) {
        refusal = failed.what();
    }
    // Needed for the paths on which no finished progress was reported, such as an exception;
    // otherwise listeners would go on waiting. After a normal end the progress handler may have
    // finished the stream already, so finish() has to bear a second call.
    stream->finish();
    if (refusal)
        meta::sendNotification(meta::UnknownErrorNotification::of(
            std::make_shared<const meta::Err>(meta::ErrStatusCode::failed_precondition, *refusal)));
    // `download` is a plain pointer that does not turn null when its object goes. `self` is the
    // test that counts: if the builder is gone, it has deleted its child already.
    if (download && self)
        download->deleteLater();
}

QCoro::Task<void> MapViewPageAppBarBuilder::downloadMapObjectData()
{
    // Uses the page's own id and not the filter state's choice; a page without one sends 0.
    const miravolt_api::ObjectKey objectKey =
        meta::objectKeyFor(miravolt_api::ObjectType_MapView, {.id = std::max(m_mapViewId, 0)});
    const meta::RecordKey key(meta::RecordType::Command, objectKey, std::nullopt, std::nullopt, "offline_data_download");
    // The query is stored under the object key that the command also carries, and before the
    // command starts, so that it can be found by that key while the command runs.
    if (m_dataSource && m_dataSource->viewDataSource())
        shell::AppController::instance().saveFindQueryByObjectKey(objectKey, m_dataSource->viewDataSource()->fetchUpdatedQuery());
    miravolt_api::Filter filter;
    filter.set_isavailableoffline(true);
    QCoro::Task<bool> running =
        runRegisteredCommand("offline_data_download", "Download Offline Data", m_context.data(), commandParameters(key, filter));
    co_await std::move(running);
}

} // namespace map

#include "moc_map_view_page_tasks.cpp"
