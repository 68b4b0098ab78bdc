#pragma once

#include <QCoroTask>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <variant>

namespace testing_support {

// Processes posted events until none are left (bounded), so that queued steps such as
// store handlers run.
void processPendingEvents();

// Runs the event loop until `done` holds (waiting on real I/O) and still holds once what is
// pending has been processed; throws after ten seconds, or after `guard` where a step moves
// much data through the fixture server and so takes long on a loaded machine.
void waitFor(const std::function<bool()> &done);
void waitFor(const std::function<bool()> &done, std::chrono::milliseconds guard);

namespace detail {

template <typename T, typename Out>
QCoro::Task<void> capture(QCoro::Task<T> task, Out *out, std::exception_ptr *error, bool *done)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            out->emplace(co_await std::move(task));
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
}

bool spinUntil(const bool &done, std::chrono::milliseconds realTimeGuard);

} // namespace detail

// Runs the event loop until `task` has finished and answers its value (or rethrows its
// failure). A task still pending after the real-time guard fails the test with an exception
// instead of hanging; a task waiting on a FakeClock never finishes by itself, so advance the
// clock first or use startTask.
template <typename T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds guard = std::chrono::seconds(10))
{
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    std::optional<Stored> out;
    std::exception_ptr error;
    bool done = false;
    auto runner = detail::capture<T>(std::move(task), &out, &error, &done);
    if (!detail::spinUntil(done, guard))
        throw std::runtime_error("task did not finish");
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*out);
}

// A task started in the background whose outcome a test inspects later.
template <typename T>
class StartedTask {
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

public:
    explicit StartedTask(QCoro::Task<T> task)
        : m_state(std::make_unique<State>())
    {
        m_runner = detail::capture<T>(std::move(task), &m_state->out, &m_state->error, &m_state->done);
    }

    bool isDone() const { return m_state->done; }
    bool failed() const { return m_state->done && m_state->error; }
    std::exception_ptr error() const { return m_state->error; }
    const Stored &value() const { return *m_state->out; }

private:
    struct State {
        std::optional<Stored> out;
        std::exception_ptr error;
        bool done = false;
    };
    std::unique_ptr<State> m_state;
    QCoro::Task<void> m_runner;
};

template <typename T>
StartedTask<T> startTask(QCoro::Task<T> task)
{
    return StartedTask<T>(std::move(task));
}

} // namespace testing_support
