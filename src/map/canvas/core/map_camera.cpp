/*
 * Converts between geographic points, world pixels and screen offsets, and derives moved, zoomed,
 * turned and fitted cameras from an existing one. worldToScreen and screenToWorld are the base:
 * the other conversions, the visible bounds and the pointer operations go through them, so the two
 * must stay exact inverses. World pixels can be compared only at the same zoom, which is why code
 * that changes the zoom projects its points again.
 */
#include "map/canvas/core/map_camera.h"

#include "map/canvas/core/web_mercator.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace map {

MapCamera::MapCamera(meta::LatLng center, double zoom, double rotation, QSizeF size)
    : m_center(center), m_zoom(zoom), m_rotation(rotation), m_size(size)
{
}

QPointF MapCamera::worldToScreen(const QPointF &pixel) const
{
    const QPointF center = project(m_center, m_zoom);
    const double angle = rotationRadians();
    const double cosine = std::cos(angle);
    const double sine = std::sin(angle);
    const double px = pixel.x() - center.x();
    const double py = pixel.y() - center.y();
    // At a rotation of 90 degrees a pixel 10 to the right of the centre (px 10, py 0) gives dx 0
    // and dy -10, so it shows 10 above the middle.
    const double dx = px * cosine + py * sine;
    const double dy = -px * sine + py * cosine;
    return QPointF(dx + m_size.width() / 2, dy + m_size.height() / 2);
}

QPointF MapCamera::screenToWorld(const QPointF &offset) const
{
    const QPointF center = project(m_center, m_zoom);
    const double angle = rotationRadians();
    const double cosine = std::cos(angle);
    const double sine = std::sin(angle);
    const double dx = offset.x() - m_size.width() / 2;
    const double dy = offset.y() - m_size.height() / 2;
    // The opposite turn of worldToScreen: at 90 degrees, dx 0 and dy -10 lead back to the pixel 10
    // to the right of the centre.
    return QPointF(center.x() + dx * cosine - dy * sine, center.y() + dx * sine + dy * cosine);
}

QPointF MapCamera::latLngToScreen(const meta::LatLng &point) const
{
    return worldToScreen(project(point, m_zoom));
}

meta::LatLng MapCamera::screenToLatLng(const QPointF &offset) const
{
    return unproject(screenToWorld(offset), m_zoom);
}

std::array<QPointF, 4> MapCamera::worldCorners() const
{
    const double w = m_size.width();
    const double h = m_size.height();
    return {screenToWorld(QPointF(0, 0)), screenToWorld(QPointF(w, 0)), screenToWorld(QPointF(w, h)),
            screenToWorld(QPointF(0, h))};
}

meta::LatLngBounds MapCamera::visibleBounds() const
{
    // Starting from the infinities lets the first corner set all four limits. On a turned map the
    // box also covers ground outside the screen.
    double north = -std::numeric_limits<double>::infinity();
    double south = std::numeric_limits<double>::infinity();
    double east = -std::numeric_limits<double>::infinity();
    double west = std::numeric_limits<double>::infinity();
    for (const QPointF &corner : worldCorners()) {
        const meta::LatLng point = unproject(corner, m_zoom);
        north = std::max(north, point.latitude);
        south = std::min(south, point.latitude);
        east = std::max(east, point.longitude);
        west = std::min(west, point.longitude);
    }
    return meta::LatLngBounds(meta::LatLng{north, east}, meta::LatLng{south, west});
}

MapPosition MapCamera::position() const
{
    return MapPosition{m_center, visibleBounds(), m_zoom};
}

MapCamera MapCamera::withCenter(const meta::LatLng &center) const
{
    MapCamera camera = *this;
    camera.m_center = center;
    return camera;
}

MapCamera MapCamera::withZoom(double zoom) const
{
    MapCamera camera = *this;
    camera.m_zoom = zoom;
    return camera;
}

MapCamera MapCamera::withRotation(double rotation) const
{
    MapCamera camera = *this;
    camera.m_rotation = rotation;
    return camera;
}

MapCamera MapCamera::withSize(QSizeF size) const
{
    MapCamera camera = *this;
    camera.m_size = size;
    return camera;
}

