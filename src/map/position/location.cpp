/*
 * Turns the fixes of the platform's position service into positionChanged signals and remembers
 * the latest for the whole process. Fixes pushed by the service and the one read by refresh both
 * pass through setCurrentLocation. Whether positions may be used is checked once and cached in
 * m_canRequest, which requestPermission clears.
 */
#include "map/position/location.h"

#include "map/position/device_permissions.h"

#include "meta/log/console.h"
#include "platform/geolocation.h"

#include <QPointer>

namespace map {

namespace {

std::optional<meta::LatLng> &lastPosition()
{
    static std::optional<meta::LatLng> position;
    return position;
}

class SystemLocation final : public Location {
public:
    explicit SystemLocation(platform::Geolocation &service) : m_service(&service)
    {
        m_subscription = connect(m_service, &platform::Geolocation::positionUpdated, this,
                                 [this](const platform::PositionFix &fix) { setCurrentLocation(fix); });
        // Subscribing comes after connecting, so a fix delivered during this call is not missed.
        m_service->subscribe();
    }
    ~SystemLocation() override { dispose(); }

    QCoro::Task<void> refresh() override
    {
        QPointer<SystemLocation> self(this);
        // The object may be gone after the await, so self is tested before the member m_service.
        if (!co_await checkLocationCanBeRequested() || !self || !m_service)
            co_return;
        if (const std::optional<platform::PositionFix> fix = m_service->lastKnownPosition())
            setCurrentLocation(*fix);
    }

    QCoro::Task<bool> requestPermission(QObject *context) override
    {
        QPointer<SystemLocation> self(this);
        // Without this reset a cached false would stand even after the user had allowed positions
        // elsewhere.
        m_canRequest.reset();
        if (co_await checkLocationCanBeRequested()) {
            meta::consolePrint("location permission granted");
            co_return true;
        }
        meta::consolePrint("location permission not granted");
        const bool granted = co_await tryRequestLocationPermission(context);
        if (!granted || !self)
            co_return false;
        // Granted now; positions come only while the position service is on as well.
        m_canRequest.reset();
        co_return co_await checkLocationCanBeRequested();
    }

    void dispose() override
    {
        // Makes a second call harmless, such as the destructor's after an explicit dispose, and
        // covers a service that was destroyed first.
        if (!m_service)
            return;
        disconnect(m_subscription);
        m_service->unsubscribe();
        m_service = nullptr;
    }

private:
    QCoro::Task<bool> checkLocationCanBeRequested()
    {
        if (m_canRequest)
            co_return *m_canRequest;
        const bool granted = m_service && m_service->permissionGranted() && m_service->serviceEnabled();
        m_canRequest = granted;
        co_return granted;
    }

    void setCurrentLocation(const platform::PositionFix &fix)
    {
        const meta::LatLng point{fix.latitude, fix.longitude};
        // Stored before the signal, so a listener that calls lastKnownPosition already gets this
        // point.
        lastPosition() = point;
        Q_EMIT positionChanged(point);
    }

    QPointer<platform::Geolocation> m_service;
    QMetaObject::Connection m_subscription;
    std::optional<bool> m_canRequest;
};

} // namespace

std::optional<meta::LatLng> lastKnownPosition()
{
    return lastPosition();
}

Location::~Location() = default;

std::unique_ptr<Location> initLocation(platform::Geolocation *service)
{
    return std::make_unique<SystemLocation>(service ? *service : platform::geolocation());
}

} // namespace map

#include "moc_location.cpp"
