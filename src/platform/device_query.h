#pragma once

#include <QString>

#include <functional>

namespace platform {

// What the operating system tells about this computer; the three texts stay the same across
// runs.
struct DeviceDescription {
    QString deviceId;
    QString productName;
    QString displayVersion;
};

// Reads the device description; throws std::runtime_error when the system does not give it.
// On Linux: the id from /etc/machine-id, the name and version from /etc/os-release (NAME,
// VERSION_ID).
DeviceDescription queryDevice();

// Replaces the query (tests); a null function restores the system's.
void setDeviceQuery(std::function<DeviceDescription()> query);

} // namespace platform
