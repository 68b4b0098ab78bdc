#include "support/run_task.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QThread>

namespace testing_support {

void processPendingEvents()
{
    for (int i = 0; i < 1000; ++i) {
        QCoreApplication::sendPostedEvents();
        if (!QCoreApplication::instance()->thread()->eventDispatcher()->processEvents(QEventLoop::AllEvents))
            break;
    }
    QCoreApplication::sendPostedEvents();
}

namespace detail {

bool spinUntil(const bool &done, std::chrono::milliseconds realTimeGuard)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done) {
        if (elapsed.elapsed() > realTimeGuard.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

} // namespace detail

} // namespace testing_support
