/*
 * Holds the current camera, checks each requested change and tells listeners about it. Moves by
 * code and by gestures end in change(), which filters, stores and announces; only setViewportSize
 * stores a camera past it. markDrawn opens the operations that depend on the map's size, so the
 * size should be set before it.
 */
#include "map/canvas/core/map_controller.h"

#include "map/canvas/core/web_mercator.h"

#include "meta/results/err.h"

#include <cmath>

namespace map {

// The camera reads m_options, not the moved-from parameter, so m_options must stay declared before
// m_camera. The size stays invalid until setViewportSize is called.
MapController::MapController(MapOptions options, QObject *parent)
    : QObject(parent), m_options(std::move(options)),
      m_camera(m_options.initialCenter, m_options.clampZoom(m_options.initialZoom), m_options.initialRotation, QSizeF())
{
}

MapController::~MapController() = default;

void MapController::setInteraction(InteractionOptions interaction)
{
    m_options.interaction = std::move(interaction);
}

void MapController::setZoomRange(double minZoom, double maxZoom)
{
    // The limits are stored first because clampZoom reads them. This also works before the first
    // drawing.
    m_options.minZoom = minZoom;
    m_options.maxZoom = maxZoom;
    const double zoom = m_options.clampZoom(m_camera.zoom());
    if (zoom != m_camera.zoom())
        change(m_camera.withZoom(zoom), false);
}

meta::Result<> MapController::notDrawn() const
{
    return meta::Err(meta::ErrStatusCode::failed_precondition, kMapNotDrawnText);
}

meta::Result<MapCamera> MapController::camera() const
{
    if (!m_drawn)
        return notDrawn().castError<MapCamera>();
    return meta::Result<MapCamera>::success(m_camera);
}

meta::Result<meta::LatLng> MapController::screenToLatLng(const QPointF &offset) const
{
    if (!m_drawn)
        return notDrawn().castError<meta::LatLng>();
    return meta::Result<meta::LatLng>::success(m_camera.screenToLatLng(offset));
}

meta::Result<QPointF> MapController::latLngToScreen(const meta::LatLng &point) const
{
    if (!m_drawn)
        return notDrawn().castError<QPointF>();
    return meta::Result<QPointF>::success(m_camera.latLngToScreen(point));
}

meta::Result<> MapController::move(const meta::LatLng &center, double zoom, const QPointF &offset)
{
    if (!m_drawn)
        return notDrawn();
    // Zoom and centre are set before the offset is applied, since screenToLatLng below measures
    // with this camera.
    MapCamera next = m_camera.withZoom(m_options.clampZoom(zoom)).withCenter(center);
    if (!offset.isNull()) {
        // The centre sits `offset` from the middle: the middle shows the point that far the
        // other way.
        const QPointF middle(next.size().width() / 2, next.size().height() / 2);
        // With an offset of (0, 50) the point 50 pixels above the middle becomes the centre, so
        // the requested one shows 50 pixels below it.
        next = next.withCenter(next.screenToLatLng(middle - offset));
    }
    change(next, false);
    return meta::Result<>::empty();
}

meta::Result<> MapController::rotate(double degrees)
{
    if (!m_drawn)
        return notDrawn();
    change(m_camera.withRotation(degrees), false);
    return meta::Result<>::empty();
}

meta::Result<> MapController::fitBounds(const meta::LatLngBounds &bounds, const FitBoundsOptions &fit)
{
    if (!m_drawn)
        return notDrawn();
    // The qualified name is needed because the member function hides the free one.
    MapCamera fitted = ::map::fitBounds(m_camera, bounds, fit);
    change(fitted.withZoom(m_options.clampZoom(fitted.zoom())), false);
    return meta::Result<>::empty();
}

void MapController::applyGesture(const MapCamera &camera)
{
    if (!m_drawn)
        return;
    // The controller's own size replaces the gesture's, so a gesture can't change the viewport.
    change(camera.withZoom(m_options.clampZoom(camera.zoom())).withSize(m_camera.size()), true);
}

void MapController::tap(const QPointF &offset)
{
    // An empty std::function throws when called, so each callback is tested first.
    if (m_drawn && m_callbacksEnabled && m_callbacks.onTap)
        m_callbacks.onTap(offset, m_camera.screenToLatLng(offset));
}

void MapController::longPress(const QPointF &offset)
{
    if (m_drawn && m_callbacksEnabled && m_callbacks.onLongPress)
        m_callbacks.onLongPress(offset, m_camera.screenToLatLng(offset));
}

void MapController::enableCallbacks(MapCallbacks callbacks)
{
    // A later call replaces all three callbacks together.
    m_callbacks = std::move(callbacks);
    m_callbacksEnabled = true;
}

void MapController::setViewportSize(const QSizeF &size)
{
    if (size == m_camera.size())
        return;
    m_camera = m_camera.withSize(size);
    // A new size is no move: the canvas redraws, the owner hears nothing.
    Q_EMIT cameraChanged(m_camera, false);
}

void MapController::markDrawn()
{
    if (m_drawn)
        return;
    // The flag is set before the signal, so a slot can already use the camera operations.
    m_drawn = true;
    Q_EMIT drawn();
}

void MapController::change(MapCamera camera, bool hasGesture)
{
    // A NaN or infinite value would spoil every later projection, so such a camera is dropped and
    // the old one stays.
    if (!std::isfinite(camera.zoom()) || !std::isfinite(camera.center().latitude) ||
        !std::isfinite(camera.center().longitude) || !std::isfinite(camera.rotation()))
        return;
    // An equal camera is no change, so neither the signal nor the callback fires.
    if (camera == m_camera)
        return;
    // Stored before anyone is told, so listeners that read the controller see the new camera.
    m_camera = std::move(camera);
    Q_EMIT cameraChanged(m_camera, hasGesture);
    if (m_callbacksEnabled && m_callbacks.onPositionChanged)
        m_callbacks.onPositionChanged(m_camera, hasGesture);
}

} // namespace map

#include "moc_map_controller.cpp"
