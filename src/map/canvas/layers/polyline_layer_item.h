#pragma once

// The scene item of one polyline layer: every line in one paint, projected and simplified per
// whole zoom (kept until the zoom level or the layer changes), each with a cosmetic pen of its
// width in screen pixels, round caps and joins, and for a dotted line a dash pattern spaced
// for that line's length on screen. With culling on, only the runs of segments within the
// margin around the view are drawn, each run keeping the line's dot phase. Lines take no
// presses: `hitTest` answers which lines lie under a point.

#include "map/canvas/core/map_layers.h"

#include <QGraphicsItem>

#include <memory>

namespace map {

class MapCanvas;

class PolylineLayerItem final : public QGraphicsItem {
public:
    explicit PolylineLayerItem(MapCanvas &canvas);
    ~PolylineLayerItem() override;

    void setLayer(PolylineLayer layer);
    const PolylineLayer &layer() const;

    // The lines within half their width, or half the minimum hit box, of a screen offset;
    // top-most first.
    std::vector<std::size_t> hitTest(const QPointF &offset) const;
    // The segments and vertices the last paint drew (after simplification and culling).
    std::size_t drawnSegments() const;
    std::size_t drawnVertices() const;

    // Whether every line is on screen (a large layer is drawn over several paints).
    bool drawingDone() const;

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    struct Private;
    // Projects the lines before `through` at a whole zoom (those not yet projected there).
    void project(int zoom, std::size_t through) const;
    MapCanvas &m_canvas;
    std::unique_ptr<Private> d;
};

} // namespace map
