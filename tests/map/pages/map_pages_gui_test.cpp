// The map pages on the offscreen platform: the map view page over map view 7 of the fixture
// (its title, its task drawer for the administrator, the "Assets" section once assets are
// loaded, the saved view location and its refusal, the failed list's retry, "Select Map
// View", the reload once per change of the map view's record, the tile download's question,
// store and limit), the tasks' commands over recorded commands, the shared map view choice, and the list
// map page of assets and of defects.

#include "form/task_drawer_model.h"
#include "lists/job_monitor_store.h"
#include "lists/object_selector.h"
#include "lists/refreshable_object_list_loading.h"
#include "map/canvas/tiles/tile_region_download.h"
#include "map/data/map_base_layer_data_source.h"
#include "map/data/map_view_info_model.h"
#include "map/data/map_view_data_source.h"
#include "map/layers/map_data_source.h"
#include "api/network/network_status.h"
#include "map/pages/map_view_filter_state.h"
#include "map/pages/map_view_page.h"
#include "map/pages/map_view_page_tasks.h"
#include "map/pages/map_view_selector.h"
#include "map/pages/object_list_map_page.h"
#include "map/view/interactive_map.h"
#include "map/view/map_view_controller.h"
#include "map/view/selected_map_items_view.h"
#include "meta/keys/object_key.h"
#include "meta/settings/notifications.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"
#include "meta/settings/unknown_error_notification.h"
#include "meta/keys/pinned_item.h"
#include "pages/favourite_item.h"
#include "pages/pinned_items_service.h"
#include "query/context_query.h"
#include "query/context_query_storage.h"
#include "record/object_state.h"
#include "record/state_readers.h"
#include "shell/models/app_controller.h"
#include "shell/views/drawers.h"
#include "store/record_store.h"
#include "store/sqlite_tile_store.h"
#include "store/tile_cache_stores.h"
#include "widgets/buttons/text_button.h"
#include "widgets/notifications/notification_scope.h"
#include "widgets/observable_values.h"
#include "layers/layers_test_support.h"
#include "map/data/map_data_test_support.h"
#include "support/api_version_gate_scope.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "support/temp_app_data.h"
#include "view/view_test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <chrono>

namespace map_pages_gui_test {

using namespace map;
using testing_support::runTask;
using testing_support::waitFor;

// Writes the desktop layout setting and returns once the write is done, so a page built on the
// next line reads the new value. The setting outlives the call: whoever turns it on must turn it
// off again.
void setDesktopLayout(bool on)
{
    runTask(meta::setSetting.dispatch(meta::ISettingPtr(meta::enableDesktopLayout()->update(on))).wait());
}

// The names of the drawer's task buttons, in the order findChildren meets them. A task button
// carries its caption both as object name and as tooltip; other tool buttons fail that test and
// are left out. A null drawer gives an empty list, so it can be called before the drawer exists.
QStringList buttonTexts(const QWidget *drawer)
{
    QStringList texts;
    if (drawer)
        for (const QToolButton *button : drawer->findChildren<QToolButton *>())
            if (!button->toolTip().isEmpty() && button->objectName() == button->toolTip())
                texts << button->objectName();
    return texts;
}

// The texts of all labels in the section headers. Null, or a widget that is not an EndDrawer,
// gives an empty list, which lets a wait poll it while the drawer is being rebuilt.
QStringList sectionTitles(QWidget *drawer)
{
    QStringList titles;
    if (auto *end = qobject_cast<shell::EndDrawer *>(drawer))
        for (QWidget *header : end->sectionHeaders())
            for (const QLabel *label : header->findChildren<QLabel *>())
                titles << label->text();
    return titles;
}

// The selection dialog on screen, or null while there is none. It does not wait itself; the tests
// poll it.
QDialog *openItemsDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<QDialog *>(widget);
            dialog && dialog->objectName() == QStringLiteral("SelectedMapItemsDialog") && dialog->isVisible())
            return dialog;
    return nullptr;
}

// A map view with just an id and a name, for tests that fill the filter state by hand instead of
// asking the server.
miravolt_api::Filter mapView(int id, const std::string &name)
{
    miravolt_api::Filter filter;
    filter.set_mapviewid(id);
    filter.set_filtername(name);
    return filter;
}

// A map view page for `mapViewId` over a filter state of its own, in a shown window of 900 × 600.
struct ShownPage {
    explicit ShownPage(int mapViewId) : page(new MapViewPage(state, mapViewId, nullptr, true, &window))
    {
        window.resize(900, 600);
        window.show();
    }
    // The page goes first, while the window and the filter state it was given still live. A test
    // may have deleted it already: the QPointer is then null, and deleting null does nothing.
    ~ShownPage() { delete page.data(); }
    MapViewFilterState state{0};
    QWidget window;
    // Must stay the last member: members are initialised in the order they are declared, and the
    // page's constructor takes both the state and the window.
    QPointer<MapViewPage> page;
};

// The map view's error view shown now (one that went may wait for its deletion).
lists::RefreshableObjectListLoading *mapViewErrorOf(MapViewPage *page)
{
    // Finds the error view by its object name. It must be visible and have a retry button, so a
    // view still loading, or one on its way out, does not count. The result can be replaced at the
    // next rebuild, so callers look it up again instead of keeping it.
    if (page)
        for (auto *found : page->findChildren<lists::RefreshableObjectListLoading *>(QStringLiteral("MapViewPageMapViewStatus")))
            if (found->isVisible() && found->retryButton())
                return found;
    return nullptr;
}

// The next `count` map view requests are refused as by a server that cannot serve them.
void refuseMapViews(testing_support::FixtureServer &server, int count)
{
    // The fault answers `count` requests with this status, and its message is the text the page is
    // expected to show.
    server.injectFault({{"method", "MapViewService/GetMapView"}, {"kind", "status"}, {"code", "unavailable"},
                        {"message", "map views are down"}, {"count", count}});
}

