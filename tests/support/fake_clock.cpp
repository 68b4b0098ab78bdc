/*
 * Keeps timers in a map ordered by due time and sequence number, and runs them only inside
 * advance. The handle given to the caller shares its entry with the map, so cancelling just clears
 * a flag and the entry stays until advance reaches it. Due times count elapsed milliseconds, so
 * setting the wall clock does not shift them.
 */
#include "support/fake_clock.h"

#include "support/run_task.h"

#include <QPointer>

namespace testing_support {

struct FakeClock::Entry final : meta::TimerHandle {
    std::function<void()> step;
    QPointer<const QObject> context;
    bool bound = false;
    bool active = true;

    void cancel() override { active = false; }
    bool isActive() const override { return active; }
};

FakeClock::FakeClock(QDateTime start) : m_now(std::move(start)), m_install(*this) {}

FakeClock::~FakeClock() = default;

meta::Timer FakeClock::start(meta::Duration delay, const QObject *context, std::function<void()> step)
{
    auto entry = std::make_shared<Entry>();
    entry->step = std::move(step);
    entry->context = context;
    // A null QPointer alone cannot tell a timer started without a context from one whose context
    // has died; only the latter must not fire.
    entry->bound = context != nullptr;
    m_timers.emplace(std::make_tuple(m_elapsedMs + std::max<std::int64_t>(delay.count(), 0), m_sequence++), entry);
    return entry;
}

void FakeClock::advance(meta::Duration by)
{
    const std::int64_t target = m_elapsedMs + by.count();
    processPendingEvents();
    while (!m_timers.empty()) {
        auto it = m_timers.begin();
        const std::int64_t due = std::get<0>(it->first);
        if (due > target)
            break;
        auto entry = it->second;
        // The entry leaves the map before its step runs, because the step may start timers. With
        // advance(200), a step firing at 100 that starts a 50 ms timer sees it fire at 150 in the
        // same call.
        m_timers.erase(it);
        m_now = m_now.addMSecs(due - m_elapsedMs);
        m_elapsedMs = due;
        if (!entry->active || (entry->bound && !entry->context))
            continue;
        entry->active = false;
        entry->step();
        processPendingEvents();
    }
    m_now = m_now.addMSecs(target - m_elapsedMs);
    m_elapsedMs = target;
}

std::size_t FakeClock::pendingTimers() const
{
    std::size_t n = 0;
    for (const auto &[key, entry] : m_timers)
        n += entry->active && (!entry->bound || entry->context) ? 1 : 0;
    return n;
}

bool FakeClock::hasTimerDueIn(meta::Duration after) const
{
    const std::int64_t due = m_elapsedMs + after.count();
    for (const auto &[key, entry] : m_timers)
        if (std::get<0>(key) == due && entry->active && (!entry->bound || entry->context))
            return true;
    return false;
}

} // namespace testing_support
