// The map controller without a display: the start order, selection at a point, long presses,
// the drawn area's hull, the rectangle selection, the camera moves, the zoom clamp and the
// countdown, over fixed items, a drawn camera and the fake clock.
#include "map/view/map_view_controller.h"

#include "map/data/map_base_layer_data_source.h"
#include "map/layers/map_data_source.h"
#include "map/search/location_search_model.h"
#include "map/search/map_location_search_data_source.h"
#include "meta/log/console.h"

#include "map/editing/map_editing_layer_data_source.h"
#include "meta/values/geography_data_value.h"
#include "meta/values/string_value.h"

#include "layers/layers_test_support.h"
#include "support/fake_record_controller.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "map/data/map_data_test_support.h"
#include "query/context_query_storage.h"

#include <QJsonValue>
#include "map/geometry/map_settings.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/temp_app_data.h"
#include "view_test_support.h"

#include <gtest/gtest.h>

using namespace map;
using namespace layers_testing;
using namespace view_testing;
using testing_support::runTask;

namespace map_view_controller_test {

// LatLng takes the latitude first. The WKT strings in these tests put the longitude first, so the
// same place reads the other way round there.
const meta::LatLng kCentre { -37.81, 144.96 };

// The options given to the controller capture this fixture, and the camera is handed over as a raw
// pointer. Controllers are therefore locals of a test body, which go before the fixture's members
// do.
class MapViewControllerTest : public map_testing::MapSettingsFixture {
protected:
    // The base layer source is one instance for the whole process, so what an earlier test left in
    // it is dropped before a controller reads it.
    MapViewControllerTest() { MapBaseLayerDataSource::instance().forgetSession(); }
    // The location switch is shared by the whole process as well. A test that turns it on would
    // otherwise start the next one with location enabled.
    ~MapViewControllerTest() override { locationEnabled().setValue(false); }

    // A controller over `source` whose position source is `location` and whose camera is drawn.
    std::unique_ptr<MapViewController> controllerFor(MapDataSource &source)
    {
        // The options are callbacks, not values. A test can change `lastKnown` or `zoomRange`
        // after the controller is built, and the controller sees the new value the next time it
        // asks.
        auto controller = std::make_unique<MapViewController>(source,
            MapViewControllerOptions {
                .makeLocation = [this] {
                    // The controller takes ownership of the fake. The fixture keeps a raw pointer
                    // to send positions through, which is valid only while the controller holds
                    // the object.
                    auto made = std::make_unique<FakeLocation>();
                    location = made.get();
                    return made;
                },
                .lastKnownPosition = [this] { return lastKnown; },
                .zoomRange = [this] { return zoomRange; } });
        // Attaching the camera here spares each test the step, but it does not initialise the
        // controller. Tests that need the start sequence still run initState().
        controller->attachMap(camera.get());
        return controller;
    }

    static std::vector<MappedItemPtr> pointsAt(int count, miravolt_api::ObjectType type = miravolt_api::ObjectType_Asset)
    {
        std::vector<MappedItemPtr> items;
        // The ids run from 1, so items[0] has id 1. All items lie on the same kPoint, so a single
        // tap or rectangle there reaches the whole set.
        for (int id = 1; id <= count; ++id)
            items.push_back(wktItem(kPoint, { .id = id, .type = type }));
        return items;
    }

