#include "app/shown_report.h"

#include <QCoreApplication>
#include <QEvent>
#include <QString>
#include <QTimer>

#include <cstdio>

namespace app {

namespace {

class ShownReport final : public QObject {
public:
    ShownReport(QString name, QCoreApplication &application) : QObject(&application), m_name(std::move(name)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_done && event->type() == QEvent::Paint && watched->objectName() == m_name) {
            m_done = true;
            std::printf("shown %s\n", qPrintable(m_name));
            std::fflush(stdout);
            // The paint that was seen runs to its end first.
            QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QString m_name;
    bool m_done = false;
};

} // namespace

void installShownReport(QCoreApplication &application)
{
    const QString name = qEnvironmentVariable("MIRAVOLT_REPORT_SHOWN");
    if (name.isEmpty())
        return;
    application.installEventFilter(new ShownReport(name, application));
}

} // namespace app
