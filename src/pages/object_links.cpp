/*
 * Copies text or an object's deep link to the clipboard and shows a label over the window that
 * removes itself. The label is found again by its object name, which lets a new copy replace the
 * old label and lets visibleConfirmation look it up.
 */
#include "pages/object_links.h"

#include "api/session/deployment_configuration.h"
#include "meta/keys/deep_link.h"
#include "meta/runtime/clock.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <chrono>

namespace pages {

namespace {
constexpr const char *confirmationName = "copyConfirmation";
}

std::string deepLinkHost()
{
    return api::DeploymentConfiguration::current().deepLinkHost().value_or(QString()).toStdString();
}

std::string objectLinkText(const miravolt_api::ObjectKey &key)
{
    return meta::encodeDeepLinkForObjectKey(key, deepLinkHost());
}

QLabel *visibleConfirmation(QWidget *context)
{
    if (!context)
        return nullptr;
    QLabel *label = context->window()->findChild<QLabel *>(QString::fromLatin1(confirmationName));
    // A label already hidden but still waiting for deleteLater() counts as gone.
    return label && !label->isHidden() ? label : nullptr;
}

void copyText(QWidget *context, const QString &text, const QString &confirmation)
{
    QGuiApplication::clipboard()->setText(text);
    if (!context)
        return;
    QWidget *window = context->window();
    // Deleted at once, because deleteLater() would leave two labels of the same name for
    // findChild. Deleting null does nothing.
    delete window->findChild<QLabel *>(QString::fromLatin1(confirmationName));
    auto *label = new QLabel(confirmation, window);
    label->setObjectName(QString::fromLatin1(confirmationName));
    label->setStyleSheet(QStringLiteral("background: #323232; color: white; padding: 8px 16px; border-radius: 4px;"));
    label->adjustSize();
    // Needs the size set by adjustSize(). A 200 by 40 label in an 800 by 600 window goes to (300,
    // 536).
    label->move((window->width() - label->width()) / 2, window->height() - label->height() - 24);
    label->show();
    label->raise();
    QPointer<QLabel> shown(label);
    meta::runAfter(std::chrono::milliseconds(confirmationMilliseconds), label, [shown] {
        // The label may have gone earlier, with its window or through another copy.
        if (shown) {
            shown->hide();
            shown->deleteLater();
        }
    });
}

void copyObjectLink(QWidget *context, const miravolt_api::ObjectKey &key)
{
    copyText(context, QString::fromStdString(objectLinkText(key)), QStringLiteral("Copied Link!"));
}

} // namespace pages