class MapViewPageOnTheFixture : public ::testing::Test {
protected:
    // The members are built before this body runs, so the temporary data folder and the session
    // already exist when the setting is written.
    MapViewPageOnTheFixture()
    {
        server.reset();
        server.updateSettings({{QStringLiteral("apiVersion"), QStringLiteral("4.4.3")}});
        setDesktopLayout(true);
        runTask(query::ContextQueryStorage::initData());
        MapBaseLayerDataSource::instance().forgetSession();
    }
    // The destructor's body runs before the members go, so the setting is put back while the
    // session and the data folder are still there.
    ~MapViewPageOnTheFixture() override { setDesktopLayout(false); }

    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
    testing_support::TempAppData appData;
    // The gate, the session and the server's settings all name the same version. Change them
    // together, or the page and the server disagree about what the API offers.
    testing_support::GateScope api{"4.4.3"};
    map_testing::ScopedOfflineMode mode;
    // An administrator sees the tasks that edit map views; the contractor further down is offered
    // one task alone.
    testing_support::FixtureSession session{server, testing_support::SessionOptions{.apiVersion = "4.4.3", .isAdmin = true}};
};

TEST_F(MapViewPageOnTheFixture, ShowsWaterNetworkWithItsTasksAndSavesTheViewLocationOnlyWhenAccepted)
{
    MapViewFilterState state(0);
    QWidget window;
    window.resize(1200, 750);
    auto *page = new MapViewPage(state, 7, nullptr, true, &window);
    page->resize(window.size());
    window.show();
    QPointer<MapViewPage> guard(page);
    // Building the page is enough to record its map view as the last one opened, before anything
    // has loaded.
    EXPECT_EQ(lastOpenedMapViewState().mapViewID(), 7);

    // The page has no map until its map view has loaded, so the wait checks map() before it asks
    // the controller.
    waitFor([&] { return guard->map() && guard->map()->controller().ready(); });
    EXPECT_EQ(guard->title(), QStringLiteral("Water network"));
    // Just the first five buttons are compared, because the tasks for assets join the drawer at a
    // moment the test does not control.
    EXPECT_EQ(buttonTexts(guard->endDrawer()).mid(0, 5).join(u','),
              QStringLiteral("New Map View,Edit Map View,Delete Map View,Save default location,Save current view location"));
    // The drawer gains its "Assets" section once the pumps are loaded.
    waitFor([&] { return sectionTitles(guard->endDrawer()).contains(QStringLiteral("Assets")); });
    EXPECT_TRUE(buttonTexts(guard->endDrawer()).contains(QStringLiteral("Tag as Inspected")));
    testing_support::saveScreenshot(&window, QStringLiteral("map_view_page_water_network"));

    // Saved: the extent and zoom go to the map view.
    ASSERT_TRUE(runTask(guard->builder()->saveCurrentViewLocation()));
    const QJsonArray sent = server.journal(QStringLiteral("MapViewService/UpdateMapView"));
    ASSERT_EQ(sent.size(), 1);
    const QJsonObject changeSet = sent[0].toObject()["request"].toObject();
    EXPECT_EQ(changeSet["MapViewID"].toInt(), 7);
    // The change set names the two fields that were changed and no others, so saving the location
    // does not claim a change to the rest of the map view.
    EXPECT_EQ(changeSet["Changes"].toArray(), (QJsonArray{"DefaultExtent", "DefaultZoomLevel"}));
    EXPECT_TRUE(changeSet["Updated"].toObject().contains("DefaultExtent"));

    // Refused: the failure is posted and nothing reads as saved.
    std::vector<meta::UnknownErrorNotification> posted;
    // The poster is global and this one writes to a local vector. The former poster, which the
    // call returns, has to be put back before the vector goes.
    const auto previous = meta::setNotificationPoster(
        [&](const meta::UnknownErrorNotification &notification) { posted.push_back(notification); });
    server.injectFault({{"method", "MapViewService/UpdateMapView"}, {"kind", "status"}, {"code", "internal"}});
    // The task reports the refusal as false instead of throwing, and the one posted notification
    // is how the user learns of it.
    EXPECT_FALSE(runTask(guard->builder()->saveCurrentViewLocation()));
    meta::setNotificationPoster(previous);
    EXPECT_EQ(posted.size(), 1u);
    delete guard.data();
}

// A page built while it is not on screen (a tab opened behind another) keeps its task drawer
// open: the drawer stays shown unless the user closed it.
TEST_F(MapViewPageOnTheFixture, APageBuiltBeforeItIsShownShowsItsTaskDrawer)
{
    MapViewFilterState state(0);
    QWidget window;
    window.resize(1200, 750);
    QPointer<MapViewPage> page = new MapViewPage(state, 7, nullptr, true, &window);
    page->resize(window.size());
    // The window is not shown yet, so the test waits for the loaded list and for a drawer to
    // exist, not for one to be visible.
    waitFor([&] { return state.loaded() && page->endDrawer(); });
    // Rebuilt while hidden, as a change of the data or of the drawer's width does.
    form::kTaskDrawerWidth().set(form::kTaskDrawerWidth().value() + 1);
    form::kTaskDrawerWidth().set(form::kTaskDrawerWidth().value() - 1);
    window.show();
    // A Qt widget counts as visible only when its parents are too, so this can hold from the show
    // above onwards.
    waitFor([&] { return page->endDrawer() && page->endDrawer()->isVisible(); });
    EXPECT_TRUE(buttonTexts(page->endDrawer()).contains(QStringLiteral("Save default location")));
    delete page.data();
}

TEST_F(MapViewPageOnTheFixture, APageForMapView12ShowsItAndSwitchingBackReusesTheDataSource)
{
    // The fixture's list of map views starts with 5.
    meta::clearFutureValue.dispatch(std::string("Filters(MapViews)"));
    server.updateSettings({{QStringLiteral("moreMapViews"), true}});
    {
        ShownPage shown(12);
        MapViewFilterState &state = shown.state;
        QPointer<MapViewPage> &guard = shown.page;
        waitFor([&] { return guard->currentDataSource() != nullptr; });
        EXPECT_EQ(guard->currentMapViewId(), 12);
        EXPECT_EQ(lastOpenedMapViewState().mapViewID(), 12);
        waitFor([&] { return guard->title() == QStringLiteral("Treatment plant"); });
        // The state began at 0 and took the first map view of the list, 5, while the page went on
        // showing 12.
        EXPECT_EQ(state.mapViewID(), 5) << "the page's own id leaves the state's choice";
        waitFor([&] { return guard->map() != nullptr; });
        waitFor([&] { return !guard->currentDataSource()->allMappedItems().empty(); });
        // The page is deleted inside the block, before the second half builds another page over a
        // state of its own.
        delete guard.data();
    }
    // The narrow shell's tab follows the state's choice and keeps each view's data source.
    MapViewFilterState state(5);
    QWidget window;
    // An id of 0 gives the page no map view of its own: it follows the state, as the switches
    // below show.
    auto *page = new MapViewPage(state, 0, nullptr, false, &window);
    QPointer<MapViewPage> guard(page);
    waitFor([&] { return guard->currentDataSource() != nullptr; });
    EXPECT_EQ(guard->currentMapViewId(), 5);
    MapDataSource *harbour = guard->currentDataSource();
    state.setMapViewID(12);
    // The switch takes effect within the call, so no wait is needed here.
    EXPECT_EQ(guard->currentMapViewId(), 12);
    EXPECT_NE(guard->currentDataSource(), harbour);
    state.setMapViewID(5);
    // The same pointer as before the switch: the data source of map view 5 was kept alive while 12
    // was shown, and is not loaded anew.
    EXPECT_EQ(guard->currentDataSource(), harbour);
    delete guard.data();
    // Drops the longer list, so that a later test does not find it in place of its own.
    meta::clearFutureValue.dispatch(std::string("Filters(MapViews)"));
}

