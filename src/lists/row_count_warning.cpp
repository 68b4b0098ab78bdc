#include "lists/row_count_warning.h"

#include "lists/list_page_markers.h"
#include "meta/runtime/provider.h"
#include "meta/settings/settings_store.h"
#include "meta/settings/system_preference.h"

#include "meta/runtime/async.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

namespace lists {

QCoro::Task<bool> askRowCountWarning(QObject *context, int count, std::optional<int> limit)
{
    if (!meta::find<ObjectListPageMarker>(context) && !meta::find<FilterBuilderPageMarker>(context))
        co_return true;
    const int rows = limit ? *limit : meta::getSetting(&meta::SystemPreference::QueryRows).value_or(0);
    if (rows <= 0 || rows >= count)
        co_return true;

    QWidget *parent = nullptr;
    for (QObject *at = context; at && !parent; at = at->parent())
        parent = qobject_cast<QWidget *>(at);
    QPointer<QMessageBox> box = new QMessageBox(
        QMessageBox::Warning, QStringLiteral("Warning"),
        QStringLiteral("This query will return %1 rows.\n\nDo you want to continue?").arg(count),
        QMessageBox::Yes | QMessageBox::No, parent ? parent->window() : nullptr);
    box->setObjectName(QStringLiteral("rowCountWarning"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    const meta::Completion<bool> answered;
    QObject::connect(box.data(), &QMessageBox::buttonClicked, box.data(), [answered, box](QAbstractButton *button) {
        meta::Completion<bool> done = answered;
        done.complete(box && box->standardButton(button) == QMessageBox::Yes);
    });
    QObject::connect(box.data(), &QDialog::finished, box.data(), [answered](int) {
        meta::Completion<bool> done = answered;
        done.complete(false);
    });
    box->open();
    co_return co_await answered;
}

} // namespace lists
