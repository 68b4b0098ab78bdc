#include "app/main_window.h"

#include "api/helpers/offline_mode.h"
#include "api/network/network_status.h"
#include "api/session/deployment_configuration.h"
#include "api/session/session_dependencies.h"
#include "meta/runtime/assets.h"
#include "meta/log/console.h"
#include "record/current_object.h"
#include "query/context_query_storage.h"
#include "widgets/dialogs/common_dialog.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("miravolt"));
    QApplication::setOrganizationName(QStringLiteral("miravolt"));

    const QJsonObject version = QJsonDocument::fromJson(meta::readAsset(QStringLiteral("version.json"))).object();
    QApplication::setApplicationVersion(version.value(QStringLiteral("version")).toString());
    meta::consolePrint("miravolt " + QApplication::applicationVersion().toStdString());

    // The deployment's environments and servers come from its configuration file; there is
    // no built-in fallback.
    const QString configPath = api::DeploymentConfiguration::locate(QCoreApplication::arguments(),
                                                                     QCoreApplication::applicationDirPath());
    auto configuration = api::DeploymentConfiguration::readFile(configPath);
    if (configuration.isFailure()) {
        meta::consolePrint("miravolt: cannot start: " + configuration.error()->toString());
        return 1;
    }
    api::DeploymentConfiguration::install(*configuration.value());

    // The network status follows the operating system's reports from the start, and every
    // failed call asks it whether its server still counts as reachable.
    api::networkStatus();

    // The hierarchy editors follow the object the pages make current.
    record::initCurrentObjectTracking();
    // The stored query state of maps and filters lives under the application data folder and
    // goes with the session cache.
    query::ContextQueryStorage::initData();
    api::SessionDependencies::install({.offlineModeActive = [] { return api::offlineModeActive(); },
                                       .deleteStoredContextQueries = []() -> QCoro::Task<void> {
                                           query::ContextQueryStorage::deleteAllData();
                                           co_return;
                                       }});
    // Failures the shared widgets present open the error dialog.
    widgets::installErrorDialog();

    app::MainWindow window;
    window.show();
    return application.exec();
}