meta::RecordKey objectKey(miravolt_api::ObjectType type, int id)
{
    return meta::RecordKey(meta::RecordType::Object, meta::objectKeyFor(type, {.id = id}));
}

// The record of object `type` `id` stashed with `status`, as a form leaves it when it closes.
void putRecordState(miravolt_api::ObjectType type, int id, std::int64_t i, meta::StashItemStatus status)
{
    const meta::RecordKey key = objectKey(type, id);
    // The record has no fields and an empty text. What varies between the calls is the key, the
    // status and `i`.
    const meta::Record record(key, std::make_shared<const meta::RecordValue>(meta::RecordFieldMap{}, ""), meta::Revision());
    const meta::RecordStatePtr state =
        std::make_shared<record::ObjectRecordState>(meta::RecordStateFields{.i = i, .status = status}, record);
    // The state is stored first and then unloaded, and each step is awaited. The coroutine reaches
    // the locals through its closure, a temporary that lives to the end of the statement, so
    // runTask must finish the task within that statement.
    runTask([&]() -> QCoro::Task<void> { co_await store::setRecordState.dispatch(state).wait(); }());
    runTask([&]() -> QCoro::Task<void> { co_await store::unloadRecordState.dispatch(key).wait(); }());
}

// Takes the record's state out of the store again, so that the next putRecordState is seen as a
// new save and not as a status that stays.
void clearRecord(miravolt_api::ObjectType type, int id)
{
    const meta::RecordKey key = objectKey(type, id);
    runTask([&]() -> QCoro::Task<void> { co_await store::clearRecordState.dispatch(key).wait(); }());
}

TEST_F(MapViewPageOnTheFixture, SavingTheMapViewRecordReloadsTheMapOnceAndReadsTheRecordAgain)
{
    // The readers are global. They are kept here and put back at the end, because the next line
    // installs others.
    const store::StateReaders readers = store::stateReaders();
    record::installRecordStateReaders();
    MapViewFilterState state(0);
    QWidget window;
    window.resize(600, 450);
    auto *page = new MapViewPage(state, 7, nullptr, true, &window);
    page->resize(window.size());
    window.show();
    QPointer<MapViewPage> guard(page);
    // The counts below are taken as a baseline, so the page must have settled first. A request of
    // the first load that came later would pass for a reload.
    waitFor([&] { return guard->map() && guard->map()->controller().ready() && guard->currentDataSource(); });
    const auto reads = [&] { return server.journal(QStringLiteral("MapViewService/GetMapView")).size(); };
    const int reloadsBefore = guard->reloads();
    const auto readsBefore = reads();

    // Saved: one reload, which reads the map view's record (and its layers) again.
    putRecordState(miravolt_api::ObjectType_MapView, 7, 1, meta::StashItemStatus::SavedModifiedForLater);
    // Both conditions are needed: the reload is counted on the page, while the request reaches the
    // server's journal in its own time.
    waitFor([&] { return guard->reloads() == reloadsBefore + 1 && reads() > readsBefore; });

    // Other records' statuses, and notifications while map view 7's status stays: no reload.
    putRecordState(miravolt_api::ObjectType_Asset, 3, 1, meta::StashItemStatus::SavedModifiedForLater);
    putRecordState(miravolt_api::ObjectType_Asset, 3, 2, meta::StashItemStatus::SavedModifiedForLater);
    // The right type with another id. None of these three calls is followed by a wait; an unwanted
    // reload shows in the exact count at the end.
    putRecordState(miravolt_api::ObjectType_MapView, 8, 1, meta::StashItemStatus::SavedModifiedForLater);
    // Map view 7 gone from the stash and saved again: the second reload, not a fifth.
    clearRecord(miravolt_api::ObjectType_MapView, 7);
    // The status is the same as at the first save. It counts as a change because the record was
    // cleared in between.
    putRecordState(miravolt_api::ObjectType_MapView, 7, 2, meta::StashItemStatus::SavedModifiedForLater);
    // The wait accepts more than two reloads, so that one too many fails the exact comparison
    // below instead of running into the time limit. The pending events are handled first, to let a
    // late reload show itself.
    waitFor([&] { return guard->reloads() >= reloadsBefore + 2; });
    testing_support::processPendingEvents();
    EXPECT_EQ(guard->reloads(), reloadsBefore + 2);
    for (const int id : {7, 8})
        clearRecord(miravolt_api::ObjectType_MapView, id);
    clearRecord(miravolt_api::ObjectType_Asset, 3);
    // Put back after the records are cleared, so the clean-up still runs with the readers the
    // states were stored under.
    store::setStateReaders(readers);
    delete guard.data();
}

// The visible button `text` of a window that shows a label holding `question`.
QAbstractButton *answerTo(const QString &question, const QString &text)
{
    // Searches all widgets, as the test holds no pointer to the dialog. The button is taken from
    // the label's own window, so a "Cancel" elsewhere is not mistaken for the answer. Null means
    // the question is not on screen yet.
    for (QWidget *widget : QApplication::allWidgets()) {
        auto *label = qobject_cast<QLabel *>(widget);
        if (!label || !label->isVisible() || !label->text().contains(question))
            continue;
        for (QAbstractButton *button : label->window()->findChildren<QAbstractButton *>())
            if (button->isVisible() && button->text() == text)
                return button;
    }
    return nullptr;
}

// Changes a stored setting and waits for it. The test that lowers the limit sets it back to the
// default before its second download.
void setTileLimit(int limit)
{
    runTask(meta::setSetting.dispatch(meta::ISettingPtr(meta::offlineTileDownloadLimit()->update(limit))).wait());
}

