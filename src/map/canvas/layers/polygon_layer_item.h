#pragma once

// The scene item of one polygon layer: every polygon in one paint, its outer ring and holes
// projected and simplified per whole zoom, filled odd-even (holes stay open) with its ARGB
// fill and bordered on every ring with a cosmetic pen of its width, colour and pattern (round
// caps and joins; a dotted border spaced for each ring). With culling on, a polygon whose
// bounds lie outside the view is not drawn. Polygons take no presses: `hitTest` answers which
// polygons hold a point.

#include "map/canvas/core/map_layers.h"

#include <QGraphicsItem>

#include <memory>

namespace map {

class MapCanvas;

class PolygonLayerItem final : public QGraphicsItem {
public:
    explicit PolygonLayerItem(MapCanvas &canvas);
    ~PolygonLayerItem() override;

    void setLayer(PolygonLayer layer);
    const PolygonLayer &layer() const;

    // The polygons whose filled area (holes left out) holds a screen offset, top-most first.
    std::vector<std::size_t> hitTest(const QPointF &offset) const;
    // The polygons and ring vertices the last paint drew.
    std::size_t drawnPolygons() const;
    std::size_t drawnVertices() const;

    // Whether every polygon is on screen (a large layer is drawn over several paints).
    bool drawingDone() const;

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    struct Private;
    // Projects the polygons before `through` at a whole zoom (those not yet projected there).
    void project(int zoom, std::size_t through) const;
    MapCanvas &m_canvas;
    std::unique_ptr<Private> d;
};

} // namespace map
