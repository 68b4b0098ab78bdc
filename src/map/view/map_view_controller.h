#pragma once

// The behaviour behind one interactive map, without widgets: the start order (initialised,
// then ready after the data source's first load), the selection at a tapped point, the long
// press on an object's map, the points of an area being drawn (kept as their convex hull),
// the rectangle selection, the camera moves (the view's extent, the focus, the device, the
// items), the zoom range of the current base layer and the countdown shown while a reload
// after panning is pending.
//
// The camera is the canvas's MapController, attached by the map once it exists; tests attach
// one of their own.

#include "map/geometry/mapped_item.h"
#include "meta/runtime/clock.h"
#include "meta/values/lat_lng.h"

#include <QCoroTask>
#include <QObject>
#include <QPointF>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace map {

class Location;
class MapController;
class MapDataSource;

// Whether the user granted the device position, for the whole run (false until then).
class LocationEnabled final : public QObject {
    Q_OBJECT
public:
    bool value() const { return m_value; }
    void setValue(bool value);

Q_SIGNALS:
    void changed();

private:
    bool m_value = false;
};
LocationEnabled &locationEnabled();

struct MapViewControllerOptions {
    // The map's device position source (initLocation() when empty).
    std::function<std::unique_ptr<Location>()> makeLocation;
    // The run's last device position (lastKnownPosition() when empty).
    std::function<std::optional<meta::LatLng>()> lastKnownPosition;
    // The zoom range of the current base layer (the data source's base layers when empty).
    std::function<std::pair<double, double>()> zoomRange;
};

class MapViewController final : public QObject {
    Q_OBJECT

public:
    static constexpr int kCountdownStart = 4;
    static constexpr std::size_t kMaxTappedItems = 10;
    static constexpr double kFitPadding = 30;

    explicit MapViewController(MapDataSource &dataSource, MapViewControllerOptions options = {},
        QObject *parent = nullptr);
    ~MapViewController() override;

    MapDataSource &dataSource() const { return *m_dataSource; }
    // The camera of the map; none until the map attached it.
    MapController *mapController() const { return m_mapController; }
    void attachMap(MapController *controller);
    Location *location() const { return m_location.get(); }

    // The start: initialised at once, then the position source, the search model's location,
    // the first load, the subscriptions and ready.
    QCoro::Task<void> initState();
    bool initialised() const { return m_initialised; }
    bool ready() const { return m_ready; }
    bool disposed() const { return m_disposed; }

    // True when the gesture was consumed.
    QCoro::Task<bool> zoomOrUpdateSelection(meta::LatLng point, bool zoomIn = false, bool longPress = false);
    void handleLongPressSelection(const meta::LatLng &point, const std::vector<MappedItemPtr> &items);
    void selectLongPressedPoint(const meta::LatLng &point);
    void moveFocus(const meta::LatLng &point, bool move, std::optional<bool> isPolygon = std::nullopt);
    bool mapObjectIsPin() const;
    // The area-selection layer's corners, in screen offsets; either absent: nothing.
    void updateSelectionWithinBounds(std::optional<QPointF> a, std::optional<QPointF> b);
    void addPointToFreeArea(const meta::LatLng &point);
    // The monotone chain over (longitude, latitude), counter-clockwise from the westernmost
    // point; fewer than 4 points come back unchanged.
    static std::vector<meta::LatLng> computeConvexHull(std::vector<meta::LatLng> points);

    void moveToInitialPosition();
    void moveToExtent();
    void fitBounds();
    void moveToFocus();
    bool hasFocus() const;
    bool canEditFocus() const;

    QCoro::Task<void> tryEnableLocation(QObject *context);
    QCoro::Task<void> moveToGpsPosition();
    bool canMoveToGpsPosition() const;
    std::optional<meta::LatLng> lastKnownPosition() const;

    // The countdown: 4 at rest, 3, 2, 1 a second apart, back to 4.
    int countdown() const { return m_countdown; }
    void setCountdown(int value);
    void startCountdown();
    void cancelCountdown();
    bool countdownRunning() const { return m_countdownRunning; }

    const std::vector<MappedItemPtr> &tappedItems() const { return m_tappedItems; }

    void dispose();

Q_SIGNALS:
    void initialisedReached();
    void readyReached();
    void tappedItemsChanged();
    void countdownChanged();

private:
    MappedItemPtr focus() const;
    void onDataSourceChanged();
    void countdownTick();
    void moveCamera(const meta::LatLng &center, double zoom);

    MapDataSource *m_dataSource;
    MapViewControllerOptions m_options;
    MapController *m_mapController = nullptr;
    std::unique_ptr<Location> m_location;
    std::vector<QMetaObject::Connection> m_subscriptions;
    QMetaObject::Connection m_locationSubscription;
    meta::Timer m_countdownTimer;
    bool m_countdownRunning = false;
    int m_countdown = kCountdownStart;
    bool m_disposed = false;
    bool m_initialised = false;
    bool m_ready = false;
    std::vector<MappedItemPtr> m_tappedItems;
};

} // namespace map
