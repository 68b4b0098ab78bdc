#pragma once

// The asynchronous building blocks of the client. Everything runs on the one UI thread:
// a QCoro::Task is the client's future, awaited with co_await; timers come from the clock in
// force (meta::clock()), so tests can advance time without sleeping.

#include "meta/runtime/clock.h"

#include <QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace meta {

// The failure of a task that did not finish within its time limit.
class DeadlineExceeded : public std::runtime_error {
public:
    explicit DeadlineExceeded(Duration limit);
    Duration limit() const { return m_limit; }

private:
    Duration m_limit;
};

// co_await delay(d, context) suspends for `d` of the current clock. It answers true when the
// time has passed, and false, at once, when the context object is destroyed first, so that a
// step owned by a screen stops quietly when the screen is gone:
//     if (!co_await meta::delay(2s, this)) co_return;
class DelayAwaiter {
public:
    DelayAwaiter(Duration delay, const QObject *context);

    bool await_ready() const noexcept { return (m_bound && !m_context) || (!m_bound && m_delay.count() <= 0); }
    void await_suspend(std::coroutine_handle<> handle);
    bool await_resume() const noexcept { return m_state ? m_state->elapsed : !(m_bound && !m_context); }

private:
    struct State {
        std::coroutine_handle<> handle;
        bool elapsed = false;
        bool resumed = false;
        Timer timer;
        QMetaObject::Connection destroyed;
    };
    Duration m_delay;
    QPointer<const QObject> m_context;
    bool m_bound;
    std::shared_ptr<State> m_state;
};

[[nodiscard]] inline DelayAwaiter delay(Duration d, const QObject *context = nullptr)
{
    return DelayAwaiter(d, context);
}

// Runs `step` after the current event-loop turn ("after the current frame"), unless the
// context is destroyed first.
template <typename F>
void afterFrame(const QObject *context, F &&step)
{
    QTimer::singleShot(0, context, std::forward<F>(step));
}

// Hands `step` to the thread of `context` (the UI thread for every QObject the client
// creates); used by completion callbacks that arrive on a library's own threads. The step
// runs on that thread, but the step object may be destroyed on either thread: what must be
// released on that thread, the step releases itself.
template <typename F>
void postTo(QObject *context, F &&step)
{
    QMetaObject::invokeMethod(context, std::forward<F>(step), Qt::QueuedConnection);
}

// A one-shot completion that many waiters await. Completing it twice keeps the first value.
template <typename T = void>
class Completion {
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    struct State {
        std::optional<Stored> value;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
    };

public:
    Completion() : m_state(std::make_shared<State>()) {}

    bool isCompleted() const { return m_state->value.has_value() || m_state->error; }

    template <typename... Args>
    bool complete(Args &&...args)
    {
        if (isCompleted())
            return false;
        m_state->value.emplace(std::forward<Args>(args)...);
        resumeAll();
        return true;
    }

    bool fail(std::exception_ptr error)
    {
        if (isCompleted())
            return false;
        m_state->error = std::move(error);
        resumeAll();
        return true;
    }

    // The value, once completed (undefined before).
    const Stored &value() const { return *m_state->value; }

    class Awaiter {
    public:
        explicit Awaiter(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        bool await_ready() const noexcept { return m_state->value.has_value() || m_state->error; }
        void await_suspend(std::coroutine_handle<> h) { m_state->waiters.push_back(h); }
        auto await_resume() const
        {
            if (m_state->error)
                std::rethrow_exception(m_state->error);
            if constexpr (std::is_void_v<T>)
                return;
            else
                return *m_state->value;
        }

    private:
        std::shared_ptr<State> m_state;
    };

    Awaiter operator co_await() const { return Awaiter(m_state); }

    // The same completion as a task, for code that wants a QCoro::Task.
    QCoro::Task<T> wait() const
    {
        Completion copy = *this;
        if constexpr (std::is_void_v<T>)
            co_await copy;
        else
            co_return co_await copy;
    }

private:
    void resumeAll()
    {
        auto waiters = std::move(m_state->waiters);
        m_state->waiters.clear();
        for (auto h : waiters)
            h.resume();
    }

    std::shared_ptr<State> m_state;
};

namespace detail {

template <typename T>
QCoro::Task<void> forwardInto(QCoro::Task<T> task, Completion<T> into)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            into.complete();
        } else {
            into.complete(co_await std::move(task));
        }
    } catch (...) {
        into.fail(std::current_exception());
    }
}

} // namespace detail

// Awaits `task` for at most `limit` of the current clock; past it the result fails with
// DeadlineExceeded. The task itself goes on (a coroutine cannot be stopped from outside) and
// its late result is dropped.
template <typename T>
QCoro::Task<T> withTimeout(QCoro::Task<T> task, Duration limit)
{
    Completion<T> race;
    Timer timer = clock().start(limit, nullptr, [race, limit]() mutable {
        race.fail(std::make_exception_ptr(DeadlineExceeded(limit)));
    });
    detail::forwardInto<T>(std::move(task), race);
    if constexpr (std::is_void_v<T>) {
        co_await race;
        timer->cancel();
    } else {
        auto result = co_await race;
        timer->cancel();
        co_return result;
    }
}

} // namespace meta
