#pragma once

// The camera of one map and what moves it. Code moves the camera through move, rotate and
// fitBounds; the gesture recognizer through applyGesture. Every change is announced by
// cameraChanged with whether a gesture caused it; the owner's callbacks (tap, long press,
// position changed) are called only once the owner has enabled them. The camera can be read
// and moved only once the map has been drawn (its size is known then); before that every
// operation answers a failure and changes nothing.

#include "map/canvas/core/map_camera.h"
#include "map/canvas/core/map_options.h"

#include "meta/results/result.h"

#include <QObject>
#include <QPointF>
#include <QSizeF>

#include <functional>
#include <optional>

namespace map {

struct MapCallbacks {
    std::function<void(const QPointF &offset, const meta::LatLng &point)> onTap;
    std::function<void(const QPointF &offset, const meta::LatLng &point)> onLongPress;
    std::function<void(const MapCamera &camera, bool hasGesture)> onPositionChanged;
};

// The text of the failure of a camera operation made before the map was first drawn.
inline constexpr const char *kMapNotDrawnText = "The map has not been drawn yet";

class MapController : public QObject {
    Q_OBJECT

public:
    explicit MapController(MapOptions options = {}, QObject *parent = nullptr);
    ~MapController() override;

    const MapOptions &options() const { return m_options; }
    const InteractionOptions &interaction() const { return m_options.interaction; }
    void setInteraction(InteractionOptions interaction);
    // A new zoom range; a camera outside it is brought in (a change made by code).
    void setZoomRange(double minZoom, double maxZoom);

    // The camera; a failure before the map was first drawn.
    meta::Result<MapCamera> camera() const;
    meta::Result<meta::LatLng> screenToLatLng(const QPointF &offset) const;
    meta::Result<QPointF> latLngToScreen(const meta::LatLng &point) const;

    // Moves the camera to `center` at `zoom` (kept within the zoom range); with an offset the
    // centre is placed that many pixels from the middle of the map.
    meta::Result<> move(const meta::LatLng &center, double zoom, const QPointF &offset = QPointF());
    meta::Result<> rotate(double degrees);
    // Fits the camera to `bounds` within the padding; the zoom is not rounded and is kept
    // within the options' range as well as the fit's.
    meta::Result<> fitBounds(const meta::LatLngBounds &bounds, const FitBoundsOptions &fit);

    // The recognizer's changes; the zoom is kept within the range.
    void applyGesture(const MapCamera &camera);
    // A tap or long press at a screen offset, reported to the callbacks once enabled.
    void tap(const QPointF &offset);
    void longPress(const QPointF &offset);

    // The owner's callbacks; before this the map calls none.
    void enableCallbacks(MapCallbacks callbacks);
    bool callbacksEnabled() const { return m_callbacksEnabled; }

    // The canvas: the map's size, and that it has been drawn.
    void setViewportSize(const QSizeF &size);
    void markDrawn();
    bool isDrawn() const { return m_drawn; }
    // The camera as it stands, also before the first drawing (the canvas draws from it).
    const MapCamera &currentCamera() const { return m_camera; }

Q_SIGNALS:
    void cameraChanged(const map::MapCamera &camera, bool hasGesture);
    // The map has been drawn for the first time.
    void drawn();

private:
    meta::Result<> notDrawn() const;
    void change(MapCamera camera, bool hasGesture);

    MapOptions m_options;
    MapCamera m_camera;
    MapCallbacks m_callbacks;
    bool m_callbacksEnabled = false;
    bool m_drawn = false;
};

} // namespace map
