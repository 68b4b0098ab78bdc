#pragma once

#include <QString>

#include <QCoroTask>

namespace api {

// This computer as the servers see it: read once at start-up and kept for the run.
struct DeviceInfo {
    QString deviceId;
    QString name;
    QString displayVersion;

    // The About section's subtitle: "name, displayVersion (deviceId)".
    QString subtitle() const;
};

// Reads the device information from the platform and stores it; fails with the platform's
// error when it cannot be read.
QCoro::Task<void> initDeviceInfo();

// The stored device information; initDeviceInfo must have run (std::logic_error otherwise).
const DeviceInfo &deviceInfo();

// Forgets the stored device information, as before initDeviceInfo ran (tests).
void resetDeviceInfoForTesting();

// Whether the client runs in a web browser: never for this desktop build.
bool isWeb();

} // namespace api
