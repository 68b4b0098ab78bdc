#pragma once

// What the map shows: the centre, the fractional zoom, the rotation in degrees and the size of
// the map on screen. Conversions between screen offsets (logical pixels from the map's
// top-left corner) and points turn about the middle of the map; a positive rotation turns
// the content anticlockwise on screen. Cameras are values: every operation answers a new one.

#include "map/geometry/map_position.h"

#include "meta/values/lat_lng.h"
#include "meta/values/lat_lng_bounds.h"

#include <QPointF>
#include <QSizeF>

#include <array>
#include <optional>

namespace map {

// Degrees to radians, as the map's conversions take them.
inline constexpr double kDegreesToRadians = 0.017453292519943295;

class MapCamera {
public:
    MapCamera() = default;
    MapCamera(meta::LatLng center, double zoom, double rotation, QSizeF size);

    const meta::LatLng &center() const { return m_center; }
    double zoom() const { return m_zoom; }
    // Degrees.
    double rotation() const { return m_rotation; }
    double rotationRadians() const { return m_rotation * kDegreesToRadians; }
    QSizeF size() const { return m_size; }

    // The screen offset of a point: project the point and the centre at the camera's zoom,
    // turn their difference back by the rotation and add half the map's size.
    QPointF latLngToScreen(const meta::LatLng &point) const;
    // The point under a screen offset: its offset from the middle of the map, turned by the
    // rotation, added to the projected centre and unprojected.
    meta::LatLng screenToLatLng(const QPointF &offset) const;
    // The world pixel (at the camera's zoom) under a screen offset, and back.
    QPointF screenToWorld(const QPointF &offset) const;
    QPointF worldToScreen(const QPointF &pixel) const;
    // The world pixels of the map's four corners: top-left, top-right, bottom-right,
    // bottom-left.
    std::array<QPointF, 4> worldCorners() const;
    // The smallest rectangle of latitudes and longitudes holding the four rotated corners.
    meta::LatLngBounds visibleBounds() const;
    // The position the map reports: centre, visible bounds and zoom.
    MapPosition position() const;

    MapCamera withCenter(const meta::LatLng &center) const;
    MapCamera withZoom(double zoom) const;
    MapCamera withRotation(double rotation) const;
    MapCamera withSize(QSizeF size) const;
    // The content follows a pointer that moved by `delta` on screen.
    MapCamera movedBy(const QPointF &delta) const;
    // Zoomed to `zoom` keeping the point under `offset` where it is.
    MapCamera zoomedAround(const QPointF &offset, double zoom) const;
    // Rotated to `rotation` keeping the point under `offset` where it is.
    MapCamera rotatedAround(const QPointF &offset, double rotation) const;

    friend bool operator==(const MapCamera &, const MapCamera &) = default;

private:
    meta::LatLng m_center;
    double m_zoom = 0;
    double m_rotation = 0;
    QSizeF m_size;
};

// How fitBounds frames a rectangle: the pixels to keep free on every side and the zoom range
// of the answer. The zoom is never rounded to a whole level.
struct FitBoundsOptions {
    double padding = 0;
    double minZoom = 0;
    std::optional<double> maxZoom;
};

// The camera of the same size and rotation that shows `bounds` as large as fits within the
// padding, centred.
MapCamera fitBounds(const MapCamera &camera, const meta::LatLngBounds &bounds, const FitBoundsOptions &options);

} // namespace map