TEST_F(MapViewPageOnTheFixture, TheTileDownloadAsksFirstRefusesOverTheLimitAndFillsTheStoreOfTheLayer)
{
    // A download of a thousand tiles from the fixture takes its time on a loaded machine.
    const std::chrono::milliseconds tileDownloadGuard = std::chrono::minutes(1);
    MapViewFilterState state(0);
    QWidget window;
    // A small map: few tiles to fetch from the fixture's tile layer.
    window.resize(420, 360);
    auto *page = new MapViewPage(state, 7, nullptr, true, &window);
    page->resize(window.size());
    window.show();
    QPointer<MapViewPage> guard(page);
    // A ready map is not enough here: the wait goes on until the view's position has bounds, as
    // the download is made for a region.
    waitFor([&] {
        return guard->map() && guard->map()->controller().ready() && guard->currentDataSource() &&
               guard->currentDataSource()->viewDataSource() &&
               guard->currentDataSource()->viewDataSource()->position().bounds;
    });
    store::SqliteTileStore stores;
    // The global now points at a local store. The former pointer is put back before the end of the
    // test, or it would be left dangling.
    store::TileCacheStores *previous = store::setTileCacheStores(&stores);
    const std::string layerId = guard->currentDataSource()->baseLayers().currentLayerId();
    ASSERT_FALSE(layerId.empty());

    // "Download Offline Data" asks first; "Cancel" downloads nothing.
    view_testing::ScopedCommand objects("offline_data_download", "Download Offline Data");
    // Started and not awaited: the task stops at its question, and the test has to go on to press
    // the button. Awaiting it here would wait for an answer that cannot come.
    auto asking = testing_support::startTask(guard->builder()->downloadMapData());
    const QString question = QStringLiteral("Are you sure you want to download the data?");
    waitFor([&] { return answerTo(question, QStringLiteral("Cancel")) && answerTo(question, QStringLiteral("Confirm")); });
    QTest::mouseClick(answerTo(question, QStringLiteral("Cancel")), Qt::LeftButton);
    // The task must end after "Cancel", which shows that the question was answered and not just
    // hidden. Only then do the empty lists below prove that nothing was downloaded.
    waitFor([&] { return asking.isDone(); });
    EXPECT_TRUE(objects.runs().empty());
    EXPECT_TRUE(runTask(stores.storeNames()).empty());

    // Over the tile limit: refused with the count and the limit, and no store is made.
    std::vector<meta::UnknownErrorNotification> posted;
    const auto poster = meta::setNotificationPoster(
        [&](const meta::UnknownErrorNotification &notification) { posted.push_back(notification); });
    setTileLimit(5);
    // This task covers the tiles alone and asks nothing, so it can be awaited. With a limit of 5
    // the visible region is already too large.
    runTask(guard->builder()->downloadMapTileData(), tileDownloadGuard);
    ASSERT_EQ(posted.size(), 1u);
    // A notification may come without an error and an error without a message; both read as an
    // empty text, which then fails the search below.
    const std::string refusal = posted[0].error ? posted[0].error->message().value_or("") : std::string();
    EXPECT_NE(refusal.find("more than the 5 one offline download may hold"), std::string::npos) << refusal;
    EXPECT_TRUE(runTask(stores.storeNames()).empty()) << "a refused region leaves no empty store";

    // Within the limit: the store is named after the base layer, with the offline options.
    setTileLimit(int(kDefaultTileDownloadLimit));
    runTask(guard->builder()->downloadMapTileData(), tileDownloadGuard);
    // Still the one refusal from before: the vector is not cleared between the two downloads.
    EXPECT_EQ(posted.size(), 1u) << "nothing more is posted";
    // Compared as a whole list, so a second store under another name would fail as well.
    EXPECT_EQ(runTask(stores.storeNames()), std::vector<std::string>{layerId});
    const std::map<std::string, std::string> options = runTask(stores.metadata(layerId));
    // The store keeps its options as text, so the numbers are compared as strings.
    EXPECT_EQ(options.at("behaviour"), "cacheOnly");
    EXPECT_EQ(options.at("validDuration"), "60000000");
    EXPECT_EQ(options.at("maxLength"), "20000000000");
    EXPECT_GT(runTask(stores.tileCount(layerId)), 0);
    // The poster and the stores are put back before the locals they refer to go out of scope.
    meta::setNotificationPoster(poster);
    store::setTileCacheStores(previous);
    delete guard.data();
}

TEST_F(MapViewPageOnTheFixture, AFailedListShowsTheErrorWithARetry)
{
    // With a list left from an earlier page no request would be sent, and the fault set up next
    // would not be met.
    meta::clearFutureValue.dispatch(std::string("Filters(MapViews)"));
    // No count is given. The fault strikes the first request, and the retry further down passes
    // without the fault being removed.
    server.injectFault({{"method", "ViewService/ListFilters"}, {"kind", "status"}, {"code", "internal"}});
    ShownPage shown(7);
    MapViewFilterState &state = shown.state;
    QPointer<MapViewPage> &guard = shown.page;
    waitFor([&] { return state.failure() != nullptr; });
    waitFor([&] { return guard->findChild<QWidget *>(QStringLiteral("MapViewPageLoading")) != nullptr; });
    EXPECT_FALSE(guard->map());
    // The retry, once it shows, loads the list and shows the map.
    const auto retry = [&]() -> QToolButton * {
        // Looks the button up on each call and gives null until it is visible, so it serves as the
        // condition of a wait and as the button to click.
        auto *loading = guard->findChild<lists::RefreshableObjectListLoading *>();
        return loading && loading->retryButton() && loading->retryButton()->isVisible() ? loading->retryButton() : nullptr;
    };
    waitFor([&] { return retry() != nullptr; });
    EXPECT_TRUE(guard->findChild<lists::RefreshableObjectListLoading *>()->text().contains(QStringLiteral("injected status")))
        << guard->findChild<lists::RefreshableObjectListLoading *>()->text().toStdString();
    testing_support::saveScreenshot(&shown.window, QStringLiteral("map_view_page_failed_list"));
    retry()->click();
    // Two requests in all, the refused one and the retry. A page that had asked again by itself in
    // the meantime would have made more.
    waitFor([&] { return server.journal(QStringLiteral("ViewService/ListFilters")).size() == 2; });
    waitFor([&] { return guard->map() != nullptr; });
    EXPECT_TRUE(state.loaded());
    delete guard.data();
}

