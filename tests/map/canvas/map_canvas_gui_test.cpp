// The map canvas on the offscreen platform over the fixture server's tiles: what shows where
// (the camera's centre in the middle, the tile colours, the background, the logo for a tile
// without an address, the parent level standing in while a level loads) and the gestures as
// QTest events, with screenshots at the demo extent.
#include "map/canvas/core/map_camera.h"
#include "map/canvas/core/map_controller.h"
#include "map/canvas/core/map_gesture_recognizer.h"
#include "map/canvas/core/web_mercator.h"
#include "map/canvas/map_canvas.h"
#include "map/canvas/tiles/tile_loader.h"

#include "store/tile_cache_stores.h"

#include "meta/log/log_entry.h"
#include "meta/log/logging_client.h"

#include "support/fixture_server.h"
#include "support/run_task.h"
#include "support/screenshot.h"

#include <QGraphicsRectItem>
#include <QGraphicsSceneMouseEvent>
#include <QImage>
#include <QJsonObject>
#include <QPointingDevice>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace map;
using testing_support::FixtureServer;
using testing_support::waitFor;

namespace {

// The demo organisation's extent.
const meta::LatLng kDemoCentre{-37.8136, 144.9631};

// The fixture's tile colour (testserver/lib/tile_handlers.mjs).
QColor fixtureColour(const TileIndex &tile)
{
    // Has to match the server's formula exactly. One column further adds 23 to red modulo 200, so
    // neighbours differ. For tile 16/59157/40213, red is (640 + 1360611) % 200 + 40 = 91, green is
    // 115 and blue 62.
    return QColor((tile.z * 40 + tile.x * 23) % 200 + 40, (tile.z * 17 + tile.y * 31) % 200 + 40, (tile.x * 13 + tile.y * 7 + 90) % 200 + 40);
}

store::MapTileLayer fixtureLayer(const std::string &path = "osm/{z}/{x}/{y}.png")
{
    store::MapTileLayer layer;
    layer.urlTemplate = FixtureServer::shared().baseUrl().toString().toStdString() + "/tiles/" + path;
    return layer;
}

// A shown canvas of 800 by 600 that has drawn once. Each test builds its own, so camera and layers
// start afresh, while the tile server behind them is shared.
struct CanvasFixture {
    MapCanvas canvas;

    explicit CanvasFixture(double zoom = 16, MapOptions options = {})
        : canvas([&] {
              options.initialCenter = kDemoCentre;
              options.initialZoom = zoom;
              return options;
          }())
    {
        canvas.resize(800, 600);
        canvas.show();
        // Operations on the controller fail until the first drawing, so a test must not start
        // earlier.
        waitFor([&] { return canvas.controller().isDrawn(); });
    }
    void settle()
    {
        // No pending tiles means that loading is over, not that the result is painted; queued
        // events are handled before a test grabs pixels.
        waitFor([&] { return canvas.pendingTiles() == 0; });
        testing_support::processPendingEvents();
    }
    QImage shown() { return canvas.viewport()->grab().toImage(); }
    const MapCamera &camera() { return canvas.controller().currentCamera(); }
};

// A scene item that takes the presses on it, as a marker of a vector layer does.
class PressTaker final : public QGraphicsRectItem {
public:
    using QGraphicsRectItem::QGraphicsRectItem;
    int presses = 0;

protected:
    // Accepting the press makes this item the scene's mouse grabber, so the moves and the release
    // that follow go to it as well.
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override
    {
        ++presses;
        event->accept();
    }
};

} // namespace

