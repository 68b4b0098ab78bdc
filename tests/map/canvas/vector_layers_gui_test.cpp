// The vector layers on the canvas, offscreen and on a fake clock: where markers stand and how
// they turn, whose callbacks their presses reach, what their keys keep across rebuilds, how
// lines and polygons look at every zoom and what culling leaves out, how markers cluster and
// regroup after a zoom, what a tap and a long press on a cluster do, the stack's rebuilds while
// moving, a layer drawn at once or in slices shown again for each change of its view, and
// screenshots of 10⁴ markers with a polygon and a geo-fence line over the fixture's tiles.
#include "map/canvas/core/map_camera.h"
#include "map/canvas/core/map_controller.h"
#include "map/canvas/core/web_mercator.h"
#include "map/canvas/layers/map_layer_stack.h"
#include "map/canvas/layers/marker_cluster_layer_item.h"
#include "map/canvas/layers/marker_layer_item.h"
#include "map/canvas/layers/polygon_layer_item.h"
#include "map/canvas/layers/polyline_layer_item.h"
#include "map/canvas/layers/sliced_layer_paint.h"
#include "map/canvas/map_canvas.h"

#include "store/tile_cache_stores.h"

#include "support/fake_clock.h"
#include "support/fixture_server.h"
#include "support/run_task.h"
#include "support/screenshot.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGraphicsScene>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QRandomGenerator>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace map;
using testing_support::FakeClock;
using testing_support::waitFor;

namespace {

// Each canvas starts here and move() returns here, so this point lies at pixel (400, 300) of the
// usual 800 x 600 view.
const meta::LatLng kCentre{-37.8136, 144.9631};
// What the canvas shows where nothing is drawn. Tests compare it exactly to prove that a spot was
// left open.
constexpr QRgb kBackground = 0xFFE0E0E0;

// A face that fills its box with one colour.
class SolidFace final : public MarkerFace {
public:
    explicit SolidFace(QRgb color, FaceAnimation animation = {}, bool selected = false, bool round = false)
        : m_color(color), m_animation(animation), m_selected(selected), m_round(round)
    {
    }
    // Contains the colour and the shape that paint() draws from, so faces that look different have
    // different keys. The animation is left out, because paint() ignores the frame it is given.
    QString cacheKey() const override
    {
        return QStringLiteral("solid|%1|%2|%3").arg(m_color, 0, 16).arg(m_selected).arg(m_round);
    }
    // Without a pen the colour ends exactly at the box, so pixel checks close to a marker's edge
    // hold.
    void paint(QPainter &painter, const QRectF &box, const FaceFrame &) const override
    {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(m_color));
        if (m_round)
            painter.drawEllipse(box);
        else
            painter.drawRect(box);
    }
    FaceAnimation animation() const override { return m_animation; }
    bool selected() const override { return m_selected; }

private:
    QRgb m_color;
    FaceAnimation m_animation;
    bool m_selected;
    bool m_round;
};

MarkerFacePtr solid(QRgb color, FaceAnimation animation = {}, bool selected = false)
{
    return std::make_shared<SolidFace>(color, animation, selected);
}

// The clock is declared before the canvas: it is already in place when the canvas is built and
// outlives it, so the animations and press timers follow advance() instead of real time.
struct LayersFixture {
    FakeClock clock;
    MapCanvas canvas;
    std::vector<QPointF> mapTaps, mapLongPresses;

    // The canvas takes its options when it is built, so a lambda puts them together in the
    // initialiser list. The callbacks are set after the first drawing. They record presses that
    // reached the map, which lets a test prove that a marker kept one for itself.
    explicit LayersFixture(double zoom = 16, QSize size = QSize(800, 600))
        : canvas([&] {
              MapOptions options;
              options.initialCenter = kCentre;
              options.initialZoom = zoom;
              return options;
          }())
    {
        canvas.resize(size);
        canvas.show();
        waitFor([&] { return canvas.controller().isDrawn(); });
        canvas.controller().enableCallbacks(MapCallbacks{
            [this](const QPointF &at, const meta::LatLng &) { mapTaps.push_back(at); },
            [this](const QPointF &at, const meta::LatLng &) { mapLongPresses.push_back(at); },
            {},
        });
    }
    // Reads the camera anew at each call, so at() and screen() follow a move. A position taken
    // before a move has to be converted again afterwards.
    const MapCamera &camera() { return canvas.controller().currentCamera(); }
    meta::LatLng at(const QPointF &offset) { return camera().screenToLatLng(offset); }
    QPointF screen(const meta::LatLng &point) { return camera().latLngToScreen(point); }
    // Grabbing paints the viewport. Tests therefore also call it just to bring counters such as
    // drawnSegments() up to date.
    QImage shown() { return canvas.viewport()->grab().toImage(); }
    QRgb pixel(const QPointF &offset) { return shown().pixel(offset.toPoint()); }
    // The scene owns the item from here on, so tests never delete it.
    template <class Item> Item *add(Item *item)
    {
        canvas.scene()->addItem(item);
        item->setZValue(MapLayerStack::kBaseZ);
        return item;
    }
    // Returns nothing because the ASSERT macros need a void function. A call without a rotation
    // also turns the map back to 0.
    void move(double zoom, double rotation = 0)
    {
        ASSERT_TRUE(canvas.controller().move(kCentre, zoom).isSuccess());
        ASSERT_TRUE(canvas.controller().rotate(rotation).isSuccess());
    }
};

MapMarker marker(const QString &key, const meta::LatLng &point, MarkerFacePtr face, QSizeF size = QSizeF(30, 30))
{
    MapMarker m;
    m.key = key;
    m.point = point;
    m.face = std::move(face);
    m.size = size;
    return m;
}

// Leaves some room for smoothed edges, but neither the green faces nor the grey background come
// near these limits.
bool isRed(QRgb c)
{
    return qRed(c) > 200 && qGreen(c) < 80 && qBlue(c) < 80;
}

} // namespace

