#pragma once

// The rules of the interactive map's inner view, without widgets: every camera move becomes a
// position of the data source; layer rebuilds are throttled while the map moves (one at the
// start of a move without the point markers, one 200 ms after the last); the reload policy
// decides when the followed device has moved far enough to load again; the device position is
// followed by a smoothed marker and camera; taps and long presses become selections, drawn
// points, geometry moves and a new asset at the pressed point.

#include "map/canvas/core/map_camera.h"
#include "meta/runtime/clock.h"
#include "meta/values/lat_lng.h"
#include "meta/values/lat_lng_bounds.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>

#include <optional>

namespace record {
struct CallerParameters;
}

namespace map {

class MapDataSource;
class MapViewController;
struct MapPosition;

// The geodesic distance on the WGS 84 ellipsoid in whole metres; a non-finite result is 0.
double geodesicDistance(const meta::LatLng &a, const meta::LatLng &b);

// Whether the visible area has moved far enough from the area of the last reload.
class MapReloadPolicy {
public:
    static constexpr double kSizeChangeRatio = 0.3;
    static constexpr double kMinimumCentreShift = 25;
    static constexpr double kMaximumCentreShift = 2000;
    static constexpr double kCentreShiftFactor = 0.3;

    bool shouldReload(const meta::LatLngBounds &visibleBounds);
    // The smaller of the east-west extent along the centre's latitude and the north-south
    // extent along its meridian, in metres.
    static double visibleSizeInMeters(const meta::LatLngBounds &bounds);

    const std::optional<meta::LatLngBounds> &lastBounds() const { return m_lastBounds; }

private:
    void store(const meta::LatLngBounds &bounds);

    std::optional<meta::LatLngBounds> m_lastBounds;
    std::optional<double> m_lastSize;
};

// One frame of the smoothed marker: the shown position moved towards the target by
// min(1, elapsed / 1000 × speed), the speed 4, 6 or 8.5 by the distance left (below 3 m, below
// 15 m, beyond). Within a centimetre of the target it lands on the target.
meta::LatLng trackingStep(const meta::LatLng &shown, const meta::LatLng &target, std::int64_t elapsedMs);

// The command record of a new asset at `point`: "GeographyData" (the point, pinned) and
// "Permission" (edit).
record::CallerParameters newAssetCallerParameters(const meta::LatLng &point);

class MapViewState final : public QObject {
    Q_OBJECT

public:
    static constexpr meta::Duration kPanDelay { 200 };
    static constexpr meta::Duration kFrameInterval { 16 };

    explicit MapViewState(MapViewController &controller, QObject *parent = nullptr);
    ~MapViewState() override;

    MapViewController &controller() const { return *m_controller; }
    MapDataSource &dataSource() const;

    // The map was built and the controller is ready: fit to the items and report the camera.
    void onReady();

    // The map's callbacks.
    void onPositionChanged(const MapCamera &camera, bool hasGesture);
    void onMove(const MapPosition &position, bool quiet);
    QCoro::Task<void> select(meta::LatLng point);
    QCoro::Task<void> edit(meta::LatLng point, QObject *context);
    QCoro::Task<void> createAssetOrAddPoint(meta::LatLng point, QObject *context);
    void createAssetAtSelectedLocation(QObject *context, const meta::LatLng &point);

    // Asks for a rebuild when the pan timer is idle or `moving`.
    void updateLayers(bool moving = false);
    bool panTimerActive() const { return m_panTimer && m_panTimer->isActive(); }

    bool areaDrag() const { return m_areaDrag; }
    void setAreaDrag(bool dragging);

    // Device tracking.
    void locationListener();
    bool trackingStarted() const { return m_trackingStarted; }
    void onLocationUpdate(const meta::LatLng &fix);
    void frame();
    const std::optional<meta::LatLng> &targetPosition() const { return m_target; }
    const std::optional<meta::LatLng> &shownPosition() const { return m_shown; }
    void setShownPosition(std::optional<meta::LatLng> shown) { m_shown = shown; }
    MapReloadPolicy &reloadPolicy() { return m_reloadPolicy; }

    void dispose();

Q_SIGNALS:
    // Build the layers again (without the unclustered point markers when `moving`).
    void layersRequested(bool moving);
    void areaDragChanged();
    void shownPositionChanged();

private:
    void checkReload();
    void moveCamera(const meta::LatLng &point);
    void scheduleFrame();

    MapViewController *m_controller;
    meta::Timer m_panTimer;
    // Brings the point markers back 200 ms after the last quiet move.
    meta::Timer m_settleTimer;
    MapReloadPolicy m_reloadPolicy;
    bool m_areaDrag = false;
    std::optional<meta::LatLng> m_target;
    std::optional<meta::LatLng> m_shown;
    std::optional<QDateTime> m_lastFrame;
    meta::Timer m_frameTimer;
    bool m_trackingStarted = false;
    bool m_disposed = false;
    QMetaObject::Connection m_fixes;
    std::vector<QMetaObject::Connection> m_listeners;
};

} // namespace map