MapCamera MapCamera::movedBy(const QPointF &delta) const
{
    const QPointF middle(m_size.width() / 2, m_size.height() / 2);
    // After a drag of 30 pixels to the right, the point that was 30 pixels left of the middle
    // becomes the centre, so the content shifts right.
    return withCenter(screenToLatLng(middle - delta));
}

MapCamera MapCamera::zoomedAround(const QPointF &offset, double zoom) const
{
    // The point under the offset keeps its screen place: the new centre lies the same screen
    // distance from it, at the new zoom.
    const meta::LatLng anchor = screenToLatLng(offset);
    MapCamera zoomed = withZoom(zoom);
    const QPointF anchorPixel = project(anchor, zoom);
    // With the anchor as a trial centre, offsetPixel minus anchorPixel is the turned distance from
    // the middle to the offset. On an unturned map 400 pixels wide, an offset at x 300 gives 100,
    // so the centre goes 100 pixels left of the anchor.
    const QPointF offsetPixel = zoomed.withCenter(anchor).screenToWorld(offset);
    const QPointF centerPixel = anchorPixel - (offsetPixel - anchorPixel);
    return zoomed.withCenter(unproject(centerPixel, zoom));
}

MapCamera MapCamera::rotatedAround(const QPointF &offset, double rotation) const
{
    const meta::LatLng anchor = screenToLatLng(offset);
    MapCamera turned = withRotation(rotation);
    // The same steps as in zoomedAround, but the zoom stays, so m_zoom serves both the projection
    // and the way back.
    const QPointF anchorPixel = project(anchor, m_zoom);
    const QPointF offsetPixel = turned.withCenter(anchor).screenToWorld(offset);
    const QPointF centerPixel = anchorPixel - (offsetPixel - anchorPixel);
    return turned.withCenter(unproject(centerPixel, m_zoom));
}

MapCamera fitBounds(const MapCamera &camera, const meta::LatLngBounds &bounds, const FitBoundsOptions &options)
{
    const double zoom = camera.zoom();
    const QPointF northWest = project(meta::LatLng{bounds.north(), bounds.west()}, zoom);
    const QPointF southEast = project(meta::LatLng{bounds.south(), bounds.east()}, zoom);
    double width = std::abs(southEast.x() - northWest.x());
    double height = std::abs(southEast.y() - northWest.y());
    const double angle = camera.rotationRadians();
    if (camera.rotation() != 0) {
        // The screen box of the rotated rectangle.
        const double cosine = std::abs(std::cos(angle));
        const double sine = std::abs(std::sin(angle));
        // At 90 degrees width and height simply swap; in between the box grows.
        const double turnedWidth = width * cosine + height * sine;
        const double turnedHeight = height * cosine + width * sine;
        width = turnedWidth;
        height = turnedHeight;
    }
    const double freeWidth = std::max(0.0, camera.size().width() - 2 * options.padding);
    const double freeHeight = std::max(0.0, camera.size().height() - 2 * options.padding);
    // The tighter side decides. A box of 200 by 100 pixels in 400 by 400 free pixels gives min(2,
    // 4) = 2, and log2(2) raises the zoom by one level.
    const double scale = std::min(freeWidth / width, freeHeight / height);
    double fitted = zoom + std::log2(scale);
    // Bounds without width and height divide by zero, and padding that leaves no room gives a
    // scale of 0; neither has a finite logarithm.
    if (!std::isfinite(fitted))
        fitted = options.maxZoom.value_or(zoom);
    // The minimum is applied last, so it wins if it lies above the maximum.
    fitted = std::max(options.minZoom, std::min(options.maxZoom.value_or(std::numeric_limits<double>::infinity()), fitted));
    const QPointF a = project(meta::LatLng{bounds.north(), bounds.west()}, fitted);
    const QPointF b = project(meta::LatLng{bounds.south(), bounds.east()}, fitted);
    // The middle is taken in world pixels, not degrees: Mercator stretches latitudes, so the mean
    // latitude would sit off the middle of the screen.
    const meta::LatLng center = unproject((a + b) / 2, fitted);
    return camera.withZoom(fitted).withCenter(center);
}

} // namespace map