// The sizes decide which pixels can be checked. The place is 37 x 41, so 17 across and 19 down are
// still inside its halves of 18.5 and 20.5. The bar reaches 30 px to either side of its point, so
// 25 px is on it.
TEST(VectorLayersTest, MarkersStandOnTheirPointsAndTurnWithTheMap)
{
    LayersFixture f;
    auto *item = f.add(new MarkerLayerItem(f.canvas));
    const QPointF middle(400, 300);
    MapMarker place = marker("place", f.at(middle), solid(0xFFFF0000), QSizeF(37, 41));
    MapMarker pin = marker("pin", f.at(QPointF(200, 300)), solid(0xFFFF0000), QSizeF(36, 36));
    // The middle of the pin's lower edge stands on the point, so 3 px above it is red and 3 px
    // below is not.
    pin.alignment = MarkerAlignment::BottomCenter;
    MapMarker bar = marker("bar", f.at(QPointF(600, 300)), solid(0xFFFF0000), QSizeF(60, 8));
    item->setLayer(MarkerLayer{{place, pin, bar}});

    EXPECT_EQ(item->screenBox("place")->center(), middle);
    EXPECT_EQ(item->screenBox("place")->size(), QSizeF(37, 41));
    const QRectF pinBox = *item->screenBox("pin");
    EXPECT_EQ(QPointF(pinBox.center().x(), pinBox.bottom()), QPointF(200, 300));
    EXPECT_TRUE(isRed(f.pixel({200, 297})));
    EXPECT_FALSE(isRed(f.pixel({200, 303}))) << "the pin stands above its point";
    EXPECT_TRUE(isRed(f.pixel({400 - 17, 300 - 19})));
    EXPECT_TRUE(isRed(f.pixel({400 + 17, 300 + 19})));
    EXPECT_TRUE(isRed(f.pixel({625, 300})));

    // At 30° the bar turns with the map: its east end moves up and left, its middle stays.
    f.move(16, 30);
    // The map turns about (400, 300), which moves the bar's own point as well, so its place has to
    // be computed again.
    const QPointF barAnchor = f.screen(bar.point);
    EXPECT_DOUBLE_EQ(item->faceAngle(), -30);
    // 25 px along the turned bar, about 21.7 to the right and 12.5 up. The old spot 25 px to the
    // right now lies 12.5 px beside the bar's axis, outside its half height of 4.
    const QPointF end = barAnchor + QPointF(25 * std::cos(M_PI / 6), -25 * std::sin(M_PI / 6));
    EXPECT_TRUE(isRed(f.pixel(end)));
    EXPECT_FALSE(isRed(f.pixel(barAnchor + QPointF(25, 0))));
    // The hit test has to turn the box just as the drawing does, or presses would count where no
    // marker is seen.
    EXPECT_EQ(item->hitTest(end), std::vector<QString>{"bar"});
    EXPECT_TRUE(item->hitTest(barAnchor + QPointF(25, 0)).empty());

    // Counter-rotated, the face stays upright.
    item->setLayer(MarkerLayer{{bar}, true});
    // The same spot that missed before: with the layer's second field set, the bar lies level
    // again and covers it.
    EXPECT_TRUE(isRed(f.pixel(barAnchor + QPointF(25, 0))));
}

TEST(VectorLayersTest, PressesOnAMarkerReachItsCallbacksAndNotTheMaps)
{
    LayersFixture f;
    auto *item = f.add(new MarkerLayerItem(f.canvas));
    int taps = 0, longPresses = 0;
    MapMarker m = marker("m", f.at({400, 300}), solid(0xFFFF0000));
    m.onTap = [&] { ++taps; };
    m.onLongPress = [&] { ++longPresses; };
    item->setLayer(MarkerLayer{{m}});
    QWidget *v = f.canvas.viewport();

    // 5 px off the point on both axes, well within the 15 px the marker reaches to each side.
    QTest::mousePress(v, Qt::LeftButton, {}, QPoint(405, 305));
    QTest::mouseRelease(v, Qt::LeftButton, {}, QPoint(405, 305));
    // Lets time pass before the checks, so a tap that the map reports late would be counted as
    // well.
    f.clock.advance(meta::Duration(400));
    EXPECT_EQ(taps, 1);

    QTest::mousePress(v, Qt::LeftButton, {}, QPoint(400, 300));
    // The button is still down for these 600 ms, which makes it a long press. The release that
    // follows must not add a tap.
    f.clock.advance(meta::Duration(600));
    QTest::mouseRelease(v, Qt::LeftButton, {}, QPoint(400, 300));
    f.clock.advance(meta::Duration(400));
    EXPECT_EQ(longPresses, 1);
    EXPECT_EQ(taps, 1) << "a long press is no tap";
    EXPECT_TRUE(f.mapTaps.empty());
    EXPECT_TRUE(f.mapLongPresses.empty());

    // A finger's tap is the marker's too.
    static QPointingDevice *finger = QTest::createTouchDevice();
    // Each temporary touch sequence sends its event when it is destroyed at the end of its
    // statement, so press and release arrive as two separate events.
    QTest::touchEvent(v, finger).press(0, QPoint(400, 300));
    QTest::touchEvent(v, finger).release(0, QPoint(400, 300));
    f.clock.advance(meta::Duration(400));
    EXPECT_EQ(taps, 2);
    EXPECT_TRUE(f.mapTaps.empty());
    // Sets the count back to a known value; the drag at the end is checked against it.
    taps = 1;

    // Beside the marker the press is the map's.
    QTest::mousePress(v, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseRelease(v, Qt::LeftButton, {}, QPoint(100, 100));
    f.clock.advance(meta::Duration(400));
    EXPECT_EQ(f.mapTaps.size(), 1u);

    // A drag that starts on the marker pans the map and taps nothing.
    const meta::LatLng before = f.camera().center();
    // The pointer travels 80 px to the right and 40 px down with the button held, too far for a
    // tap although the press began on the marker.
    QTest::mousePress(v, Qt::LeftButton, {}, QPoint(400, 300));
    QTest::mouseMove(v, QPoint(430, 320));
    QTest::mouseMove(v, QPoint(480, 340));
    QTest::mouseRelease(v, Qt::LeftButton, {}, QPoint(480, 340));
    f.clock.advance(meta::Duration(400));
    EXPECT_FALSE(f.camera().center() == before);
    EXPECT_EQ(taps, 1);
}

TEST(VectorLayersTest, KeysKeepAMarkersAnimationAndHoverAcrossRebuilds)
{
    LayersFixture f;
    auto *item = f.add(new MarkerLayerItem(f.canvas));
    // The drop runs once for 700 ms and then stays at 1. The pulse takes 1600 ms in one direction,
    // then runs back, and goes on like that.
    const FaceAnimation drop{meta::Duration(700), false};
    const FaceAnimation pulse{meta::Duration(1600), true};
    item->setLayer(MarkerLayer{{marker("pin", f.at({400, 300}), solid(0xFFFF0000, drop)),
                                marker("gps", f.at({200, 300}), solid(0xFF2196F3, pulse))}});
    f.clock.advance(meta::Duration(350));
    // 350 of 700 ms have passed, so the value is about 0.5. The tolerance allows for an animation
    // that does not run quite linearly.
    EXPECT_NEAR(item->frame("pin")->animation, 0.5, 0.05);
    // The pointer first goes to an empty spot, so the next move really enters the marker.
    QTest::mouseMove(f.canvas.viewport(), QPoint(10, 10));
    QTest::mouseMove(f.canvas.viewport(), QPoint(400, 300));
    EXPECT_TRUE(item->frame("pin")->hovered);

    // The same key goes on dropping; a new key starts its own drop.
    item->setLayer(MarkerLayer{{marker("pin", f.at({400, 300}), solid(0xFFFF0000, drop)),
                                marker("gps", f.at({200, 300}), solid(0xFF2196F3, pulse)),
                                marker("new", f.at({600, 300}), solid(0xFFFF0000, drop))}});
    // A rebuild hands over new marker objects, but state belongs to the key: pin keeps its 0.5 and
    // its hover, while new starts at 0.
    EXPECT_NEAR(item->frame("pin")->animation, 0.5, 0.05);
    EXPECT_TRUE(item->frame("pin")->hovered);
    EXPECT_EQ(item->frame("new")->animation, 0);
    f.clock.advance(meta::Duration(350));
    // 700 ms after its start the pin has arrived and new is half-way, each on its own time.
    EXPECT_EQ(item->frame("pin")->animation, 1);
    EXPECT_NEAR(item->frame("new")->animation, 0.5, 0.05);
    // A pin that dropped does not drop again.
    item->setLayer(MarkerLayer{{marker("pin", f.at({400, 300}), solid(0xFFFF0000, drop)),
                                marker("gps", f.at({200, 300}), solid(0xFF2196F3, pulse))}});
    EXPECT_EQ(item->frame("pin")->animation, 1);

    // The pulse runs forward and back for as long as its marker lives; a marker that was left
    // out and comes back starts again.
    f.clock.advance(meta::Duration(1600 - 700));
    // 700 + 900 = 1600 ms since the start is the far end of the pulse; another 1600 ms bring it
    // back to 0.
    EXPECT_NEAR(item->frame("gps")->animation, 1.0, 0.02);
    f.clock.advance(meta::Duration(1600));
    EXPECT_NEAR(item->frame("gps")->animation, 0.0, 0.02);
    item->setLayer(MarkerLayer{{marker("gps", f.at({200, 300}), solid(0xFF2196F3, pulse))}});
    // A key that is not in the layer has no frame at all. The pin's state went with it, which is
    // why it starts from 0 when it returns below.
    EXPECT_FALSE(item->frame("pin"));
    f.clock.advance(meta::Duration(800));
    // 800 ms into the next forward run, again half-way. Leaving out the other marker did not
    // disturb this one.
    EXPECT_NEAR(item->frame("gps")->animation, 0.5, 0.05);
    item->setLayer(MarkerLayer{{marker("pin", f.at({400, 300}), solid(0xFFFF0000, drop))}});
    EXPECT_EQ(item->frame("pin")->animation, 0) << "a key that was gone starts anew";
}

namespace vector_layers_test {

// The regions the canvas's viewport is painted in.
class PaintedRegions final : public QObject {
public:
    // Watches from construction on. Qt drops an event filter by itself when the filter object is
    // destroyed, so nothing has to be removed.
    explicit PaintedRegions(QWidget *viewport) { viewport->installEventFilter(this); }
    std::vector<QRect> rects;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            rects.push_back(static_cast<QPaintEvent *>(event)->rect());
        // False lets the paint event go on to the viewport; true would swallow it and nothing
        // would be drawn.
        return false;
    }
};

// The scene's changes reach the view in a queued call, the view's repaint in a posted request.
void deliverRepaints()
{
    // One round may queue the work of the next, so a single pass would not be enough to see a
    // repaint.
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
}

} // namespace vector_layers_test

