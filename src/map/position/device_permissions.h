#pragma once

// What the position source needs of the device-permission helper: asking the user for the
// location permission, and the flag that the user answered "Later" to its explanation.
// Until the helper with its dialog is installed, the request answers what the platform's
// position service says and the flag is a plain value.

#include <QCoroTask>

#include <functional>

class QObject;

namespace map {

using LocationPermissionRequest = std::function<QCoro::Task<bool>(QObject *context)>;

// Asks for the location permission; true when granted.
QCoro::Task<bool> tryRequestLocationPermission(QObject *context);
void setLocationPermissionRequest(LocationPermissionRequest request);

// Set when the user put off enabling the location permission; the map's camera buttons clear it.
bool &locationPermissionDismissed();

} // namespace map