TEST(MapCanvasTest, TheCameraCentreShowsInTheMiddleAtEveryRotation)
{
    CanvasFixture f;
    for (double rotation : {0.0, 37.0, 90.0}) {
        ASSERT_TRUE(f.canvas.controller().move(kDemoCentre, 16.4).isSuccess());
        ASSERT_TRUE(f.canvas.controller().rotate(rotation).isSuccess());
        // The centre is the fixed point of every turn, so it alone would not show a wrong
        // rotation; the second point does.
        for (const meta::LatLng point : {kDemoCentre, meta::LatLng{-37.812, 144.96}}) {
            const QPointF scene = MapCanvas::scenePoint(project(point, 16.4), 16.4);
            // Two paths must lead to the same pixel: the scene position through the view's
            // transform, and the camera's own conversion. If they disagreed, items in the scene
            // would show away from where the camera places their coordinates.
            const QPointF shown = f.canvas.viewportTransform().map(scene);
            const QPointF expected = f.camera().latLngToScreen(point);
            EXPECT_NEAR(shown.x(), expected.x(), 1e-3) << rotation;
            EXPECT_NEAR(shown.y(), expected.y(), 1e-3) << rotation;
        }
    }
}

TEST(MapCanvasTest, TilesTheBackgroundAndTheLogo)
{
    FixtureServer::shared().reset();
    CanvasFixture f;
    f.canvas.setTileLayers({fixtureLayer()});
    f.settle();
    const TileIndex middle = tileAt(kDemoCentre, 16);
    const QImage shown = f.shown();
    // A pixel inside the middle tile, away from its grid lines.
    const QPointF inside = f.camera().latLngToScreen(unproject(QPointF((middle.x + 0.3) * 256, (middle.y + 0.3) * 256), 16));
    EXPECT_EQ(shown.pixelColor(inside.toPoint()), fixtureColour(middle));
    // 800 px span at least 4 columns of 256 px and 600 px at least 3 rows, hence 12.
    EXPECT_GE(f.canvas.drawnTiles(0).size(), 12u);

    // North of the world no tile is drawn.
    ASSERT_TRUE(f.canvas.controller().move({86, 144.96}, 16).isSuccess());
    f.settle();
    // The centre at latitude 86 is already beyond the Mercator limit near 85.05, and this pixel
    // lies another 280 px north, so only the background can show.
    EXPECT_EQ(f.shown().pixel(400, 20), 0xFFE0E0E0u);

    // A tile whose address cannot be built shows the logo.
    f.canvas.setTileLayers({fixtureLayer("osm/{z}/{x}/{y}.png?key={accessKey}")});
    ASSERT_TRUE(f.canvas.controller().move(kDemoCentre, 16).isSuccess());
    // A tile without an address must also leave the pending count, or this would keep waiting.
    f.settle();
    EXPECT_FALSE(f.canvas.drawnTiles(0).empty());
    EXPECT_NE(f.shown().pixel(400, 300), 0xFFE0E0E0u);
    EXPECT_TRUE(FixtureServer::shared().journal("tile").size() > 0);

    // The failure was logged without the address, whose query may carry a key.
    bool logged = false;
    const std::string address = FixtureServer::shared().baseUrl().toString().toStdString() + "/tiles/";
    for (const meta::LogEntry &entry : meta::loggingClient().view()) {
        // Message and error text are joined because the address could turn up in either; absent
        // parts count as empty.
        const std::string text = entry.message().value_or("") +
                                 (entry.result() && entry.result()->error ? entry.result()->error->message().value_or("") : "");
        EXPECT_EQ(text.find(address), std::string::npos) << text;
        // Finding no address proves little if nothing was logged, so one entry must also name the
        // unfilled placeholder.
        logged = logged || text.find("{accessKey}") != std::string::npos;
    }
    EXPECT_TRUE(logged);
}

