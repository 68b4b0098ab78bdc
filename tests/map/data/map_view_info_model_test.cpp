// The layers of a map view from the fixture server: their order, the request by API version,
// the stored selection and its defaults, the offline layer and the failures.
#include "map/data/map_view_info_model.h"
#include "wire/json_text.h"

#include "map/data/map_base_layer_data_source.h"

#include "query/context_query_storage.h"
#include "store/record_repository.h"
#include "store/record_store.h"

#include "miravolt_software/api_v4/offline_data.pb.h"
#include "miravolt_software/api_v4/system.pb.h"

#include "map_data_test_support.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/run_task.h"
#include "support/temp_app_data.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <tuple>

namespace {

using map::MapViewInfoModel;
using query::ContextQuery;
using query::ContextQueryStorage;
using testing_support::FixtureServer;
using testing_support::runTask;

// Keeps the model's own order instead of sorting, because the order of the layers is part of what
// the tests check.
std::vector<std::int32_t> layerIds(const MapViewInfoModel &model)
{
    std::vector<std::int32_t> ids;
    for (const map::MapViewObjectsFilter &layer : model.viewLayers())
        ids.push_back(layer.filterID());
    return ids;
}

class MapViewInfoModelTest : public ::testing::Test {
protected:
    MapViewInfoModelTest() { server.reset(); }
    void SetUp() override { runTask(ContextQueryStorage::initData()); }
    void TearDown() override { ContextQueryStorage::forgetFolder(); }

    // Gives the server and the session the same API version and then empties the journal, so that
    // a test expecting one ListFilters request counts the model's requests alone.
    std::unique_ptr<testing_support::FixtureSession> connect(const std::string &version)
    {
        server.updateSettings({{QStringLiteral("apiVersion"), QString::fromStdString(version)}});
        auto session = std::make_unique<testing_support::FixtureSession>(server, testing_support::SessionOptions{.apiVersion = version});
        server.control("DELETE", QStringLiteral("journal"));
        return session;
    }

    // Takes JSON text rather than a list of ids, so that a test can also store a value of the
    // wrong shape. It must be called before the model that should read it is loaded.
    void storeSelection(const std::string &json)
    {
        ContextQueryStorage::save(mapView, wire::parseJsonText(json), ContextQueryStorage::Field::selected_layers);
    }

    // Returns the text of the file as it stands, so the tests compare the exact form written,
    // including the order of the ids. A file that cannot be opened gives an empty text.
    std::string storedSelection() const
    {
        const auto path = ContextQueryStorage::toStoreFileName(mapView, ContextQueryStorage::Field::selected_layers);
        QFile file(*path);
        if (!file.open(QIODevice::ReadOnly))
            return "";
        return file.readAll().toStdString();
    }