TEST_F(MapViewPageOnTheFixture, ARefusedMapViewShowsItsErrorWithARetryInPlaceOfAnEmptyMap)
{
    // More refusals than the first request needs: the fault must still hold when the test presses
    // the retry for the first time.
    refuseMapViews(server, 3);
    ShownPage shown(7);
    QPointer<MapViewPage> &guard = shown.page;
    // Looked up anew on each call, since a rebuild of the page replaces the error view.
    const auto status = [&] { return mapViewErrorOf(guard); };
    waitFor([&] { return status() != nullptr; });
    EXPECT_EQ(status()->text(), QStringLiteral("map views are down"));
    EXPECT_EQ(guard->body(), MapViewPageBody::mapViewError);
    EXPECT_FALSE(guard->map()) << "no empty map stands for a map view that did not load";
    testing_support::saveScreenshot(&shown.window, QStringLiteral("map_view_page_refused_map_view"));

    // The refusal marks the server unreachable as any refused call does, but a change of the
    // network status does not send the map view's request to the same server again: the error
    // and its retry stay until the user taps it.
    const auto asked = [&] { return server.journal(QStringLiteral("MapViewService/GetMapView")).size(); };
    // An empty host stands in where no API host is set, so the check does not throw.
    EXPECT_FALSE(api::networkStatus().connected(api::NetworkStatus::currentApiHost().value_or("")));
    // Kept to compare identities. If the signal made the page load again, the error view would be
    // gone or another one, even with the same text.
    QPointer<lists::RefreshableObjectListLoading> refused = status();
    Q_EMIT api::networkStatus().changed();
    testing_support::processPendingEvents();
    EXPECT_EQ(status(), refused.data()) << "no retry of its own online";
    EXPECT_EQ(guard->body(), MapViewPageBody::mapViewError);

    // While the fault lasts the retry shows the error again; once it clears, the map.
    const auto before = asked();
    status()->retryButton()->click();
    // The error from before the click could still be on screen, so the wait also asks for a new
    // request in the journal.
    waitFor([&] { return asked() > before && status() != nullptr; });
    EXPECT_FALSE(guard->map());
    // Removes what is left of the three refusals, so that the next retry gets through.
    server.control("DELETE", QStringLiteral("faults"));
    status()->retryButton()->click();
    waitFor([&] { return guard->map() != nullptr; });
    EXPECT_EQ(guard->body(), MapViewPageBody::map);
    // The error view is gone, not just covered by the map.
    EXPECT_EQ(status(), nullptr);
    waitFor([&] { return !guard->currentDataSource()->allMappedItems().empty(); });
    delete guard.data();
}

// In offline mode a change of the network status that leaves the server unreachable retries by
// itself: the page then reads its local copy.
TEST_F(MapViewPageOnTheFixture, InOfflineModeARefusedMapViewRetriesAtANetworkChange)
{
    refuseMapViews(server, 3);
    ShownPage shown(7);
    QPointer<MapViewPage> &guard = shown.page;
    const auto status = [&] { return mapViewErrorOf(guard); };
    waitFor([&] { return status() != nullptr; });
    // Offline mode alone is not the case under test: the server must also count as unreachable
    // when the signal comes.
    ASSERT_FALSE(api::networkStatus().connected(api::NetworkStatus::currentApiHost().value_or("")));
    QPointer<lists::RefreshableObjectListLoading> refused = status();
    // Switched after the refusal, so that the first request still goes to the server and fails
    // there.
    mode.offline = true;
    Q_EMIT api::networkStatus().changed();
    // The view may be deleted at once or hidden until its deletion. Either counts as gone.
    EXPECT_TRUE(!refused || !refused->isVisible()) << "the error goes for the retry";
    // The local copy holds no map view: the page settles on its answer.
    waitFor([&] { return guard->map() != nullptr || status() != nullptr; });
    // Back online before the page is deleted.
    mode.offline = false;
    delete guard.data();
}

TEST_F(MapViewPageOnTheFixture, OnlyADownloadOfItsMapViewGivesThePagesNotificationScopeItsJob)
{
    lists::InMemoryJobMonitorStore jobs;
    // The installed store is a local object. It is taken out again at the end, after the page that
    // reads from it has been deleted.
    lists::installJobMonitorStore(&jobs);
    // A running download as the server would report it. The map view's id goes into both the job's
    // key and its query: into the key so the test can recognise the job, into the query because
    // that says which map view it downloads.
    const auto download = [](int mapViewId) {
        miravolt_api::JobState job;
        job.mutable_job_key()->set_job_id("download-" + std::to_string(mapViewId));
        job.mutable_job_key()->set_job_type(miravolt_api::JobType_DownloadOfflineData);
        job.mutable_creation_details()->mutable_download_offline_data_command()->mutable_findquery()->set_mapviewid(mapViewId);
        return job;
    };
    MapViewFilterState state(0);
    QWidget window;
    auto *page = new MapViewPage(state, 7, nullptr, true, &window);
    QPointer<MapViewPage> guard(page);
    waitFor([&] { return guard->currentDataSource() != nullptr; });
    ASSERT_TRUE(guard->notificationScope());
    EXPECT_TRUE(guard->notificationScope()->isAncestorOf(guard->endDrawer())) << "the scope holds the map and its drawer";
    jobs.setJobs({download(12)});
    // The job for map view 12 is running, yet the scope of the page for 7 stays without a key.
    EXPECT_FALSE(guard->notificationScope()->jobKey());
    // The foreign job comes first in the list, so the page has to compare the ids and cannot
    // simply take the first download.
    jobs.setJobs({download(12), download(7)});
    ASSERT_TRUE(guard->notificationScope()->jobKey());
    EXPECT_EQ(guard->notificationScope()->jobKey()->job_id(), "download-7");
    delete guard.data();
    lists::installJobMonitorStore(nullptr);
}