TEST(MapCanvasTest, TheParentLevelStandsInWhileALevelLoads)
{
    FixtureServer &server = FixtureServer::shared();
    server.reset();
    CanvasFixture f;
    f.canvas.setTileLayers({fixtureLayer()});
    f.settle();
    // Holds back up to 100 tile answers by 400 ms each. The tiles of level 16 are loaded by now,
    // so there is something to stand in while level 17 is on its way.
    server.injectFault({{"method", "tile"}, {"kind", "delay"}, {"delayMs", 400}, {"count", 100}});
    ASSERT_TRUE(f.canvas.controller().move(kDemoCentre, 17).isSuccess());
    EXPECT_GT(f.canvas.pendingTiles(), 0);
    const auto drawn = f.canvas.drawnTiles(0);
    // all_of is true for an empty list, which is why the list is checked for content as well.
    EXPECT_TRUE(std::all_of(drawn.begin(), drawn.end(), [](const TileIndex &t) { return t.z == 16; }));
    EXPECT_FALSE(drawn.empty());
    EXPECT_NE(f.shown().pixel(400, 300), 0xFFE0E0E0u) << "no blank flash";
    f.settle();
    const auto loaded = f.canvas.drawnTiles(0);
    EXPECT_TRUE(std::all_of(loaded.begin(), loaded.end(), [](const TileIndex &t) { return t.z == 17; }));
    // Clears what is left of the fault, which could otherwise slow the tiles of later tests on the
    // shared server.
    server.reset();
}

