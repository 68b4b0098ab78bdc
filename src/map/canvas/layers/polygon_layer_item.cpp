/*
 * Draws a layer of polygons and answers which of them hold a point, both from shapes projected
 * once per whole zoom. `project` appends shapes in index order and serves `paint` and `hitTest`
 * alike, so either continues where the other stopped. `paint` hands a per-polygon callback to
 * SlicedLayerPaint, which decides when it runs and on which painter. `setLayer` marks the shapes
 * and the kept images stale, and the next `project` rebuilds the shapes.
 */
#include "map/canvas/layers/polygon_layer_item.h"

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

// Const methods change this state too, since the item's constness does not reach through the
// unique_ptr.
struct PolygonLayerItem::Private {
    struct Shape {
        std::vector<ProjectedLine> rings;
        QPainterPath fill;
        QRectF bounds;
    };
    PolygonLayer layer;
    // Empty after `setLayer`; that equals no whole zoom, so `project` starts over.
    std::optional<int> zoom;
    std::vector<Shape> shapes;
    GridIndex grid;
    std::size_t drawnPolygons = 0;
    std::size_t drawnVertices = 0;
    SlicedLayerPaint sliced;
};

PolygonLayerItem::PolygonLayerItem(MapCanvas &canvas) : m_canvas(canvas), d(std::make_unique<Private>())
{
    setAcceptedMouseButtons(Qt::NoButton);
}

PolygonLayerItem::~PolygonLayerItem() = default;

void PolygonLayerItem::setLayer(PolygonLayer layer)
{
    d->layer = std::move(layer);
    d->zoom.reset();
    d->sliced.invalidate();
    update();
}

const PolygonLayer &PolygonLayerItem::layer() const
{
    return d->layer;
}

// The size of `shapes` is the progress mark: with 10 shapes kept, a `through` of 12 adds only 10
// and 11, and one of 8 adds nothing.
void PolygonLayerItem::project(int zoom, std::size_t through) const
{
    if (d->zoom != zoom) {
        d->zoom = zoom;
        d->shapes.clear();
        d->grid = GridIndex(256 * std::exp2(MapCanvas::kSceneZoom - zoom));
    }
    const double tolerance = d->layer.simplificationTolerance;
    through = std::min(through, d->layer.polygons.size());
    for (std::size_t i = d->shapes.size(); i < through; ++i) {
        const MapPolygon &polygon = d->layer.polygons[i];
        Private::Shape shape;
        shape.fill.setFillRule(Qt::OddEvenFill);
        shape.rings.push_back(projectLine(polygon.points, zoom, tolerance, true));
        for (const std::vector<meta::LatLng> &hole : polygon.holes)
            shape.rings.push_back(projectLine(hole, zoom, tolerance, true));
        for (const ProjectedLine &ring : shape.rings) {
            if (ring.scene.size() < 3)
                continue;
            shape.fill.addPolygon(QPolygonF(QList<QPointF>(ring.scene.begin(), ring.scene.end())));
            shape.fill.closeSubpath();
        }
        shape.bounds = shape.rings.front().bounds;
        // A shape without outer points stays out of the grid but is still appended, so that
        // shapes[i] keeps matching polygons[i].
        if (!shape.rings.front().scene.empty())
            d->grid.insert(i, shape.bounds);
        d->shapes.push_back(std::move(shape));
    }
}

std::size_t PolygonLayerItem::drawnPolygons() const
{
    return d->drawnPolygons;
}

std::size_t PolygonLayerItem::drawnVertices() const
{
    return d->drawnVertices;
}

bool PolygonLayerItem::drawingDone() const
{
    return !SlicedLayerPaint::sliced(d->layer.polygons.size()) || d->sliced.done();
}

QRectF PolygonLayerItem::boundingRect() const
{
    return layerSceneRect();
}

void PolygonLayerItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const MapCamera &camera = m_canvas.controller().currentCamera();
    const int zoom = int(std::floor(camera.zoom()));
    const std::size_t count = d->layer.polygons.size();
    // A sliced paint projects each polygon as it draws it.
    project(zoom, SlicedLayerPaint::sliced(count) ? 0 : count);
    // Ring lengths belong to the whole zoom; at camera zoom 12.5 they grow by 2^0.5, about 1.41.
    const double toScreen = std::exp2(camera.zoom() - zoom);
    const QRectF view = painter->worldTransform().inverted().mapRect(QRectF(QPointF(0, 0), camera.size()));
    painter->setRenderHint(QPainter::Antialiasing);
    const auto draw = [&](QPainter &onto, std::size_t i) {
        project(zoom, i + 1);
        // Take the reference only after `project`, whose push_back may move the shapes.
        const Private::Shape &shape = d->shapes[i];
        const MapPolygon &polygon = d->layer.polygons[i];
        // QRectF::intersects is false for a rectangle without width or height, so the bounds are
        // widened to keep a flat one drawable.
        if (shape.fill.isEmpty() || (d->layer.culling && !view.intersects(shape.bounds.adjusted(-1, -1, 1, 1))))
            return;
        ++d->drawnPolygons;
        if (qAlpha(polygon.fillColor) > 0) {
            onto.setPen(Qt::NoPen);
            onto.setBrush(QColor::fromRgba(polygon.fillColor));
            onto.drawPath(shape.fill);
        }
        onto.setBrush(Qt::NoBrush);
        for (const ProjectedLine &ring : shape.rings) {
            if (ring.scene.size() < 3)
                continue;
            d->drawnVertices += ring.scene.size() - 1;
            if (polygon.borderWidth <= 0)
                continue;
            onto.setPen(strokePen(polygon.borderWidth, polygon.borderColor, polygon.pattern, ring.length * toScreen));
            onto.drawPolyline(QPolygonF(QList<QPointF>(ring.scene.begin(), ring.scene.end())));
        }
    };
    // Runs only when a drawing pass begins, so the counts add up over slices and survive a paint
    // from a kept image.
    const auto restart = [this] {
        d->drawnPolygons = 0;
        d->drawnVertices = 0;
    };
    d->sliced.paint(*painter, camera.size(), count, draw, restart, *this, m_canvas);
}

std::vector<std::size_t> PolygonLayerItem::hitTest(const QPointF &offset) const
{
    std::vector<std::size_t> hits;
    // Projects whatever a sliced paint has not reached yet, so a polygon can be hit before it is
    // on screen.
    project(int(std::floor(m_canvas.controller().currentCamera().zoom())), d->layer.polygons.size());
    const QPointF scene = m_canvas.viewportTransform().inverted().map(offset);
    const std::vector<std::size_t> near = d->grid.query(QRectF(scene, QSizeF(0, 0)));
    // Later polygons are painted over earlier ones, so candidates 2, 5, 7 are tested as 7, 5, 2.
    // The odd-even fill makes `contains` reject a point in a hole.
    for (auto it = near.rbegin(); it != near.rend(); ++it)
        if (d->shapes[*it].fill.contains(scene))
            hits.push_back(*it);
    return hits;
}

} // namespace map
