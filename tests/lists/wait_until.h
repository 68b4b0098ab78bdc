#pragma once

// Spins the event loop until `condition` holds or `ms` milliseconds of real time have passed
// (the fixture server answers in real time); answers the condition.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <optional>
#include <vector>

namespace testing_support {
// How often a wait looks at its condition while no event comes (tests/support/run_task.cpp).
int waitUntilTickMs();
} // namespace testing_support

namespace lists_testing {

// A meter of the event loop's gaps (tests/app/event_loop_stall_meter.h) is told when a wait
// looks at its condition: that is the test's own work on the thread (a search of the whole
// window, say), no gap of the client's. Meters register while they exist.
class ConditionObserver {
public:
    virtual void conditionBegins() = 0;
    virtual void conditionEnds() = 0;

protected:
    ~ConditionObserver() = default;
};

inline std::vector<ConditionObserver *> &conditionObservers()
{
    static thread_local std::vector<ConditionObserver *> observers;
    return observers;
}

// How deep the conditions being looked at are nested, whatever their types.
inline int &conditionDepth()
{
    static thread_local int depth = 0;
    return depth;
}

// Looks at `condition`, telling the registered observers; a condition looked at inside another
// (a helper that waits itself) is told once, as part of the outer one. An observer that goes
// while the condition runs is not told its end; one that comes is told an end it ignores.
template <typename Condition>
bool observedCondition(Condition &condition)
{
    int &depth = conditionDepth();
    if (conditionObservers().empty() || depth > 0)
        return bool(condition());
    const std::vector<ConditionObserver *> observers = conditionObservers();
    for (ConditionObserver *observer : observers)
        observer->conditionBegins();
    ++depth;
    const bool holds = bool(condition());
    --depth;
    for (ConditionObserver *observer : conditionObservers())
        observer->conditionEnds();
    return holds;
}

// The condition is looked at after every pass that processed events. Between events the loop
// sleeps rather than spins (processEvents with a time limit never waits for events), woken
// every few milliseconds so that a condition no event of this thread changes is still seen.
template <typename Condition>
bool waitUntil(Condition condition, int ms = 15'000)
{
    QElapsedTimer elapsed;
    elapsed.start();
    std::optional<QTimer> wake;
    while (!observedCondition(condition) && elapsed.elapsed() < ms) {
        if (!wake) {
            wake.emplace();
            wake->start(testing_support::waitUntilTickMs());
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return observedCondition(condition);
}

} // namespace lists_testing
