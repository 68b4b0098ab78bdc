// The map data source: its thresholds over the run's base layers, the rebuilds it skips, the
// multi-selection (an asset is never selected twice), the drawing state, and, against the
// fixture's map view 7 on the fake clock, the pan timers.
#include "map/layers/map_data_source.h"

#include "map/data/map_base_layer_data_source.h"
#include "map/data/map_view_data_source.h"
#include "map/data/mapped_items_store.h"
#include "map/editing/map_editing_layer_data_source.h"
#include "meta/log/console.h"
#include "meta/values/geography_data_value.h"
#include "meta/values/string_value.h"
#include "query/context_query_storage.h"

#include "layers_test_support.h"
#include "map/data/map_data_test_support.h"
#include "map/geometry/map_settings.h"
#include "support/fake_clock.h"
#include "support/fake_record_controller.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/run_task.h"
#include "support/temp_app_data.h"

#include <gtest/gtest.h>

#include <optional>

using namespace map;
using namespace layers_testing;
using testing_support::runTask;

namespace map_data_source_test {

meta::ValuePtr geographyValue(const miravolt_api::GeographyData &data)
{
    return std::make_shared<const meta::GeographyDataValue>(std::make_shared<const miravolt_api::GeographyData>(data));
}

MapPosition positionAt(double zoom, meta::LatLng centre = { -37.81, 144.96 })
{
    return MapPosition { centre, std::nullopt, zoom };
}

class MapDataSourceTest : public map_testing::MapSettingsFixture {
protected:
    MapDataSourceTest() { MapBaseLayerDataSource::instance().forgetSession(); }
    ~MapDataSourceTest() override { MapBaseLayerDataSource::instance().forgetSession(); }

    // An editing layer over asset 12, whose record holds `wkt`.
    void openEditing(const std::string &wkt)
    {
        controller = testing_support::FakeRecordController::withFields(
            { { "AssetDescription", std::make_shared<const meta::StringValue>("Inlet Pump 12") },
                { "LocationCoordinates", geographyValue(wktLocation(wkt)) } },
            meta::objectKeyFor(miravolt_api::ObjectType_Asset, { .id = 12 }));
        feed.emplace(controller);
        edits.emplace(controller);
    }

