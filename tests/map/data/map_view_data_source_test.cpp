// The view data source against the fixture server: the cache shown before the server answers,
// the offline start, the layer and zoom filter, the request left out when no layer shows, the
// progress, the failures, the groups by server version, the reloads and the snapped lookups.
#include "map/data/map_view_data_source.h"

#include "map/data/map_view_info_model.h"
#include "map/data/mapped_items_store.h"
#include "map/geometry/zoom_levels.h"
#include "meta/results/errors.h"
#include "meta/settings/unknown_error_notification.h"
#include "query/context_query_storage.h"
#include "store/record_repository.h"
#include "store/record_store.h"

#include "miravolt_software/api_v4/offline_data.pb.h"

#include "map_data_test_support.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/run_task.h"
#include "support/temp_app_data.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using map::MapPosition;
using map::MappedItemPtr;
using map::MapViewDataSource;
using query::ContextQuery;
using query::ContextQueryStorage;
using testing_support::FixtureServer;
using testing_support::runTask;

// The tests use this one string both to aim injected faults and to pick entries from the server's
// journal, so the count of requests and the failure always concern the same call.
const QString streamMethod = QStringLiteral("ViewService/FindMapObjectsStream");
// Around the demo sites: every object of map view 7 lies inside.
const meta::LatLngBounds demoSites{{-36.845, 174.760}, {-36.855, 174.775}};

MapPosition at(double zoom, meta::LatLngBounds bounds = demoSites)
{
    return MapPosition{bounds.center(), bounds, zoom};
}

// Sorts the titles, so a comparison does not depend on the order in which items arrived or are
// stored. Duplicates are kept: an item shown twice makes the list longer and fails the comparison.
std::vector<std::string> names(const std::vector<MappedItemPtr> &items)
{
    std::vector<std::string> out;
    for (const MappedItemPtr &item : items)
        out.push_back(item->title());
    std::sort(out.begin(), out.end());
    return out;
}

// Both expected lists must stay in alphabetical order, because names() sorts what it is compared
// with. The pumps belong to layer 12 and the other two objects to layer 40.
const std::vector<std::string> pumps{"Inlet Pump 1", "Inlet Pump 2"};
const std::vector<std::string> everything{"Inlet Pump 1", "Inlet Pump 2", "Outlet Valve A", "Trunk Main 300mm"};

// The objects a test body creates, its session and sources among them, are destroyed before
// TearDown runs. TearDown therefore deals only with work they left behind, such as cache files
// still being written.
class MapViewDataSourceTest : public ::testing::Test {
protected:
    MapViewDataSourceTest()
    {
        // The fixture server is shared between tests, so it is put back to its start here. Members
        // are built before the constructor's body although they stand below it, so the reference
        // is already bound.
        server.reset();
        // Several tests search the log for a message; a line left by an earlier test would let
        // such a check pass without cause.
        meta::loggingClient().clear();
    }
    // The initialisation is a task and is run to its end here, since the test bodies then call
    // save, clearAll and toStoreFileName without waiting for anything.
    void SetUp() override { runTask(ContextQueryStorage::initData()); }
    void TearDown() override
    {
        // File work and the events it leaves are finished first and the folder is forgotten last,
        // so no write is still under way when the storage lets go of its place.
        MappedItemsStore::waitForFileWork();
        testing_support::processPendingEvents();
        ContextQueryStorage::forgetFolder();
    }

    using MappedItemsStore = map::MappedItemsStore;

    // Signs in with the server and the session set to the same API version, because the expected
    // selection and the meaning of groups depend on it. The caller holds the returned session for
    // as long as it loads.
    std::unique_ptr<testing_support::FixtureSession> connect(const std::string &version)
    {
        server.updateSettings({{QStringLiteral("apiVersion"), QString::fromStdString(version)}});
        auto session = std::make_unique<testing_support::FixtureSession>(server, testing_support::SessionOptions{.apiVersion = version});
        // Deleted after the session is made, so that the journal counts in the tests cover
        // requests of the sources alone and none from signing in.
        server.control("DELETE", QStringLiteral("journal"));
        return session;
    }

