// The vector layers of a 1920 × 1080 canvas against a bare QGraphicsScene of one item per
// object, each pair in the same run: 10⁴ point markers clustered at zoom 15 (grouping plus a
// full repaint) against 10⁴ ellipse items of 25 px; the same markers unclustered at zoom 17
// from cached face pixmaps against pixmap items; 3,000 polygons of 50 vertices and 1,000 lines
// of 20 vertices at zoom 17 (culling off, simplification 0.3) against polygon and path items;
// and replacing the descriptions of the 10⁴ markers (same keys) against creating the bare
// scene's 10⁴ items.
#include "map/canvas/core/map_controller.h"
#include "map/canvas/core/web_mercator.h"
#include "map/canvas/layers/marker_cluster_layer_item.h"
#include "map/canvas/layers/marker_layer_item.h"
#include "map/canvas/layers/polygon_layer_item.h"
#include "map/canvas/layers/polyline_layer_item.h"
#include "map/canvas/map_canvas.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsEllipseItem>
#include <QGraphicsPathItem>
#include <QGraphicsPixmapItem>
#include <QGraphicsPolygonItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>

#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace {

const meta::LatLng kCentre{-37.8136, 144.9631};
const QSize kSize(1920, 1080);
constexpr int kMarkers = 10000;

// A disc in the colours of the bare scene's ellipses. It has no state, so one constant cache key
// fits every instance; a face whose picture varied would need a key that varies with it.
class DotFace final : public map::MarkerFace {
public:
    QString cacheKey() const override { return QStringLiteral("bench-dot"); }
    void paint(QPainter &painter, const QRectF &box, const map::FaceFrame &) const override
    {
        painter.setPen(QPen(Qt::white, 1));
        painter.setBrush(QColor(0x2E, 0x71, 0xA0));
        // The inset is half the pen's width: in a box of 25 the ellipse is 24 wide and its outline
        // ends at the box's edge.
        painter.drawEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
    }
};

const map::MarkerFacePtr &dotFace()
{
    static const map::MarkerFacePtr face = std::make_shared<DotFace>();
    return face;
}

// Drawn through the same face as the layer's markers, so both sides of the pixmap comparison show
// one picture. A QPixmap needs the application object to exist first.
QPixmap dotPixmap()
{
    QPixmap pixmap(25, 25);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    dotFace()->paint(painter, QRectF(0, 0, 25, 25), {});
    return pixmap;
}

// 10⁴ points over the view at zoom 15.
const std::vector<meta::LatLng> &points()
{
    static const std::vector<meta::LatLng> made = [] {
        // The fixed seed gives the same points in each run. A draw lies in [0, 1), so latitudes
        // stay within 0.03° of the centre and longitudes within 0.05°. Zoom 17 shows a sixteenth
        // of the area seen at zoom 15, so most of these points are then out of view.
        QRandomGenerator random(143);
        std::vector<meta::LatLng> list;
        for (int i = 0; i < kMarkers; ++i)
            list.push_back({kCentre.latitude + (random.generateDouble() - 0.5) * 0.06, kCentre.longitude + (random.generateDouble() - 0.5) * 0.1});
        return list;
    }();
    return made;
}

// Makes a new list on each call, over the same points and the one shared face. Keys are the prefix
// and the index, so they are unique within a list, and two prefixes give lists with no key in
// common: "a7" against "b7".
std::vector<map::MapMarker> markers(const QString &prefix = QString())
{
    std::vector<map::MapMarker> list;
    list.reserve(points().size());
    for (std::size_t i = 0; i < points().size(); ++i) {
        map::MapMarker marker;
        marker.point = points()[i];
        marker.size = QSizeF(25, 25);
        marker.key = prefix + QString::number(i);
        marker.face = dotFace();
        marker.onTap = [] {};
        list.push_back(std::move(marker));
    }
    return list;
}

// Positions use the canvas's fixed scene zoom, whatever zoom is shown; the transform that Bare
// copies from the canvas brings them to the shown scale.
QPointF scenePoint(const meta::LatLng &point)
{
    return map::project(point, map::MapCanvas::kSceneZoom);
}