    testing_support::TempAppData appData;
    testing_support::FakeClock clock;
    std::shared_ptr<testing_support::FakeRecordController> controller;
    std::optional<testing_support::ScopedRecordStateFeed> feed;
    std::optional<MapEditingLayerDataSource> edits;
};

TEST_F(MapDataSourceTest, ThresholdsFollowTheBaseLayerTheServerAndTheEditingLayer)
{
    MapDataSource plain(nullptr);
    // Before the server's layers are known the current layer is "Google", up to zoom 21.
    EXPECT_EQ(plain.clusteredMarkersZoomThreshold(), 19);
    EXPECT_EQ(plain.markersOnlyZoomThreshold(), 16);
    EXPECT_FALSE(plain.markersOnly());
    runTask(MapBaseLayerDataSource::instance().setCurrentLayerId("Open Street Maps"));
    EXPECT_EQ(plain.clusteredMarkersZoomThreshold(), 18);
    EXPECT_EQ(plain.markersOnlyZoomThreshold(), 16);

    openEditing(kPolygon);
    MapDataSource editing(nullptr, { .edits = &*edits });
    EXPECT_EQ(editing.clusteredMarkersZoomThreshold(), 1);
    editing.setPosition(positionAt(15.5), true);
    EXPECT_TRUE(editing.markersOnly());
    editing.setPosition(positionAt(16), true);
    EXPECT_FALSE(editing.markersOnly());

    // Without a view nothing is selected by a tap, at any zoom.
    plain.setPosition(positionAt(15), true);
    EXPECT_TRUE(plain.selectItemsAtPoint({ -37.81, 144.96 }).empty());
}

TEST_F(MapDataSourceTest, EqualParametersRebuildOnceAndEachRebuildIsPrinted)
{
    openEditing(kPolygon);
    MapDataSource source(nullptr, { .edits = &*edits });
    meta::ConsoleCapture console;
    // A change of the integer zoom rebuilds at once.
    source.setPosition(positionAt(17.2), true);
    EXPECT_TRUE(console.contains("updated layer data: clustering = false, items = 1, bounds = (-37.81,144.96, 17)"))
        << console.text();
    ASSERT_TRUE(source.geometryLayers());
    EXPECT_TRUE(source.geometryLayers()->polygonLayer);
    const int before = source.rebuildCount();
    Q_EMIT edits->changed();
    Q_EMIT edits->changed();
    EXPECT_EQ(source.rebuildCount(), before);

    // A move of the centre alone rebuilds at the next update, once.
    source.setPosition(positionAt(17.4, { -37.8, 144.95 }), true);
    EXPECT_EQ(source.rebuildCount(), before);
    Q_EMIT edits->changed();
    Q_EMIT edits->changed();
    EXPECT_EQ(source.rebuildCount(), before + 1);
    EXPECT_TRUE(console.contains("bounds = (-37.8,144.95, 17)"));
}

TEST_F(MapDataSourceTest, SelectionTogglesAssetsAndNeverHoldsOneTwice)
{
    MapDataSource source(nullptr);
    const auto first = wktItem(kPoint, { .id = 1 });
    const auto second = wktItem(kPoint, { .id = 2 });
    const auto defect = wktItem(kPoint, { .id = 3, .type = miravolt_api::ObjectType_Defect });
    // The points of one multipoint asset: two items of one key.
    const auto pointA = item(pinLocation(-37.81, 144.96), { .id = 4 });
    const auto pointB = item(pinLocation(-37.82, 144.97), { .id = 4 });

    source.updateSelectedMultipleItems({ first });
    source.updateSelectedMultipleItems({ defect });
    EXPECT_EQ(source.selectedMultipleItems(), std::vector<MappedItemPtr> { first });
    source.updateSelectedMultipleItems({ first });
    EXPECT_TRUE(source.selectedMultipleItems().empty());

    source.updateSelectedMultipleItems({ first, second }, true);
    source.updateSelectedMultipleItems({ first, second }, true);
    EXPECT_EQ(source.selectedMultipleItems(), (std::vector<MappedItemPtr> { first, second }));
    source.updateSelectedMultipleItems({ pointA, pointB }, true);
    EXPECT_EQ(source.selectedMultipleItems(), (std::vector<MappedItemPtr> { first, second, pointA }));
    // Without the flag the second point of the pass removes what the first added.
    source.clearSelectedItems();
    source.updateSelectedMultipleItems({ pointA, pointB });
    EXPECT_EQ(source.selectedMultipleItems(), std::vector<MappedItemPtr> { pointA });
}

TEST_F(MapDataSourceTest, DrawingStateAndLongPressHits)
{
    openEditing("POLYGON ((144.96 -37.81, 144.98 -37.81, 144.98 -37.83, 144.96 -37.81))");
    MapDataSource source(nullptr, { .edits = &*edits });
    source.setPosition(positionAt(17), true);

    // Exactly three points select nothing, yet end the drawing.
    source.startNewDrawing(GeometryType::polygon);
    EXPECT_EQ(source.drawingMode(), DrawingMode::polygon);
    source.drawnPoints() = { { -37.80, 144.95 }, { -37.80, 145.0 }, { -37.85, 145.0 } };
    runTask(edits->load());
    source.saveDrawnAreaObjects(true);
    EXPECT_TRUE(source.selectedMultipleItems().empty());
    EXPECT_EQ(source.drawingMode(), DrawingMode::none);
    EXPECT_EQ(source.geometryAction(), GeometryAction::none);

    // A long press inside the polygon takes its ring into the drawn points.
    const auto polygon = wktItem("POLYGON ((144.96 -37.81, 144.98 -37.81, 144.98 -37.83, 144.96 -37.81))");
    source.geometryContainingPoint(polygon, { -37.815, 144.975 }, false);
    EXPECT_EQ(source.drawingMode(), DrawingMode::polygon);
    EXPECT_EQ(source.drawnPoints().size(), 4u);
    EXPECT_TRUE(source.selectedMultipleItems().empty());

    // A dropped pin is selected at once, in point mode.
    const auto pin = item(pinLocation(-37.81, 144.96), { .id = 9 });
    source.geometryContainingPoint(pin, { -37.81, 144.96 }, true);
    EXPECT_EQ(source.drawingMode(), DrawingMode::point);
    EXPECT_EQ(source.selectedMultipleItems(), std::vector<MappedItemPtr> { pin });

    // A new drawing clears the record's geometry.
    source.startNewDrawing(GeometryType::lineString);
    EXPECT_TRUE(source.drawnPoints().empty());
    EXPECT_EQ(source.drawingMode(), DrawingMode::line);
    EXPECT_FALSE(edits->focusedItem() && edits->focusedItem()->centroid());
}

TEST_F(MapDataSourceTest, AnAreaOverAssetsAlreadySelectedAddsNoneTwice)
{
    openEditing("POLYGON ((144.96 -37.81, 144.98 -37.81, 144.98 -37.83, 144.96 -37.81))");
    MapDataSource source(nullptr, { .edits = &*edits });
    source.setPosition(positionAt(17), true);
    const std::vector<meta::LatLng> area
        = { { -37.80, 144.95 }, { -37.80, 145.0 }, { -37.85, 145.0 }, { -37.85, 144.95 } };
    for (int pass = 0; pass < 2; ++pass) {
        source.startEditDrawing(GeometryType::polygon);
        source.drawnPoints() = area;
        source.saveDrawnAreaObjects(true);
    }
    ASSERT_EQ(source.selectedMultipleItems().size(), 1u);
    EXPECT_EQ(source.selectedMultipleItems()[0]->objectKey().objecttype(), miravolt_api::ObjectType_Asset);
}

// Against the fixture: map view 7 around the demo sites.
const meta::LatLngBounds demoSites { { -36.845, 174.760 }, { -36.855, 174.775 } };
const meta::LatLngBounds farAway { { -35.0, 170.0 }, { -35.01, 170.015 } };
const QString streamMethod = QStringLiteral("ViewService/FindMapObjectsStream");

MapPosition over(const meta::LatLngBounds &bounds, double zoom)
{
    return MapPosition { bounds.center(), bounds, zoom };
}

class MapDataSourceFixtureTest : public ::testing::Test {
protected:
    MapDataSourceFixtureTest()
    {
        server.reset();
        server.updateSettings({ { QStringLiteral("apiVersion"), QStringLiteral("4.4.3") } });
        session = std::make_unique<testing_support::FixtureSession>(
            server, testing_support::SessionOptions { .apiVersion = "4.4.3" });
        MapBaseLayerDataSource::instance().forgetSession();
    }
    void SetUp() override { runTask(query::ContextQueryStorage::initData()); }
    void TearDown() override
    {
        MappedItemsStore::waitForFileWork();
        testing_support::processPendingEvents();
        query::ContextQueryStorage::forgetFolder();
        MapBaseLayerDataSource::instance().forgetSession();
    }

