#pragma once

// The one QCoreApplication of a target whose reader waits on the event loop (a worker's
// results, a coroutine awaited with QCoro::waitFor): made at first use, kept for the run.

#include <QCoreApplication>

namespace fuzzing {

inline void ensureCoreApplication()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
}

} // namespace fuzzing