    // Makes a stream request end with the given status. The tests rely on one fault serving one
    // call: after a failed load, a later load reaches the server normally although nothing has
    // been taken back.
    void failStream(const char *code, const char *message)
    {
        server.injectFault({{QStringLiteral("method"), streamMethod},
                            {QStringLiteral("kind"), QStringLiteral("status")},
                            {QStringLiteral("code"), QString::fromLatin1(code)},
                            {QStringLiteral("message"), QString::fromLatin1(message)}});
    }

    bool fileExists(const ContextQuery &query, ContextQueryStorage::Field field) const
    {
        // A query without a store file name counts as having no file, so a false result covers
        // both cases.
        const auto path = ContextQueryStorage::toStoreFileName(query, field);
        return path && QFile::exists(*path);
    }

    FixtureServer &server = FixtureServer::shared();
    testing_support::TempAppData appData;
    map_testing::ScopedOfflineMode mode;
    map_testing::RecordedNotices notices;
    const ContextQuery mapView{{.mapViewID = 7}};
};

TEST_F(MapViewDataSourceTest, ReopeningShowsTheCacheBeforeTheServerAnswersAndOfflineStartsEmpty)
{
    auto session = connect("4.4.3");
    {
        // The inner scope ends the first source, so a second one can get the items only from what
        // was stored and not from memory.
        MapViewDataSource first(mapView);
        // The first flag asks for an explicit reload and the second for a reset of the cache. This
        // first load gives the position; later loads pass std::nullopt and still expect the items
        // of the same area and zoom.
        runTask(first.load(false, false, at(16)));
        // Nothing stored: a streaming server selects the layers marked by default.
        EXPECT_EQ(names(first.mappedItems()), pumps);
        EXPECT_EQ(first.name(), "Water network");
    }
    // The cache file is written in the background and may be unfinished when load() ends. Without
    // this wait the second source could start before there is anything to read.
    MappedItemsStore::waitForFileWork();

    // The server fails: what shows comes from the cache.
    failStream("unavailable", "the map service is down");
    MapViewDataSource second(mapView);
    runTask(second.load(false, false, at(16)));
    EXPECT_EQ(names(second.mappedItems()), pumps);
    EXPECT_FALSE(second.busyStatus().busy);
    EXPECT_FALSE(second.timedOut());
    ASSERT_TRUE(second.lastFailure().has_value());
    EXPECT_NE(second.lastFailure()->find("the map service is down"), std::string::npos);
    // The log names the area as two corners, latitude first. The corner {-36.845, 174.760} is
    // printed as "-36.845 174.76", without the trailing zero.
    EXPECT_TRUE(map_testing::logged("spatial query failed: (-36.845 174.76, -36.855 174.775)"));

    failStream("deadline_exceeded", "too slow");
    // An explicit reload may empty an area, as a later test shows, but only on an answer from the
    // server. This one fails, so the cached pumps must remain. Unlike "unavailable" above, a
    // passed deadline also sets timedOut().
    runTask(second.load(true, false, std::nullopt));
    EXPECT_TRUE(second.timedOut());
    EXPECT_TRUE(map_testing::logged("spatial query timeout: ("));
    EXPECT_EQ(names(second.mappedItems()), pumps) << "a failed fetch leaves the cache as it was";

    // Offline, the stored cache and selections of the query are discarded.
    const ContextQuery filter({.filterID = 12});
    {
        // The filter query is first loaded online, so that there is a stored cache for the offline
        // start to discard.
        MapViewDataSource online(filter);
        runTask(online.load(false, false, at(16)));
        ASSERT_EQ(names(online.mappedItems()), pumps);
    }
    MappedItemsStore::waitForFileWork();
    ContextQueryStorage::save(filter, nlohmann::ordered_json{{"value", {12}}}, ContextQueryStorage::Field::selected_filters);
    // The checks for missing files below would also hold if nothing had ever been written; this
    // one shows that the map objects file was there before the offline start.
    ASSERT_TRUE(fileExists(filter, ContextQueryStorage::Field::map_objects));
    mode.offline = true;
    MapViewDataSource offline(filter);
    runTask(offline.load(false, false, at(16)));
    // The store is reached through a pointer, so the test stops here rather than dereference null
    // in the next lines.
    ASSERT_NE(offline.itemsStore(), nullptr);
    EXPECT_TRUE(offline.itemsStore()->empty());
    EXPECT_TRUE(offline.mappedItems().empty());
    EXPECT_FALSE(fileExists(filter, ContextQueryStorage::Field::map_objects));
    EXPECT_FALSE(fileExists(filter, ContextQueryStorage::Field::selected_filters));
    EXPECT_FALSE(fileExists(filter, ContextQueryStorage::Field::selected_layers));
}

