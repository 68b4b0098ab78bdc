// The projection, the camera's conversions and bounds, fitting to bounds, and the controller's
// zoom range, failures before the first drawing and callbacks.
#include "map/canvas/core/map_camera.h"
#include "map/canvas/core/map_controller.h"
#include "map/canvas/core/web_mercator.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace map;

namespace {

// Works upwards from the projection between coordinates, world pixels and tiles, through the
// camera that adds a viewport and a rotation to it, to the controller that holds a current camera.
// The camera tests compare values computed on the spot. The controller tests report a drawing
// through draw() first, unless the failures before it are the subject.
const meta::LatLng kDemo{-37.8136, 144.9631};

MapOptions demoOptions(MapOptions options = {})
{
    options.initialCenter = kDemo;
    options.initialZoom = 16;
    return options;
}

// Puts the controller past its first drawing without a widget. The 800 by 600 view places the
// camera's centre at (400, 300), which the tap further down relies on.
void draw(MapController &controller)
{
    controller.setViewportSize(QSizeF(800, 600));
    controller.markDrawn();
}

} // namespace

TEST(WebMercatorTest, PointsRoundTripThroughWorldPixelsAtEveryZoom)
{
    for (int zoom = 0; zoom <= 21; ++zoom) {
        for (double latitude = -85.05; latitude <= 85.05; latitude += 17.01) {
            for (double longitude = -180; longitude <= 180; longitude += 45) {
                const meta::LatLng back = unproject(project({latitude, longitude}, zoom), zoom);
                ASSERT_NEAR(back.latitude, latitude, 1e-9) << zoom << " " << latitude << " " << longitude;
                ASSERT_NEAR(back.longitude, longitude, 1e-9) << zoom << " " << latitude << " " << longitude;
            }
        }
    }
    // At zoom 0 the world is one square of 256 px, so the origin lies at (128, 128). World y grows
    // southwards, which puts the northern limit at 0 in the next line.
    EXPECT_EQ(project({0, 0}, 0), QPointF(128, 128));
    EXPECT_NEAR(project({kMaxMercatorLatitude, -180}, 1).y(), 0, 1e-6);
    EXPECT_DOUBLE_EQ(worldSize(2.5), 256 * std::exp2(2.5));
}

