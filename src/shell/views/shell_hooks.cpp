/*
 * Keeps the process-wide set of shell hooks and gives each unset one a default. The first read
 * through current() and every install() both pass through withDefaults, so callers can invoke a
 * hook without testing it first; calling an empty std::function would throw. The set is a single
 * function-local object handed out by reference, so later reads see what was installed last.
 */
#include "shell/views/shell_hooks.h"

#include "meta/log/console.h"
#include "shell/views/app_drawer.h"
#include "shell/views/observe_and_navigate_deeplinks.h"
#include "widgets/appbars/app_bar_rules.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace shell {

namespace {

// Works on its own copy and fills only the empty members, so a hook that was set passes through
// untouched. A member added to ShellHooks needs a branch here too, or callers could meet an empty
// function.
ShellHooks withDefaults(ShellHooks h)
{
    if (!h.findToolHeaderView) {
        h.findToolHeaderView = [](QWidget *parent, QWidget *) -> QWidget * {
            auto *box = new QLineEdit(parent);
            box->setObjectName(QStringLiteral("findToolHeaderView"));
            box->setPlaceholderText(QStringLiteral("Search"));
            box->setFixedSize(400, 32);
            box->setEnabled(false);
            return box;
        };
    }
    if (!h.profilePhoto) {
        h.profilePhoto = [](QWidget *parent) -> QWidget * {
            auto *photo = new QFrame(parent);
            photo->setObjectName(QStringLiteral("profilePhoto"));
            photo->setFixedSize(32, 32);
            photo->setStyleSheet(QStringLiteral("background: #FFFFFF; border-radius: 16px;"));
            return photo;
        };
    }
    if (!h.appDrawer)
        h.appDrawer = [](QWidget *parent, bool desktop) -> QWidget * { return new AppDrawer(desktop, parent); };
    if (!h.observeAndNavigateDeepLinks)
        h.observeAndNavigateDeepLinks = [](QWidget *parent, QWidget *home) -> QWidget * {
            return new ObserveAndNavigateDeepLinks(home, parent);
        };
    if (!h.validateEnvironment)
        h.validateEnvironment = [](const api::SessionModel &model) { return widgets::validateEnvironment(model); };
    if (!h.refreshRecordStore)
        h.refreshRecordStore = [] {};
    if (!h.showLogFile)
        h.showLogFile = [] {};
    if (!h.showSettings)
        h.showSettings = [](QWidget *) {};
    if (!h.addCertificate)
        h.addCertificate = [](QWidget *, const QUrl &) {};
    if (!h.offlineModeActive)
        h.offlineModeActive = [] { return false; };
    if (!h.scanBarcode)
        h.scanBarcode = [](QWidget *, miravolt_api::ObjectType, const QString &field) {
            meta::consolePrint("No barcode scanner for " + field.toStdString());
        };
    if (!h.checkPendingOfflineJobs)
        h.checkPendingOfflineJobs = []() -> QCoro::Task<bool> { co_return true; };
    return h;
}

ShellHooks &installedShellHooks()
{
    // Built on the first call, so the defaults are in place even before anything is installed.
    static ShellHooks hooks = withDefaults({});
    return hooks;
}

} // namespace

const ShellHooks &ShellHooks::current()
{
    return installedShellHooks();
}

void ShellHooks::install(ShellHooks hooks)
{
    // Assigns into the shared object: a reference taken earlier from current() sees the new hooks,
    // while views that an old hook already built stay as they are.
    installedShellHooks() = withDefaults(std::move(hooks));
}

} // namespace shell
