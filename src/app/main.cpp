#include "app/main_window.h"

#include "api/network/network_status.h"
#include "api/session/deployment_configuration.h"
#include "api/session/package_info.h"
#include "api/session/session_dependencies.h"
#include "api/signin/session_sign_in.h"
#include "api/signin/system_settings_client.h"
#include "meta/runtime/assets.h"
#include "meta/log/console.h"
#include "meta/results/result_hooks.h"
#include "record/current_object.h"
#include "query/context_query_storage.h"
#include "wire/forms/numbered_json.h"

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

    // The system settings are read from and written to the API server, and the sign-in names
    // this build's version in the device id of its code requests.
    api::SystemSettingsClient::install();
    api::SignInDependencies::install({.applicationVersion = &api::installedApplicationVersion});
    // Logged results write their messages in the numbered JSON form, secrets masked.
    meta::setMessageJsonWriter(&wire::toNumberedJson);

    // The hierarchy editors follow the object the pages make current.
    record::initCurrentObjectTracking();
    // The stored query state of maps and filters lives under the application data folder and
    // goes with the session cache.
    query::ContextQueryStorage::initData();
    api::SessionDependencies::install({.deleteStoredContextQueries = []() -> QCoro::Task<void> {
        query::ContextQueryStorage::deleteAllData();
        co_return;
    }});

    app::MainWindow window;
    window.show();
    return application.exec();
}
