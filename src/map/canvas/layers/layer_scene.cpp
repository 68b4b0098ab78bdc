/*
 * Turns geographic lines into scene geometry for drawing, and supplies the extent and pen that go
 * with it. projectLine simplifies and measures in pixels of one whole zoom, and scales a vertex to
 * scene units only when storing it, so its tolerance and lengths mean pixels of that zoom. Nothing
 * here keeps state between calls.
 */
#include "map/canvas/layers/layer_scene.h"

#include "map/canvas/core/layer_geometry.h"
#include "map/canvas/core/web_mercator.h"
#include "map/canvas/map_canvas.h"

#include <QColor>

#include <cmath>

namespace map {

// With the world at 0 to world, x runs from -world to 2·world and y from -world/2 to 3/2·world.
QRectF layerSceneRect()
{
    const double world = worldSize(MapCanvas::kSceneZoom);
    // Mapped to the view at the highest zoom (21) this stays within the int range that the
    // view's item lookup rounds rectangles into.
    return QRectF(-world, -world / 2, 3 * world, 2 * world);
}

ProjectedLine projectLine(const std::vector<meta::LatLng> &points, int zoom, double tolerance, bool ring)
{
    std::vector<QPointF> pixels;
    pixels.reserve(points.size());
    for (const meta::LatLng &point : points)
        pixels.push_back(project(point, zoom));
    // The repeated end point goes, so that the closing edge is added just once, after simplifying.
    if (ring && pixels.size() > 1 && pixels.front() == pixels.back())
        pixels.pop_back();
    pixels = simplifyLine(pixels, tolerance, ring);
    ProjectedLine line;
    const double toScene = std::exp2(MapCanvas::kSceneZoom - zoom);
    line.scene.reserve(pixels.size() + 1);
    line.along.reserve(pixels.size() + 1);
    // Pixels (0,0), (3,4), (3,10) give along 0, 5, 11. Both vectors grow together, so along[i]
    // belongs to scene[i].
    double along = 0;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        if (i > 0)
            along += QLineF(pixels[i - 1], pixels[i]).length();
        line.along.push_back(along);
        line.scene.push_back(pixels[i] * toScene);
    }
    // A ring simplified to two vertices or fewer stays open.
    if (ring && pixels.size() > 2) {
        // A ring is drawn closed.
        along += QLineF(pixels.back(), pixels.front()).length();
        line.along.push_back(along);
        line.scene.push_back(pixels.front() * toScene);
    }
    line.length = along;
    // Without points the bounds stay a null rectangle.
    if (!line.scene.empty()) {
        double minX = line.scene[0].x(), maxX = minX, minY = line.scene[0].y(), maxY = minY;
        for (const QPointF &p : line.scene) {
            minX = std::min(minX, p.x());
            maxX = std::max(maxX, p.x());
            minY = std::min(minY, p.y());
            maxY = std::max(maxY, p.y());
        }
        line.bounds = QRectF(QPointF(minX, minY), QPointF(maxX, maxY));
    }
    return line;
}

QPen strokePen(double width, std::uint32_t color, const StrokePattern &pattern, double screenLength)
{
    QPen pen(QColor::fromRgba(color), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    // Cosmetic, so the painter's transform does not scale the width.
    pen.setCosmetic(true);
    if (pattern.kind == StrokePatternKind::Dotted)
        pen.setDashPattern(dottedDashPattern(screenLength, width, pattern.spacingFactor));
    return pen;
}

} // namespace map