    testing_support::TempAppData appData;
    testing_support::FakeClock clock;
    std::unique_ptr<MapController> camera = drawnCamera(kCentre, 17);
    // Null until the controller calls makeLocation, which happens during initState(). A test must
    // run that before it sends a position.
    FakeLocation *location = nullptr;
    // Empty stands for a device whose position is not known, the case in which the controller has
    // to fall back on something else.
    std::optional<meta::LatLng> lastKnown;
    // The lowest and the highest zoom the base layer allows, in that order.
    std::pair<double, double> zoomRange { 0, 21 };
};

// The text of the first step records whether the position source already existed when the signal
// came. Plain "initialised" shows that makeLocation ran after that signal, and the later check of
// `location` shows that it had run by the time initState() ended.
TEST_F(MapViewControllerTest, StartsInOrderAndAnswersNothingAfterDispose)
{
    MapDataSource source(nullptr);
    // The position is set before the controller starts, because the map's centre is what the
    // search falls back on while `lastKnown` is empty.
    source.setPosition(MapPosition { { -34.9, 138.6 }, std::nullopt, 15 }, true);
    auto controller = controllerFor(source);
    std::vector<std::string> steps;
    QObject::connect(controller.get(), &MapViewController::initialisedReached, [&] {
        steps.push_back(location ? "initialised after location" : "initialised");
    });
    QObject::connect(controller.get(), &MapViewController::readyReached, [&] { steps.push_back("ready"); });
    EXPECT_FALSE(controller->initialised());
    runTask(controller->initState());
    EXPECT_EQ(steps, (std::vector<std::string> { "initialised", "ready" }));
    ASSERT_TRUE(location);
    // Without a device position the search looks near the map's centre; each fix moves it.
    EXPECT_EQ(source.searchDataSource().model().location(), (meta::LatLng { -34.9, 138.6 }));
    location->fix({ -35.0, 138.5 });
    EXPECT_EQ(source.searchDataSource().model().location(), (meta::LatLng { -35.0, 138.5 }));

    controller->dispose();
    // The fake is read after dispose(), so dispose() may shut the position source down but must
    // leave the object alive until the controller itself goes.
    EXPECT_TRUE(location->disposed);
    // After dispose() a tap still completes its task, with false as the answer, so a tap that
    // arrives late does not hang its caller.
    EXPECT_FALSE(runTask(controller->zoomOrUpdateSelection(kCentre)));
}

TEST_F(MapViewControllerTest, TheSearchStartsAtTheDevicePositionWhenOneIsKnown)
{
    // Set before initState(), which is where the search gets its first location. The source has no
    // position of its own here, so the value compared below can be traced to the device.
    lastKnown = meta::LatLng { -33.0, 151.0 };
    MapDataSource source(nullptr);
    auto controller = controllerFor(source);
    runTask(controller->initState());
    EXPECT_EQ(source.searchDataSource().model().location(), lastKnown);
}

// Fifteen items share the tapped point and ten are taken. The order is that of allMappedItems(),
// so items 11 to 15 are the ones left out.
TEST_F(MapViewControllerTest, ATapSelectsTheFirstTenItemsInTheirOrder)
{
    FixedViewDataSource view(pointsAt(15));
    MapDataSource source(&view);
    source.setPosition(MapPosition { kCentre, std::nullopt, 17 }, true);
    // Guards the set-up: if the source held ten items or fewer, the limit checked below would not
    // be tested at all.
    ASSERT_EQ(source.allMappedItems().size(), 15u);
    auto controller = controllerFor(source);
    meta::ConsoleCapture console;
    // Counts signals, not items: the ten items must arrive as one change, so that whoever shows
    // them does so once.
    int shown = 0;
    QObject::connect(controller.get(), &MapViewController::tappedItemsChanged, [&] { ++shown; });
    EXPECT_TRUE(runTask(controller->zoomOrUpdateSelection(kCentre)));
    ASSERT_EQ(controller->tappedItems().size(), 10u);
    for (std::size_t i = 0; i < 10; ++i)
        EXPECT_EQ(controller->tappedItems()[i], source.allMappedItems()[i]);
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(console.contains("Selected 10 items in ")) << console.text();
    EXPECT_TRUE(console.contains(" ms"));
}

// The source stands at zoom 14, below the threshold of 16. A tap with the zoom-in flag then moves
// the camera to the tapped point at zoom 16 exactly, and the false result says that nothing was
// selected.
TEST_F(MapViewControllerTest, AZoomInTapBelowTheThresholdZoomsAndSelectsNothing)
{
    FixedViewDataSource view(pointsAt(3));
    MapDataSource source(&view);
    source.setPosition(MapPosition { kCentre, std::nullopt, 14 }, true);
    // The zoom expected further down is this threshold, so the number is pinned before it is
    // relied on.
    ASSERT_EQ(source.markersOnlyZoomThreshold(), 16);
    auto controller = controllerFor(source);
    const meta::LatLng point { -37.8, 144.9 };
    EXPECT_FALSE(runTask(controller->zoomOrUpdateSelection(point, true)));
    EXPECT_TRUE(controller->tappedItems().empty());
    EXPECT_DOUBLE_EQ(camera->currentCamera().zoom(), 16);
    // 1e-9 of a degree is about a tenth of a millimetre on the ground, so the point must become
    // the centre itself and not just come into view.
    EXPECT_NEAR(camera->currentCamera().center().latitude, point.latitude, 1e-9);
    EXPECT_NEAR(camera->currentCamera().center().longitude, point.longitude, 1e-9);
}

// The view holds no items, so the press hits nothing. The result is true on an objects map and
// false elsewhere, which leaves the press free for another use. The type is Action, to keep the
// special rule for assets maps out of this test.
TEST_F(MapViewControllerTest, ALongPressOnEmptyGroundIsConsumedOnlyOnAnObjectsMap)
{
    FixedViewDataSource view;
    for (const bool objectMap : { true, false }) {
        MapDataSource source(&view, { .isFromObjectMapPage = objectMap, .objectType = miravolt_api::ObjectType_Action });
        source.setPosition(MapPosition { kCentre, std::nullopt, 17 }, true);
        auto controller = controllerFor(source);
        EXPECT_EQ(runTask(controller->zoomOrUpdateSelection(kCentre, false, true)), objectMap) << objectMap;
    }
}

// The rule begins with server version 4.4.2, so the two versions sit right on either side of the
// limit. The view is empty: the press needs no object under it to start an area selection.
TEST_F(MapViewControllerTest, AnAssetsMapOnNewServersSelectsTheAreaOnEveryLongPress)
{
    FixedViewDataSource view;
    for (const char *version : { "4.4.2", "4.4.1" }) {
        GateScope gate(version);
        // The geometry action is state of the source, so each version gets a new one. A shared
        // source would still carry selectArea into the pass for 4.4.1.
        MapDataSource source(&view, { .isFromObjectMapPage = true, .objectType = miravolt_api::ObjectType_Asset });
        source.setPosition(MapPosition { kCentre, std::nullopt, 17 }, true);
        auto controller = controllerFor(source);
        runTask(controller->zoomOrUpdateSelection(kCentre, false, true));
        // Both sides are booleans. One line therefore demands the action on 4.4.2 and its absence
        // on 4.4.1.
        EXPECT_EQ(source.geometryAction() == GeometryAction::selectArea, std::string(version) == "4.4.2") << version;
    }
}

TEST_F(MapViewControllerTest, ALongPressInsideAnAssetsPolygonTakesItsRingFrom442AndNothingBefore)
{
    // The asset's stored location is a polygon, and this is what makes mapObjectIsPin() false
    // below. The view in this test stays empty, so the polygon can reach the map only through the
    // edits source.
    const auto controller = testing_support::FakeRecordController::withFields(
        { { "AssetDescription", std::make_shared<const meta::StringValue>("Inlet Pump 12") },
            { "LocationCoordinates",
                std::make_shared<const meta::GeographyDataValue>(
                    std::make_shared<const miravolt_api::GeographyData>(wktLocation(kPolygon))) } },
        meta::objectKeyFor(miravolt_api::ObjectType_Asset, { .id = 12 }));
    // Declared before the edits source and so destroyed after it, which keeps the record feed in
    // place for as long as the edits are in use.
    testing_support::ScopedRecordStateFeed feed(controller);
    MapEditingLayerDataSource edits(controller);
    FixedViewDataSource view;
    // Inside the triangle of kPolygon.
    const meta::LatLng inside { -37.812, 144.965 };
    for (const char *version : { "4.4.2", "4.4.1" }) {
        GateScope gate(version);
        MapDataSource source(&view,
            { .edits = &edits, .isFromObjectMapPage = true, .objectType = miravolt_api::ObjectType_Asset });
        source.setPosition(MapPosition { kCentre, std::nullopt, 17 }, true);
        auto mapController = controllerFor(source);
        // The rule under test concerns the asset being edited. Without this check a set-up that
        // lost the focus would look like a press on empty ground.
        ASSERT_TRUE(mapController->hasFocus());
        EXPECT_FALSE(mapController->mapObjectIsPin());
        // The press is consumed on both versions, so the result cannot tell them apart. The
        // difference shows in the state of the source checked next.
        EXPECT_TRUE(runTask(mapController->zoomOrUpdateSelection(inside, false, true)));
        if (std::string(version) == "4.4.2") {
            EXPECT_EQ(source.geometryAction(), GeometryAction::selectArea);
            EXPECT_EQ(source.drawingMode(), DrawingMode::polygon);
            // The ring as stored, closing point included.
            EXPECT_EQ(source.drawnPoints().size(), 4u);
        } else {
            // A polygon asset ignores the long press: nothing is drawn and nothing moves.
            EXPECT_NE(source.geometryAction(), GeometryAction::selectArea);
            EXPECT_TRUE(source.drawnPoints().empty());
            EXPECT_EQ(edits.focusedItem()->geography()->kind(), GeographyKind::polygon);
        }
    }
}

// A polygon drawn point by point is replaced by its convex hull once it has more than three
// points, while a line is left alone. Both halves of the test use the same five points, so the
// geometry type is the one thing that changes the outcome.
TEST_F(MapViewControllerTest, DrawnAreasKeepTheirHull)
{
    FixedViewDataSource view;
    MapDataSource source(&view);
    auto controller = controllerFor(source);
    // Takes the longitude first, so the points read as x and y although LatLng stores the latitude
    // first.
    const auto lngLat = [](double longitude, double latitude) { return meta::LatLng { latitude, longitude }; };

    source.startNewDrawing(GeometryType::polygon);
    for (const auto &point : { lngLat(0, 0), lngLat(1, 1), lngLat(0, 1) })
        controller->addPointToFreeArea(point);
    // Three points stay as drawn.
    EXPECT_EQ(source.drawnPoints(), (std::vector { lngLat(0, 0), lngLat(1, 1), lngLat(0, 1) }));
    // In the order drawn, (0,0), (1,1), (0,1), (1,0) would cross itself. The hull lists the same
    // four points counter-clockwise from (0,0), which gives the unit square.
    controller->addPointToFreeArea(lngLat(1, 0));
    const std::vector corners { lngLat(0, 0), lngLat(1, 0), lngLat(1, 1), lngLat(0, 1) };
    EXPECT_EQ(source.drawnPoints(), corners);
    // The middle of the square lies inside the hull, so the point is dropped and the corners stay
    // the same, in the same order.
    controller->addPointToFreeArea(lngLat(0.5, 0.5));
    EXPECT_EQ(source.drawnPoints(), corners);

    // A line keeps every point in the order drawn.
    source.cancelDrawing();
    source.startNewDrawing(GeometryType::lineString);
    // Emptied by hand, so that the comparison at the end covers the line's points alone.
    source.drawnPoints().clear();
    const std::vector line { lngLat(0, 0), lngLat(1, 1), lngLat(0, 1), lngLat(1, 0), lngLat(0.5, 0.5) };
    for (const auto &point : line)
        controller->addPointToFreeArea(point);
    EXPECT_EQ(source.drawnPoints(), line);
}

// The selection is added to, not replaced. The far asset chosen beforehand stays first, the two
// assets inside follow in the order of the items, and the defect is left out although it lies
// inside the rectangle.
TEST_F(MapViewControllerTest, ARectangleSelectsTheAssetsInsideWhicheverWayItIsDragged)
{
    // Two assets and a defect at the centre, one asset far away.
    auto items = pointsAt(2);
    items.push_back(wktItem(kPoint, { .id = 9, .type = miravolt_api::ObjectType_Defect }));
    items.push_back(wktItem("POINT (145.5 -38.5)", { .id = 7 }));
    FixedViewDataSource view(items);
    // The rectangle is given in screen pixels, so the items' place is first projected by the same
    // camera the controller uses. The corners then lie 40 px to each side of it.
    const QPointF middle = camera->latLngToScreen({ -37.81, 144.96 }).value().value();
    const QPointF topLeft = middle - QPointF(40, 40);
    const QPointF bottomRight = middle + QPointF(40, 40);
    for (const auto &[from, to] : { std::pair { topLeft, bottomRight }, std::pair { bottomRight, topLeft } }) {
        // A new source for each direction: the second drag must find the far asset alone and not
        // the result of the first drag.
        MapDataSource source(&view);
        source.setPosition(MapPosition { kCentre, std::nullopt, 17 }, true);
        auto controller = controllerFor(source);
        source.updateSelectedMultipleItems({ items[3] });
        // Drawing is switched on by hand, so that the check below can see the controller switch it
        // off after the selection.
        source.toggleIsDrawing();
        controller->updateSelectionWithinBounds(from, to);
        EXPECT_EQ(source.selectedMultipleItems(), (std::vector { items[3], items[0], items[1] }));
        EXPECT_FALSE(source.isDrawing());
        // A press without a move hands no end: nothing changes.
        controller->updateSelectionWithinBounds(from, std::nullopt);
        EXPECT_EQ(source.selectedMultipleItems().size(), 3u);
    }
}

TEST_F(MapViewControllerTest, WithoutExtentOrItemsTheCameraGoesToTheDefaultPoint)
{
    MapDataSource source(nullptr);
    auto controller = controllerFor(source);
    runTask(controller->initState());
    // The capture begins after initState(), so the message found below belongs to the call under
    // test.
    meta::ConsoleCapture console;
    controller->moveToInitialPosition();
    const MapPosition fallback = defaultLocation();
    // The camera was made at zoom 17, so 16 shows that the move set the zoom too and not just the
    // centre.
    EXPECT_DOUBLE_EQ(camera->currentCamera().zoom(), 16);
    EXPECT_NEAR(camera->currentCamera().center().latitude, fallback.center.latitude, 1e-9);
    EXPECT_TRUE(console.contains("Moved to default location (")) << console.text();
}

TEST_F(MapViewControllerTest, TheViewsExtentIsShownAtItsDefaultZoomElseAtTheCurrentOne)
{
    auto &server = testing_support::FixtureServer::shared();
    map_testing::ScopedOfflineMode mode;
    // A null setting means that the view names no default zoom. The map then keeps the source's
    // current 14.5, while a setting of 12 replaces it.
    for (const auto &[setting, zoom] : { std::pair { QJsonValue(12), 12.0 }, std::pair { QJsonValue(), 14.5 } }) {
        server.reset();
        // The setting has to be on the server before the session opens and initData() loads the
        // views, or the pass would work with the zoom of the one before.
        server.updateSettings({ { QStringLiteral("apiVersion"), QStringLiteral("4.4.3") },
            { QStringLiteral("mapViewDefaultZoomLevel"), setting } });
        testing_support::TempAppData data;
        testing_support::FixtureSession session(server, testing_support::SessionOptions { .apiVersion = "4.4.3" });
        runTask(query::ContextQueryStorage::initData());
        // The fixture's constructor forgot the base layer session before this pass opened its own,
        // so it is repeated here.
        MapBaseLayerDataSource::instance().forgetSession();
        MapViewDataSource view(query::ContextQuery { { .mapViewID = 7 } });
        MapDataSource source(&view);
        source.setPosition(MapPosition { { -36.85, 174.767 }, std::nullopt, 14.5 }, true);
        auto controller = controllerFor(source);
        runTask(controller->initState());
        meta::ConsoleCapture console;
        controller->moveToInitialPosition();
        EXPECT_DOUBLE_EQ(camera->currentCamera().zoom(), zoom);
        // The extent's middle is (-36.846 - 36.854) / 2 = -36.85, the latitude the source already
        // had. The centre alone thus cannot prove that the extent was used; the logged message
        // below does.
        EXPECT_NEAR(camera->currentCamera().center().latitude, -36.85, 1e-9);
        // The extent in its wire form (north, east, south, west) and the zoom.
        const std::string expected = "Moved to location (-36.846,174.772,-36.854,174.762," + std::string(zoom == 12 ? "12" : "14.5") + ")";
        EXPECT_TRUE(console.contains(expected)) << console.text();
    }
}

// The first item lies to the north and west of the second, so the two are opposite corners of the
// box to be fitted.
TEST_F(MapViewControllerTest, TheItemsAreFittedWithPadding)
{
    FixedViewDataSource view({ wktItem("POINT (144.9 -37.8)", { .id = 1 }), wktItem("POINT (145.0 -37.9)", { .id = 2 }) });
    MapDataSource source(&view);
    source.setPosition(MapPosition { kCentre, std::nullopt, 17 }, true);
    auto controller = controllerFor(source);
    controller->fitBounds();
    // For the north-west corner, x is the distance to the left edge and y the distance to the top
    // edge. The smaller of the two is the side that limited the zoom.
    const QPointF west = camera->latLngToScreen({ -37.8, 144.9 }).value().value();
    const QPointF east = camera->latLngToScreen({ -37.9, 145.0 }).value().value();
    // The tighter side of the box touches the padding of 30 px.
    EXPECT_NEAR(std::min(west.x(), west.y()), 30, 0.5);
    EXPECT_GT(east.x(), west.x());
}

// 18 is a floor and not a fixed zoom: a camera at 15 is raised to 18, while one at 19.5 keeps its
// zoom and just moves.
TEST_F(MapViewControllerTest, TheDevicePositionRaisesTheZoomTo18)
{
    lastKnown = meta::LatLng { -37.7, 145.1 };
    MapDataSource source(nullptr);
    auto controller = controllerFor(source);
    runTask(controller->initState());
    runTask(controller->tryEnableLocation(nullptr));
    EXPECT_TRUE(locationEnabled().value());
    for (const auto &[from, to] : { std::pair { 15.0, 18.0 }, std::pair { 19.5, 19.5 } }) {
        // The camera goes back to kCentre in each pass, so the second pass has to travel to the
        // device again instead of finding itself there.
        ASSERT_TRUE(camera->move(kCentre, from).isSuccess());
        runTask(controller->moveToGpsPosition());
        EXPECT_DOUBLE_EQ(camera->currentCamera().zoom(), to);
        EXPECT_NEAR(camera->currentCamera().center().longitude, 145.1, 1e-9);
    }
    // Once granted, later maps do not ask again.
    const int asked = location->permissionAsked;
    runTask(controller->tryEnableLocation(nullptr));
    EXPECT_EQ(location->permissionAsked, asked);
}

// The range is asked for again whenever the source reports a change. Zoom 20 fits the first range,
// 0 to 21, and stays; with 0 to 18 the camera is pulled back to the nearest end, 18.
TEST_F(MapViewControllerTest, ANarrowerBaseLayerPullsTheCameraIntoItsRange)
{
    MapDataSource source(nullptr);
    auto controller = controllerFor(source);
    runTask(controller->initState());
    ASSERT_TRUE(camera->move(kCentre, 20).isSuccess());
    // Emitted by hand in place of a real change of base layer, since the range comes from the
    // fixture's callback and not from the source.
    Q_EMIT source.changed();
    EXPECT_DOUBLE_EQ(camera->currentCamera().zoom(), 20);
    zoomRange = { 0, 18 };
    Q_EMIT source.changed();
    EXPECT_DOUBLE_EQ(camera->currentCamera().zoom(), 18);
}

// The countdown stands at 4 when idle. Starting it signals nothing; each second then takes one
// off, and the fourth step, instead of showing 0, puts it back to 4 and stops it.
TEST_F(MapViewControllerTest, TheCountdownStepsASecondApartAndRestartsFromItsValue)
{
    MapDataSource source(nullptr);
    auto controller = controllerFor(source);
    std::vector<int> shown;
    QObject::connect(controller.get(), &MapViewController::countdownChanged, [&] { shown.push_back(controller->countdown()); });
    controller->startCountdown();
    for (int second = 0; second < 4; ++second)
        clock.advance(meta::Duration(1000));
    EXPECT_EQ(shown, (std::vector { 3, 2, 1, 4 }));
    EXPECT_FALSE(controller->countdownRunning());

    shown.clear();
    controller->startCountdown();
    clock.advance(meta::Duration(1000));
    clock.advance(meta::Duration(500));
    // Started again half a second into a step: the value stays at 3 but the second begins anew. A
    // timer left running would tick after 500 ms, so the silence over the next 999 ms and the 2 at
    // 1000 ms show the restart.
    controller->startCountdown();
    clock.advance(meta::Duration(999));
    EXPECT_EQ(shown, (std::vector { 3 }));
    clock.advance(meta::Duration(1));
    EXPECT_EQ(shown, (std::vector { 3, 2 }));
}

} // namespace map_view_controller_test
