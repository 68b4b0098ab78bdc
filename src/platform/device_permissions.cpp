#include "platform/device_permissions.h"

#include <QDebug>

namespace platform {
namespace {

PermissionService desktopPermissions()
{
    PermissionService service;
    service.status = [](PermissionKind) -> QCoro::Task<std::optional<PermissionStatus>> {
        co_return PermissionStatus::granted;
    };
    service.request = [](PermissionKind) -> QCoro::Task<PermissionStatus> { co_return PermissionStatus::granted; };
    service.openSettings = [] { qInfo().noquote() << "There is no settings page of app permissions on this system."; };
    return service;
}

PermissionService &installedPermissions()
{
    static PermissionService service = desktopPermissions();
    return service;
}

BarcodeScanner::Page &installedPage()
{
    static BarcodeScanner::Page page = [](QObject *, ScanOptions)
        -> QCoro::Task<std::variant<std::optional<QString>, ScanError>> {
        co_return ScanError{ScanError::Kind::platform, QStringLiteral("NO_SCANNER"), QStringLiteral("No barcode scanner")};
    };
    return page;
}

bool cameraRefused(const std::optional<PermissionStatus> &status)
{
    return status == PermissionStatus::denied || status == PermissionStatus::permanentlyDenied;
}

ScanError notGranted()
{
    return {ScanError::Kind::platform, QString::fromLatin1(kPermissionNotGranted),
            QStringLiteral("The camera permission is not granted")};
}

} // namespace

QString permissionKindName(PermissionKind kind)
{
    switch (kind) {
    case PermissionKind::camera: return QStringLiteral("camera");
    case PermissionKind::location: return QStringLiteral("location");
    case PermissionKind::locationAlways: return QStringLiteral("locationAlways");
    case PermissionKind::locationWhenInUse: return QStringLiteral("locationWhenInUse");
    case PermissionKind::photos: return QStringLiteral("photos");
    case PermissionKind::storage: return QStringLiteral("storage");
    }
    return {};
}

bool isLocationPermission(PermissionKind kind)
{
    return kind == PermissionKind::location || kind == PermissionKind::locationAlways ||
           kind == PermissionKind::locationWhenInUse;
}

const PermissionService &PermissionService::current()
{
    return installedPermissions();
}

PermissionService PermissionService::install(PermissionService service)
{
    const PermissionService desktop = desktopPermissions();
    if (!service.status)
        service.status = desktop.status;
    if (!service.request)
        service.request = desktop.request;
    if (!service.openSettings)
        service.openSettings = desktop.openSettings;
    std::swap(installedPermissions(), service);
    return service;
}

BarcodeScanner::Page BarcodeScanner::installPage(Page page)
{
    std::swap(installedPage(), page);
    return page;
}

QCoro::Task<ScanAnswer> BarcodeScanner::scan(QObject *context)
{
    const Page page = installedPage();
    // Named: GCC 12 destroys a braced temporary of an awaited call twice.
    ScanOptions options;
    QCoro::Task<std::variant<std::optional<QString>, ScanError>> scanning = page(context, std::move(options));
    const std::variant<std::optional<QString>, ScanError> closed = co_await std::move(scanning);
    const std::optional<PermissionStatus> camera =
        co_await PermissionService::current().status(PermissionKind::camera);
    if (const ScanError *error = std::get_if<ScanError>(&closed)) {
        if (error->kind == ScanError::Kind::platform)
            qWarning().noquote() << "Barcode scan failed:" << error->code << error->message;
        if (cameraRefused(camera))
            co_return notGranted();
        co_return *error;
    }
    if (cameraRefused(camera))
        co_return notGranted();
    co_return ScanResult{std::get<std::optional<QString>>(closed).value_or(QString())};
}

} // namespace platform
