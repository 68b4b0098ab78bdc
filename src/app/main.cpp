#include "app/main_window.h"
#include "app/start_up_steps.h"

#include "api/network/network_status.h"
#include "api/session/deployment_configuration.h"
#include "meta/log/console.h"
#include "shell/start_up.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    shell::GuardedApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("miravolt"));
    QApplication::setOrganizationName(QStringLiteral("miravolt"));
    shell::programArgs() = QCoreApplication::arguments();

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

    app::MainWindow window;
    shell::runDetached(shell::Main(window, app::startUpSteps()));
    return application.exec();
}
