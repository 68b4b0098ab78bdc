#pragma once

// Spins the event loop until `condition` holds or `ms` milliseconds of real time have passed
// (the fixture server answers in real time); answers the condition.

#include <QCoreApplication>
#include <QElapsedTimer>

namespace lists_testing {

template <typename Condition>
bool waitUntil(Condition condition, int ms = 15'000)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition() && elapsed.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    return condition();
}

} // namespace lists_testing