TEST(VectorLayersTest, AnAnimatedMarkerRepaintsItsOwnBoxAndNotTheMap)
{
    using vector_layers_test::deliverRepaints;
    LayersFixture f;
    auto *item = f.add(new MarkerLayerItem(f.canvas));
    const FaceAnimation pulse{meta::Duration(1600), true};
    // The device position breathes for as long as it is shown, also where the view does not reach.
    item->setLayer(MarkerLayer{{marker("gps", f.at({-400, 300}), solid(0xFF2196F3, pulse))}});
    // Works off the repaints caused by showing the layer before the recording starts, so only the
    // animation's own frames are counted.
    deliverRepaints();
    vector_layers_test::PaintedRegions painted(f.canvas.viewport());
    f.clock.advance(meta::Duration(400));
    deliverRepaints();
    EXPECT_TRUE(painted.rects.empty()) << "a frame of a marker out of view painted " << painted.rects.size() << " times";

    item->setLayer(MarkerLayer{{marker("gps", f.at({200, 300}), solid(0xFF2196F3, pulse))}});
    deliverRepaints();
    // Moving the marker into view painted as well; that is dropped here, before the clock goes on.
    painted.rects.clear();
    f.clock.advance(meta::Duration(400));
    deliverRepaints();
    ASSERT_FALSE(painted.rects.empty()) << "the breathing marker was not painted again";
    // The 30 px face around (200, 300) with 4 px to spare on each side: from (181, 281), 38 px
    // wide and high. A repaint of the whole map would reach far beyond it.
    const QRect box(200 - 15 - 4, 300 - 15 - 4, 30 + 8, 30 + 8);
    for (const QRect &rect : painted.rects)
        EXPECT_TRUE(box.contains(rect)) << "painted " << rect.x() << "," << rect.y() << " " << rect.width() << "x"
                                        << rect.height();
    EXPECT_EQ(f.pixel({200, 300}), 0xFF2196F3u) << "the marker's frame shows";
}

// The fade belongs to a key that was already shown and changes its state. A marker that is
// selected when its key first appears has nothing to fade from.
TEST(VectorLayersTest, ASelectionChangeCrossFadesOver500Ms)
{
    LayersFixture f;
    auto *item = f.add(new MarkerLayerItem(f.canvas));
    const meta::LatLng point = f.at({400, 300});
    item->setLayer(MarkerLayer{{marker("a", point, solid(0xFF00AA00))}});
    EXPECT_EQ(item->frame("a")->selection, 0);
    item->setLayer(MarkerLayer{{marker("a", point, solid(0xFFFF0000, {}, true))}});
    f.clock.advance(meta::Duration(250));
    const double half = item->frame("a")->selection;
    // The bounds are wide because the fade need not be linear: half the time only has to give a
    // value clearly between the two ends.
    EXPECT_GT(half, 0.2);
    EXPECT_LT(half, 0.95);
    f.clock.advance(meta::Duration(250));
    EXPECT_EQ(item->frame("a")->selection, 1);
    EXPECT_TRUE(isRed(f.pixel({400, 300})));
    // A new key that comes selected shows selected at once.
    item->setLayer(MarkerLayer{{marker("b", point, solid(0xFFFF0000, {}, true))}});
    EXPECT_EQ(item->frame("b")->selection, 1);
}

TEST(VectorLayersTest, LinesKeepTheirScreenWidthAndDotsFitEachLine)
{
    LayersFixture f;
    auto *item = f.add(new PolylineLayerItem(f.canvas));
    // Counts the blue pixels of one column in a band of 50 px on either side of the line, which is
    // its thickness on screen.
    const auto thickness = [&](int x) {
        const QImage image = f.shown();
        int count = 0;
        for (int y = 250; y < 350; ++y)
            count += qBlue(image.pixel(x, y)) > 200 && qRed(image.pixel(x, y)) < 120;
        return count;
    };
    // The ends are computed after each move, so the line spans the same 600 px at every zoom while
    // its length on the ground differs greatly. A width scaled with the map would fail here.
    for (const double zoom : {10.0, 16.0, 18.5}) {
        f.move(zoom);
        MapPolyline line;
        line.points = {f.at({100, 300}), f.at({700, 300})};
        line.width = 6;
        line.color = 0xFF0000FF;
        item->setLayer(PolylineLayer{{line}});
        EXPECT_NEAR(thickness(400), 6, 1) << zoom;
    }

    // Dotted, 4 px: dots 6 px apart, the last one on the line's end.
    MapPolyline dotted;
    // 600 px at 6 px a step make 100 gaps and so 101 dots, counting the one on each end.
    dotted.points = {f.at({100, 300}), f.at({700, 300})};
    dotted.width = 4;
    dotted.color = 0xFF0000FF;
    dotted.pattern = StrokePattern::dotted();
    item->setLayer(PolylineLayer{{dotted}});
    const QImage image = f.shown();
    // Counts the changes from uncoloured to coloured, so a dot several pixels wide counts once.
    // The scan begins and ends 5 px outside the line to take in the end dots whole.
    int dots = 0;
    bool inDot = false;
    for (int x = 95; x <= 705; ++x) {
        const bool coloured = qBlue(image.pixel(x, 300)) > 200 && qRed(image.pixel(x, 300)) < 150;
        dots += coloured && !inDot;
        inDot = coloured;
    }
    EXPECT_EQ(dots, 101);
    EXPECT_GT(qBlue(image.pixel(700, 300)), 200) << "a dot ends the line";
    EXPECT_GT(qBlue(image.pixel(100, 300)), 200);
}