TEST_F(MapViewPageOnTheFixture, TheAppBarGainsTheMapViewsSwitchesOnceItIsKnown)
{
    pages::InMemoryFavouritesModel favourites;
    // The model is a local object behind a global pointer, which is reset to null at the end of
    // the test.
    pages::setFavouritesModel(&favourites);
    const auto favouritesSetting = [](bool on) {
        runTask(meta::setSetting.dispatch(meta::ISettingPtr(meta::enablePinnedOrFavouriteMapViews()->update(on))).wait());
    };
    favouritesSetting(true);
    std::vector<std::string> switched;
    // The factory stands in for the real switch and notes the key and the name it was called with.
    // It captures a local vector, so the former factory must return before the test ends.
    const auto previous = setMapViewMobileSwitchFactory(
        [&](const miravolt_api::ObjectKey &key, const miravolt_api::Filter &view) -> QWidget * {
            switched.push_back(std::to_string(key.int32value()) + " " + view.filtername());
            return new QWidget;
        });
    meta::clearFutureValue.dispatch(std::string("Filters(MapViews)"));
    ShownPage shown(7);
    MapViewFilterState &state = shown.state;
    QPointer<MapViewPage> &guard = shown.page;
    const auto star = [&] { return guard->findChild<pages::FavouriteItem *>(QStringLiteral("MapViewFavourite_7")); };
    // The last call is what counts. The factory may have been called before the name was known or
    // at an earlier rebuild, so the first entry proves nothing.
    waitFor([&] { return star() != nullptr && !switched.empty() && switched.back() == "7 Water network"; });
    EXPECT_TRUE(guard->findChild<QWidget *>(QStringLiteral("MapViewMarkAsAvailableToMobile_7")));
    ASSERT_TRUE(guard->findChild<QToolButton *>(QStringLiteral("Tasks")));
    star()->click();
    ASSERT_EQ(favourites.favourites().size(), 1u);
    EXPECT_EQ(favourites.favourites()[0].link().linkdescription(), "Water network");
    EXPECT_EQ(favourites.favourites()[0].link().objectkey().objecttype(), miravolt_api::ObjectType_MapView);
    EXPECT_EQ(favourites.favourites()[0].link().objectkey().int32value(), 7);
    // "Tasks" still opens and closes the drawer.
    const bool drawerShown = guard->endDrawer()->isVisible();
    guard->findChild<QToolButton *>(QStringLiteral("Tasks"))->click();
    EXPECT_NE(guard->endDrawer()->isVisible(), drawerShown);
    delete guard.data();

    // Without the feature setting the star stays away.
    favouritesSetting(false);
    // A new page over the same state and window, so that the setting is read afresh while the list
    // is already loaded.
    auto *plain = new MapViewPage(state, 7, nullptr, true, &shown.window);
    QPointer<MapViewPage> plainGuard(plain);
    // The other switch serves as a sign that the app bar is complete. Without this wait the star
    // could be absent merely because nothing had been built yet.
    waitFor([&] { return plainGuard->findChild<QWidget *>(QStringLiteral("MapViewMarkAsAvailableToMobile_7")) != nullptr; });
    EXPECT_FALSE(plainGuard->findChild<pages::FavouriteItem *>());
    delete plainGuard.data();
    setMapViewMobileSwitchFactory(previous);
    pages::setFavouritesModel(nullptr);
}

TEST_F(MapViewPageOnTheFixture, LeavingThePageMakesTheActivePinnedItemInactiveOnlyWithTheFeatureSetting)
{
    const auto favouritesSetting = [](bool on) {
        runTask(meta::setSetting.dispatch(meta::ISettingPtr(meta::enablePinnedOrFavouriteMapViews()->update(on))).wait());
    };
    // Makes map view 7 the active pinned item and returns once the store shows it. Each row calls
    // it again, because the rows before may have made the item inactive.
    const auto pin = [] {
        auto item = std::make_shared<meta::PinnedItem>();
        item->objectKey = meta::objectKeyFor(miravolt_api::ObjectType_MapView, {.id = 7});
        item->title = QStringLiteral("Water network");
        // The store reads the stored active item first.
        runTask([]() -> QCoro::Task<void> {
            meta::Completion<meta::PinnedItemPtr> loaded = pages::pinnedItemStore().activeItemLoaded();
            co_await loaded;
        }());
        meta::setItemAsActive.dispatch(item);
        waitFor([] { return pages::pinnedItemStore().activeItem() != nullptr; });
    };
    MapViewFilterState state(0);
    QWidget window;
    // Reports the closing of the tab to the page. It is declared outside the loop, so it outlives
    // each page that was given it.
    widgets::ObservableFlag tabClosed;
    // With the setting on, both ways of leaving make the item inactive; with it off, the item
    // stays active.
    struct Case {
        bool setting;
        bool byBackButton;
        bool staysActive;
    };
    for (const Case c : {Case{true, false, false}, Case{true, true, false}, Case{false, false, true}}) {
        favouritesSetting(c.setting);
        pin();
        auto *page = new MapViewPage(state, 7, &tabClosed, true, &window);
        QPointer<MapViewPage> guard(page);
        QCoreApplication::processEvents();
        if (c.byBackButton) {
            auto *back = guard->findChild<QToolButton *>(QStringLiteral("MapViewPageBack"));
            ASSERT_TRUE(back) << "outside workstation mode the page has a back button";
            back->click();
        } else {
            // The flag keeps its value from row to row, so it is flipped, not set to true: the
            // first row turns it to true and the third back to false. Setting a value it already
            // has would be no change.
            tabClosed.set(!tabClosed.value());
        }
        if (c.staysActive) {
            QCoreApplication::processEvents();
            EXPECT_TRUE(pages::pinnedItemStore().activeItem());
        } else {
            // The item becomes inactive some time after the page is left, so this is a wait; the
            // row where it stays active gets one round of events before it is read.
            waitFor([] { return pages::pinnedItemStore().activeItem() == nullptr; });
        }
        delete guard.data();
    }
    favouritesSetting(false);
}

TEST_F(MapViewPageOnTheFixture, WithoutAnyMapViewThePromptCreatesOne)
{
    // Puts an empty list in place of the answer. An empty list means "loaded, and there are none",
    // unlike an absent value, so the page offers the prompt instead of a loading view.
    mapViewFiltersRequest().replaceState([](const std::optional<std::vector<miravolt_api::Filter>> &) {
        return std::optional<std::vector<miravolt_api::Filter>>(std::vector<miravolt_api::Filter>{});
    });
    view_testing::ScopedCommand creation("new_map_view", "New Map View");
    ShownPage shown(0);
    QPointer<MapViewPage> &guard = shown.page;
    // Checks the guard as well, so the condition can be polled even if the page has gone.
    const auto prompt = [&]() -> QAbstractButton * {
        auto *found = guard ? guard->findChild<QAbstractButton *>(QStringLiteral("GetStartedButton")) : nullptr;
        return found && found->isVisible() ? found : nullptr;
    };
    waitFor([&] { return prompt() != nullptr; });
    EXPECT_EQ(prompt()->text(), QStringLiteral("Get Started by creating a new Map View."));
    EXPECT_EQ(prompt()->font().pointSize(), 17);
    // With no map view to show there is no data source either, so code that uses
    // currentDataSource() must allow for null.
    EXPECT_FALSE(guard->currentDataSource());
    testing_support::saveScreenshot(&shown.window, QStringLiteral("map_view_page_get_started"));
    prompt()->click();
    waitFor([&] { return creation.runs().size() == 1; });
    EXPECT_EQ(creation.runs()[0].recordKey.typeParameter(), "new_map_view");
    delete guard.data();
    // Drops the empty list set above; otherwise the next page to open would find no map views.
    meta::clearFutureValue.dispatch(std::string("Filters(MapViews)"));
}

