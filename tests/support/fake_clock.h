#pragma once

#include "meta/runtime/clock.h"

#include <QDateTime>

#include <cstdint>
#include <map>
#include <memory>
#include <tuple>

namespace testing_support {

// A clock whose time moves only when the test says so. Due timers fire in order of their due
// time (then of their creation), each at its own time; posted events are processed after
// each, so that steps they schedule take part in the same advance. Installs itself as the
// clock in force for its lifetime.
class FakeClock final : public meta::Clock {
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC));
    ~FakeClock() override;

    QDateTime now() const override { return m_now; }
    meta::Timer start(meta::Duration delay, const QObject *context, std::function<void()> step) override;

    // Moves time forward by `by`, firing every timer that falls due.
    void advance(meta::Duration by);
    // Sets the wall-clock time without firing timers.
    void setNow(QDateTime now) { m_now = std::move(now); }

    std::size_t pendingTimers() const;
    // Whether a pending timer falls due exactly `after` from now.
    bool hasTimerDueIn(meta::Duration after) const;

private:
    struct Entry;
    std::map<std::tuple<std::int64_t, std::uint64_t>, std::shared_ptr<Entry>> m_timers;
    QDateTime m_now;
    std::int64_t m_elapsedMs = 0;
    std::uint64_t m_sequence = 0;
    meta::ScopedClock m_install;
};

} // namespace testing_support