TEST(VectorLayersTest, CullingAndTheMinimumHitBox)
{
    LayersFixture f;
    auto *item = f.add(new PolylineLayerItem(f.canvas));
    MapPolyline fence;
    // In view, just beyond the margin, far beyond, and back.
    fence.points = {f.at({100, 100}), f.at({700, 100}), f.at({815, 110}), f.at({5000, 150}), f.at({5000, 500}), f.at({700, 520})};
    fence.width = 2;
    fence.color = 0xFFF44336;
    PolylineLayer culled{{fence}};
    culled.culling = true;
    item->setLayer(culled);
    // The counter belongs to painting, so the layer has to be drawn before it is read.
    f.shown();
    // 100→700, 700→815 (within the 10 px margin) and 5000→700 are drawn; 815→5000 and
    // 5000→5000 lie beyond the margin.
    EXPECT_EQ(item->drawnSegments(), 3u);
    PolylineLayer all = culled;
    all.culling = false;
    item->setLayer(all);
    f.shown();
    // Six points make five segments; without culling they are all drawn, wherever they lie.
    EXPECT_EQ(item->drawnSegments(), 5u);

    // A 2 px line is hit within 5 px (half the 10 px box); a 30 px line within 15 px.
    EXPECT_EQ(item->hitTest({400, 104.5}), std::vector<std::size_t>{0});
    EXPECT_TRUE(item->hitTest({400, 106}).empty());
    // From here on half the line's own width, 15 px, is larger than the smallest hit distance and
    // decides: 14 px away hits, 16 px misses.
    all.lines.front().width = 30;
    item->setLayer(all);
    EXPECT_EQ(item->hitTest({400, 114}), std::vector<std::size_t>{0});
    EXPECT_TRUE(item->hitTest({400, 116}).empty());
}

TEST(VectorLayersTest, PolygonsKeepTheirHolesOpenAndFollowTheirCullingFlag)
{
    LayersFixture f;
    auto *item = f.add(new PolygonLayerItem(f.canvas));
    MapPolygon polygon;
    polygon.points = {f.at({200, 150}), f.at({600, 150}), f.at({600, 450}), f.at({200, 450})};
    // The hole spans (350, 250) to (450, 350). Its middle shows the background and is no hit, and
    // its edge at x = 350 has the red border.
    polygon.holes = {{f.at({350, 250}), f.at({450, 250}), f.at({450, 350}), f.at({350, 350})}};
    polygon.fillColor = 0xFF00AA00;
    polygon.borderWidth = 4;
    polygon.borderColor = 0xFFFF0000;
    item->setLayer(PolygonLayer{{polygon}});
    EXPECT_EQ(f.pixel({250, 200}), 0xFF00AA00u);
    EXPECT_EQ(f.pixel({400, 300}), kBackground) << "the hole is open";
    EXPECT_TRUE(isRed(f.pixel({200, 300})));
    EXPECT_TRUE(isRed(f.pixel({350, 300}))) << "holes have their border too";
    EXPECT_EQ(item->hitTest({250, 200}), std::vector<std::size_t>{0});
    EXPECT_TRUE(item->hitTest({400, 300}).empty());

    // A fill of alpha 0 lets the map through.
    polygon.fillColor = 0x00FF00FF;
    // The colour bits of this fill are set on purpose: with an alpha of 0 none of them may show.
    item->setLayer(PolygonLayer{{polygon}});
    EXPECT_EQ(f.pixel({250, 200}), kBackground);

    // Off screen: culled with culling on, drawn with it off.
    MapPolygon away = polygon;
    // Starts at x = 2000 in a view 800 px wide, so no part of it can be seen. Only the number of
    // drawn polygons tells the two settings apart.
    away.points = {f.at({2000, 150}), f.at({2400, 150}), f.at({2400, 450})};
    away.holes.clear();
    PolygonLayer layer{{away}};
    layer.culling = true;
    item->setLayer(layer);
    f.shown();
    EXPECT_EQ(item->drawnPolygons(), 0u);
    layer.culling = false;
    item->setLayer(layer);
    f.shown();
    EXPECT_EQ(item->drawnPolygons(), 1u);
}

TEST(VectorLayersTest, RingsAreSimplifiedInScreenPixels)
{
    LayersFixture f(17);
    auto *item = f.add(new PolygonLayerItem(f.canvas));
    MapPolygon ring;
    // 50 points on a circle of 150 px radius lie about 19 px apart at zoom 17, far enough that
    // each is kept. Eleven levels lower everything is 2048 times smaller and the radius is about
    // 0.07 px, so the ring shrinks to the three points a polygon needs.
    for (int i = 0; i < 50; ++i)
        ring.points.push_back(f.at(QPointF(400 + 150 * std::cos(2 * M_PI * i / 50), 300 + 150 * std::sin(2 * M_PI * i / 50))));
    ring.borderWidth = 2;
    PolygonLayer layer{{ring}};
    layer.culling = false;
    item->setLayer(layer);
    f.shown();
    EXPECT_EQ(item->drawnVertices(), 50u);
    f.move(6);
    f.shown();
    EXPECT_EQ(item->drawnVertices(), 3u);
}

// The layer still groups at zoom 16.5, whose whole level is 16, and stops at 17, where even
// markers 20 px apart stay single.
TEST(VectorLayersTest, MarkersClusterWithin150PxUpToTheirZoom)
{
    struct Case {
        const char *name;
        double zoom;
        double apart; // screen pixels at that zoom
        bool grouped;
    };
    // maxClusteringZoom 16 stands for a threshold T of 15.
    const std::vector<Case> cases{
        {"140 px at zoom 15", 15, 140, true},
        {"160 px at zoom 15", 15, 160, false},
        {"140 px at zoom 16.5", 16.5, 140, true},
        {"20 px at zoom 17", 17, 20, false},
    };
    for (const Case &c : cases) {
        // A new view for each case, so that the distance is measured in pixels of that case's
        // zoom.
        LayersFixture f(c.zoom);
        auto *item = f.add(new MarkerClusterLayerItem(f.canvas));
        MarkerClusterLayerOptions options;
        options.maxClusteringZoom = 16;
        options.markers = {marker("a", f.at({300, 300}), solid(0xFF00AA00)), marker("b", f.at({300 + c.apart, 300}), solid(0xFF00AA00))};
        item->setOptions(options);
        const QString shown = *item->shownKeyOf("a");
        // Two markers are grouped when they are shown under the same key. A group's key is made
        // from its first marker, here a; a single marker is shown under its own.
        EXPECT_EQ(shown == *item->shownKeyOf("b"), c.grouped) << c.name;
        EXPECT_EQ(shown, c.grouped ? MarkerClusterLayerItem::clusterKey("a") : QString("a")) << c.name;
    }
}