    int reloads() const { return int(server.journal(streamMethod).size()); }

    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
    testing_support::TempAppData appData;
    map_testing::ScopedOfflineMode mode;
    std::unique_ptr<testing_support::FixtureSession> session;
};

TEST_F(MapDataSourceFixtureTest, PanTimersRereadAfter300msAndReloadAfter4sOnlyAbove16)
{
    MapViewDataSource view(query::ContextQuery { { .mapViewID = 7 } });
    MapDataSource source(&view);
    source.setPosition(over(demoSites, 16.5), true);
    runTask(source.loadAll(false));
    ASSERT_FALSE(source.allMappedItems().empty());
    EXPECT_EQ(source.name(), "Water network");
    const int loads = reloads();

    // A tap selects near items from the server's threshold (16 in the fixture) on.
    const MappedItemPtr first = source.allMappedItems().front();
    EXPECT_EQ(source.selectItemsAtPoint(*first->centroid()).front(), first);
    source.setPosition(over(demoSites, 15.5), true);
    EXPECT_TRUE(source.selectItemsAtPoint(*first->centroid()).empty());
    source.setPosition(over(demoSites, 16.5), true);

    std::optional<testing_support::FakeClock> clock(std::in_place);
    // A user move at the same integer zoom re-reads the cache 300 ms after the last move.
    source.setPosition(over(farAway, 16.6), false);
    clock->advance(meta::Duration(200));
    source.setPosition(over(farAway, 16.7), false);
    clock->advance(meta::Duration(299));
    EXPECT_NE(view.position().bounds, farAway);
    clock->advance(meta::Duration(1));
    EXPECT_EQ(view.position().bounds, farAway);
    // At 16.x the reload timer asks nothing.
    clock->advance(meta::Duration(4000));
    testing_support::processPendingEvents();
    EXPECT_EQ(reloads(), loads);

    // Back over the sites at zoom 17: the integer zoom changed, so the cache is read at once;
    // 4 s after the move the view reloads.
    source.setPosition(over(demoSites, 17.0), false);
    EXPECT_EQ(view.position().zoom, 17.0);
    EXPECT_FALSE(source.allMappedItems().empty());
    clock->advance(meta::Duration(3999));
    EXPECT_EQ(reloads(), loads);
    clock->advance(meta::Duration(1));
    testing_support::waitFor([&] { return reloads() == loads + 1; });
    EXPECT_EQ(reloads(), loads + 1);
    testing_support::waitFor([&] { return !view.busyStatus().busy; });

    // Moves by code (or while tracking) restart nothing, so nothing is re-read or reloaded.
    source.setPosition(over(farAway, 17.5), true);
    clock->advance(meta::Duration(5000));
    testing_support::processPendingEvents();
    EXPECT_EQ(reloads(), loads + 1);
    EXPECT_EQ(view.position().zoom, 17.0);
    // Once disposed, a user move starts no timer.
    source.dispose();
    const auto pending = clock->pendingTimers();
    source.setPosition(over(demoSites, 17.2), false);
    EXPECT_EQ(clock->pendingTimers(), pending);
}

TEST(MapDataSourceTimers, AnErrorOfATimerStepIsDropped)
{
    bool ran = false;
    EXPECT_NO_THROW(MapDataSource::runDroppingErrors([&] {
        ran = true;
        throw std::runtime_error("the cache is gone");
    }));
    EXPECT_TRUE(ran);
}

} // namespace map_data_source_test
