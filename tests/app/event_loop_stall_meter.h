#pragma once

// The longest stretch between two turns of a 5 ms timer while it runs: in real time, and in
// the time the UI thread itself ran in it. The thread's own time is what work on the thread
// blocks the loop for; the real time adds what other processes on a busy machine take from it.
// Also the client's resident memory, as the kernel counts it.

#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>

namespace end_to_end_testing {

class StallMeter {
public:
    StallMeter()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 gap = m_sinceTick.restart();
            m_longest = std::max(m_longest, gap);
            const std::int64_t now = threadTimeUs();
            m_longestThreadUs = std::max(m_longestThreadUs, now - m_lastThreadUs);
            logGap(gap, (now - m_lastThreadUs) / 1000);
            m_lastThreadUs = now;
        });
        resume();
    }
    void stop() { m_timer.stop(); }
    // Pauses the meter over a test's own work on the thread (a screenshot), which is no gap of
    // the client's, and resumes it.
    void pause() { stop(); }
    void resume()
    {
        m_sinceTick.start();
        m_lastThreadUs = threadTimeUs();
        m_timer.start();
    }
    // Runs `step` (a test's own work: a wait's condition, a screenshot) and leaves its time out.
    template <typename Step>
    auto leaveOut(Step &&step)
    {
        struct Restart {
            StallMeter &meter;
            ~Restart()
            {
                meter.m_sinceTick.restart();
                meter.m_lastThreadUs = threadTimeUs();
            }
        } restart{*this};
        return step();
    }
    qint64 longestMs() const { return m_longest; }
    qint64 longestThreadMs() const { return m_longestThreadUs / 1000; }

private:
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

    QTimer m_timer;
    QElapsedTimer m_sinceTick;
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
