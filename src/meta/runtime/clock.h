#pragma once

#include <QDateTime>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>

namespace meta {

using Duration = std::chrono::milliseconds;

// A scheduled single-shot step. Cancelling it, or destroying the context object it was bound
// to, keeps it from ever running.
class TimerHandle {
public:
    virtual ~TimerHandle() = default;
    virtual void cancel() = 0;
    virtual bool isActive() const = 0;
};

using Timer = std::shared_ptr<TimerHandle>;

// The source of time and of timers for every timed rule of the client. The running
// application uses the system clock; tests install a FakeClock that advances without sleeping.
class Clock {
public:
    virtual ~Clock() = default;

    // Current wall-clock time, in UTC.
    virtual QDateTime now() const = 0;

    // Runs `step` once, on the thread of the clock's owner, after `delay`. When `context` is
    // given and is destroyed before then, the step never runs.
    virtual Timer start(Duration delay, const QObject *context, std::function<void()> step) = 0;
};

// The clock in force: the system clock unless a test installed another one.
Clock &clock();

// Installs a clock for the lifetime of the object (tests).
class ScopedClock {
public:
    explicit ScopedClock(Clock &clock);
    ~ScopedClock();
    ScopedClock(const ScopedClock &) = delete;
    ScopedClock &operator=(const ScopedClock &) = delete;

private:
    Clock *m_previous;
};

// Shorthand: runs `step` after `delay` of the current clock, bound to `context`.
Timer runAfter(Duration delay, const QObject *context, std::function<void()> step);

class SystemClock final : public Clock {
public:
    QDateTime now() const override;
    Timer start(Duration delay, const QObject *context, std::function<void()> step) override;
};

} // namespace meta
