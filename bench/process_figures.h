#pragma once

// What the measured benchmark programs share: waiting on the event loop for real I/O, and the
// memory figures of the process.

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstring>
#include <functional>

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

} // namespace bench_support