// Runs four status codes through the same reload. The refusals "internal" and "invalid_argument"
// each post one notification, while "deadline_exceeded" and "unavailable" post none. In all four
// cases the items already shown stay.
TEST_F(MapViewDataSourceTest, ARefusedFetchIsToldToTheUserAndATimeoutOrLostServiceIsNot)
{
    auto session = connect("4.4.3");
    std::vector<meta::UnknownErrorNotification> told;
    meta::NotificationPoster previous = meta::setNotificationPoster(
        [&told](const meta::UnknownErrorNotification &notification) { told.push_back(notification); });
    MapViewDataSource source(mapView);
    runTask(source.load(false, false, at(16)));
    // The pumps must be in place before the first failure, or the check at the end of each round
    // would say nothing about items being kept.
    ASSERT_EQ(names(source.mappedItems()), pumps);

    struct Case {
        const char *code;
        bool shown;
    };
    for (const Case &c : {Case{"internal", true}, Case{"invalid_argument", true}, Case{"deadline_exceeded", false},
                          Case{"unavailable", false}}) {
        // Emptied in each round, so the count belongs to this code alone and not to the refusals
        // before it.
        told.clear();
        failStream(c.code, "Objects query failed");
        runTask(source.load(true, false, std::nullopt));
        ASSERT_EQ(told.size(), c.shown ? 1u : 0u) << c.code;
        if (c.shown) {
            EXPECT_TRUE(told.front().alwaysShow) << c.code;
            EXPECT_NE(meta::Errors::displayValue(*told.front().error).find("Objects query failed"), std::string::npos);
        }
        EXPECT_EQ(names(source.mappedItems()), pumps) << c.code;
    }
    meta::setNotificationPoster(std::move(previous));
}

TEST_F(MapViewDataSourceTest, WithoutAVisibleLayerNothingIsAskedAndTheUserIsTold)
{
    auto session = connect("4.4.3");
    MapViewDataSource source(mapView);
    EXPECT_EQ(source.progress(), map::ProgressState{});
    EXPECT_EQ(source.progress().progressText, "Getting view data ...");
    // At zoom 5 neither layer (from 10 and from 15) shows.
    runTask(source.load(false, false, at(5)));
    EXPECT_TRUE(server.journal(streamMethod).isEmpty());
    // Comparing the whole list also checks that the notice was given once and that no other came
    // with it.
    EXPECT_EQ(notices.messages, (std::vector<std::string>{"There is no filter layer selected"}));
    // A load that sent no request counts as an empty result. A stream that breaks after delivering
    // some items does not, as a later test checks.
    EXPECT_TRUE(source.lastResultEmpty());
}

TEST_F(MapViewDataSourceTest, ProgressStartsWithTheFirstVisibleLayer)
{
    auto session = connect("4.4.3");
    MapViewDataSource source(mapView);
    std::vector<map::ProgressState> published;
    // The source is also the receiver of its own signal, so the connection ends with it. The
    // handler stores a copy of each state, since progress() gives just the current one.
    QObject::connect(&source, &MapViewDataSource::progressChanged, &source,
                     [&] { published.push_back(source.progress()); });
    runTask(source.load(false, false, at(16)));
    // Calling front() on an empty vector is undefined, so the test ends here if no progress was
    // published.
    ASSERT_FALSE(published.empty());
    EXPECT_EQ(published.front(), (map::ProgressState{0.5, ": Pumps in poor condition ..."}));
    const QJsonArray sent = server.journal(streamMethod);
    ASSERT_EQ(sent.size(), 1);
    const QJsonObject request = sent[0].toObject()[QStringLiteral("request")].toObject();
    // Layer 40 would also show at zoom 16, but it is not selected by default on this server
    // version. The request therefore carries layer 12 alone.
    EXPECT_EQ(request[QStringLiteral("SelectedFilterIDs")].toArray(), (QJsonArray{12}));
    EXPECT_EQ(request[QStringLiteral("Limit")].toInt(), 10000);
}

