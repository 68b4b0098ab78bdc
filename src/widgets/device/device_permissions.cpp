/*
 * Requests device permissions, explains refusals to the user, and scans barcodes with a page of
 * its own to register as the scanner. Messages go through one replaceable set of prompts, which
 * starts out as real dialogs. A permission request reads the status, asks the system if needed,
 * and on refusal either shows an explanation or asks once more. A process-wide flag remembers that
 * the user put off the location explanation.
 */
#include "widgets/device/device_permissions.h"

#include "widgets/dialogs/common_dialog.h"
#include "widgets/dialogs/message_dialog.h"
#include "widgets/navigation/navigator.h"

#include "meta/results/err.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace widgets {
namespace {

using platform::PermissionKind;
using platform::PermissionStatus;

// Set by answering "Later" to a location explanation, or through setLocationPermissionIgnored. It
// lives in memory only, so a new process starts with false.
bool ignoredFlag = false;

// An empty field is not an error: permissionMessage puts a general text in its place.
struct PermissionDesc {
    QString name;
    QString reason;
    QString where;
};

PermissionDesc describe(PermissionKind kind)
{
    const QString maps = QStringLiteral("Maps use your Location to position the map.");
    switch (kind) {
    case PermissionKind::photos:
        return {QStringLiteral("Photos"), QStringLiteral("Choosing photos requires the Photos permission."), {}};
    case PermissionKind::camera:
        return {QStringLiteral("Camera"), QStringLiteral("Taking a photo requires Camera permission."), {}};
    case PermissionKind::locationWhenInUse:
    case PermissionKind::locationAlways:
    case PermissionKind::location: return {QStringLiteral("Location"), maps, locationHow()};
    case PermissionKind::storage: return {QStringLiteral("storage"), {}, {}};
    }
    return {};
}

// The button callbacks write into the shared answer, which the awaiting coroutine reads once the
// dialog is done. Shared ownership keeps it valid for whichever of them lasts longer.
MessageDialogOptions explanationOptions(std::shared_ptr<PermissionExplanationAnswer> answer)
{
    MessageDialogOptions options;
    options.actions = {{QStringLiteral("Open Settings"), [answer] { *answer = PermissionExplanationAnswer::openSettings; }},
                       {QStringLiteral("Later"), [answer] { *answer = PermissionExplanationAnswer::later; }}};
    return options;
}

QCoro::Task<PermissionExplanationAnswer> explainInDialog(QWidget *context, QString message)
{
    // Starts as dismissed, so closing the dialog without pressing either button needs no handling.
    auto answer = std::make_shared<PermissionExplanationAnswer>(PermissionExplanationAnswer::dismissed);
    co_await displayOptions(context, message, explanationOptions(answer));
    co_return *answer;
}

QCoro::Task<void> informInDialog(QWidget *context, QString message)
{
    co_await displayOptions(context, message);
}

QCoro::Task<void> errorDialog(QWidget *context, meta::FailurePtr error)
{
    co_await showError(context, std::move(error));
}

DevicePrompts dialogs()
{
    return {explainInDialog, informInDialog, errorDialog};
}

DevicePrompts &installedPrompts()
{
    // Created on first use and returned by reference, so that install can swap the contents in
    // place.
    static DevicePrompts prompts = dialogs();
    return prompts;
}

// True when an explanation was shown.
QCoro::Task<bool> explain(QWidget *context, PermissionKind kind)
{
    // After "Later" no location explanation is shown. The false result sends tryRequestPermission
    // on to another system request.
    if (platform::isLocationPermission(kind) && ignoredFlag)
        co_return false;
    // Only these two kinds are explained. Camera, photos, locationWhenInUse and locationAlways
    // return false here and are requested again instead.
    if (kind != PermissionKind::location && kind != PermissionKind::storage)
        co_return false;
    const PermissionExplanationAnswer answer = co_await DevicePrompts::current().explain(context, permissionMessage(kind));
    // A dismissed dialog changes nothing, so the next refusal explains again. "Later" is
    // remembered for location but not for storage.
    if (answer == PermissionExplanationAnswer::openSettings)
        platform::PermissionService::current().openSettings();
    else if (answer == PermissionExplanationAnswer::later && platform::isLocationPermission(kind))
        ignoredFlag = true;
    co_return true;
}

bool refused(PermissionStatus status)
{
    return status == PermissionStatus::denied || status == PermissionStatus::permanentlyDenied;
}

// The stand-in scanning page.
class BarcodeScanPage final : public QWidget {
public:
    BarcodeScanPage(const platform::ScanOptions &options, std::shared_ptr<std::optional<QString>> text)
    {
        setObjectName(QStringLiteral("barcodeScanPage"));
        setProperty("scanLineColor", options.scanLineColor);
        auto *layout = new QVBoxLayout(this);
        auto *hint = new QLabel(QStringLiteral("Scan a barcode or type it, then press Enter"), this);
        auto *line = new QLineEdit(this);
        line->setObjectName(QStringLiteral("barcodeInput"));
        auto *row = new QHBoxLayout;
        auto *cancel = new QPushButton(options.cancelText, this);
        cancel->setObjectName(QStringLiteral("barcodeCancel"));
        row->addStretch();
        row->addWidget(cancel);
        layout->addStretch();
        layout->addWidget(hint, 0, Qt::AlignHCenter);
        layout->addWidget(line);
        layout->addLayout(row);
        layout->addStretch();
        // The text is stored before closing, because popping the page lets scanPage go on and read
        // it. Enter on an empty line gives an empty string, while cancelling leaves the optional
        // without a value.
        connect(line, &QLineEdit::returnPressed, this, [this, line, text] {
            *text = line->text();
            close();
        });
        connect(cancel, &QPushButton::clicked, this, [this] { close(); });
        line->setFocus();
    }

private:
    void close()
    {
        // Pops only while this page is on top, so a repeated press cannot remove the page beneath
        // it.
        if (Navigator *navigator = Navigator::nearest(this); navigator && navigator->topRoute() == this)
            navigator->pop();
    }
};

QCoro::Task<std::variant<std::optional<QString>, platform::ScanError>> scanPage(QObject *context,
                                                                                 platform::ScanOptions options)
{
    // The result is held outside the page, so it can still be read after the page has been popped.
    auto text = std::make_shared<std::optional<QString>>();
    auto *widget = qobject_cast<QWidget *>(context);
    auto *page = new BarcodeScanPage(options, text);
    co_await Navigator::of(widget)->push(page, {});
    co_return *text;
}

} // namespace

