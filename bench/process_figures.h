#pragma once

// What the measured benchmark programs share: waiting on the event loop for real I/O, and the
// memory figures of the process.

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>

namespace bench_support {

// Runs the event loop until `done`, at most `seconds`; whether it came.
inline bool waitUntil(const std::function<bool()> &done, int seconds)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (elapsed.elapsed() > seconds * 1000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// A memory field of /proc/self/status in bytes: "VmRSS:" (resident now), "VmHWM:" (its peak).
inline double processStatusBytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(std::strlen(field))).trimmed().split(' ').front().toDouble() * 1024;
    }
    return 0;
}

// Sets the peak resident memory back to the current one; false where the kernel does not.
inline bool resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

// Runs the two sides' rounds in turn, so that both meet the same load of the machine, until
// each side has taken at least a second and run at least three times; the best round of each
// in seconds, or negative numbers when a round failed.
inline std::pair<double, double> bestOfBoth(const std::function<double()> &first, const std::function<double()> &second)
{
    double best[2] = {1e9, 1e9};
    double total[2] = {0, 0};
    int rounds = 0;
    while (total[0] < 1.0 || total[1] < 1.0 || rounds < 3) {
        const double a = first();
        const double b = second();
        if (a < 0 || b < 0)
            return {a, b};
        best[0] = std::min(best[0], a);
        best[1] = std::min(best[1], b);
        total[0] += a;
        total[1] += b;
        ++rounds;
    }
    return {best[0], best[1]};
}

} // namespace bench_support