TEST(VectorLayersTest, AMoveToAnotherZoomRegroupsBeforeTheMarkersAreDrawnOrLookedAt)
{
    LayersFixture f(15);
    auto *item = f.add(new MarkerClusterLayerItem(f.canvas));
    MarkerClusterLayerOptions options;
    options.maxClusteringZoom = 16;
    const meta::LatLng a = f.at({300, 300});
    // 140 px apart at zoom 15, within the 150 px for grouping, so the test starts from a cluster.
    options.markers = {marker("a", a, solid(0xFFFF0000)), marker("b", f.at({440, 300}), solid(0xFFFF0000))};
    item->setOptions(options);
    ASSERT_EQ(*item->shownKeyOf("a"), MarkerClusterLayerItem::clusterKey("a"));

    // Above the clustering zoom each marker stands alone: in the drawing, the lookups and a tap.
    f.move(17);
    // Marker a began 100 px left of the middle. Two levels up this is 400 px, which puts it at x =
    // 0, where the right half of its face is still in view.
    EXPECT_TRUE(isRed(f.pixel(f.screen(a))));
    EXPECT_EQ(item->hitTest(f.screen(a)), std::vector<QString>{"a"});
    EXPECT_EQ(*item->shownKeyOf("b"), QString("b"));

    // Moved while hidden, the layer shows the groups of the zoom it is shown at.
    item->hide();
    // The zoom changes while the item is hidden, so the groups have to be right again by the time
    // it is shown and asked.
    f.move(15);
    item->show();
    EXPECT_EQ(*item->shownKeyOf("a"), MarkerClusterLayerItem::clusterKey("a"));
    for (const QString &hit : item->hitTest(f.screen(a)))
        EXPECT_NE(hit, QString("a")) << "no lone marker a under its group";
}

TEST(VectorLayersTest, AClusterShowsItsCountAndALoneMarkerItsOwnFace)
{
    LayersFixture f(12);
    auto *item = f.add(new MarkerClusterLayerItem(f.canvas));
    MarkerClusterLayerOptions options;
    options.maxClusteringZoom = 16;
    std::size_t given = 0;
    // 40 columns and 25 rows, one pixel apart, fill a block from (300, 300) to (339, 324). The
    // lone marker is more than 300 px away and can't join it.
    for (int i = 0; i < 1000; ++i)
        options.markers.push_back(marker(QString::number(i), f.at(QPointF(300 + i % 40, 300 + i / 40)), solid(0xFF00AA00)));
    options.markers.push_back(marker("alone", f.at({650, 300}), solid(0xFFFF0000)));
    // Records how many members the group has. Returning no face asks the layer for its own badge
    // with the count.
    options.clusterFace = [&](const std::vector<const MapMarker *> &members) -> MarkerFacePtr {
        given = members.size();
        return nullptr; // the count badge
    };
    item->setOptions(options);
    EXPECT_EQ(given, 1000u);
    const QImage image = f.shown();
    // The block's middle is near (319.5, 312), so this pixel is on the badge but 16 px above its
    // middle, away from the text.
    EXPECT_EQ(image.pixel(319, 296), 0xFF3366FFu) << "the badge";
    EXPECT_TRUE(isRed(image.pixel(650, 300))) << "a group of one is its own marker";
    EXPECT_EQ(item->hitTest({650, 300}), std::vector<QString>{"alone"});
    testing_support::saveScreenshot(&f.canvas, QStringLiteral("map_cluster_badge_999_plus"));
}

TEST(VectorLayersTest, ATapOnAClusterFitsItsMarkersAndShowsItsArea)
{
    LayersFixture f(12);
    auto *item = f.add(new MarkerClusterLayerItem(f.canvas));
    MarkerClusterLayerOptions options;
    options.maxClusteringZoom = 16;
    options.markers = {marker("a", f.at({400, 300}), solid(0xFF00AA00)), marker("b", f.at({420, 300}), solid(0xFF00AA00)),
                       marker("c", f.at({410, 320}), solid(0xFF00AA00))};
    item->setOptions(options);
    // A copy, because camera() returns a reference to the current camera and the animation is
    // about to change it.
    const MapCamera start = f.camera();
    // The view that the tap should end in, computed separately: the marker bounds with 50 px of
    // padding and a zoom of at most 17. Marker a gives one corner; the other takes its latitude
    // from c and its longitude from b.
    const MapCamera target = fitBounds(start,
                                       meta::LatLngBounds({options.markers[0].point.latitude, options.markers[0].point.longitude},
                                                          {options.markers[2].point.latitude, options.markers[1].point.longitude}),
                                       FitBoundsOptions{50, 0, 17});
    QWidget *v = f.canvas.viewport();
    // The badge stands at the mean of its markers, (410, 306.7), which is 10 px right of and 7 px
    // below a.
    const QPoint badge = f.screen(item->options().markers[0].point).toPoint() + QPoint(10, 7);
    QTest::mouseClick(v, Qt::LeftButton, {}, badge);
    // The area appears with the tap itself, before the camera has moved; three markers give three
    // corners.
    EXPECT_EQ(item->shownArea().size(), 3u);
    // After half of the 500 ms the zoom has to lie strictly between start and target, which shows
    // an animated move and not a jump.
    f.clock.advance(meta::Duration(250));
    EXPECT_GT(f.camera().zoom(), start.zoom());
    EXPECT_LT(f.camera().zoom(), target.zoom());
    f.clock.advance(meta::Duration(250));
    EXPECT_NEAR(f.camera().zoom(), target.zoom(), 1e-9);
    EXPECT_NEAR(f.camera().center().latitude, target.center().latitude, 1e-9);
    for (const MapMarker &m : item->options().markers) {
        const QPointF at = f.screen(m.point);
        // The smallest distance of a marker to the four edges must keep the padding; the tiny
        // allowance is for rounding.
        EXPECT_GE(std::min({at.x(), at.y(), 800 - at.x(), 600 - at.y()}), 50 - 1e-6);
    }
    EXPECT_TRUE(f.mapTaps.empty());
    // The area: 0x1F000000 over the background inside, a 3 px 0xFF448AFF border.
    const QPointF a = f.screen(options.markers[0].point), b = f.screen(options.markers[1].point), c = f.screen(options.markers[2].point);
    const QColor inside = QColor::fromRgb(f.pixel((a + b + c) / 3));
    // 0x1F is 31 of 255, a cover of about 12 percent black. Over the background's 224 this leaves
    // 224 * (1 - 31 / 255), or about 197.
    EXPECT_NEAR(inside.red(), 197, 2);
    EXPECT_EQ(inside.red(), inside.blue());
    const QImage area = f.shown();
    const QPoint edge = ((a + b) / 2).toPoint();
    // Checks seven pixels across the middle of one side. Smoothing may tint the outer rows of the
    // border, so two pixels of the exact colour are enough.
    int border = 0;
    for (int dy = -3; dy <= 3; ++dy)
        border += area.pixel(edge + QPoint(0, dy)) == 0xFF448AFFu;
    EXPECT_GE(border, 2) << "a 3 px border";
    testing_support::saveScreenshot(&f.canvas, QStringLiteral("map_cluster_tapped_area"));

    // Markers a metre apart: the fit stops at zoom 17, where nothing clusters any more.
    f.move(12);
    options.markers = {marker("a", kCentre, solid(0xFF00AA00)), marker("b", {kCentre.latitude + 0.00001, kCentre.longitude}, solid(0xFF00AA00)),
                       marker("c", {kCentre.latitude, kCentre.longitude + 0.00001}, solid(0xFF00AA00))};
    item->setOptions(options);
    QTest::mouseClick(v, Qt::LeftButton, {}, QPoint(400, 300));
    f.clock.advance(meta::Duration(500));
    EXPECT_EQ(f.camera().zoom(), 17);
    // Clustering ends at 16 here, so at 17 the marker is shown under its own key although its
    // neighbours are only a metre away.
    EXPECT_EQ(*item->shownKeyOf("a"), "a");
}