TEST(WebMercatorTest, TheTileOfAPoint)
{
    struct Case {
        meta::LatLng point;
        int z;
        TileIndex tile;
    };
    // Tiles are listed as z, x, y. The two points beside the origin fall on opposite sides of both
    // tile edges at zoom 1. For the demo point, (144.9631 + 180) / 360 * 65536 is about 59157.7,
    // hence column 59157. Latitudes beyond the Mercator limit are held to the first or last row, 0
    // or 7 at zoom 3.
    const std::vector<Case> cases{
        {{0, 0}, 0, {0, 0, 0}},
        {{0.0001, -0.0001}, 1, {1, 0, 0}},
        {{-0.0001, 0.0001}, 1, {1, 1, 1}},
        {kDemo, 16, {16, 59157, 40213}},
        {{89.9, 179.9999}, 3, {3, 7, 0}},
        {{-89.9, -180}, 3, {3, 0, 7}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(tileAt(c.point, c.z), c.tile) << c.point.latitude << " " << c.point.longitude;
    EXPECT_EQ((TileIndex{2, -1, 1}.wrapped()), (TileIndex{2, 3, 1}));
    // Halving rounds down, also below zero: column -1 stays -1 and row 5 becomes 2. Truncating
    // towards zero would give column 0, on the wrong side of the date line.
    EXPECT_EQ((TileIndex{3, -1, 5}.ancestor(1)), (TileIndex{2, -1, 2}));
    EXPECT_FALSE(TileIndex{}.ancestor(1));
}

TEST(MapCameraTest, ScreenAndMapConversionsAreInversesAtEveryRotation)
{
    for (double rotation : {0.0, 37.0, 90.0}) {
        const MapCamera camera(kDemo, 16.4, rotation, QSizeF(1920, 1080));
        EXPECT_NEAR(camera.latLngToScreen(kDemo).x(), 960, 1e-6);
        // The last offset lies outside the viewport: the conversions must not clamp to it.
        for (const QPointF offset : {QPointF(0, 0), QPointF(1920, 0), QPointF(300, 900), QPointF(-50, 2000)}) {
            const QPointF back = camera.latLngToScreen(camera.screenToLatLng(offset));
            EXPECT_NEAR(back.x(), offset.x(), 1e-6) << rotation;
            EXPECT_NEAR(back.y(), offset.y(), 1e-6) << rotation;
        }
        // The formulas as the drawing layer uses them: a point east of the centre shows
        // right of the middle turned back by the rotation.
        const double a = rotation * 0.017453292519943295;
        const QPointF c = project(kDemo, 16.4);
        const meta::LatLng east = unproject(c + QPointF(100, 0), 16.4);
        const QPointF screen = camera.latLngToScreen(east);
        // Screen y points down, so a positive rotation turns the content counterclockwise. At 90
        // degrees the point 100 px east shows at (960, 440), straight above the middle.
        EXPECT_NEAR(screen.x(), 960 + 100 * std::cos(a), 1e-6);
        EXPECT_NEAR(screen.y(), 540 - 100 * std::sin(a), 1e-6);
    }
}

TEST(MapCameraTest, TheVisibleBoundsOfARotatedCameraSpanItsFourCorners)
{
    // Turned by 30 degrees, the 800 by 600 view spans 800 * sin 30 + 600 * cos 30, about 920 world
    // pixels from north to south, against 600 unrotated.
    const MapCamera camera(kDemo, 16, 30, QSizeF(800, 600));
    const meta::LatLngBounds bounds = camera.visibleBounds();
    double north = -90, south = 90, east = -180, west = 180;
    for (const QPointF corner : {QPointF(0, 0), QPointF(800, 0), QPointF(800, 600), QPointF(0, 600)}) {
        const meta::LatLng point = camera.screenToLatLng(corner);
        north = std::max(north, point.latitude);
        south = std::min(south, point.latitude);
        east = std::max(east, point.longitude);
        west = std::min(west, point.longitude);
    }
    EXPECT_DOUBLE_EQ(bounds.north(), north);
    EXPECT_DOUBLE_EQ(bounds.south(), south);
    EXPECT_DOUBLE_EQ(bounds.east(), east);
    EXPECT_DOUBLE_EQ(bounds.west(), west);
    // Wider than the unrotated camera's, which misses the turned corners.
    const meta::LatLngBounds straight = camera.withRotation(0).visibleBounds();
    EXPECT_GT(bounds.north() - bounds.south(), straight.north() - straight.south());
}

TEST(MapCameraTest, ZoomAndRotationAroundAPointKeepItInPlace)
{
    const MapCamera camera(kDemo, 15, 20, QSizeF(800, 600));
    // The point has to lie away from the centre, which would stay in place under a plain zoom or
    // turn as well.
    const QPointF cursor(620, 120);
    const meta::LatLng under = camera.screenToLatLng(cursor);
    for (const MapCamera &next : {camera.zoomedAround(cursor, 16.3), camera.rotatedAround(cursor, -45)}) {
        const QPointF still = next.latLngToScreen(under);
        EXPECT_NEAR(still.x(), cursor.x(), 1e-6);
        EXPECT_NEAR(still.y(), cursor.y(), 1e-6);
    }
    const QPointF moved = camera.movedBy(QPointF(50, -20)).latLngToScreen(under);
    EXPECT_NEAR(moved.x(), cursor.x() + 50, 1e-6);
    EXPECT_NEAR(moved.y(), cursor.y() - 20, 1e-6);
}

TEST(MapCameraTest, FitBoundsDoesNotRoundTheZoom)
{
    const meta::LatLngBounds bounds({-37.80, 144.98}, {-37.83, 144.94});
    const MapCamera camera(kDemo, 3, 0, QSizeF(800, 600));

    // The options are the padding, the lowest and the highest zoom; an empty last value sets no
    // upper limit. Height decides here: 0.03 degrees of latitude fill the 540 px left by the
    // padding at a zoom of about 14.3, where the width still has room.
    const MapCamera padded = fitBounds(camera, bounds, FitBoundsOptions{30, 0, std::nullopt});
    EXPECT_NE(padded.zoom(), std::round(padded.zoom()));
    const QPointF nw = padded.latLngToScreen({bounds.north(), bounds.west()});
    const QPointF se = padded.latLngToScreen({bounds.south(), bounds.east()});
    // The tighter side has exactly the padding to spare on both ends; the other at least.
    const double spareX = std::min(nw.x(), 800 - se.x());
    const double spareY = std::min(nw.y(), 600 - se.y());
    EXPECT_NEAR(std::min(spareX, spareY), 30, 1e-6);
    EXPECT_GE(std::max(spareX, spareY), 30 - 1e-6);
    EXPECT_NEAR(nw.x() + se.x(), 800, 1e-6) << "centred";

    const meta::LatLngBounds tiny({-37.81360, 144.96310}, {-37.81361, 144.96311});
    EXPECT_EQ(fitBounds(camera, tiny, FitBoundsOptions{50, 0, 17}).zoom(), 17);
    // The lower limit wins even if the bounds no longer fit: at zoom 16 they are about 1864 px
    // wide in a view of 800 px.
    EXPECT_EQ(fitBounds(camera, bounds, FitBoundsOptions{30, 16, std::nullopt}).zoom(), 16);
}

TEST(MapControllerTest, BeforeTheFirstDrawingEveryOperationFailsInOrder)
{
    MapController controller(MapOptions{kDemo, 16});
    QSignalSpy changed(&controller, &MapController::cameraChanged);
    EXPECT_TRUE(controller.camera().error());
    EXPECT_EQ(controller.camera().error()->message(), kMapNotDrawnText);
    EXPECT_TRUE(controller.screenToLatLng(QPointF()).error());
    EXPECT_TRUE(controller.latLngToScreen(kDemo).error());
    EXPECT_TRUE(controller.move(kDemo, 3).error());
    EXPECT_TRUE(controller.rotate(10).error());
    EXPECT_TRUE(controller.fitBounds(meta::LatLngBounds(kDemo, kDemo), {}).error());
    EXPECT_EQ(changed.count(), 0);
}

TEST(MapControllerTest, MovesKeepTheZoomRangeAndLeaveTheWorldFreely)
{
    MapOptions options;
    options.minZoom = 6;
    options.maxZoom = 18;
    MapController controller(demoOptions(options));
    draw(controller);
    // A zoom out of range is clamped and the call still succeeds: 25 becomes 18 here, and 2
    // becomes 6 below.
    ASSERT_TRUE(controller.move({10, 20}, 25).isSuccess());
    EXPECT_EQ(controller.camera().value()->zoom(), 18);
    EXPECT_EQ(controller.camera().value()->center(), (meta::LatLng{10, 20}));
    ASSERT_TRUE(controller.move({88, 200}, 2).isSuccess());
    EXPECT_EQ(controller.camera().value()->zoom(), 6);
    EXPECT_EQ(controller.camera().value()->center(), (meta::LatLng{88, 200})) << "no constraint to the world";
    ASSERT_TRUE(controller.rotate(37).isSuccess());
    EXPECT_EQ(controller.camera().value()->rotation(), 37);
    // A new range applies at once to the current camera: 6 is below the new minimum and becomes 8
    // without a move.
    controller.setZoomRange(8, 10);
    EXPECT_EQ(controller.camera().value()->zoom(), 8);
    const meta::LatLngBounds bounds({-37.80, 144.98}, {-37.83, 144.94});
    // This fit alone asks for about 14.3 and its own options set no upper limit, so the 10 comes
    // from the controller's range.
    ASSERT_TRUE(controller.fitBounds(bounds, FitBoundsOptions{30, 0, std::nullopt}).isSuccess());
    EXPECT_EQ(controller.camera().value()->zoom(), 10) << "the options' range holds for fits too";
}

TEST(MapControllerTest, CallbacksStartWhenTheOwnerEnablesThem)
{
    MapController controller(demoOptions());
    draw(controller);
    std::vector<std::pair<double, bool>> positions;
    std::vector<meta::LatLng> taps, longPresses;
    // This move and the tap come before the callbacks are enabled. They are dropped, not queued:
    // the final list has no entry for zoom 15.
    controller.move(kDemo, 15);
    controller.tap(QPointF(400, 300));
    EXPECT_TRUE(positions.empty() && taps.empty());

    controller.enableCallbacks(MapCallbacks{
        [&](const QPointF &, const meta::LatLng &point) { taps.push_back(point); },
        [&](const QPointF &, const meta::LatLng &point) { longPresses.push_back(point); },
        [&](const MapCamera &camera, bool gesture) { positions.emplace_back(camera.zoom(), gesture); },
    });
    controller.move(kDemo, 14);
    // A camera applied this way is reported with the flag true, while move and rotate report
    // false. The turn leaves the zoom alone, so 13 appears twice.
    controller.applyGesture(controller.currentCamera().withZoom(13));
    controller.rotate(10);
    controller.tap(QPointF(400, 300));
    controller.longPress(QPointF(0, 0));
    EXPECT_EQ(positions, (std::vector<std::pair<double, bool>>{{14, false}, {13, true}, {13, false}}));
    ASSERT_EQ(taps.size(), 1u);
    EXPECT_NEAR(taps[0].latitude, kDemo.latitude, 1e-9);
    ASSERT_EQ(longPresses.size(), 1u);
    EXPECT_EQ(longPresses[0], controller.currentCamera().screenToLatLng(QPointF(0, 0)));
}
