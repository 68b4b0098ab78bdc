#pragma once

// The painters of the style previews: a polygon in screen coordinates with a fill and a solid or
// dotted border, and the wave-topped shape the style input shows for a shape style.

#include "miravolt_software/api_v4/value.pb.h"

#include <QPointF>
#include <QRgb>
#include <QSizeF>

#include <vector>

class QPainter;
class QPainterPath;

namespace map {

// One polygon: everything fixed at construction but the points, which the caller appends in
// drawing order. The outline always closes from the last point back to the first.
struct Polygon {
    std::vector<QPointF> points;
    QRgb fillColour = 0;
    // 0 or less: no border.
    double borderWidth = 0;
    QRgb borderColour = 0;
    bool dotted = false;
    // Filled with the fill colour; otherwise outlined in it with a hairline.
    bool filled = false;

    friend bool operator==(const Polygon &, const Polygon &) = default;
};

class PolygonPainter {
public:
    explicit PolygonPainter(Polygon polygon) : m_polygon(std::move(polygon)) {}

    const Polygon &polygon() const { return m_polygon; }
    // Paints the polygon clipped to (0, 0)..size; nothing without points.
    void paint(QPainter &painter, QSizeF size) const;
    // Never: the callers key their paint areas by what they paint.
    bool shouldRepaint(const PolygonPainter &) const { return false; }

private:
    Polygon m_polygon;
};

// The wave-topped shape of a shape style, stroked solid with the line style.
class CustomShapePainter {
public:
    CustomShapePainter(miravolt_api::ShapeStyle shape, miravolt_api::LineStyle line)
        : m_shape(std::move(shape)), m_line(std::move(line))
    {
    }

    void paint(QPainter &painter, QSizeF size) const;
    static QPainterPath shapePath(QSizeF size);

private:
    miravolt_api::ShapeStyle m_shape;
    miravolt_api::LineStyle m_line;
};

// The polygon of a preview drawn with a style's shape and line style.
Polygon styledPolygon(const miravolt_api::Style &style, std::vector<QPointF> points, bool filled);

} // namespace map
