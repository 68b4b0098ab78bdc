#include "meta/runtime/async.h"

namespace meta {

DeadlineExceeded::DeadlineExceeded(Duration limit)
    : std::runtime_error("Deadline exceeded after " + std::to_string(limit.count()) + " ms"), m_limit(limit)
{
}

DelayAwaiter::DelayAwaiter(Duration delay, const QObject *context)
    : m_delay(delay), m_context(context), m_bound(context != nullptr)
{
}

void DelayAwaiter::await_suspend(std::coroutine_handle<> handle)
{
    auto state = std::make_shared<State>();
    state->handle = handle;
    m_state = state;

    auto resumeOnce = [weak = std::weak_ptr<State>(state)](bool elapsed) {
        auto s = weak.lock();
        if (!s || s->resumed)
            return;
        s->resumed = true;
        s->elapsed = elapsed;
        if (s->timer)
            s->timer->cancel();
        QObject::disconnect(s->destroyed);
        s->handle.resume();
    };

    if (m_bound) {
        state->destroyed = QObject::connect(m_context.data(), &QObject::destroyed, [resumeOnce] { resumeOnce(false); });
    }
    // Not bound to the context itself: the timer must still fire so that the awaiting
    // coroutine hears about the elapsed time, or about the context having gone.
    state->timer = clock().start(m_delay, nullptr, [resumeOnce] { resumeOnce(true); });
}

} // namespace meta