TEST_F(MapViewDataSourceTest, GroupsMapToLayersByOrderOrByPositionAfterAServerChange)
{
    {
        // The scope closes both the source and the session of the newer server before the same run
        // signs in to the older one.
        auto session = connect("4.4.3");
        MapViewDataSource source(mapView);
        runTask(source.load(false, false, at(16)));
        source.infoModel().layer(40)->toggle();
        runTask(source.load(false, false, std::nullopt));
        for (const MappedItemPtr &item : source.mappedItems())
            EXPECT_EQ(item->group(), item->title().starts_with("Inlet") ? 12 : 40) << item->title();
        // Layer 40 starts at zoom 15.
        source.setMappedItemsAtPosition(at(14));
        EXPECT_EQ(names(source.mappedItems()), pumps);
    }
    MappedItemsStore::waitForFileWork();
    // Removes the selection {12, 40} stored by the toggle, together with the cache. Otherwise the
    // second half would read that selection back and could not show what the older server's
    // default is. The file work must have ended first.
    ContextQueryStorage::clearAll(mapView);

    // The same run signs in to an older server: its groups are the descriptors' positions,
    // and nothing stored selects every layer.
    testing_support::processPendingEvents();
    auto older = connect("4.3.0");
    MapViewDataSource source(mapView);
    runTask(source.load(false, false, at(16)));
    EXPECT_EQ(source.infoModel().selectedLayers(), (std::vector<std::int32_t>{12, 40}));
    EXPECT_EQ(names(source.mappedItems()), everything);
    // The items end up with the same layer ids as on the newer server, although the older one
    // sends positions: group() holds the id after the mapping, not the number received.
    for (const MappedItemPtr &item : source.mappedItems())
        EXPECT_EQ(item->group(), item->title().starts_with("Inlet") ? 12 : 40) << item->title();
}

TEST_F(MapViewDataSourceTest, ObjectsOfAGroupWithoutLayerAreHiddenBesideOtherLayers)
{
    auto session = connect("4.4.3");
    server.updateSettings({{QStringLiteral("mapObjectsUnknownGroup"), true}});
    MapViewDataSource source(mapView);
    runTask(source.load(false, false, at(16)));
    // With both layers selected, the selection cannot be the reason why the valve and the main are
    // hidden. What hides them is their group of -1, which matches no layer.
    source.infoModel().layer(40)->toggle();
    runTask(source.load(false, false, std::nullopt));
    EXPECT_EQ(names(source.mappedItems()), pumps);
    // positionItems() still holds the objects without a layer; they are dropped only on the way to
    // mappedItems().
    EXPECT_EQ(names(source.positionItems()), everything);
    for (const MappedItemPtr &item : source.positionItems())
        EXPECT_EQ(item->group(), item->title().starts_with("Inlet") ? 12 : -1) << item->title();
}

