/*
 * Turns camera moves, device fixes and taps into changes of the data source, the camera and the
 * drawn layers. A camera move passes through onMove, which stores the position, asks for layers
 * with layersRequested and arms a timer for the rebuild after the move. Device fixes set m_target,
 * while a repeating frame timer brings m_shown towards it and takes the camera along in tracking
 * mode. The controller is held by plain pointer, so it must stay alive as long as this object uses
 * it. dispose ends the timers and connections, and m_disposed silences calls that come later.
 */
#include "map/view/map_view_state.h"

#include "map/canvas/core/map_controller.h"
#include "map/data/map_view_data_source.h"
#include "map/data/offline_mode.h"
#include "map/geometry/map_position.h"
#include "map/layers/map_data_source.h"
#include "map/position/location.h"
#include "map/view/map_view_controller.h"
#include "meta/keys/object_key.h"
#include "meta/records/record.h"
#include "meta/values/api_version_gate.h"
#include "meta/values/enumeration_value.h"
#include "meta/values/geography_data_value.h"
#include "record/record_command_registry.h"
#include "record/record_command_view.h"

#include <GeographicLib/Geodesic.hpp>

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace map {

double geodesicDistance(const meta::LatLng &a, const meta::LatLng &b)
{
    // Rounding makes points less than half a metre apart equal: 0.4 m gives 0 and 0.6 m gives 1.
    // Coordinates that are not usable give NaN, which counts as no distance.
    double metres = 0;
    GeographicLib::Geodesic::WGS84().Inverse(a.latitude, a.longitude, b.latitude, b.longitude, metres);
    return std::isfinite(metres) ? std::round(metres) : 0;
}

double MapReloadPolicy::visibleSizeInMeters(const meta::LatLngBounds &bounds)
{
    const meta::LatLng centre = bounds.center();
    const double eastWest
        = geodesicDistance({ centre.latitude, bounds.west() }, { centre.latitude, bounds.east() });
    const double northSouth
        = geodesicDistance({ bounds.south(), centre.longitude }, { bounds.north(), centre.longitude });
    // The tighter side sets the scale of the reload thresholds: a view of 4000 m by 1500 m counts
    // as 1500.
    return std::min(eastWest, northSouth);
}

void MapReloadPolicy::store(const meta::LatLngBounds &bounds)
{
    // Area and size change together, so both comparisons refer to the same earlier view. They stay
    // put while the answer is false, which lets many small shifts add up to a reload.
    m_lastBounds = bounds;
    m_lastSize = visibleSizeInMeters(bounds);
}

bool MapReloadPolicy::shouldReload(const meta::LatLngBounds &bounds)
{
    // The first call has nothing to compare with, so it only records the view and asks for no
    // reload.
    if (!m_lastBounds || !m_lastSize) {
        store(bounds);
        return false;
    }
    const double size = visibleSizeInMeters(bounds);
    // A last area of no size: any area with a size is a change.
    const double change = *m_lastSize > 0 ? std::abs(size - *m_lastSize) / *m_lastSize : (size > 0 ? 1.0 : 0.0);
    // With a last size of 1000 m, 1250 m is a change of 0.25 and passes, while 1400 m is 0.4 and
    // reloads. Zooming in and out count alike.
    if (change > kSizeChangeRatio) {
        store(bounds);
        return true;
    }
    const double shift = geodesicDistance(m_lastBounds->center(), bounds.center());
    // The allowed shift grows with the view: 1000 m gives 300 m. A 50 m view would give 15 and is
    // raised to 25, a 10000 m view would give 3000 and is held at 2000.
    const double threshold = std::clamp(kCentreShiftFactor * size, kMinimumCentreShift, kMaximumCentreShift);
    if (shift > threshold) {
        store(bounds);
        return true;
    }
    return false;
}

meta::LatLng trackingStep(const meta::LatLng &shown, const meta::LatLng &target, std::int64_t elapsedMs)
{
    const double distance = geodesicDistance(shown, target);
    // The speed is the share of the remaining way covered per second. At 20 m and 16 ms the factor
    // is 0.016 × 8.5 = 0.136, a step of about 2.7 m, so steps shrink as the marker gets near.
    const double speed = distance < 3 ? 4 : distance < 15 ? 6 : 8.5;
    // Capped at 1: a late frame lands on the target rather than passing it.
    const double factor = std::min(1.0, double(elapsedMs) / 1000.0 * speed);
    const meta::LatLng next { shown.latitude + (target.latitude - shown.latitude) * factor,
        shown.longitude + (target.longitude - shown.longitude) * factor };
    // Within a centimetre (about 1e-7 degrees) the marker rests on the target.
    if (std::abs(next.latitude - target.latitude) < 1e-7 && std::abs(next.longitude - target.longitude) < 1e-7)
        return target;
    return next;
}

record::CallerParameters newAssetCallerParameters(const meta::LatLng &point)
{
    miravolt_api::ObjectKey objectKey;
    objectKey.set_objecttype(miravolt_api::ObjectType_Asset);
    const meta::RecordKey key(meta::RecordType::Command, objectKey, std::nullopt, std::nullopt, "new_asset");
    // Filled while still mutable, then handed over as a pointer to const, so the field value
    // cannot be altered through it afterwards.
    auto geography = std::make_shared<miravolt_api::GeographyData>();
    geography->set_latitude(point.latitude);
    geography->set_longitude(point.longitude);
    geography->set_pin(true);
    meta::RecordFieldMap fields {
        { "GeographyData", std::make_shared<const meta::GeographyDataValue>(std::move(geography)) },
        { "Permission", std::make_shared<const meta::EnumerationValue>(std::int64_t(miravolt_api::Permission_Edit)) },
    };
    auto record = std::make_shared<const meta::RecordValue>(std::move(fields), "");
    // The same key goes into the parameters and the record, so the two name the same command
    // object.
    return record::CallerParameters { .recordKey = key, .record = meta::Record(key, std::move(record), meta::Revision()) };
}

MapViewState::MapViewState(MapViewController &controller, QObject *parent)
    : QObject(parent), m_controller(&controller)
{
    MapDataSource &source = dataSource();
    // The connection handles are kept because dispose may be called before destruction and has to
    // cut them itself.
    m_listeners.push_back(connect(&source, &MapDataSource::changed, this, [this] { updateLayers(); }));
    m_listeners.push_back(connect(&source, &MapDataSource::trackingModeChanged, this, [this] { updateLayers(); }));
    m_listeners.push_back(connect(&locationEnabled(), &LocationEnabled::changed, this, [this] { locationListener(); }));
    // A map made after location was enabled follows the device as well.
    if (locationEnabled().value())
        QMetaObject::invokeMethod(this, [this] { locationListener(); }, Qt::QueuedConnection);
}

MapViewState::~MapViewState()
{
    dispose();
}

MapDataSource &MapViewState::dataSource() const
{
    return m_controller->dataSource();
}

void MapViewState::onReady()
{
    MapController *camera = m_controller->mapController();
    if (!camera)
        return;
    // The fit comes before the camera is read, so the position reported below is that of the
    // fitted view. Without mapped bounds the camera stays where it is.
    if (const auto bounds = dataSource().allMappedItemsViewBounds())
        (void)camera->fitBounds(*bounds, FitBoundsOptions { .padding = 0, .minZoom = 0 });
    if (const auto now = camera->camera(); now.value().has_value())
        onMove(MapPosition { now.value()->center(), std::nullopt, now.value()->zoom() }, true);
}

void MapViewState::onPositionChanged(const MapCamera &camera, bool hasGesture)
{
    MapDataSource &source = dataSource();
    // A user's gesture ends tracking before the mode is read again below, so the gesture is not
    // taken for a quiet move.
    if (hasGesture && source.trackingMode() != MapTrackingMode::userPanning)
        source.setTrackingMode(MapTrackingMode::userPanning);
    const bool quiet = source.trackingMode() == MapTrackingMode::tracking ? true : !hasGesture;
    onMove(camera.position(), quiet);
}

void MapViewState::onMove(const MapPosition &position, bool quiet)
{
    MapDataSource &source = dataSource();
    source.setPosition(position, quiet);
    // Read before the timer is restarted below. The first move of a gesture finds it idle and gets
    // a build; moves within the next 200 ms find it running and request none. Quiet moves do not
    // start this timer, so outside a gesture each of them requests a build.
    const bool rebuiltWithoutMarkers = !panTimerActive();
    updateLayers(rebuiltWithoutMarkers);
    if (quiet) {
        // The point markers come back once the code's moves have stopped, as after a user's.
        if (rebuiltWithoutMarkers) {
            if (m_settleTimer)
                m_settleTimer->cancel();
            m_settleTimer = meta::runAfter(kPanDelay, this, [this] {
                m_settleTimer.reset();
                // If a user's pan has begun meanwhile this requests nothing, and the end of that
                // pan brings the markers back.
                updateLayers();
            });
        }
        return;
    }
    if (m_panTimer)
        m_panTimer->cancel();
    m_panTimer = meta::runAfter(kPanDelay, this, [this] {
        // Cleared before the request, because updateLayers stays silent as long as the pan timer
        // counts as active.
        m_panTimer.reset();
        updateLayers();
    });
    m_controller->cancelCountdown();
    // The fraction is cut off, so 16.9 is still 16 and starts no countdown, while 17.0 does. A
    // missing zoom counts as 16.
    const int zoom = position.zoom ? int(std::trunc(*position.zoom)) : 16;
    MapViewDataSource *view = source.viewDataSource();
    // Each user move stops the countdown, and it starts afresh from the full value only when
    // zoomed in far enough with an idle data source.
    if (zoom > 16 && view && !view->busyStatus().busy) {
        m_controller->setCountdown(MapViewController::kCountdownStart);
        m_controller->startCountdown();
    } else {
        m_controller->cancelCountdown();
        m_controller->setCountdown(MapViewController::kCountdownStart);
    }
}

void MapViewState::updateLayers(bool moving)
{
    // Covers timers and signals that arrive before the map is ready or after dispose.
    if (m_disposed || !m_controller->ready())
        return;
    if (!panTimerActive() || moving)
        Q_EMIT layersRequested(moving);
}

void MapViewState::setAreaDrag(bool dragging)
{
    if (m_areaDrag == dragging)
        return;
    m_areaDrag = dragging;
    Q_EMIT areaDragChanged();
}

QCoro::Task<void> MapViewState::select(meta::LatLng point)
{
    MapDataSource &source = dataSource();
    switch (source.drawingMode()) {
    case DrawingMode::polygon:
    case DrawingMode::line:
        m_controller->addPointToFreeArea(point);
        updateLayers();
        break;
    case DrawingMode::point:
        // Point mode holds a single point, so a new tap replaces the old one, whereas polygon and
        // line collect their points.
        source.drawnPoints().clear();
        m_controller->addPointToFreeArea(point);
        updateLayers();
        break;
    default:
        co_await m_controller->zoomOrUpdateSelection(point);
        break;
    }
}

QCoro::Task<void> MapViewState::edit(meta::LatLng point, QObject *context)
{
    const DrawingMode mode = dataSource().drawingMode();
    // Point mode is not caught here: it takes the same way as no drawing at all.
    if (mode == DrawingMode::polygon || mode == DrawingMode::line) {
        m_controller->addPointToFreeArea(point);
        updateLayers();
        co_return;
    }
    co_await createAssetOrAddPoint(point, context);
}

QCoro::Task<void> MapViewState::createAssetOrAddPoint(meta::LatLng point, QObject *context)
{
    // This object may be destroyed during the wait, so the pointer is tested before any member is
    // touched again.
    QPointer<MapViewState> self(this);
    const bool consumed = co_await m_controller->zoomOrUpdateSelection(point, false, true);
    if (!self || consumed)
        co_return;
    if (!dataSource().edits())
        createAssetAtSelectedLocation(context, point);
    else
        m_controller->moveFocus(point, true);
}

void MapViewState::createAssetAtSelectedLocation(QObject *context, const meta::LatLng &point)
{
    if (mapOfflineModeActive() || !meta::apiVersionAtLeast("4.0.2"))
        return;
    // Kept in a local because entries and found refer into it until the entry is copied below.
    const record::RecordCommandRegistry registry = record::recordCommandRegistry();
    const auto &entries = registry.entries();
    // Both id and caption must match, and an entry without a view is passed over before its
    // caption is read.
    const auto found = std::find_if(entries.begin(), entries.end(), [](const record::RecordCommandEntry &entry) {
        return entry.id == "new_asset" && entry.view && entry.view->caption() == "New Asset";
    });
    if (found == entries.end())
        return;
    record::CallerParameters parameters = newAssetCallerParameters(point);
    parameters.context = context;
    // The coroutine gets its data as parameters, which live in its own frame; captures would
    // vanish with the temporary lambda at the first suspension. Nobody awaits the task, so its
    // outcome is not reported here.
    [](record::RecordCommandEntry entry, QPointer<QObject> context,
        record::CallerParameters parameters) -> QCoro::Task<void> {
        co_await record::runCommand(entry, context.data(), std::move(parameters), nullptr);
    }(*found, context, std::move(parameters));
}

void MapViewState::locationListener()
{
    if (m_disposed || m_trackingStarted || !locationEnabled().value())
        return;
    // Without a location the started flag stays false, so a later change of the setting can try
    // again.
    Location *location = m_controller->location();
    if (!location)
        return;
    // Set once and not reset, which keeps repeated calls from adding a second frame loop or a
    // second connection.
    m_trackingStarted = true;
    scheduleFrame();
    m_fixes = connect(location, &Location::positionChanged, this, &MapViewState::onLocationUpdate);
}

void MapViewState::onLocationUpdate(const meta::LatLng &fix)
{
    if (m_disposed)
        return;
    // The first fix is shown at once, as there is no earlier position to glide from.
    if (!m_target) {
        m_target = fix;
        m_shown = fix;
        Q_EMIT shownPositionChanged();
        moveCamera(fix);
        return;
    }
    // Distances are whole metres, so jitter below half a metre leaves the target alone and the
    // marker at rest.
    if (geodesicDistance(*m_target, fix) >= 1) {
        m_target = fix;
        if (dataSource().trackingMode() == MapTrackingMode::tracking)
            checkReload();
    }
}

void MapViewState::scheduleFrame()
{
    m_frameTimer = meta::runAfter(kFrameInterval, this, [this] {
        frame();
        // Each timer fires once and arms the next after its frame is done. A handler of the
        // frame's signal may have disposed this object, which ends the chain.
        if (!m_disposed)
            scheduleFrame();
    });
}

void MapViewState::frame()
{
    // Exact comparison works because trackingStep returns the target itself once it is close
    // enough.
    if (!m_target || (m_shown && *m_shown == *m_target))
        return;
    const QDateTime now = meta::clock().now();
    // The first frame only notes the time, since a step needs an elapsed interval.
    if (!m_lastFrame) {
        m_lastFrame = now;
        return;
    }
    const std::int64_t elapsed = m_lastFrame->msecsTo(now);
    m_lastFrame = now;
    if (!m_shown) {
        m_shown = m_target;
        Q_EMIT shownPositionChanged();
        return;
    }
    m_shown = trackingStep(*m_shown, *m_target, elapsed);
    Q_EMIT shownPositionChanged();
    // The camera follows the smoothed position, not the raw target, so marker and map move
    // together.
    moveCamera(*m_shown);
}

void MapViewState::checkReload()
{
    MapController *camera = m_controller->mapController();
    if (!camera)
        return;
    const auto now = camera->camera();
    if (!now.value().has_value() || !m_reloadPolicy.shouldReload(now.value()->visibleBounds()))
        return;
    MapViewDataSource *view = dataSource().viewDataSource();
    if (!view || view->busyStatus().busy || dataSource().trackingMode() != MapTrackingMode::tracking)
        return;
    // The guarded pointer is passed as a parameter so that it lives in the coroutine's frame. The
    // load is started without waiting for it.
    [](QPointer<MapViewDataSource> view) -> QCoro::Task<void> {
        if (view)
            co_await view->load(false, false, std::nullopt);
    }(view);
}

void MapViewState::moveCamera(const meta::LatLng &point)
{
    if (dataSource().trackingMode() != MapTrackingMode::tracking)
        return;
    MapController *camera = m_controller->mapController();
    if (!camera)
        return;
    // The present zoom is passed back unchanged, so following the device never alters the scale.
    if (const auto now = camera->camera(); now.value().has_value())
        (void)camera->move(point, now.value()->zoom());
}

void MapViewState::dispose()
{
    // Runs once, whether called directly or from the destructor.
    if (m_disposed)
        return;
    m_disposed = true;
    for (const auto &listener : m_listeners)
        disconnect(listener);
    m_listeners.clear();
    if (m_panTimer)
        m_panTimer->cancel();
    if (m_settleTimer)
        m_settleTimer->cancel();
    // Valid even if tracking never started: disconnecting an empty connection just returns false.
    disconnect(m_fixes);
    if (m_frameTimer)
        m_frameTimer->cancel();
}

} // namespace map

#include "moc_map_view_state.cpp"
