#pragma once

// Spins the event loop until `condition` holds or `ms` milliseconds of real time have passed
// (the fixture server answers in real time); answers the condition.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <optional>

namespace testing_support {
// How often a wait looks at its condition while no event comes (tests/support/run_task.cpp).
int waitUntilTickMs();
} // namespace testing_support

namespace lists_testing {

// The condition is looked at after every pass that processed events. Between events the loop
// sleeps rather than spins (processEvents with a time limit never waits for events), woken
// every few milliseconds so that a condition no event of this thread changes is still seen.
template <typename Condition>
bool waitUntil(Condition condition, int ms = 15'000)
{
    QElapsedTimer elapsed;
    elapsed.start();
    std::optional<QTimer> wake;
    while (!condition() && elapsed.elapsed() < ms) {
        if (!wake) {
            wake.emplace();
            wake->start(testing_support::waitUntilTickMs());
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return condition();
}

} // namespace lists_testing