TEST_F(MapViewDataSourceTest, AStreamThatBreaksAfterALayerKeepsWhatArrivedAndSaysSo)
{
    auto session = connect("4.4.3");
    // Stored before the source is created, so that the first load asks for both layers. With the
    // default of one layer, a break after the first would leave nothing out.
    ContextQueryStorage::save(mapView, nlohmann::ordered_json{{"value", {12, 40}}}, ContextQueryStorage::Field::selected_layers);
    server.injectFault({{QStringLiteral("method"), streamMethod},
                        {QStringLiteral("kind"), QStringLiteral("streamError")},
                        {QStringLiteral("after"), 1},
                        {QStringLiteral("code"), QStringLiteral("unavailable")},
                        {QStringLiteral("message"), QStringLiteral("the map service went away")}});
    MapViewDataSource source(mapView);
    runTask(source.load(false, false, at(16)));
    // The part that arrived before the break is layer 12, so its pumps show while the failure is
    // reported beside them.
    EXPECT_EQ(names(source.mappedItems()), pumps);
    ASSERT_TRUE(source.lastFailure().has_value());
    EXPECT_NE(source.lastFailure()->find("the map service went away"), std::string::npos);
    EXPECT_FALSE(source.lastResultEmpty());

    // The next whole answer clears the failure.
    runTask(source.load(false, false, std::nullopt));
    EXPECT_EQ(names(source.mappedItems()), everything);
    EXPECT_FALSE(source.lastFailure().has_value());
}

TEST_F(MapViewDataSourceTest, OverlappingLoadsStayBusyUntilTheLastEnds)
{
    auto session = connect("4.4.3");
    ContextQueryStorage::save(mapView, nlohmann::ordered_json{{"value", {12, 40}}}, ContextQueryStorage::Field::selected_layers);
    server.updateSettings({{QStringLiteral("holdStreams"), true}});
    MapViewDataSource source(mapView);
    std::vector<bool> published;
    QObject::connect(&source, &MapViewDataSource::busyStatusChanged, &source,
                     [&] { published.push_back(source.busyStatus().busy); });
    // The task starts running when it is called, so the request goes out before anything waits for
    // its end.
    QCoro::Task<void> first = source.load(true, false, at(16));
    // The second load starts only after the first request has reached the server, where it is
    // held. This makes sure that the two really overlap.
    testing_support::waitFor([&] { return server.journal(streamMethod).size() == 1; });
    QCoro::Task<void> second = source.load(true, false, std::nullopt);
    testing_support::waitFor([&] { return server.journal(streamMethod).size() == 2; });
    // Holding is switched off before the held streams are released, so that no stream opened
    // afterwards gets stuck.
    server.updateSettings({{QStringLiteral("holdStreams"), false}});
    server.control("POST", QStringLiteral("release"));
    runTask(std::move(first));
    runTask(std::move(second));
    // Two starts and two ends make four signals. The first end still publishes true because the
    // other load is running; only the second one publishes false.
    EXPECT_EQ(published, (std::vector<bool>{true, true, true, false}));
    EXPECT_EQ(names(source.mappedItems()), everything);
}

TEST_F(MapViewDataSourceTest, ASourceClosedWhileItsFetchRunsIsLeftAlone)
{
    auto session = connect("4.4.3");
    ContextQueryStorage::save(mapView, nlohmann::ordered_json{{"value", {12, 40}}}, ContextQueryStorage::Field::selected_layers);
    server.updateSettings({{QStringLiteral("holdStreams"), true}});
    auto source = std::make_unique<MapViewDataSource>(mapView);
    QCoro::Task<void> loading = source->load(false, false, at(16));
    // The request is known to be held at the server at this point, so the source is destroyed in
    // the middle of its fetch and not before or after it.
    testing_support::waitFor([&] { return server.journal(streamMethod).size() == 1; });
    source.reset();
    server.updateSettings({{QStringLiteral("holdStreams"), false}});
    server.control("POST", QStringLiteral("release"));
    // The task outlives the source and must still run to its end without touching it. There is no
    // value to compare: the test passes by finishing.
    runTask(std::move(loading));
    MappedItemsStore::waitForFileWork();
}

TEST_F(MapViewDataSourceTest, ASingleLayerShowsEveryCachedItem)
{
    auto session = connect("4.4.3");
    // A query by context has one layer. At zoom 5 the two layers of map view 7 are hidden, but
    // this single layer shows its items there, and still does after it is deselected.
    MapViewDataSource source(ContextQuery::forContext("Assets"));
    runTask(source.load(false, false, at(5)));
    EXPECT_EQ(names(source.mappedItems()), everything);
    ASSERT_EQ(source.infoModel().viewLayers().size(), 1u);
    source.infoModel().viewLayers().front().toggle();
    EXPECT_TRUE(source.infoModel().selectedLayers().empty());
    EXPECT_EQ(names(source.mappedItems()), everything);
}

