/*
 * Answers location permission requests through a function that can be installed at run time, or
 * from the position service while none is, and keeps one process-wide flag beside it.
 */
#include "map/position/device_permissions.h"

#include "platform/geolocation.h"

namespace map {

namespace {

LocationPermissionRequest &installed()
{
    static LocationPermissionRequest request;
    return request;
}

} // namespace

QCoro::Task<bool> tryRequestLocationPermission(QObject *context)
{
    if (const LocationPermissionRequest &request = installed())
        co_return co_await request(context);
    co_return platform::geolocation().permissionGranted();
}

// Setting an empty function brings the fallback back.
void setLocationPermissionRequest(LocationPermissionRequest request)
{
    installed() = std::move(request);
}

bool &locationPermissionDismissed()
{
    static bool dismissed = false;
    return dismissed;
}

} // namespace map
