// The baseline of the start-up benchmark: a Qt Widgets program that opens one empty window of
// the client's size, with the same report of its first paint as the client
// (MIRAVOLT_REPORT_SHOWN=bareWindow).
#include "app/shown_report.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    app::installShownReport(application);
    QWidget window;
    window.setObjectName(QStringLiteral("bareWindow"));
    window.resize(1280, 800);
    window.show();
    return application.exec();
}