TEST(MapCanvasTest, GesturesAsQTestEvents)
{
    struct Case {
        const char *name;
        MapGesture flag;
        std::function<void(CanvasFixture &)> act;
        // Returns whether the camera changed as expected instead of checking it, so that one
        // predicate serves both runs: true with the flag on, false with it off.
        std::function<bool(const MapCamera &before, const MapCamera &after)> moved;
    };
    const auto centreMoved = [](const MapCamera &a, const MapCamera &b) { return !(a.center() == b.center()); };
    const std::vector<Case> cases{
        {"drag pans", MapGesture::Drag,
         [](CanvasFixture &f) {
             QWidget *v = f.canvas.viewport();
             QTest::mousePress(v, Qt::LeftButton, {}, QPoint(400, 300));
             QTest::mouseMove(v, QPoint(430, 310));
             QTest::mouseMove(v, QPoint(480, 340));
             QTest::mouseRelease(v, Qt::LeftButton, {}, QPoint(480, 340));
         },
         centreMoved},
        {"the wheel zooms", MapGesture::ScrollWheelZoom,
         [](CanvasFixture &f) {
             // The empty point is the pixel delta, the one after it the angle delta; 120 is one
             // notch of a usual wheel and adds 0.3 to the zoom.
             QWheelEvent wheel(QPointF(200, 200), f.canvas.viewport()->mapToGlobal(QPointF(200, 200)), QPoint(), QPoint(0, 120),
                               Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
             QCoreApplication::sendEvent(f.canvas.viewport(), &wheel);
         },
         [](const MapCamera &a, const MapCamera &b) { return std::abs(b.zoom() - a.zoom() - 0.3) < 1e-9; }},
        {"a double click zooms in", MapGesture::DoubleTapZoom,
         [](CanvasFixture &f) {
             // As the platform sends it: the second press comes before the double click.
             QWidget *v = f.canvas.viewport();
             QTest::mouseClick(v, Qt::LeftButton, {}, QPoint(400, 300));
             QTest::mousePress(v, Qt::LeftButton, {}, QPoint(400, 300));
             QTest::mouseDClick(v, Qt::LeftButton, {}, QPoint(400, 300));
             QTest::mouseRelease(v, Qt::LeftButton, {}, QPoint(400, 300));
         },
         [](const MapCamera &a, const MapCamera &b) { return b.zoom() == a.zoom() + 1; }},
        {"pinch zooms", MapGesture::PinchZoom,
         [](CanvasFixture &f) {
             static QPointingDevice *device = QTest::createTouchDevice();
             QWidget *v = f.canvas.viewport();
             // The touch sequence is sent when the temporary dies at the end of the statement, so
             // both fingers of one statement arrive in one event.
             QTest::touchEvent(v, device).press(0, QPoint(300, 300)).press(1, QPoint(500, 300));
             QTest::touchEvent(v, device).move(0, QPoint(250, 300)).move(1, QPoint(550, 300));
             QTest::touchEvent(v, device).move(0, QPoint(200, 300)).move(1, QPoint(600, 300));
             QTest::touchEvent(v, device).release(0, QPoint(200, 300)).release(1, QPoint(600, 300));
         },
         [](const MapCamera &a, const MapCamera &b) { return std::abs(b.zoom() - a.zoom() - 1) < 1e-6; }},
        {"a held key and the cursor rotate", MapGesture::Rotate,
         [](CanvasFixture &f) {
             QWidget *v = f.canvas.viewport();
             // The key goes to the canvas, the mouse to its viewport. QTest::mouseMove takes no
             // modifiers, so the turn has to come from what the key or the press announced.
             QTest::keyPress(&f.canvas, Qt::Key_Control);
             QTest::mousePress(v, Qt::LeftButton, Qt::ControlModifier, QPoint(400, 100));
             QTest::mouseMove(v, QPoint(600, 300));
             QTest::mouseRelease(v, Qt::LeftButton, Qt::ControlModifier, QPoint(600, 300));
             QTest::keyRelease(&f.canvas, Qt::Key_Control);
         },
         [](const MapCamera &a, const MapCamera &b) { return std::abs(std::abs(b.rotation() - a.rotation()) - 90) < 1e-6; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        {
            CanvasFixture f;
            const MapCamera before = f.camera();
            c.act(f);
            EXPECT_TRUE(c.moved(before, f.camera()));
        }
        {
            MapOptions options;
            // With rotation off, a drag with the held key pans instead; that passes, as the row's
            // predicate looks at the rotation alone.
            options.interaction.flags = MapGestures(MapGesture::All) & ~MapGestures(c.flag);
            CanvasFixture f(16, options);
            const MapCamera before = f.camera();
            c.act(f);
            EXPECT_FALSE(c.moved(before, f.camera())) << "with its flag off";
        }
    }
}

TEST(MapCanvasTest, ALayerItemThatTakesAPressKeepsItFromTheMap)
{
    CanvasFixture f;
    auto *marker = new PressTaker(QRectF(-1, -1, 2, 2));
    // Keeps the item's size in screen pixels, so the 40 px square set below covers 380 to 420 by
    // 280 to 320 around the view's middle.
    marker->setFlag(QGraphicsItem::ItemIgnoresTransformations);
    marker->setRect(-20, -20, 40, 40);
    marker->setPos(MapCanvas::scenePoint(project(kDemoCentre, 16), 16));
    f.canvas.scene()->addItem(marker);
    const MapCamera before = f.camera();
    QWidget *v = f.canvas.viewport();
    QTest::mousePress(v, Qt::LeftButton, {}, QPoint(400, 300));
    // On the bare map this drag would pan by (80, 40), so an equal camera shows that the item kept
    // the whole sequence.
    QTest::mouseMove(v, QPoint(480, 340));
    QTest::mouseRelease(v, Qt::LeftButton, {}, QPoint(480, 340));
    EXPECT_EQ(marker->presses, 1);
    EXPECT_EQ(f.camera(), before);
    // Beside the marker the map pans.
    QTest::mousePress(v, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(v, QPoint(150, 150));
    QTest::mouseRelease(v, Qt::LeftButton, {}, QPoint(150, 150));
    EXPECT_FALSE(f.camera() == before);
}

TEST(MapCanvasTest, TheDemoExtentOverTheFixtureTiles)
{
    FixtureServer::shared().reset();
    CanvasFixture f;
    f.canvas.resize(1024, 768);
    f.canvas.setTileLayers({fixtureLayer()});
    f.settle();
    testing_support::saveScreenshot(&f.canvas, QStringLiteral("map_canvas_demo_extent_z16"));
    ASSERT_TRUE(f.canvas.controller().rotate(30).isSuccess());
    // The turned view reaches further: 1024 * sin 30 + 768 * cos 30 is about 1177 px from north to
    // south instead of 768, so more tiles may have to load before the grab.
    f.settle();
    const QImage rotated = f.shown();
    EXPECT_EQ(rotated.pixelColor(512, 384).rgb() == 0xFFE0E0E0u, false);
    testing_support::saveScreenshot(&f.canvas, QStringLiteral("map_canvas_demo_extent_z16_rotated_30"));
    EXPECT_EQ(f.camera().rotation(), 30);
}