    FixtureServer &server = FixtureServer::shared();
    testing_support::TempAppData appData;
    map_testing::ScopedOfflineMode mode;
    const ContextQuery mapView{{.mapViewID = 7}};
};

TEST_F(MapViewInfoModelTest, LayersFollowTheViewsSettingsAndTheRequestFollowsTheApiVersion)
{
    struct Case {
        std::string version;
        std::string sentContext;
        std::vector<std::int32_t> selected;
    };
    // Nothing stored: a streaming server selects the layers marked by default, an older one all.
    for (const Case &c : {Case{"4.4.3", "", {12}}, Case{"4.1.9", "", {12, 40}}, Case{"4.1.8", "MapViews", {12, 40}}}) {
        SCOPED_TRACE(c.version);
        auto session = connect(c.version);
        // A selection left in storage by an earlier round would be read as the user's choice and
        // hide the default that this round checks.
        ContextQueryStorage::clearAll(mapView);
        MapViewInfoModel model(mapView);
        ASSERT_TRUE(runTask(model.load()));
        EXPECT_TRUE(model.isQueryInfoLoaded());
        EXPECT_EQ(layerIds(model), (std::vector<std::int32_t>{12, 40}));
        EXPECT_EQ(model.viewLayers()[1].name(), "Mains and valves");
        EXPECT_EQ(model.viewLayers()[1].mapViewFilter().order(), 2);
        EXPECT_EQ(model.selectedLayers(), c.selected);
        EXPECT_EQ(model.defaultZoomLevel(), 16);
        ASSERT_TRUE(model.defaultExtent().has_value());
        EXPECT_DOUBLE_EQ(model.defaultExtent()->north(), -36.846);
        const QJsonArray sent = server.journal(QStringLiteral("ViewService/ListFilters"));
        // One request asks for both layers together, and the check also guards the access to the
        // first entry below.
        ASSERT_EQ(sent.size(), 1);
        const QJsonObject request = sent[0].toObject()[QStringLiteral("request")].toObject();
        EXPECT_EQ(request[QStringLiteral("Context")].toString().toStdString(), c.sentContext);
        EXPECT_EQ(request[QStringLiteral("FilterIDs")].toArray(), (QJsonArray{12, 40}));
    }
}

TEST_F(MapViewInfoModelTest, TheStoredSelectionIsReadWrittenAndKeepsOnlyExistingLayers)
{
    auto session = connect("4.4.3");
    // Layer 99 does not exist in map view 7, so it is dropped on reading and only 40 remains
    // selected.
    storeSelection(R"({"value":[40,99]})");
    MapViewInfoModel model(mapView);
    ASSERT_TRUE(runTask(model.load()));
    EXPECT_EQ(model.selectedLayers(), (std::vector<std::int32_t>{40}));
    EXPECT_FALSE(model.layer(12)->selected());

    model.layer(12)->toggle();
    // Toggling writes the file at once. The new id is added at the end, giving 40 and then 12
    // rather than the view's order, and the unknown 99 is no longer in the file.
    EXPECT_EQ(storedSelection(), R"({"value":[40,12]})");
    EXPECT_TRUE(model.isAllLayerSelected());
    // With all layers selected the call clears the selection; with none selected the next call
    // selects all of them, this time in the view's order.
    model.toggleAllSelect();
    EXPECT_TRUE(model.selectedLayers().empty());
    model.toggleAllSelect();
    EXPECT_EQ(model.selectedLayers(), (std::vector<std::int32_t>{12, 40}));

    // A stored value that is no list of integers is ignored.
    storeSelection(R"({"value":"all"})");
    MapViewInfoModel again(mapView);
    ASSERT_TRUE(runTask(again.load()));
    EXPECT_EQ(again.selectedLayers(), (std::vector<std::int32_t>{12}));
}

TEST_F(MapViewInfoModelTest, OfflineAddsTheModifiedOfflineLayerClusteredByTheOthers)
{
    // The result depends on the order of the limits, not just on their values. With 0 in first or
    // second place the others decide and give 12, but a 0 in last place gives 0.
    for (const auto &[limits, combined] : std::vector<std::pair<std::vector<std::int32_t>, std::int32_t>>{
             {{0, 15, 12}, 12}, {{15, 0, 12}, 12}, {{15, 12, 0}, 0}}) {
        EXPECT_EQ(map::combinedClusterUntil(limits), combined);
    }
    const map::MapViewObjectsFilter offlineLayer = map::modifiedOfflineLayer(12, nullptr);
    EXPECT_EQ(offlineLayer.name(), "Modified Offline");
    EXPECT_EQ(offlineLayer.context(), "Stash");
    EXPECT_EQ(offlineLayer.mapViewFilter().order(), -1);
    // The zooms 0 and 30 stand for both ends of the range: the offline layer has no limit that
    // hides it at either.
    EXPECT_TRUE(offlineLayer.visibleAtZoom(0));
    EXPECT_TRUE(offlineLayer.visibleAtZoom(30));
    EXPECT_TRUE(offlineLayer.mapViewFilter().selectedbydefault());

    // A filter query offline: its own layer, shown at every zoom, and the offline layer.
    auto session = connect("4.4.3");
    mode.offline = true;
    storeSelection(R"({"value":[12]})");
    MapViewInfoModel filter(ContextQuery({.filterID = 12}));
    ASSERT_TRUE(runTask(filter.load()));
    // The offline layer has the id 0 and comes after the filter's own layer, although its order is
    // -1.
    EXPECT_EQ(layerIds(filter), (std::vector<std::int32_t>{12, 0}));
    EXPECT_TRUE(filter.viewLayers()[0].visibleAtZoom(16));
    EXPECT_TRUE(filter.viewLayers()[0].visibleAtZoom(0));
    EXPECT_EQ(filter.selectedLayers(), (std::vector<std::int32_t>{12, 0}));
}

TEST_F(MapViewInfoModelTest, FailuresAreLoggedWithTheQuery)
{
    auto session = connect("4.4.3");
    meta::loggingClient().clear();
    MapViewInfoModel unknown(ContextQuery({.mapViewID = 99}));
    EXPECT_FALSE(runTask(unknown.load()));
    EXPECT_TRUE(map_testing::logged("Failed to load Map View for " + ContextQuery({.mapViewID = 99}).toString()));
    ASSERT_TRUE(unknown.loadFailure()) << "the page shows why";
    EXPECT_TRUE(unknown.loadFailure()->message().value_or("").find("99") != std::string::npos);

    // Only the request for the filters fails here, so the map view itself is found and the message
    // logged is the one about its layers, unlike that for the unknown view 99.
    server.injectFault({{QStringLiteral("method"), QStringLiteral("ViewService/ListFilters")},
                        {QStringLiteral("kind"), QStringLiteral("status")},
                        {QStringLiteral("code"), QStringLiteral("unavailable")},
                        {QStringLiteral("message"), QStringLiteral("filters are away")}});
    MapViewInfoModel noLayers(mapView);
    EXPECT_FALSE(runTask(noLayers.load()));
    EXPECT_TRUE(map_testing::logged("Failed to load Map View layers for " + mapView.toString()));
    ASSERT_TRUE(noLayers.loadFailure());
    EXPECT_EQ(noLayers.loadFailure()->message(), "filters are away");
    // The next load that succeeds forgets the failure.
    EXPECT_TRUE(runTask(noLayers.load()));
    EXPECT_FALSE(noLayers.loadFailure());

    // A query without any parts names nothing to load; load() reports this by returning false.
    MapViewInfoModel invalid{ContextQuery(ContextQuery::Parts{})};
    EXPECT_FALSE(runTask(invalid.load()));
}

TEST_F(MapViewInfoModelTest, TheListOfMapViewsComesFromTheServer)
{
    auto session = connect("4.4.3");
    const auto state = runTask(map::mapViewFiltersRequest().nextState());
    // Checked before the list is used, because the state may hold no value, for instance after a
    // failed request.
    ASSERT_TRUE(state->value().has_value());
    ASSERT_EQ(state->value()->size(), 2u);
    EXPECT_EQ((*state->value())[1].mapviewid(), 8);
}

} // namespace

