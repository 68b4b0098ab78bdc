#pragma once

// The scene item of one marker layer: it paints every marker of the layer itself (one item,
// not one per marker), each face from a pixmap cached by the face's key, size and hover while
// the face is still, and painted afresh while its animation or selection cross-fade runs.
// A marker's box stands on its point (centred, or bottom centre for a pin) and turns with the
// map unless the layer counter-rotates. States (the face's animation, the cross-fade, the
// hover) are kept by marker key across `setLayer`: a key seen before keeps its running
// animation, a new key starts its own.
//
// Pointer routing: a press on a marker is the marker's (tap, or long press after 500 ms on
// meta::clock()); a press beside every marker falls through to the canvas's gestures, and a
// press on a marker that then drags is handed over to them, so the map still pans.

#include "map/canvas/core/map_layers.h"

#include <QGraphicsObject>

#include <memory>
#include <optional>

namespace map {

class MapCanvas;

class MarkerLayerItem : public QGraphicsObject {
    Q_OBJECT

public:
    explicit MarkerLayerItem(MapCanvas &canvas);
    ~MarkerLayerItem() override;

    void setLayer(MarkerLayer layer);
    const MarkerLayer &layer() const;

    // The keys of the markers under a screen offset (the map's top-left corner is 0, 0),
    // top-most first.
    std::vector<QString> hitTest(const QPointF &offset) const;
    // What the face of a marker paints now; none for a key not shown.
    std::optional<FaceFrame> frame(const QString &key) const;
    // The screen box of a shown marker before its turn, and the angle it turns by (degrees,
    // clockwise on screen).
    std::optional<QRectF> screenBox(const QString &key) const;
    double faceAngle() const;

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    static constexpr meta::Duration kLongPressTimeout{500};
    static constexpr double kDragSlop = 2;

protected:
    MapCanvas &canvas() const { return m_canvas; }
    // The markers drawn, each moved by an offset in screen pixels and faded by an opacity
    // (a spread cluster); the subclasses' way to show markers of their own.
    void showMarkers(std::vector<MapMarker> markers, std::vector<QPointF> offsets = {}, std::vector<double> opacities = {});
    // New offsets for the markers shown (as many), keeping everything else.
    void setOffsets(std::vector<QPointF> offsets);
    const std::vector<MapMarker> &shownMarkers() const;
    std::optional<std::size_t> indexOf(const QString &key) const;
    // Painted under the markers, in screen coordinates.
    virtual void paintUnderMarkers(QPainter &painter);
    virtual void tapped(const MapMarker &marker);
    virtual void longPressed(const MapMarker &marker);
    // A press that fell beside every marker, or a tap (the cluster layer closes a spread).
    virtual void pressedBeside() {}
    // Brings the markers shown up to date before they are drawn or looked at (the cluster
    // layer regroups for a new zoom here, not in the move that changed it).
    virtual void settle() const {}

    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent *event) override;
    bool sceneEvent(QEvent *event) override;

private:
    struct Private;
    void setHovered(const std::optional<QString> &key);
    void updateFace(const QString &key);
    MapCanvas &m_canvas;
    std::unique_ptr<Private> d;
};

} // namespace map
