/*
 * Draws a layer of polylines and finds the lines near a point, working from lines projected once
 * per whole zoom and extended in index order by `project`. With culling off a line is drawn from
 * its kept path; with it on, only its visible runs are drawn, through paths built for that view.
 * SlicedLayerPaint calls the draw callback and keeps the images, so `setLayer` must invalidate it
 * along with the projected lines.
 */
#include "map/canvas/layers/polyline_layer_item.h"

#include "map/canvas/core/layer_geometry.h"
#include "map/canvas/core/map_controller.h"
#include "map/canvas/layers/layer_scene.h"
#include "map/canvas/layers/sliced_layer_paint.h"
#include "map/canvas/map_canvas.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <optional>

namespace map {

struct PolylineLayerItem::Private {
    PolylineLayer layer;
    std::optional<int> zoom;
    std::vector<ProjectedLine> lines;
    // Whole lines, drawn only when culling is off; same indices as `lines`.
    std::vector<QPainterPath> paths;
    GridIndex grid;
    std::size_t drawnSegments = 0;
    std::size_t drawnVertices = 0;
    SlicedLayerPaint sliced;
};

PolylineLayerItem::PolylineLayerItem(MapCanvas &canvas) : m_canvas(canvas), d(std::make_unique<Private>())
{
    setAcceptedMouseButtons(Qt::NoButton);
}

PolylineLayerItem::~PolylineLayerItem() = default;

void PolylineLayerItem::setLayer(PolylineLayer layer)
{
    d->layer = std::move(layer);
    d->zoom.reset();
    d->sliced.invalidate();
    update();
}

const PolylineLayer &PolylineLayerItem::layer() const
{
    return d->layer;
}

void PolylineLayerItem::project(int zoom, std::size_t through) const
{
    if (d->zoom != zoom) {
        d->zoom = zoom;
        d->lines.clear();
        d->paths.clear();
        // The length of 256 pixels at this whole zoom in scene units: 256 at kSceneZoom, 1024 two
        // levels below it.
        d->grid = GridIndex(256 * std::exp2(MapCanvas::kSceneZoom - zoom));
    }
    through = std::min(through, d->layer.lines.size());
    for (std::size_t i = d->lines.size(); i < through; ++i) {
        ProjectedLine line = projectLine(d->layer.lines[i].points, zoom, d->layer.simplificationTolerance, false);
        QPainterPath path;
        // An empty line gets an empty path and no grid entry, but both lists still grow, which
        // keeps their indices equal to the layer's.
        if (!line.scene.empty()) {
            path.moveTo(line.scene.front());
            for (std::size_t v = 1; v < line.scene.size(); ++v)
                path.lineTo(line.scene[v]);
            d->grid.insert(i, line.bounds);
        }
        d->paths.push_back(std::move(path));
        d->lines.push_back(std::move(line));
    }
}

std::size_t PolylineLayerItem::drawnSegments() const
{
    return d->drawnSegments;
}

std::size_t PolylineLayerItem::drawnVertices() const
{
    return d->drawnVertices;
}

bool PolylineLayerItem::drawingDone() const
{
    return !SlicedLayerPaint::sliced(d->layer.lines.size()) || d->sliced.done();
}

QRectF PolylineLayerItem::boundingRect() const
{
    return layerSceneRect();
}

void PolylineLayerItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const MapCamera &camera = m_canvas.controller().currentCamera();
    const int zoom = int(std::floor(camera.zoom()));
    const std::size_t count = d->layer.lines.size();
    // A sliced paint projects each line as it draws it.
    project(zoom, SlicedLayerPaint::sliced(count) ? 0 : count);
    const double toScreen = std::exp2(camera.zoom() - zoom);
    const QTransform transform = painter->worldTransform();
    const QRectF view = transform.inverted().mapRect(QRectF(QPointF(0, 0), camera.size()));
    // The margin is given in screen pixels: 10 pixels two zoom levels below kSceneZoom become 40
    // scene units.
    const double sceneMargin = d->layer.cullingMargin * std::exp2(MapCanvas::kSceneZoom - camera.zoom());
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(Qt::NoBrush);
    const auto draw = [&](QPainter &onto, std::size_t i) {
        project(zoom, i + 1);
        const ProjectedLine &line = d->lines[i];
        const MapPolyline &value = d->layer.lines[i];
        if (line.scene.size() < 2)
            return;
        // The pen is made from the whole line's length, not a run's, so the runs of one line share
        // the same dot spacing.
        QPen pen = strokePen(value.width, value.color, value.pattern, line.length * toScreen);
        if (!d->layer.culling) {
            onto.setPen(pen);
            onto.drawPath(d->paths[i]);
            d->drawnSegments += line.scene.size() - 1;
            d->drawnVertices += line.scene.size();
            return;
        }
        for (const LineRun &run : visibleRuns(line.scene, view, sceneMargin)) {
            if (value.pattern.kind == StrokePatternKind::Dotted)
                pen.setDashOffset(line.along[run.first] * toScreen / std::max(1e-6, value.width));
            onto.setPen(pen);
            QPainterPath path(line.scene[run.first]);
            for (std::size_t v = run.first + 1; v <= run.last; ++v)
                path.lineTo(line.scene[v]);
            onto.drawPath(path);
            // `run.last` is inclusive: a run from 3 to 6 has three segments and four vertices.
            d->drawnSegments += run.last - run.first;
            d->drawnVertices += run.last - run.first + 1;
        }
    };
    const auto restart = [this] {
        d->drawnSegments = 0;
        d->drawnVertices = 0;
    };
    d->sliced.paint(*painter, camera.size(), count, draw, restart, *this, m_canvas);
}

std::vector<std::size_t> PolylineLayerItem::hitTest(const QPointF &offset) const
{
    std::vector<std::size_t> hits;
    const MapCamera &camera = m_canvas.controller().currentCamera();
    const int zoom = int(std::floor(camera.zoom()));
    project(zoom, d->layer.lines.size());
    const QPointF scene = m_canvas.viewportTransform().inverted().map(offset);
    const double toScene = std::exp2(MapCanvas::kSceneZoom - camera.zoom());
    double widest = d->layer.minimumHitbox;
    for (const MapPolyline &line : d->layer.lines)
        widest = std::max(widest, line.width);
    // The grid holds bounds without stroke width, so the search must reach as far as the widest
    // line or hit box: with widths up to 12 and a minimum of 20, 10 pixels each way.
    const double reach = widest / 2 * toScene;
    const std::vector<std::size_t> near = d->grid.query(QRectF(scene.x() - reach, scene.y() - reach, 2 * reach, 2 * reach));
    for (auto it = near.rbegin(); it != near.rend(); ++it) {
        // Each candidate is then held to its own limit, so a thin line is not hit merely because a
        // wide one enlarged the search.
        const double allowed = std::max(d->layer.lines[*it].width, d->layer.minimumHitbox) / 2;
        if (distanceToLine(scene, d->lines[*it].scene) / toScene <= allowed)
            hits.push_back(*it);
    }
    return hits;
}

} // namespace map
