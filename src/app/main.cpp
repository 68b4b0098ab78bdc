#include "app/main_window.h"

#include "meta/assets.h"
#include "meta/console.h"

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

    app::MainWindow window;
    window.show();
    return application.exec();
}
