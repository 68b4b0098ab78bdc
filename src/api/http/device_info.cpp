/*
 * Keeps one process-wide device record: initDeviceInfo fills it from the platform, and deviceInfo
 * hands out a reference to it and throws until then.
 */
#include "api/http/device_info.h"

#include "platform/device_query.h"

#include <optional>
#include <stdexcept>

namespace api {

namespace {

std::optional<DeviceInfo> &stored()
{
    static std::optional<DeviceInfo> info;
    return info;
}

} // namespace

QString DeviceInfo::subtitle() const
{
    return name + QStringLiteral(", ") + displayVersion + QStringLiteral(" (") + deviceId + QLatin1Char(')');
}

QCoro::Task<void> initDeviceInfo()
{
    const platform::DeviceDescription device = platform::queryDevice();
    // Reached only when the query succeeded. A repeated call overwrites the record in place, so
    // references handed out earlier show the new values.
    stored() = DeviceInfo{device.deviceId, device.productName, device.displayVersion};
    co_return;
}

const DeviceInfo &deviceInfo()
{
    if (!stored())
        throw std::logic_error("the device information is read at start-up, before any use");
    return *stored();
}

void resetDeviceInfoForTesting()
{
    stored().reset();
}

bool isWeb()
{
    return false;
}

} // namespace api
