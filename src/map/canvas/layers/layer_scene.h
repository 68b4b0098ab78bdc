#pragma once

// What the vector layer items share: the scene rectangle they cover (the world and its copies
// east and west), lines projected and simplified for one whole zoom, and the stroke's pen.

#include "map/canvas/core/map_layers.h"

#include <QPen>
#include <QPointF>
#include <QRectF>

#include <vector>

namespace map {

// The world at the scene's zoom, with a copy west and east and some room north and south.
QRectF layerSceneRect();

// A line or ring projected at a whole zoom and simplified there, kept in scene coordinates;
// its length is in pixels of that zoom.
struct ProjectedLine {
    std::vector<QPointF> scene;
    // The distance along the line to each vertex, in pixels of the zoom.
    std::vector<double> along;
    double length = 0;
    QRectF bounds;
};
ProjectedLine projectLine(const std::vector<meta::LatLng> &points, int zoom, double tolerance, bool ring);

// A cosmetic pen of `width` screen pixels with round caps and joins; a dotted pattern spaced
// for a line `screenLength` pixels long.
QPen strokePen(double width, std::uint32_t color, const StrokePattern &pattern, double screenLength);

} // namespace map