namespace {

// What the offline download stores of map view 7: its record with two layers, their filters
// and the base layer configuration.
miravolt_api::DownloadOfflineStreamDataResult storedMapView()
{
    miravolt_api::DownloadOfflineStreamDataResult chunk;
    auto &data = *chunk.mutable_mapdata();
    miravolt_api::MapViewEntity &entity = *data.mutable_mapviewentitydata();
    entity.set_mapviewid(7);
    entity.mutable_record()->set_name("Water network");
    entity.mutable_record()->set_defaultzoomlevel(15);
    // Each entry is the layer's id, its order and its cluster limit: layer 12 clusters until 14,
    // and layer 40 has the limit 0. Neither is marked as selected by default, which the offline
    // test relies on.
    for (const auto &[id, order, cluster] : std::vector<std::tuple<int, int, int>>{{12, 1, 14}, {40, 2, 0}}) {
        miravolt_api::MapViewFilter &layer = *entity.mutable_record()->mutable_filters()->add_items();
        layer.set_filterid(id);
        layer.set_order(order);
        layer.set_clusteruntil(cluster);
        layer.set_maxzoomlevel(21);
    }
    // The filters are stored in the opposite order to the view's layers, so the expected 12 before
    // 40 shows that the view's settings decide the order and not this list.
    for (const auto &[id, name] : std::vector<std::pair<int, std::string>>{{40, "Mains and valves"}, {12, "Pumps in poor condition"}}) {
        miravolt_api::Filter &filter = *data.mutable_mapviewfiltersdata()->add_filters();
        filter.set_filterid(id);
        filter.set_filtername(name);
        filter.set_context("Assets");
    }
    miravolt_api::BaseLayerConfiguration &layer = *data.mutable_mapbaselayerconfigurationsresultdata()->add_baselayerconfigurations();
    layer.set_name("Stored aerial");
    layer.set_templateurl("https://tiles.example.invalid/{z}/{x}/{y}.png");
    return chunk;
}

TEST_F(MapViewInfoModelTest, OfflineAMapViewAndItsBaseLayersComeFromTheStoredCopy)
{
    auto session = connect("4.4.3");
    const map_testing::StoredOfflineCopy stored(storedMapView());
    mode.offline = true;

    MapViewInfoModel model(mapView);
    ASSERT_TRUE(runTask(model.load()));
    EXPECT_EQ(layerIds(model), (std::vector<std::int32_t>{12, 40, 0}));
    // The limits of the two stored layers are 14 and then 0. With the 0 in last place the combined
    // limit is 0, as in the last example for combinedClusterUntil.
    EXPECT_EQ(model.viewLayers()[2].mapViewFilter().clusteruntil(), 0);
    // The stored record says 15 while the fixture server says 16, so this value shows which of the
    // two was read.
    EXPECT_EQ(model.defaultZoomLevel(), 15);
    // Nothing stored: a streaming server's defaults, the offline layer among them.
    EXPECT_EQ(model.selectedLayers(), (std::vector<std::int32_t>{0}));
    EXPECT_TRUE(server.journal(QStringLiteral("MapViewService/GetMapView")).isEmpty());
    EXPECT_TRUE(server.journal(QStringLiteral("ViewService/ListFilters")).isEmpty());

    // A stored selection without the offline layer gets it.
    storeSelection(R"({"value":[12]})");
    MapViewInfoModel selected(mapView);
    ASSERT_TRUE(runTask(selected.load()));
    // The missing offline layer is added after the stored ids, so the user's own choice of layer
    // 12 is kept.
    EXPECT_EQ(selected.selectedLayers(), (std::vector<std::int32_t>{12, 0}));

    map::MapBaseLayerDataSource &base = map::MapBaseLayerDataSource::instance();
    // The data source is one instance shared by the whole process. It is cleared before the load,
    // so that no earlier list is reused, and again at the end, so that the stored layer does not
    // reach later tests.
    base.forgetSession();
    runTask(base.load(false, 7));
    // The layer from the stored copy stands before the three that are not part of that copy.
    EXPECT_EQ(base.layerNames(), (std::vector<std::string>{"Stored aerial", "Google", "Esri", "Open Street Maps"}));
    EXPECT_TRUE(server.journal(QStringLiteral("SystemService/GetBaseLayerConfigurations")).isEmpty());
    base.forgetSession();
}

} // namespace