TEST_F(MapViewDataSourceTest, OnlyAnExplicitReloadClearsAnAreaEmptiedOnTheServer)
{
    auto session = connect("4.4.3");
    MapViewDataSource source(mapView);
    runTask(source.load(false, false, at(16)));
    ASSERT_EQ(names(source.mappedItems()), pumps);

    server.updateSettings({{QStringLiteral("mapObjectsRemoved"), true}});
    // An empty answer to an ordinary load leaves the cached items in place. The same answer to the
    // explicit reload below removes them from the view and from the store.
    runTask(source.load(false, false, std::nullopt));
    EXPECT_EQ(names(source.mappedItems()), pumps);
    runTask(source.load(true, false, std::nullopt));
    EXPECT_TRUE(source.mappedItems().empty());
    EXPECT_TRUE(source.itemsStore()->empty());

    // A reset after the map view was edited empties the cache before the server answers anew.
    server.updateSettings({{QStringLiteral("mapObjectsRemoved"), false}});
    runTask(source.load(true, false, std::nullopt));
    ASSERT_EQ(source.itemsStore()->size(), 2u);
    source.infoModel().layer(12)->toggle();
    source.infoModel().layer(40)->toggle();
    runTask(source.load(true, true, std::nullopt));
    // Looks at the store rather than the shown items, because mappedItems() would hide the pumps
    // of the deselected layer 12 anyway. Only the store tells whether the reset removed them.
    EXPECT_EQ(names(source.itemsStore()->items()), (std::vector<std::string>{"Outlet Valve A", "Trunk Main 300mm"}));
}

TEST_F(MapViewDataSourceTest, LookupsSnapTwoGridStepsBelowZoom18AndThreeFrom18)
{
    auto session = connect("4.4.3");
    MapViewDataSource source(mapView);
    runTask(source.load(false, false, at(16)));
    source.infoModel().layer(40)->toggle();
    runTask(source.load(false, false, std::nullopt));
    ASSERT_EQ(names(source.mappedItems()), everything);

    // Bounds east of the valve whose snap by 2 steps leaves it out and by 3 takes it in.
    const double valve = 174.765;
    const auto &grid = map::defaultLatLngIntervalConverter();
    std::optional<meta::LatLngBounds> east;
    // Searches for suitable bounds, so the test needs no knowledge of the grid's step. The first
    // candidate runs from longitude 174.766 to 174.768, each further one lies 0.0005 to the east,
    // and the loop stops at the first match.
    for (double d = 0.001; d < 0.05 && !east; d += 0.0005) {
        const meta::LatLngBounds candidate({-36.8497, valve + d}, {-36.8487, valve + d + 0.002});
        if (grid.snapToInterval(candidate, 2).west() > valve && grid.snapToInterval(candidate, 3).west() <= valve)
            east = candidate;
    }
    ASSERT_TRUE(east.has_value());
    const auto hasValve = [&] {
        const std::vector<std::string> shown = names(source.mappedItems());
        return std::find(shown.begin(), shown.end(), "Outlet Valve A") != shown.end();
    };
    source.setMappedItemsAtPosition(at(17.5, *east));
    // The snapped area must still contain some other cached item. An area without any would keep
    // the earlier list, valve included, as the end of this test shows.
    EXPECT_FALSE(hasValve());
    EXPECT_TRUE(source.setMappedItemsAtPosition(at(18, *east)));
    EXPECT_TRUE(hasValve());
    // The same snapped bounds are not looked up again.
    EXPECT_FALSE(source.setMappedItemsAtPosition(at(18.2, *east)));

    // An area without cached items keeps what was shown.
    const std::vector<std::string> before = names(source.mappedItems());
    // The result tells that a lookup was made, not that the shown items changed: it is true here
    // although the area holds nothing.
    EXPECT_TRUE(source.setMappedItemsAtPosition(at(16, meta::LatLngBounds({-35.0, 170.0}, {-35.01, 170.01}))));
    EXPECT_EQ(names(source.mappedItems()), before);

    const miravolt_api::FindQuery query = source.fetchUpdatedQuery();
    EXPECT_EQ(query.mapviewid(), 7);
    // The zoom comes from the last position given, even though that area had no items; the lookups
    // before it were at 18 and 18.2.
    EXPECT_EQ(query.zoomlevel(), 16);
    EXPECT_EQ(query.selectedfilterids_size(), 2);
}

} // namespace

