#pragma once

// Asking for a device permission before a feature uses the device, with the explanation of
// where to grant it when the system refuses, and reading one barcode. The map's position, the
// error-file buttons and the asset field command "Scan" call them.

#include "platform/device_permissions.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace widgets {

// The explanation's text of `kind`: reason + " \n\n" + "You can change the " + name +
// " permission by opening " + where.
QString permissionMessage(platform::PermissionKind kind);
// The location settings' place, three lines.
QString locationHow();

// Set by "Later" on a location explanation, for the whole run; the map's position buttons
// clear it. While set, location permissions are not explained.
bool locationPermissionIgnored();
void setLocationPermissionIgnored(bool ignored);

// The explanation dialog's answer.
enum class PermissionExplanationAnswer { openSettings, later, dismissed };

struct DevicePrompts {
    // The explanation dialog with "Open Settings" and "Later"; completes when it closes.
    std::function<QCoro::Task<PermissionExplanationAnswer>(QWidget *context, QString message)> explain;
    // An information dialog (the camera is not permitted).
    std::function<QCoro::Task<void>(QWidget *context, QString message)> inform;
    // The error dialog.
    std::function<QCoro::Task<void>(QWidget *context, meta::FailurePtr error)> showError;

    static const DevicePrompts &current();
    // Installs `prompts` (unset members take the dialogs) and returns the previous ones.
    static DevicePrompts install(DevicePrompts prompts);
};

// True when the permission is granted or limited at the end. A denied permission is asked
// for; a denied or permanently denied one is explained (plain location and storage only) and
// then answers false, or else is asked for once more. A failed status read answers false.
QCoro::Task<bool> tryRequestPermission(QWidget *context, platform::PermissionKind kind);

// The scanned text; none when the scan failed or was not permitted. A refused camera is told
// as an information; platform and format errors show nothing; any other error shows
// "Scan failed: " + its text.
QCoro::Task<std::optional<QString>> scanBarcode(QWidget *context);

inline constexpr char kCameraNotPermitted[] = "Miravolt is not permitted to use the Camera";

// Installs the desktop's scanning page: a focused line a hand-held scanner types into (it
// ends with Enter), with "Cancel".
void installBarcodeScannerPage();

} // namespace widgets
