/*
 * Supplies the clock in force and single-shot timers built on QTimer. clock() looks up the
 * installed clock on each call and falls back to one shared system clock, so runAfter follows a
 * replacement, while timers already started stay with the clock that made them.
 */
#include "meta/runtime/clock.h"

#include <QTimer>

namespace meta {

namespace {

SystemClock &systemClock()
{
    static SystemClock clock;
    return clock;
}

Clock *g_clock = nullptr;

class QtTimerHandle final : public TimerHandle {
public:
    explicit QtTimerHandle(QTimer *timer) : m_timer(timer) {}
    // Dropping the handle does not cancel the timer; its step still runs.
    ~QtTimerHandle() override = default;

    void cancel() override
    {
        if (m_timer) {
            m_timer->stop();
            m_timer->deleteLater();
            m_timer.clear();
        }
    }

    bool isActive() const override { return m_timer && m_timer->isActive(); }

private:
    // Becomes null once the timer is deleted, by its context or after firing, so a handle may
    // outlive its timer.
    QPointer<QTimer> m_timer;
};

} // namespace

Clock &clock()
{
    return g_clock ? *g_clock : systemClock();
}

ScopedClock::ScopedClock(Clock &clock) : m_previous(g_clock)
{
    g_clock = &clock;
}

ScopedClock::~ScopedClock()
{
    // Nested scopes must end in reverse order of creation, or a clock whose scope has ended could
    // be put back.
    g_clock = m_previous;
}

Timer runAfter(Duration delay, const QObject *context, std::function<void()> step)
{
    return clock().start(delay, context, std::move(step));
}

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTimeUtc();
}

Timer SystemClock::start(Duration delay, const QObject *context, std::function<void()> step)
{
    // A timer owned by the context dies with it, so its step cannot run afterwards.
    auto *timer = new QTimer(const_cast<QObject *>(context));
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, step = std::move(step)] {
        // Deletion waits for the event loop, because the step about to run is stored in this
        // timer's own connection.
        timer->deleteLater();
        step();
    });
    timer->start(delay);
    return std::make_shared<QtTimerHandle>(timer);
}

} // namespace meta