TEST_F(MapViewPageOnTheFixture, SelectMapViewReloadsTheListAndReopensEvenTheMapViewShown)
{
    std::vector<int> opened;
    // Replaces the opening of a page by a note of the id, so no second page is built. The former
    // opener is put back at the end, as this one refers to a local vector.
    const auto previous = MapViewSelector::setOpener([&](QWidget *, int id) -> QCoro::Task<void> {
        opened.push_back(id);
        co_return;
    });
    MapViewFilterState state(0);
    QWidget window;
    window.resize(1100, 700);
    auto *page = new MapViewPage(state, 7, nullptr, true, &window);
    page->resize(window.size());
    window.show();
    QPointer<MapViewPage> guard(page);
    waitFor([&] { return state.loaded() && guard->selector(); });
    EXPECT_EQ(guard->selector()->toolTip(), QStringLiteral("Select Map View"));
    // The page has already asked for the list, so the count before the click is what the later
    // count is measured against.
    const qsizetype listed = server.journal(QStringLiteral("ViewService/ListFilters")).size();

    guard->selector()->click();
    // The browser opens in a window of its own, so it is searched for among the top-level widgets.
    // A hidden window does not count.
    const auto browser = []() -> lists::ObjectSelectorContent * {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *content = widget->findChild<lists::ObjectSelectorContent *>(); content && widget->isVisible())
                return content;
        return nullptr;
    };
    waitFor([&] { return browser() && browser()->findChild<QListWidget *>(QStringLiteral("MapViewList")); });
    // Opening the browser asks the server for the list again at once.
    waitFor([&] { return server.journal(QStringLiteral("ViewService/ListFilters")).size() > listed; });
    // The rows arrive with the answer to the new request. Two map views are listed here, as this
    // test does not switch on the longer list.
    waitFor([&] { return browser()->findChild<QListWidget *>(QStringLiteral("MapViewList"))->count() == 2; });
    auto *list = browser()->findChild<QListWidget *>(QStringLiteral("MapViewList"));
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("Water network"));
    EXPECT_EQ(list->item(0)->sizeHint().height(), 37);
    // The map view shown is preselected, which is why "Select" below can be pressed without a
    // choice.
    ASSERT_TRUE(list->currentItem());
    EXPECT_EQ(list->currentItem()->text(), QStringLiteral("Water network"));
    testing_support::saveScreenshot(browser()->window(), QStringLiteral("map_view_page_select_map_view"));
    // The map view shown, chosen again: its page is opened again.
    browser()->press(QStringLiteral("Select"));
    waitFor([&] { return !opened.empty(); });
    EXPECT_EQ(opened, std::vector<int>{7});
    // Opening goes through the opener, which only took a note, and the shared choice is still 7.
    EXPECT_EQ(state.mapViewID(), 7);
    MapViewSelector::setOpener(previous);
    delete guard.data();
}

TEST(MapViewPageTasks, TheContractorIsNoMapManagerAndOnlySavesTheDefaultLocation)
{
    auto &server = testing_support::FixtureServer::shared();
    server.reset();
    testing_support::TempAppData appData;
    testing_support::GateScope api{"4.4.3"};
    map_testing::ScopedOfflineMode mode;
    setDesktopLayout(true);
    {
        // Each session has a block of its own, so the contractor's has ended before the
        // administrator's begins.
        testing_support::FixtureSession contractor(
            server, testing_support::SessionOptions{.username = QStringLiteral("contractor@harbourside.test"), .contractorId = 4});
        EXPECT_FALSE(MapViewFilterState::mapManagerMode());
        MapViewFilterState state(7);
        // The list is given by hand, so the builder knows map view 7 without a request to the
        // server.
        state.setFilters({mapView(7, "Water network")});
        QWidget window;
        MapViewPageAppBarBuilder builder(state, &window, nullptr, 7);
        std::vector<std::string> captions;
        for (const auto &entry : builder.taskEntries())
            captions.push_back(entry.caption);
        // The whole list is compared: none of the tasks that create, edit or delete map views may
        // appear.
        EXPECT_EQ(captions, std::vector<std::string>{"Save default location"});
    }
    {
        testing_support::FixtureSession admin(server, testing_support::SessionOptions{.isAdmin = true});
        EXPECT_TRUE(MapViewFilterState::mapManagerMode());
    }
    setDesktopLayout(false);
}

TEST(MapViewPageTasks, TheTasksRunTheirCommandsOnACopyOfTheChosenMapView)
{
    testing_support::TempAppData appData;
    MapViewFilterState state(5);
    state.setFilters({mapView(5, "Harbour"), mapView(12, "Treatment plant")});
    QWidget window;
    // A builder for map view 12 acts on 12 and leaves the shared choice whole.
    MapViewPageAppBarBuilder builder(state, &window, nullptr, 12);
    // The builder's own id wins over the state's choice of 5.
    EXPECT_EQ(builder.mapView()->mapviewid(), 12);
    // An id the list does not hold still gives a map view with that id, so a page can act on it
    // before the list knows it.
    MapViewPageAppBarBuilder unknown(state, &window, nullptr, 40);
    EXPECT_EQ(unknown.mapView()->mapviewid(), 40);
    // Had the builders written their id into the shared objects, the choice or the first entry
    // would now read 12 or 40.
    EXPECT_EQ(state.mapView()->mapviewid(), 5);
    EXPECT_EQ(state.filters()[0].mapviewid(), 5);
    EXPECT_EQ(state.filters()[0].filtername(), "Harbour");

    {
        // The command is registered for this block only, so by the last line of the test there is
        // none and the task has nothing to run.
        view_testing::ScopedCommand deletion("delete_map_view", "Delete");
        runTask(builder.deleteMapView());
        ASSERT_EQ(deletion.runs().size(), 1u);
        EXPECT_EQ(deletion.runs()[0].filter->mapviewid(), 12);
        // The id travels twice, in the filter and in the record's key, and both must name the map
        // view of the builder.
        EXPECT_EQ(deletion.runs()[0].recordKey.objectKey().int32value(), 12);
    }
    {
        view_testing::ScopedCommand creation("new_map_view", "New Map View");
        runTask(builder.createNewMapView());
        ASSERT_EQ(creation.runs().size(), 1u);
        EXPECT_EQ(creation.runs()[0].recordKey.typeParameter(), "new_map_view");
        // A map view yet to be created has no id from the server, so its key carries a timestamp.
        EXPECT_TRUE(creation.runs()[0].recordKey.objectKey().has_timestampvalue());
    }
    // Without a registered command nothing happens.
    runTask(builder.deleteMapView());
}

