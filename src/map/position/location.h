#pragma once

// The device's own position for the maps: one source per map over the platform's position
// service, and the last position received, kept for the whole run.

#include "meta/values/lat_lng.h"

#include <QObject>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace platform {
class Geolocation;
struct PositionFix;
} // namespace platform

namespace map {

// The last position any source received; none before the first fix. Never cleared.
std::optional<meta::LatLng> lastKnownPosition();

// Tells its listeners of every position that arrives after they connect (positionChanged).
class Location : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~Location() override;

    // Reads the platform's last known fix when positions may be used.
    virtual QCoro::Task<void> refresh() = 0;
    // Whether positions may be used, asking the user when they may not; `context` is the screen
    // that asks.
    virtual QCoro::Task<bool> requestPermission(QObject *context) = 0;
    // Stops listening to the platform; later fixes change nothing.
    virtual void dispose() = 0;

Q_SIGNALS:
    void positionChanged(const meta::LatLng &position);
};

// A source over `service` (by default the platform's), listening to its fixes at once.
std::unique_ptr<Location> initLocation(platform::Geolocation *service = nullptr);

} // namespace map