TEST(VectorLayersTest, AClusterThatCannotSplitSpreadsOnACircleOrASpiral)
{
    // Eight markers are the most that stand on a circle in this test; with nine the layer changes
    // to a spiral.
    for (const int count : {8, 9}) {
        LayersFixture f(12);
        auto *item = f.add(new MarkerClusterLayerItem(f.canvas));
        MarkerClusterLayerOptions options;
        // All markers share one point, so no zoom could part them. The tap has to spread them
        // instead of moving the camera.
        options.maxClusteringZoom = 20;
        for (int i = 0; i < count; ++i)
            options.markers.push_back(marker(QString::number(i), kCentre, solid(0xFF00AA00), QSizeF(12, 12)));
        item->setOptions(options);
        QTest::mouseClick(f.canvas.viewport(), Qt::LeftButton, {}, QPoint(400, 300));
        EXPECT_EQ(f.camera().zoom(), 12) << "no zoom";
        EXPECT_EQ(item->spreadKeys().size(), std::size_t(count));
        f.clock.advance(meta::Duration(250));
        // Half-way through the 500 ms the markers are still on their way out, nearer to the middle
        // than at the end.
        const double halfway = QLineF(item->screenBox("0")->center(), QPointF(400, 300)).length();
        f.clock.advance(meta::Duration(250));
        std::vector<double> distances;
        for (int i = 0; i < count; ++i)
            distances.push_back(QLineF(item->screenBox(QString::number(i))->center(), QPointF(400, 300)).length());
        EXPECT_LT(halfway, distances[0]);
        if (count == 8) {
            // On the circle each marker ends up 40 px from the middle. On the spiral the distance
            // differs from the first to the last.
            for (const double d : distances)
                EXPECT_NEAR(d, 40, 1e-6);
        } else {
            EXPECT_LT(distances.front(), distances.back()) << "a spiral";
        }
        testing_support::saveScreenshot(&f.canvas, QStringLiteral("map_cluster_spread_%1").arg(count == 8 ? "circle" : "spiral"));
        // A spread marker's tap is its own; a press beside closes the spread.
        int taps = 0;
        // Where the spread marker stands now, not where its point is on the map.
        const QPointF foot = item->screenBox("3")->center();
        options.markers[3].onTap = [&] { ++taps; };
        // Passes the options again with the callback added. The spread has to stay open through
        // this, or the click would find no marker at that spot.
        item->setOptions(options);
        QTest::mouseClick(f.canvas.viewport(), Qt::LeftButton, {}, foot.toPoint());
        EXPECT_EQ(taps, 1);
        QTest::mouseClick(f.canvas.viewport(), Qt::LeftButton, {}, QPoint(100, 100));
        EXPECT_TRUE(item->spreadKeys().empty());
    }
}

TEST(VectorLayersTest, ALongPressOnAClusterHandsOverItsMarkersInOrder)
{
    LayersFixture f(12);
    auto *item = f.add(new MarkerClusterLayerItem(f.canvas));
    MarkerClusterLayerOptions options;
    options.maxClusteringZoom = 16;
    // The far marker stands between the others in the list but outside their group. The members
    // must come in list order with it left out: first, second, third.
    options.markers = {marker("first", f.at({400, 300}), solid(0xFF00AA00)), marker("second", f.at({410, 300}), solid(0xFF00AA00)),
                       marker("far", f.at({700, 100}), solid(0xFF00AA00)), marker("third", f.at({390, 310}), solid(0xFF00AA00))};
    std::vector<QString> handed;
    options.onLongPress = [&](const std::vector<const MapMarker *> &members) {
        for (const MapMarker *m : members)
            handed.push_back(m->key);
    };
    item->setOptions(options);
    QWidget *v = f.canvas.viewport();
    // The mean of the three grouped markers is (400, 303.3), so the press lands on the badge.
    QTest::mousePress(v, Qt::LeftButton, {}, QPoint(400, 303));
    f.clock.advance(meta::Duration(600));
    QTest::mouseRelease(v, Qt::LeftButton, {}, QPoint(400, 303));
    EXPECT_EQ(handed, (std::vector<QString>{"first", "second", "third"}));
    EXPECT_EQ(f.camera().zoom(), 12) << "a long press does not zoom";
    EXPECT_TRUE(f.mapLongPresses.empty());
}