TEST(MapViewPageTasks, TagAsInspectedSendsTheChosenAssetsIds)
{
    testing_support::TempAppData appData;
    setDesktopLayout(true);
    std::vector<MappedItemPtr> items;
    // Three assets with distinct ids, each 0.001 degrees east of the one before: 144.961, 144.962
    // and 144.963.
    for (int id : {1, 2, 3})
        items.push_back(layers_testing::item(layers_testing::pinLocation(-37.81, 144.96 + id * 0.001), {.id = id}));
    view_testing::FixedViewDataSource view(items);
    MapDataSource source(&view);
    // The ids differ, so the toggling adds each of the three. Two items of one id would cancel
    // each other out here.
    source.updateSelectedMultipleItems(items);
    MapViewFilterState state(0);
    QWidget window;
    window.resize(1200, 800);
    window.show();
    MapViewPageAppBarBuilder builder(state, &window, &source, 0);
    // The task is enabled because assets are selected at the moment the entries are built.
    EXPECT_EQ(builder.subTaskEntries(miravolt_api::ObjectType_Asset).at(0).enabled, true);
    view_testing::ScopedCommand tagging("tag_asset_as_inspected_for_multiple", "Tag as Inspected");
    // Not awaited, because the task waits for the dialog that the test has yet to answer. The
    // variable keeps the task alive until then.
    auto running = builder.tagAsInspected();
    waitFor([] { return openItemsDialog() != nullptr; });
    QPointer<QDialog> dialog = openItemsDialog();
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("selectedMapItemsTitle"))->text(), QStringLiteral("Select Items"));
    auto *itemsView = dialog->findChild<SelectedMapItemsView *>();
    ASSERT_TRUE(itemsView);
    EXPECT_EQ(itemsView->rules().primaryButtonText(), QStringLiteral("Ok"));
    // "Ok" with every asset ticked.
    itemsView->rules().confirm();
    dialog->accept();
    waitFor([&] { return tagging.runs().size() == 1; });
    // The chosen ids travel as text in the key's string value, not as one key for each asset.
    EXPECT_EQ(tagging.runs()[0].recordKey.objectKey().stringvalue(), "[1, 2, 3]");
    // The type parameter is not the name the command is registered under, which ends in
    // "_for_multiple".
    EXPECT_EQ(tagging.runs()[0].recordKey.typeParameter(), "tag_asset_as_inspected");
    source.dispose();
    setDesktopLayout(false);
}

TEST(MapViewPageTasks, TheObjectDownloadRemembersTheViewsQueryAndRunsTheCommandForOfflineData)
{
    testing_support::TempAppData appData;
    view_testing::FixedViewDataSource view;
    MapDataSource source(&view);
    MapViewFilterState state(7);
    state.setFilters({mapView(7, "Water network")});
    QWidget window;
    MapViewPageAppBarBuilder builder(state, &window, &source, 7);
    view_testing::ScopedCommand download("offline_data_download", "Download Offline Data");
    // This task runs the command directly. The question comes with downloadMapData, so nothing has
    // to be answered here and the task can be awaited.
    runTask(builder.downloadMapObjectData());
    ASSERT_EQ(download.runs().size(), 1u);
    const record::CallerParameters &run = download.runs()[0];
    EXPECT_EQ(run.recordKey.typeParameter(), "offline_data_download");
    EXPECT_EQ(run.recordKey.objectKey().objecttype(), miravolt_api::ObjectType_MapView);
    EXPECT_EQ(run.recordKey.objectKey().int32value(), 7);
    ASSERT_TRUE(run.filter);
    // The copy sent with the command is marked as available offline; the filter built by hand
    // above did not have the mark set.
    EXPECT_TRUE(run.filter->isavailableoffline());
    // The query is kept in the application's controller under the same key the command received,
    // so whoever gets the key can find the query again.
    const auto remembered = shell::AppController::instance().getFindQueryByObjectKey(run.recordKey.objectKey());
    ASSERT_TRUE(remembered);
    EXPECT_EQ(remembered->mapviewid(), 7);
    source.dispose();
}

TEST(ObjectListMapPage, AssetListsOfferTagAsInspectedAndOtherListsNoDrawer)
{
    testing_support::TempAppData appData;
    {
        // An empty title makes the page fall back to "Map".
        ObjectListMapPage defects(query::ContextQuery({.context = std::string("Defects")}), QString(),
                                  miravolt_api::ObjectType_Defect);
        EXPECT_EQ(defects.title(), QStringLiteral("Map"));
        // A list of defects has no tasks, so there is neither a drawer nor the button that would
        // open it.
        EXPECT_FALSE(defects.tasksButton());
        EXPECT_FALSE(defects.endDrawer());
    }
    ObjectListMapPage assets(query::ContextQuery({.context = std::string("Assets")}), QStringLiteral("Assets"),
                             miravolt_api::ObjectType_Asset);
    EXPECT_EQ(assets.title(), QStringLiteral("Assets"));
    EXPECT_TRUE(assets.tasksButton());
    // The one task of the drawer, offered before an asset has been loaded or selected.
    EXPECT_EQ(buttonTexts(assets.endDrawer()).join(u','), QStringLiteral("Tag as Inspected"));
    EXPECT_TRUE(sectionTitles(assets.endDrawer()).contains(QStringLiteral("Assets")))
        << sectionTitles(assets.endDrawer()).join(u',').toStdString();
}

} // namespace map_pages_gui_test
