#pragma once

// The longest stretch between two turns of a 5 ms timer while it runs: in real time, and in
// the time the UI thread itself ran in it. The thread's own time is what work on the thread
// blocks the loop for; the real time adds what other processes on a busy machine take from it.
// Also the client's resident memory, as the kernel counts it.
//
// A stretch also ends where the test gives the client an input (a mouse or key event, a link
// opened): a user's inputs come one by one through the event loop, which turns between them,
// where the test delivers them at once, one after the other, and a wait whose condition holds
// already lets the next follow without a turn between; so the work of several inputs would
// count as one stretch that no user can make.

#include "../lists/wait_until.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <vector>

namespace end_to_end_testing {

class StallMeter : public lists_testing::ConditionObserver {
public:
    StallMeter()
    {
        current() = this;
        QCoreApplication::instance()->installEventFilter(&m_inputs);
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        // A turn of an event loop that could wait: a wait of the test's that spins one inside
        // its condition (a request to the fixture's control routes) lets the client run there.
        if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance())
            m_blockCounter = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [this] { ++m_blocks; });
        lists_testing::conditionObservers().push_back(this);
        resume();
    }
    ~StallMeter()
    {
        if (current() == this)
            current() = nullptr;
        std::erase(lists_testing::conditionObservers(), this);
        QObject::disconnect(m_blockCounter);
    }
    StallMeter(const StallMeter &) = delete;
    StallMeter &operator=(const StallMeter &) = delete;

    void stop() { m_timer.stop(); }
    // Pauses the meter over a test's own work on the thread (a screenshot), which is no gap of
    // the client's, and resumes it.
    void pause() { stop(); }
    void resume()
    {
        m_sinceTick.start();
        m_lastThreadUs = threadTimeUs();
        m_excludedNs = 0;
        m_excludedThreadUs = 0;
        ++m_ticks;
        m_timer.start();
    }
    // Runs `step` (a test's own work: a screenshot, a request to the fixture) and leaves its
    // time out of the gap it falls in.
    template <typename Step>
    auto leaveOut(Step &&step)
    {
        struct Restart {
            StallMeter &meter;
            ~Restart()
            {
                meter.m_sinceTick.restart();
                meter.m_lastThreadUs = threadTimeUs();
                meter.m_excludedNs = 0;
                meter.m_excludedThreadUs = 0;
                ++meter.m_ticks;
            }
        } restart{*this};
        return step();
    }
    // The test gives the client an input that is no event (it opens a link as one does): the
    // stretch so far ends here, as at an input event.
    static void inputArrives()
    {
        if (StallMeter *meter = current(); meter && meter->m_timer.isActive())
            meter->tick();
    }
    qint64 longestMs() const { return m_longest; }
    qint64 longestThreadMs() const { return m_longestThreadUs / 1000; }

    // A wait's condition (lists_testing::waitUntil) is the test's work: its time is left out of
    // the gap, as far as it falls after the last tick. A condition that ran an event loop of its
    // own (the client's events may have run in it) or that the meter ticked in is counted whole.
    void conditionBegins() override
    {
        m_inCondition = true;
        m_conditionStartNs = m_sinceTick.nsecsElapsed();
        m_conditionStartThreadUs = threadTimeUs();
        m_conditionTicks = m_ticks;
        m_conditionBlocks = m_blocks;
    }
    void conditionEnds() override
    {
        if (!m_inCondition)
            return;
        m_inCondition = false;
        if (m_ticks != m_conditionTicks || m_blocks != m_conditionBlocks)
            return;
        m_excludedNs += m_sinceTick.nsecsElapsed() - m_conditionStartNs;
        m_excludedThreadUs += threadTimeUs() - m_conditionStartThreadUs;
    }

private:
    static StallMeter *&current()
    {
        static StallMeter *meter = nullptr;
        return meter;
    }

    // Ends the stretch at each input event the test delivers (spontaneous, as QTest makes
    // them; the client's own sent events are not).
    class InputWatcher : public QObject {
    public:
        bool eventFilter(QObject *, QEvent *event) override
        {
            switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::Wheel:
                // One event reaches the filter once for each widget it is offered to: the
                // first ends the stretch, the others find it just begun.
                if (event->spontaneous())
                    inputArrives();
                break;
            default:
                break;
            }
            return false;
        }
    };

    // With MIRAVOLT_STALL_LOG set, each gap over 30 ms is printed with its end on the monotonic
    // clock (`perf record -k CLOCK_MONOTONIC` stamps its samples on the same clock), so a
    // profile can be cut to the long turns.
    static void logGap(qint64 gapMs, std::int64_t threadMs)
    {
        static const bool wanted = qEnvironmentVariableIsSet("MIRAVOLT_STALL_LOG");
        if (!wanted || gapMs < 30)
            return;
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        std::fprintf(stderr, "stall: %lld ms (%lld ms own) ending at %lld.%06ld\n", static_cast<long long>(gapMs),
                     static_cast<long long>(threadMs), static_cast<long long>(now.tv_sec), now.tv_nsec / 1000);
    }
    static std::int64_t threadTimeUs()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return std::int64_t(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
    }

    void tick()
    {
        const qint64 gap = std::max<qint64>(0, (m_sinceTick.nsecsElapsed() - m_excludedNs) / 1'000'000);
        m_sinceTick.restart();
        const std::int64_t now = threadTimeUs();
        const std::int64_t own = std::max<std::int64_t>(0, now - m_lastThreadUs - m_excludedThreadUs);
        m_longest = std::max(m_longest, gap);
        m_longestThreadUs = std::max(m_longestThreadUs, own);
        logGap(gap, own / 1000);
        m_lastThreadUs = now;
        m_excludedNs = 0;
        m_excludedThreadUs = 0;
        ++m_ticks;
    }

    InputWatcher m_inputs;
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    QMetaObject::Connection m_blockCounter;
    std::int64_t m_ticks = 0;
    std::int64_t m_blocks = 0;
    bool m_inCondition = false;
    qint64 m_conditionStartNs = 0;
    std::int64_t m_conditionStartThreadUs = 0;
    std::int64_t m_conditionTicks = 0;
    std::int64_t m_conditionBlocks = 0;
    qint64 m_excludedNs = 0;
    std::int64_t m_excludedThreadUs = 0;
    qint64 m_longest = 0;
    std::int64_t m_lastThreadUs = 0;
    std::int64_t m_longestThreadUs = 0;
};

// The process's resident set in kB ("VmRSS" of /proc/self/status); -1 when it cannot be read.
inline long residentKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

} // namespace end_to_end_testing
