#pragma once

// A pause between the steps of a long piece of work on the UI thread: the event loop runs
// once (painting, input, timers) before the work goes on, so loading a large page does not
// freeze the window.

#include "meta/runtime/async.h"

#include <QCoroTask>
#include <QObject>

namespace lists {

// Resumes after the current event-loop turn; never resumes once `context` is destroyed, so
// the work of a gone view ends there.
inline QCoro::Task<void> nextEventLoopTurn(const QObject *context)
{
    meta::Completion<> turn;
    meta::afterFrame(context, [turn]() mutable { turn.complete(); });
    co_await turn;
}

} // namespace lists