// A shown canvas that has been drawn before the caller goes on, so that its first drawing stays
// out of the timed loops.
struct Canvas {
    map::MapCanvas canvas;
    explicit Canvas(double zoom) : canvas(map::MapOptions{kCentre, zoom})
    {
        canvas.resize(kSize);
        canvas.show();
        QElapsedTimer waited;
        waited.start();
        // No event loop runs here, so events are processed by hand until the canvas is drawn.
        // After 5 seconds the wait ends and the benchmark goes on regardless.
        while (!canvas.controller().isDrawn() && waited.elapsed() < 5000)
            QCoreApplication::processEvents();
    }
    // The scene takes ownership of the item, so callers must not delete the returned pointer. The
    // high z value lifts it over canvas content with a lower one.
    template <class Item> Item *add(Item *item)
    {
        canvas.scene()->addItem(item);
        item->setZValue(1e6);
        return item;
    }
    // repaint() paints before it returns, where update() would only schedule it, so the cost falls
    // inside the timed loop.
    void repaint() { canvas.viewport()->repaint(); }
};

// A plain view with the canvas's transform over a scene of one item per object.
struct Bare {
    // Declared before the view, which is built with its address, and therefore destroyed after it.
    QGraphicsScene scene;
    QGraphicsView view{&scene};
    explicit Bare(const map::MapCanvas &canvas)
    {
        scene.setBackgroundBrush(QColor(0xE0, 0xE0, 0xE0));
        // Without an index the scene keeps no search tree over its items and goes through them all
        // to find those to paint.
        scene.setItemIndexMethod(QGraphicsScene::NoIndex);
        view.setFrameShape(QFrame::NoFrame);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setRenderHint(QPainter::Antialiasing);
        view.setRenderHint(QPainter::SmoothPixmapTransform);
        view.setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
        view.setTransform(canvas.transform());
        view.resize(kSize);
        // Kept in scene coordinates for show(), which runs after the items are added.
        m_centre = canvas.mapToScene(canvas.viewport()->rect().center());
    }
    void show()
    {
        // centerOn can scroll only inside the scene rectangle. This one is set around the centre
        // explicitly, so the view does not depend on the bounds of the items.
        view.setSceneRect(QRectF(m_centre - QPointF(1e9, 1e9), QSizeF(2e9, 2e9)));
        view.show();
        view.centerOn(m_centre);
        QCoreApplication::processEvents();
    }
    void addEllipses()
    {
        for (const meta::LatLng &point : points()) {
            // The rectangle is centred on the item's origin, 12.5 being half of 25, so the disc
            // sits on its point. Ignoring the view's transform keeps it 25 pixels wide at any
            // zoom.
            auto *item = scene.addEllipse(QRectF(-12.5, -12.5, 25, 25), QPen(Qt::white, 1), QColor(0x2E, 0x71, 0xA0));
            item->setFlag(QGraphicsItem::ItemIgnoresTransformations);
            item->setPos(scenePoint(point));
        }
    }
    void repaint() { view.viewport()->repaint(); }
    QPointF m_centre;
};

void BM_BareEllipsesZ15(benchmark::State &state)
{
    Canvas canvas(15);
    Bare bare(canvas.canvas);
    bare.addEllipses();
    bare.show();
    for (auto _ : state)
        bare.repaint();
}

// Times handing over a full set of markers plus one repaint. The two sets alternate, and zoom 15
// lies under the clustering limit of 16, so the markers are grouped.
void BM_ClusteredZ15(benchmark::State &state)
{
    Canvas canvas(15);
    auto *item = canvas.add(new map::MarkerClusterLayerItem(canvas.canvas));
    map::MarkerClusterLayerOptions a, b;
    a.maxClusteringZoom = b.maxClusteringZoom = 16;
    a.markers = markers(QStringLiteral("a"));
    b.markers = markers(QStringLiteral("b"));
    bool first = true;
    for (auto _ : state) {
        // Other keys each time: the groups are made anew.
        state.PauseTiming();
        // setOptions consumes its argument, so each round needs a copy; it is made with the timer
        // stopped.
        map::MarkerClusterLayerOptions options = first ? a : b;
        state.ResumeTiming();
        item->setOptions(std::move(options));
        canvas.repaint();
        first = !first;
    }
    state.counters["groups"] = double(item->clustersAt(15).size());
}