TEST(VectorLayersTest, TheStackLeavesOutTheMarkersWhileMovingWithoutLosingAnything)
{
    LayersFixture f(15);
    MapLayerStack stack(f.canvas);
    const FaceAnimation drop{meta::Duration(700), false};
    MarkerLayer markers{{marker("pin", f.at({400, 300}), solid(0xFFFF0000, drop))}};
    MarkerClusterLayerOptions clusters;
    clusters.maxClusteringZoom = 16;
    clusters.markers = {marker("a", f.at({200, 200}), solid(0xFF00AA00)), marker("b", f.at({210, 200}), solid(0xFF00AA00))};
    PolygonLayer shapes{{MapPolygon{{f.at({500, 400}), f.at({600, 400}), f.at({600, 500})}, {}, 0xFF00AA00, 2, 0xFF000000, {}}}};
    // Builds the same list on each call. Layers are matched to their items by id, and their order
    // in the list is the order they are stacked in.
    const auto full = [&] {
        return std::vector<StackedLayer>{{"shapes", shapes}, {"markers", markers}, {"clusters", clusters}};
    };
    stack.setLayers(full());
    auto *markerItem = static_cast<MarkerLayerItem *>(stack.item("markers"));
    auto *clusterItem = static_cast<MarkerClusterLayerItem *>(stack.item("clusters"));
    // Keeps the address of the groups, not a copy. The same address later on shows that they were
    // not computed again.
    const auto *groups = &clusterItem->clustersAt(15);
    f.clock.advance(meta::Duration(350));

    // Moving: without the unclustered markers.
    ASSERT_TRUE(f.canvas.controller().move(f.at({390, 300}), 15).isSuccess());
    stack.setLayers({{"shapes", shapes}, {"clusters", clusters}});
    // The item is hidden, not deleted, so this pointer stays valid and the pin's state is still
    // there when the layer comes back.
    EXPECT_FALSE(markerItem->isVisible());
    EXPECT_EQ(stack.item("clusters"), clusterItem);
    EXPECT_EQ(&clusterItem->clustersAt(15), groups) << "the groups are kept while the camera pans";
    EXPECT_TRUE(clusterItem->isVisible());
    EXPECT_EQ(*clusterItem->shownKeyOf("a"), MarkerClusterLayerItem::clusterKey("a"));

    // 200 ms later, with them: the same item, the pin still half-way down.
    f.clock.advance(meta::Duration(200));
    stack.setLayers(full());
    EXPECT_EQ(stack.item("markers"), markerItem);
    EXPECT_TRUE(markerItem->isVisible());
    // 350 ms before the move and 200 ms during it: the drop went on while hidden and stands at 550
    // of 700 ms, about 0.79.
    EXPECT_NEAR(markerItem->frame("pin")->animation, 550.0 / 700, 0.05);
    // The height on the canvas follows the list, also for a layer that was left out for a while:
    // shapes below markers, markers below clusters.
    EXPECT_LT(stack.item("shapes")->zValue(), markerItem->zValue());
    EXPECT_LT(markerItem->zValue(), clusterItem->zValue());
}

// The data source hands its cluster options over shared: the layer shows those very options,
// without a copy of their markers, on the item the options given by value had; the same
// options again leave its groups and an open spread as they were, and other markers regroup.
TEST(VectorLayersTest, SharedClusterOptionsAreShownWithoutACopyAndTheSameOnesAgainChangeNothing)
{
    LayersFixture f(12);
    MapLayerStack stack(f.canvas);
    MarkerClusterLayerOptions options;
    options.maxClusteringZoom = 20;
    // Eight markers on one point: they form a single group, and a tap can only spread them.
    for (int i = 0; i < 8; ++i)
        options.markers.push_back(marker(QString::number(i), kCentre, solid(0xFF00AA00), QSizeF(12, 12)));
    stack.setLayers({{"clusters", options}});
    auto *item = static_cast<MarkerClusterLayerItem *>(stack.item("clusters"));
    // The picture of the options given by value, to be compared pixel by pixel with that of the
    // shared ones.
    const QImage byValue = f.shown();

    const SharedClusterOptions shared = std::make_shared<const MarkerClusterLayerOptions>(options);
    stack.setLayers({{"clusters", shared}});
    EXPECT_EQ(stack.item("clusters"), item) << "one item for both forms";
    // Comparing addresses proves more than comparing contents: the item refers to the shared
    // object itself.
    EXPECT_EQ(&item->options(), shared.get());
    EXPECT_EQ(f.shown(), byValue);

    QTest::mouseClick(f.canvas.viewport(), Qt::LeftButton, {}, QPoint(400, 300));
    ASSERT_EQ(item->spreadKeys().size(), 8u);
    // Taken after the spread has opened, so the next lines can show that neither groups nor spread
    // were renewed.
    const auto *groups = &item->clustersAt(12);
    stack.setLayers({{"clusters", shared}});
    EXPECT_EQ(item->spreadKeys().size(), 8u) << "the spread stays open";
    EXPECT_EQ(&item->clustersAt(12), groups) << "the groups stay";

    // A new object, since the shared one is constant and must not change while the layer shows it.
    // One marker fewer leaves a group of 7.
    auto fewer = std::make_shared<MarkerClusterLayerOptions>(options);
    fewer->markers.pop_back();
    stack.setLayers({{"clusters", SharedClusterOptions(fewer)}});
    EXPECT_TRUE(item->spreadKeys().empty()) << "other markers close the spread";
    ASSERT_EQ(item->clustersAt(12).size(), 1u);
    EXPECT_EQ(item->clustersAt(12).front().members.size(), 7u);
}

TEST(VectorLayersTest, TenThousandMarkersAPolygonAndAGeoFenceOverTheFixtureTiles)
{
    testing_support::FixtureServer::shared().reset();
    LayersFixture f(15, QSize(1024, 768));
    store::MapTileLayer tiles;
    tiles.urlTemplate = testing_support::FixtureServer::shared().baseUrl().toString().toStdString() + "/tiles/osm/{z}/{x}/{y}.png";
    f.canvas.setTileLayers({tiles});
    MapLayerStack stack(f.canvas);

    // The fixed seed gives the same markers in each run, so the screenshots can be compared.
    QRandomGenerator random(143);
    MarkerClusterLayerOptions clusters;
    clusters.maxClusteringZoom = 16;
    // One face serves all the markers, so there are 10,000 markers but a single face object.
    const auto face = std::make_shared<SolidFace>(0xFF2E71A0, FaceAnimation{}, false, true);
    // Spreads the markers over 0.06 degrees of latitude and 0.08 of longitude around the centre.
    // At zoom 15 that is roughly 1,770 px high and 1,860 px wide, more than the view shows.
    for (int i = 0; i < 10000; ++i)
        clusters.markers.push_back(marker(QString::number(i),
                                          {kCentre.latitude + (random.generateDouble() - 0.5) * 0.06,
                                           kCentre.longitude + (random.generateDouble() - 0.5) * 0.08},
                                          face, QSizeF(25, 25)));
    MapPolygon shape;
    shape.points = {f.at({150, 150}), f.at({500, 120}), f.at({560, 420}), f.at({180, 460})};
    shape.holes = {{f.at({280, 240}), f.at({400, 240}), f.at({400, 340}), f.at({280, 340})}};
    shape.fillColor = 0x6000AA00;
    shape.borderWidth = 3;
    shape.borderColor = 0xFF006600;
    shape.pattern = StrokePattern::dotted();
    PolygonLayer shapes{{shape}};
    shapes.culling = false;
    MapPolyline fence;
    // The last point lies far to the right of the 1024 px view, so the fence runs out of the
    // picture.
    fence.points = {f.at({650, 150}), f.at({900, 300}), f.at({700, 600}), f.at({3000, 700})};
    fence.width = 2;
    fence.color = 0xFFF44336;
    fence.pattern = StrokePattern::dotted();
    PolylineLayer fences{{fence}};
    fences.culling = true;

    stack.setLayers({{"shapes", shapes}, {"clusters", clusters}, {"fence", fences}});
    // Waits for the map tiles, as the screenshot would otherwise have gaps in its background.
    waitFor([&] { return f.canvas.pendingTiles() == 0; });
    auto *clusterItem = static_cast<MarkerClusterLayerItem *>(stack.item("clusters"));
    EXPECT_LT(clusterItem->clustersAt(15).size(), 200u);
    testing_support::saveScreenshot(&f.canvas, QStringLiteral("map_vector_layers_clustered_z15"));

    ASSERT_TRUE(f.canvas.controller().move(kCentre, 17).isSuccess());
    waitFor([&] { return f.canvas.pendingTiles() == 0; });
    EXPECT_EQ(clusterItem->clustersAt(17).size(), 10000u) << "nothing clusters above zoom 16";
    testing_support::saveScreenshot(&f.canvas, QStringLiteral("map_vector_layers_unclustered_z17"));
    // At zoom 17 distances from the middle are four times those at 15. The fence's first corner
    // moves from 138 to 552 px right of it, to x = 1064 in a view 1024 px wide. At least one of
    // the three segments has to be culled.
    EXPECT_LT(static_cast<PolylineLayerItem *>(stack.item("fence"))->drawnSegments(), 3u);
}

