/*
 * Watches the events of the whole application through a filter on the application object, and
 * leaves the event loop with code 0 after the first paint of an object whose name is listed. The
 * names are read from the environment once, at installation.
 */
#include "app/shown_report.h"

#include <QCoreApplication>
#include <QEvent>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <cstdio>

namespace app {

namespace {

class ShownReport final : public QObject {
public:
    ShownReport(QStringList names, QCoreApplication &application) : QObject(&application), m_names(std::move(names)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // More paints can arrive before the queued exit runs; m_done keeps them from printing a
        // second line.
        if (!m_done && event->type() == QEvent::Paint && m_names.contains(watched->objectName())) {
            m_done = true;
            std::printf("shown %s\n", qPrintable(watched->objectName()));
            // Output to a pipe is buffered in blocks, so a reading script would otherwise get the
            // line only when the program ends.
            std::fflush(stdout);
            // The paint that was seen runs to its end first.
            QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QStringList m_names;
    bool m_done = false;
};

} // namespace

void installShownReport(QCoreApplication &application)
{
    const QStringList names = qEnvironmentVariable("MIRAVOLT_REPORT_SHOWN").split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (names.isEmpty())
        return;
    application.installEventFilter(new ShownReport(names, application));
}

} // namespace app