void BM_BarePixmapsZ17(benchmark::State &state)
{
    Canvas canvas(17);
    Bare bare(canvas.canvas);
    const QPixmap pixmap = dotPixmap();
    for (const meta::LatLng &point : points()) {
        // The items share the pixmap's data, since QPixmap copies are implicitly shared.
        auto *item = bare.scene.addPixmap(pixmap);
        item->setOffset(-12.5, -12.5);
        item->setFlag(QGraphicsItem::ItemIgnoresTransformations);
        item->setPos(scenePoint(point));
    }
    bare.show();
    for (auto _ : state)
        bare.repaint();
}

void BM_UnclusteredZ17(benchmark::State &state)
{
    Canvas canvas(17);
    auto *item = canvas.add(new map::MarkerClusterLayerItem(canvas.canvas));
    map::MarkerClusterLayerOptions options;
    options.maxClusteringZoom = 16;
    options.markers = markers();
    item->setOptions(std::move(options));
    // One repaint ahead of the loop keeps first-time work, such as filling the face cache, out of
    // the figures. Zoom 17 is above the clustering limit, so the markers are drawn singly.
    canvas.repaint();
    for (auto _ : state)
        canvas.repaint();
}

// 3,000 rings of 50 vertices and 1,000 lines of 20 vertices, over about the view at zoom 17.
struct Shapes {
    map::PolygonLayer polygons;
    map::PolylineLayer lines;
    Shapes()
    {
        QRandomGenerator random(7);
        polygons.culling = false;
        lines.culling = false;
        for (int i = 0; i < 3000; ++i) {
            map::MapPolygon polygon;
            const meta::LatLng c{kCentre.latitude + (random.generateDouble() - 0.5) * 0.008, kCentre.longitude + (random.generateDouble() - 0.5) * 0.02};
            // Radii run from 0.0001° to 0.0004°. The factor 1.3 on longitude makes up for the
            // shorter degree of longitude at this latitude (1 / cos 37.8° is about 1.27), so rings
            // look nearly round.
            const double r = 0.0001 + random.generateDouble() * 0.0003;
            // The 50 corners are distinct: the first is not repeated at the end.
            for (int v = 0; v < 50; ++v)
                polygon.points.push_back({c.latitude + r * std::sin(2 * M_PI * v / 50), c.longitude + 1.3 * r * std::cos(2 * M_PI * v / 50)});
            // The top byte is the alpha: 0x40 is 64 of 255, about a quarter opaque, so overlapping
            // fills have to be blended.
            polygon.fillColor = 0x40CDDC39;
            polygon.borderWidth = 3;
            polygon.borderColor = 0xFF8BC34A;
            polygons.polygons.push_back(std::move(polygon));
        }
        for (int i = 0; i < 1000; ++i) {
            map::MapPolyline line;
            meta::LatLng p{kCentre.latitude + (random.generateDouble() - 0.5) * 0.008, kCentre.longitude + (random.generateDouble() - 0.5) * 0.02};
            for (int v = 0; v < 20; ++v) {
                // Stored before the step, so the line begins at its random start. Each step moves
                // at most 0.0002° along either axis.
                line.points.push_back(p);
                p = {p.latitude + (random.generateDouble() - 0.5) * 0.0004, p.longitude + (random.generateDouble() - 0.5) * 0.0004};
            }
            line.width = 3;
            line.color = 0xFF8BC34A;
            lines.lines.push_back(std::move(line));
        }
    }
};

const Shapes &shapes()
{
    static const Shapes made;
    return made;
}