namespace vector_layers_gui_test {

// A layer of many polygons is drawn over several paints and then shows whole, after a zoom too:
// 600 squares, the last one red.
TEST(VectorLayersTest, ALargeLayerIsDrawnInSlicesAndShowsWhole)
{
    LayersFixture f;
    auto *item = f.add(new PolygonLayerItem(f.canvas));
    PolygonLayer layer;
    layer.culling = false;
    std::vector<QPointF> corners;
    // 24 rows of 25 make 600 squares of 16 px, with gaps between them. The last one begins at
    // (772, 579) and just fits into the view.
    for (int row = 0; row < 24; ++row) {
        for (int column = 0; column < 25; ++column) {
            const QPointF corner(32.0 * column + 4, 25.0 * row + 4);
            MapPolygon square;
            square.points = { f.at(corner), f.at(corner + QPointF(16, 0)), f.at(corner + QPointF(16, 16)),
                f.at(corner + QPointF(0, 16)) };
            square.fillColor = 0xFF00AA00;
            layer.polygons.push_back(std::move(square));
            corners.push_back(corner);
        }
    }
    // The last polygon differs in colour, so seeing it proves that the final slice was drawn as
    // well.
    layer.polygons.back().fillColor = 0xFFFF0000;
    // Guards the purpose of the test: with fewer shapes the layer would not be drawn in slices at
    // all.
    ASSERT_GE(layer.polygons.size(), SlicedLayerPaint::kSlicedFrom);
    const std::vector<meta::LatLng> lastSquare = layer.polygons.back().points;
    item->setLayer(layer);
    // Each round grabs the view and so causes one more paint. Without these paints the slices
    // would not go on.
    waitFor([&] {
        f.shown();
        return item->drawingDone();
    });
    const QImage drawn = f.shown();
    EXPECT_EQ(drawn.pixel((corners.front() + QPointF(8, 8)).toPoint()), 0xFF00AA00u);
    EXPECT_TRUE(isRed(drawn.pixel((corners.back() + QPointF(8, 8)).toPoint())));
    // 8 px beyond the right edge of the last square, so the gap has to be free.
    EXPECT_EQ(drawn.pixel((corners.back() + QPointF(24, 8)).toPoint()), kBackground);
    // The count covers all the slices together, not just the one drawn last.
    EXPECT_EQ(item->drawnPolygons(), layer.polygons.size());

    // After a zoom the layer is drawn again for the new view.
    f.move(15.6);
    waitFor([&] {
        f.shown();
        return item->drawingDone();
    });
    // The middle between two opposite corners, converted with the new camera, because the pixel
    // positions in corners are no longer valid after the zoom.
    const QPointF middle = (f.screen(lastSquare[0]) + f.screen(lastSquare[2])) / 2;
    EXPECT_TRUE(isRed(f.pixel(middle)));
    EXPECT_EQ(item->drawnPolygons(), layer.polygons.size());
}

// A layer of some hundred shapes is drawn at once into an image of the view that later paints
// show again: a change of its shapes, a move and a new size of the view each draw it afresh.
TEST(VectorLayersTest, AMidSizedLayerShowsItsShapesAfterAChangeAMoveAndAResize)
{
    LayersFixture f;
    auto *item = f.add(new PolygonLayerItem(f.canvas));
    PolygonLayer layer;
    std::vector<QPointF> corners;
    for (int row = 0; row < 10; ++row) {
        for (int column = 0; column < 10; ++column) {
            const QPointF corner(40.0 * column + 100, 40.0 * row + 60);
            MapPolygon square;
            square.points = {f.at(corner), f.at(corner + QPointF(20, 0)), f.at(corner + QPointF(20, 20)), f.at(corner + QPointF(0, 20))};
            square.fillColor = 0xFF00AA00;
            square.borderWidth = 2;
            square.borderColor = 0xFF000000;
            layer.polygons.push_back(std::move(square));
            corners.push_back(corner);
        }
    }
    // The 100 squares have to lie between both thresholds: enough for the layer to keep an image,
    // too few for slices.
    ASSERT_GE(layer.polygons.size(), SlicedLayerPaint::kKeptFrom);
    ASSERT_LT(layer.polygons.size(), SlicedLayerPaint::kSlicedFrom);
    item->setLayer(layer);
    const QPoint first = (corners.front() + QPointF(10, 10)).toPoint();
    const QPoint last = (corners.back() + QPointF(10, 10)).toPoint();
    EXPECT_EQ(f.pixel(first), 0xFF00AA00u);
    EXPECT_EQ(f.pixel(first), 0xFF00AA00u) << "shown again from its image";
    // The squares are 20 px wide, so this is 10 px beyond the right edge of the last one.
    EXPECT_EQ(f.pixel(corners.back() + QPointF(30, 10)), kBackground);
    EXPECT_EQ(item->drawnPolygons(), layer.polygons.size());

    layer.polygons.back().fillColor = 0xFFFF0000;
    const std::vector<meta::LatLng> lastSquare = layer.polygons.back().points;
    // Only one colour differs from the layer shown before. A kept image that was not renewed would
    // still show green here.
    item->setLayer(layer);
    EXPECT_TRUE(isRed(f.pixel(last))) << "the changed shape";

    f.move(16.4);
    // The last square's middle moves from (470, 430) to about (492, 472) at this zoom, so an image
    // kept from the old view would be caught.
    EXPECT_TRUE(isRed(f.pixel((f.screen(lastSquare[0]) + f.screen(lastSquare[2])) / 2))) << "drawn for the new view";

    f.canvas.resize(1000, 700);
    // The new size may take effect only after some events have been handled, so the grab is
    // repeated until it is 1000 px wide.
    waitFor([&] { return f.shown().width() == 1000; });
    // The middle of the view is now (500, 350), which shifts the square once more. The check that
    // follows makes sure the pixel read is inside the view.
    const QPointF grown = (f.screen(lastSquare[0]) + f.screen(lastSquare[2])) / 2;
    ASSERT_TRUE(QRectF(0, 0, 1000, 700).contains(grown));
    EXPECT_TRUE(isRed(f.pixel(grown))) << "drawn for the new size";
}

} // namespace vector_layers_gui_test
