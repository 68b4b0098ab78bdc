/*
 * Paints map style samples: a polygon with a fill and a solid or dotted border, and a fixed wavy
 * shape scaled to the space given. styledPolygon() turns a Style into the plain values that
 * PolygonPainter reads, so the painter itself knows nothing of styles. Both painters fill first
 * and draw the outline over it, and both restore the painter's state afterwards.
 */
#include "map/style/polygon_painter.h"

#include "map/style/style_models.h"
#include "meta/values/line_style_extensions.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace map {

namespace {

// Repeats the first point at the end, because drawPolyline() does not close a line by itself:
// three corners become four points. An empty list stays empty.
QPolygonF closedPath(const std::vector<QPointF> &points)
{
    QPolygonF polygon(QList<QPointF>(points.begin(), points.end()));
    if (!points.empty())
        polygon << points.front();
    return polygon;
}

} // namespace

void PolygonPainter::paint(QPainter &painter, QSizeF size) const
{
    const Polygon &p = m_polygon;
    if (p.points.empty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Border parts outside `size` are cut off, such as the outer half of a line that runs along
    // the edge.
    painter.setClipRect(QRectF(QPointF(0, 0), size));
    const QColor fill = QColor::fromRgba(p.fillColour);
    const QPolygonF path = closedPath(p.points);
    if (p.filled) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
    } else {
        // A pen of width 0 is cosmetic, one pixel wide at any scale. Unfilled polygons from
        // styledPolygon() have fill colour 0, which is fully transparent, so their hairline does
        // not show.
        QPen hairline(fill, 0);
        painter.setPen(hairline);
        painter.setBrush(Qt::NoBrush);
    }
    painter.drawPolygon(path);
    // Without this check a border of width 0 would still be drawn as a hairline.
    if (p.borderWidth > 0) {
        const QColor border = QColor::fromRgba(p.borderColour);
        if (p.dotted) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(border);
            // A border of width 4 gives discs of radius 2, with 6 passed to dottedDiscCentres().
            // That call gets the open point list, not the closed path.
            const double radius = p.borderWidth / 2;
            for (const QPointF &centre : dottedDiscCentres(p.points, p.borderWidth * 1.5))
                painter.drawEllipse(centre, radius, radius);
        } else {
            QPen pen(border, p.borderWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            painter.drawPolyline(path);
        }
    }
    painter.restore();
}

// All points are fractions of the size. At 100 by 50 the top edge starts at (0, 20), passes (50,
// 30) and ends at (100, 20); the lower corners are rounded over 2 across and 2 down.
QPainterPath CustomShapePainter::shapePath(QSizeF size)
{
    const double w = size.width();
    const double h = size.height();
    QPainterPath path;
    path.moveTo(0, 0.4 * h);
    path.quadTo(0.25 * w, 0.2 * h, 0.5 * w, 0.6 * h);
    path.quadTo(0.75 * w, 0.9584 * h, w, 0.4 * h);
    path.lineTo(w, 0.96 * h);
    path.quadTo(0.998 * w, 0.999 * h, 0.98 * w, h);
    path.lineTo(0.02 * w, h);
    path.quadTo(0.002 * w, 0.999 * h, 0, 0.96 * h);
    path.lineTo(0, 0.4 * h);
    path.quadTo(0, 0.4 * h, 0.002 * w, 0.4 * h);
    return path;
}

// Sets no clip, so the outer half of the stroke may reach beyond `size`, as the path runs along
// its edges.
void CustomShapePainter::paint(QPainter &painter, QSizeF size) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath path = shapePath(size);
    painter.fillPath(path, QColor::fromRgba(shapeFill(m_shape)));
    // A dotted line style is stroked solid here.
    painter.strokePath(path, QPen(QColor::fromRgba(lineColour(m_line)), meta::LineStyleExtensions::validStrokeWidth(m_line)));
    painter.restore();
}

Polygon styledPolygon(const miravolt_api::Style &style, std::vector<QPointF> points, bool filled)
{
    Polygon polygon;
    polygon.points = std::move(points);
    polygon.borderColour = lineColour(style.linestyle());
    polygon.borderWidth = meta::LineStyleExtensions::validStrokeWidth(style.linestyle());
    polygon.dotted = style.linestyle().isdotted();
    polygon.fillColour = filled ? shapeFill(style.shapestyle()) : 0;
    polygon.filled = filled;
    return polygon;
}

} // namespace map