namespace {

// Builds a value through a callback, so that a cell of any kind, plain text or a nested message,
// can be added to a row in one expression.
miravolt_api::AnyValue cell(const std::function<void(miravolt_api::AnyValue &)> &fill)
{
    miravolt_api::AnyValue value;
    fill(value);
    return value;
}

// The list result of filter 12 as the offline download stores it: two pumps with their places.
miravolt_api::DownloadOfflineStreamDataResult storedPumpList()
{
    miravolt_api::DownloadOfflineStreamDataResult chunk;
    miravolt_api::ViewListFindResultStreamData &data = *chunk.mutable_viewlistfindresultdata();
    data.set_filterormapviewid(12);
    data.set_context("Assets");
    miravolt_api::RecordSet &set = *data.mutable_viewlistfinddata()->mutable_recordset();
    // The order of these aliases must match the order in which each row adds its cells below,
    // since a column is tied to its cell by index: key 0, title 1, geography 2.
    const char *aliases[] = {"ID", "__TITLE", "GeographyData"};
    for (int i = 0; i < 3; ++i) {
        miravolt_api::RecordColumn &column = *set.add_columns();
        column.set_alias(aliases[i]);
        column.set_index(i);
    }
    set.add_contextdescriptorsforgroups()->set_filterid(12);
    const struct {
        int id;
        const char *name;
        // Longitude comes first here, the reverse of the bounds above. Both places lie inside
        // demoSites, so the map at zoom 16 can show them.
        double longitude, latitude;
    } pumpsStored[] = {{3, "Inlet Pump 1", 174.7633, -36.8485}, {4, "Inlet Pump 2", 174.7641, -36.8489}};
    for (const auto &pump : pumpsStored) {
        miravolt_api::RecordRow &row = *set.add_rows();
        *row.add_columns() = cell([&](miravolt_api::AnyValue &v) {
            v.mutable_objectkeyvalue()->set_objecttype(miravolt_api::ObjectType_Asset);
            v.mutable_objectkeyvalue()->set_int32value(pump.id);
        });
        *row.add_columns() = cell([&](miravolt_api::AnyValue &v) { v.set_stringvalue(pump.name); });
        *row.add_columns() = cell([&](miravolt_api::AnyValue &v) {
            v.mutable_geographydatavalue()->set_longitude(pump.longitude);
            v.mutable_geographydatavalue()->set_latitude(pump.latitude);
        });
    }
    return chunk;
}

TEST_F(MapViewDataSourceTest, OfflineAFilterMapDrawsItsStoredListResult)
{
    auto session = connect("4.4.3");
    // The stored copy is put in place before offline mode is switched on, and as a local it stays
    // there for both loads of the source.
    const map_testing::StoredOfflineCopy stored(storedPumpList());

    mode.offline = true;
    MapViewDataSource source(ContextQuery({.filterID = 12}));
    runTask(source.load(false, false, at(16)));
    // The filter's own layer shows at every zoom, beside "Modified Offline".
    ASSERT_EQ(source.infoModel().viewLayers().size(), 2u);
    EXPECT_EQ(names(source.mappedItems()), pumps);

    // The next load asks the offline store, not the server, and keeps what it shows.
    server.control("DELETE", QStringLiteral("journal"));
    runTask(source.load(false, false, std::nullopt));
    EXPECT_EQ(names(source.mappedItems()), pumps);
    // The streaming and the plain call are both checked, so a fall back from one to the other
    // would be noticed too.
    EXPECT_TRUE(server.journal(streamMethod).isEmpty());
    EXPECT_TRUE(server.journal(QStringLiteral("ViewService/FindMapObjects")).isEmpty());
}

} // namespace
