#pragma once

// The device's permissions and its barcode scanner. On this desktop every permission is
// granted and there is no system settings page; the scanner's page is installed by the shared
// widgets (a focused one-line field a hand-held scanner types into). Tests install scripted
// fakes.

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <variant>

class QObject;

namespace platform {

enum class PermissionKind { camera, location, locationAlways, locationWhenInUse, photos, storage };
enum class PermissionStatus { granted, limited, denied, permanentlyDenied, restricted, provisional };

// "camera", "location", "locationAlways", "locationWhenInUse", "photos", "storage".
QString permissionKindName(PermissionKind kind);
bool isLocationPermission(PermissionKind kind);

struct PermissionService {
    // The permission's status; none when it could not be read.
    std::function<QCoro::Task<std::optional<PermissionStatus>>(PermissionKind)> status;
    // Asks the user (the system's question) and answers the new status.
    std::function<QCoro::Task<PermissionStatus>(PermissionKind)> request;
    // Opens the system's settings page of the permissions (here a recorder or a console line).
    std::function<void()> openSettings;

    static const PermissionService &current();
    // Installs `service` (unset members take the desktop's) and returns the previous one.
    static PermissionService install(PermissionService service);
};

// The configuration of the scanning page; the stand-in page here carries it and ignores it.
struct ScanOptions {
    QString scanLineColor = QStringLiteral("#ff6666");
    QString cancelText = QStringLiteral("Cancel");
    bool showFlash = true;
    bool barcodeOnly = true;
};

// What the scanning page or the scanner answers.
struct ScanResult {
    QString text;
};
struct ScanError {
    enum class Kind { platform, format, other };
    Kind kind = Kind::other;
    // The platform error's code ("PERMISSION_NOT_GRANTED"); empty for the other kinds.
    QString code;
    QString message;
};
using ScanAnswer = std::variant<ScanResult, ScanError>;

inline constexpr char kPermissionNotGranted[] = "PERMISSION_NOT_GRANTED";

struct BarcodeScanner {
    // The page: the text it closed with, none when it closed without one, or an error.
    using Page = std::function<QCoro::Task<std::variant<std::optional<QString>, ScanError>>(QObject *context,
                                                                                             ScanOptions options)>;
    // Installs the page and returns the previous one.
    static Page installPage(Page page);

    // Runs the page: its text, the empty text without one; a denied camera permission fails
    // with the platform code "PERMISSION_NOT_GRANTED", also after an error of the page.
    static QCoro::Task<ScanAnswer> scan(QObject *context);
};

} // namespace platform
