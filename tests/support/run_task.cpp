#include "support/run_task.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <stdexcept>

namespace testing_support {

int waitUntilTickMs()
{
    // 2 ms cost an end-to-end test a tenth more CPU than 10 ms (the condition, often a search
    // of the whole window, looked at 500 times a second while the client waited); 20 ms saved
    // nothing more.
    return 10;
}

void processPendingEvents()
{
    for (int i = 0; i < 1000; ++i) {
        QCoreApplication::sendPostedEvents();
        if (!QCoreApplication::instance()->thread()->eventDispatcher()->processEvents(QEventLoop::AllEvents))
            break;
    }
    QCoreApplication::sendPostedEvents();
}

namespace {

// Runs the event loop while `done` does not hold, waiting for events rather than spinning (a
// condition that no event changes is looked at again every 20 ms); answers false after
// `guard`.
bool waitForEvents(const std::function<bool()> &done, std::chrono::milliseconds guard)
{
    QElapsedTimer elapsed;
    elapsed.start();
    QTimer tick;
    tick.start(20);
    QAbstractEventDispatcher *dispatcher = QThread::currentThread()->eventDispatcher();
    while (!done()) {
        if (elapsed.elapsed() > guard.count())
            return false;
        dispatcher->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

} // namespace

void waitFor(const std::function<bool()> &done)
{
    waitFor(done, std::chrono::seconds(10));
}

void waitFor(const std::function<bool()> &done, std::chrono::milliseconds guard)
{
    // The condition is looked at last after the pending events: a widget that a condition
    // finds (and a test then uses) may be rebuilt by those events, so the last look finds the
    // one that is on screen when the wait returns.
    QElapsedTimer elapsed;
    elapsed.start();
    do {
        if (!waitForEvents(done, guard - std::chrono::milliseconds(elapsed.elapsed())))
            throw std::runtime_error("condition not reached");
        processPendingEvents();
    } while (!done());
}

namespace detail {

bool spinUntil(const bool &done, std::chrono::milliseconds realTimeGuard)
{
    return waitForEvents([&done] { return done; }, realTimeGuard);
}

} // namespace detail

} // namespace testing_support