QString locationHow()
{
    return QStringLiteral("Settings > App permissions > Location.\n\n"
                          "Enable the setting for 'Allow access to location on this device' and \n"
                          "'Allow apps to access your location'.");
}

QString permissionMessage(PermissionKind kind)
{
    // For storage only the name is filled in, so the message becomes "The storage permission is
    // required.", then a blank line and "You can change the storage permission by opening Settings
    // > App permissions".
    PermissionDesc desc = describe(kind);
    if (desc.name.isEmpty())
        desc.name = platform::permissionKindName(kind);
    const QString reason = desc.reason.isEmpty() ? QStringLiteral("The %1 permission is required.").arg(desc.name) : desc.reason;
    const QString where = desc.where.isEmpty() ? QStringLiteral("Settings > App permissions") : desc.where;
    return reason + QStringLiteral(" \n\nYou can change the ") + desc.name + QStringLiteral(" permission by opening ") + where;
}

bool locationPermissionIgnored()
{
    return ignoredFlag;
}

void setLocationPermissionIgnored(bool ignored)
{
    ignoredFlag = ignored;
}

const DevicePrompts &DevicePrompts::current()
{
    return installedPrompts();
}

// Members left empty are filled with the dialogs, so the installed set has no empty function and
// callers need no check. The swap leaves the former set in prompts, which is returned so that the
// caller can install it again later.
DevicePrompts DevicePrompts::install(DevicePrompts prompts)
{
    const DevicePrompts defaults = dialogs();
    if (!prompts.explain)
        prompts.explain = defaults.explain;
    if (!prompts.inform)
        prompts.inform = defaults.inform;
    if (!prompts.showError)
        prompts.showError = defaults.showError;
    std::swap(installedPrompts(), prompts);
    return prompts;
}

QCoro::Task<bool> tryRequestPermission(QWidget *context, PermissionKind kind)
{
    const platform::PermissionService service = platform::PermissionService::current();
    const std::optional<PermissionStatus> read = co_await service.status(kind);
    // An unreadable status counts as not granted, and nothing is requested or shown.
    if (!read)
        co_return false;
    PermissionStatus status = *read;
    // Only denied is requested at this point; permanentlyDenied goes straight to the refusal
    // branch.
    if (status == PermissionStatus::denied)
        status = co_await service.request(kind);
    // If location is still denied after the request, the dialog is shown and the result is false,
    // even when the user opens the settings, so the caller has to try again. For a denied camera
    // no dialog is shown, and the second request decides.
    if (refused(status)) {
        const bool explained = co_await explain(context, kind);
        if (explained)
            co_return false;
        status = co_await service.request(kind);
    }
    // Limited access counts as success too.
    co_return status == PermissionStatus::granted || status == PermissionStatus::limited;
}

QCoro::Task<std::optional<QString>> scanBarcode(QWidget *context)
{
    const platform::ScanAnswer answer = co_await platform::BarcodeScanner::scan(context);
    if (const auto *result = std::get_if<platform::ScanResult>(&answer))
        co_return result->text;
    const auto &error = std::get<platform::ScanError>(answer);
    // A missing camera permission gets its own message. Of the remaining errors, only those of
    // kind other are logged and shown; the rest end quietly with no text, just as this branch
    // does.
    if (error.kind == platform::ScanError::Kind::platform && error.code == QLatin1String(platform::kPermissionNotGranted)) {
        co_await DevicePrompts::current().inform(context, QString::fromLatin1(kCameraNotPermitted));
        co_return std::nullopt;
    }
    if (error.kind != platform::ScanError::Kind::other)
        co_return std::nullopt;
    qWarning().noquote() << "Scan failed:" << error.message;
    auto failure = std::make_shared<meta::Err>(meta::ErrStatusCode::invalid_argument,
                                               ("Scan failed: " + error.message).toStdString());
    co_await DevicePrompts::current().showError(context, failure);
    co_return std::nullopt;
}

// Registers scanPage with the scanner; call it before the first scan that should use this page.
void installBarcodeScannerPage()
{
    platform::BarcodeScanner::installPage(scanPage);
}

} // namespace widgets
