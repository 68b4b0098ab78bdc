/*
 * Decides what a tap on a list row leads to and starts it. CellValue::open() tests the cases in a
 * fixed order: log-book rows, offline mode, cyclic actions, then the choice between the row's
 * second key, the inspection history, nothing, and the row's own key. Routes to pages and dialogs
 * come from ListDependencies, while API version gates pick between older and newer behaviour.
 * Cyclic actions need a server call first, so they run in a coroutine of their own that works on a
 * copy of the cell.
 */
#include "lists/cell_value.h"

#include "api/helpers/info_notification.h"
#include "api/session/session_dependencies.h"
#include "api/session/version_gates.h"
#include "api/signin/current_api_client.h"
#include "api/action_service_client.h"
#include "lists/list_dependencies.h"
#include "meta/keys/object_key.h"
#include "widgets/icons/icon_glyphs.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

namespace lists {

namespace {

using miravolt_api::ObjectType;

// Full-screen, closed only by its own button: the title bar "Inspection History" and the
// object page of `key` below it.
void showInspectionHistoryDialog(QWidget *context, const meta::RecordKey &key)
{
    auto *dialog = new QDialog(context ? context->window() : nullptr);
    dialog->setObjectName(QStringLiteral("inspectionHistoryDialog"));
    // Closing deletes the dialog together with the bar and the page, which are its children, so
    // nobody has to keep the pointer.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(true);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QWidget(dialog);
    bar->setObjectName(QStringLiteral("inspectionHistoryBar"));
    // A plain child widget does not paint its palette's window colour unless this is set. The
    // title label inherits the white text colour from the bar.
    bar->setAutoFillBackground(true);
    QPalette palette = bar->palette();
    palette.setColor(QPalette::Window, QColor::fromRgba(0xFF215389));
    palette.setColor(QPalette::WindowText, Qt::white);
    bar->setPalette(palette);
    auto *row = new QHBoxLayout(bar);
    auto *title = new QLabel(QStringLiteral("Inspection History"), bar);
    row->addWidget(title, 1);
    auto *close = new QToolButton(bar);
    close->setObjectName(QStringLiteral("inspectionHistoryClose"));
    close->setToolTip(QStringLiteral("Close"));
    close->setAutoRaise(true);
    close->setIcon(QIcon(widgets::glyphPixmap(widgets::materialIcon(QStringLiteral("clear")), 24, Qt::white)));
    QObject::connect(close, &QToolButton::clicked, dialog, &QDialog::reject);
    row->addWidget(close);
    column->addWidget(bar);
    QWidget *page = ListDependencies::current().objectPage(dialog, key);
    // The route may give no page; the key's text then fills the space below the bar.
    if (!page)
        page = new QLabel(QString::fromStdString(key.toString()), dialog);
    column->addWidget(page, 1);
    if (QScreen *screen = dialog->screen())
        dialog->resize(screen->availableSize());
    dialog->showMaximized();
}

} // namespace

bool cellTypeNotOpened(ObjectType type)
{
    switch (type) {
    case miravolt_api::ObjectType_Inspection:
    case miravolt_api::ObjectType_FleetForecast:
    case miravolt_api::ObjectType_CyclicAction:
    case miravolt_api::ObjectType_ValuationTransaction:
    case miravolt_api::ObjectType_Filter:
    case miravolt_api::ObjectType_None:
    case miravolt_api::ObjectType_OrganisationUnit:
        return true;
    default:
        return false;
    }
}

std::string CellValue::toString() const
{
    const meta::ValuePtr current = value();
    return current ? current->formattedValue() : std::string();
}

// The order of the tests matters: offline mode is checked before the cyclic action call, which
// needs the server, and the log-book action works in both modes.
QCoro::Task<void> CellValue::open(QWidget *context) const
{
    if (!openEnabled)
        co_return;
    const ListDependencies &routes = ListDependencies::current();
    const ObjectType type = objectKey.objecttype();
    if (type == miravolt_api::ObjectType_LogBook) {
        if (logBookAction)
            logBookAction(context, objectKey);
        co_return;
    }
    const auto &offline = api::SessionDependencies::current().offlineModeActive;
    // An unset callback counts as online.
    if (offline && offline()) {
        routes.openOfflineObject(context, objectKey, objectKey2);
        co_return;
    }
    if (type == miravolt_api::ObjectType_CyclicAction) {
        // The cell is copied into the called coroutine, and nothing of this object is read after
        // the wait.
        co_await openCyclicActionDetails(context, *this);
        co_return;
    }
    miravolt_api::ObjectKey target;
    // The second key wins before the type is judged. An Inspection row with a second key opens
    // that object from API 4.1.21 on; without one it reaches cellTypeNotOpened() and opens
    // nothing.
    if (objectKey2 && !api::olderThanApiVersion("4.1.21") && type != miravolt_api::ObjectType_FleetForecast) {
        target = *objectKey2;
    } else if (type == miravolt_api::ObjectType_ConditionHistory) {
        if (api::olderThanApiVersion("4.1.21"))
            co_return;
        const meta::RecordKey key(meta::RecordType::Object, objectKey, std::nullopt, std::nullopt, std::string());
        // For example, 4.2.0 shows the history as an ordinary object page, 4.3.10 shows it in the
        // full-screen dialog, and servers before 4.1.21 have already returned above.
        if (!api::olderThanApiVersion("4.3.10"))
            showInspectionHistoryDialog(context, key);
        else
            routes.showObject(context, "Inspection History", key);
        co_return;
    } else if (cellTypeNotOpened(type)) {
        co_return;
    } else {
        target = objectKey;
    }
    routes.showObject(context, std::string(), meta::RecordKey(meta::RecordType::Object, target));
}

QCoro::Task<void> openCyclicActionDetails(QWidget *context, CellValue cell)
{
    // Only an integer second key names an asset here; a missing key or one of another kind gives
    // 0, which ends in the notification.
    const int assetId =
        cell.objectKey2 && cell.objectKey2->key_value_case() == miravolt_api::ObjectKey::kInt32Value
            ? cell.objectKey2->int32value()
            : 0;
    if (assetId == 0) {
        api::sendInfoNotification({QStringLiteral("Asset information not available")});
        co_return;
    }
    // The widget may be destroyed while the call is running, so it is checked again before the
    // dialog is opened on it.
    QPointer<QWidget> guard(context);
    miravolt_api::GetCyclicActionDetailsRequest request;
    *request.mutable_cyclicactionobjectkey() = cell.objectKey;
    request.set_assetid(assetId);
    const api::MiravoltApiClient client = api::currentApiClient();
    // The request is captured by reference, which holds because it lives in this coroutine's frame
    // until the call has answered.
    const auto answer = co_await client.call(
        [&request](const api::Api &api) { return api.action().getCyclicActionDetails(request); });
    if (answer.isFailure() || !answer.value() || !answer.value()->has_details()) {
        api::sendInfoNotification({QStringLiteral("Failed to load cyclic action details")});
        co_return;
    }
    if (!guard)
        co_return;
    miravolt_api::ObjectKey asset;
    asset.set_objecttype(miravolt_api::ObjectType_Asset);
    asset.set_int32value(assetId);
    // Copied out of the cell, because the dialog's callback can run after this coroutine and its
    // cell are gone.
    std::function<void()> refresh = cell.refreshList;
    ListDependencies::current().cyclicActionDetails(guard, *answer.value(), asset,
                                                    std::vector<miravolt_api::ObjectKey>{cell.objectKey},
                                                    [refresh] {
                                                        if (refresh)
                                                            refresh();
                                                    });
}

} // namespace lists