void BM_BareShapesZ17(benchmark::State &state)
{
    Canvas canvas(17);
    Bare bare(canvas.canvas);
    QPen border(QColor::fromRgba(0xFF8BC34A), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    // A cosmetic pen stays 3 pixels wide under the view's transform, where an ordinary one would
    // be scaled with the scene.
    border.setCosmetic(true);
    for (const map::MapPolygon &polygon : shapes().polygons.polygons) {
        QPolygonF ring;
        for (const meta::LatLng &p : polygon.points)
            ring << scenePoint(p);
        bare.scene.addPolygon(ring, border, QColor::fromRgba(polygon.fillColor));
    }
    for (const map::MapPolyline &line : shapes().lines.lines) {
        QPainterPath path(scenePoint(line.points.front()));
        for (const meta::LatLng &p : line.points)
            path.lineTo(scenePoint(p));
        bare.scene.addPath(path, border);
    }
    bare.show();
    for (auto _ : state)
        bare.repaint();
}

void BM_ShapesZ17(benchmark::State &state)
{
    Canvas canvas(17);
    canvas.add(new map::PolygonLayerItem(canvas.canvas))->setLayer(shapes().polygons);
    // Both items have the same z value, so the later one is painted on top: lines over polygons,
    // the order the bare scene has too.
    canvas.add(new map::PolylineLayerItem(canvas.canvas))->setLayer(shapes().lines);
    canvas.repaint();
    for (auto _ : state)
        canvas.repaint();
}

void BM_BareCreateItems(benchmark::State &state)
{
    // Each round fills a scene of its own (the scene's default index); they are freed after
    // the timed loop, since clearing one item by item is not what is measured.
    std::vector<std::unique_ptr<QGraphicsScene>> scenes;
    for (auto _ : state) {
        auto scene = std::make_unique<QGraphicsScene>();
        for (const meta::LatLng &point : points()) {
            auto *item = scene->addEllipse(QRectF(-12.5, -12.5, 25, 25), QPen(Qt::white, 1), QColor(0x2E, 0x71, 0xA0));
            item->setFlag(QGraphicsItem::ItemIgnoresTransformations);
            item->setPos(scenePoint(point));
        }
        scenes.push_back(std::move(scene));
    }
}

void BM_ReplaceMarkers(benchmark::State &state)
{
    Canvas canvas(15);
    auto *item = canvas.add(new map::MarkerLayerItem(canvas.canvas));
    const std::vector<map::MapMarker> list = markers();
    // Filled once before the loop, so each timed round replaces markers whose keys are already
    // there. No repaint is requested in the loop.
    item->setLayer(map::MarkerLayer{list});
    for (auto _ : state) {
        state.PauseTiming();
        map::MarkerLayer layer{list};
        state.ResumeTiming();
        item->setLayer(std::move(layer));
    }
}

// The time settings and UseRealTime become part of each reported name, which ratio() looks up; a
// new setting here needs its suffix there.
BENCHMARK(BM_BareEllipsesZ15)->MinTime(1.0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ClusteredZ15)->MinTime(1.0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BarePixmapsZ17)->MinTime(1.0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UnclusteredZ17)->MinTime(1.0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareShapesZ17)->MinTime(4.0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ShapesZ17)->MinTime(4.0)->Unit(benchmark::kMillisecond)->UseRealTime();
// The count is fixed because each round's scene is kept to the end: 30 rounds hold 300,000 items
// at once.
BENCHMARK(BM_BareCreateItems)->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReplaceMarkers)->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();

// Prints measured time over baseline time, so 12 ms against 10 ms gives 1.20x. If either was
// filtered out of the run, nothing is printed. The goal is only shown: missing it does not change
// the exit code.
void ratio(const bench_support::TimesReporter &reporter, const char *measured, const char *baseline, double goal)
{
    const auto time = [&](const std::string &name) {
        // A repaint of the shapes takes long: they run for longer, so that one slow round
        // on a busy machine weighs less.
        for (const char *suffix : {"/min_time:1.000/real_time", "/min_time:4.000/real_time", "/iterations:30/real_time"})
            if (const auto timed = reporter.realTime(name + suffix))
                return timed;
        // Typed as an empty optional because all returns of the lambda must deduce the same type.
        return std::optional<double>();
    };
    const auto a = time(measured);
    const auto b = time(baseline);
    if (a && b && *b > 0)
        std::printf("%s / %s: %.2fx (goal: at most %.2fx)\n", measured, baseline, *a / *b, goal);
}

} // namespace

int main(int argc, char **argv)
{
    // Must come before the application object, which chooses its platform plugin when constructed;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench_support::TimesReporter reporter;
    bench_support::runBenchmarks(argc, argv, &reporter);
    ratio(reporter, "BM_ClusteredZ15", "BM_BareEllipsesZ15", 1.0);
    ratio(reporter, "BM_UnclusteredZ17", "BM_BarePixmapsZ17", 1.5);
    ratio(reporter, "BM_ShapesZ17", "BM_BareShapesZ17", 1.2);
    ratio(reporter, "BM_ReplaceMarkers", "BM_BareCreateItems", 0.5);
    return 0;
}
