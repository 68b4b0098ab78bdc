#pragma once

#include "api/transport/channel_limits.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <coroutine>
#include <deque>
#include <optional>
#include <utility>

namespace api {

// The received messages of a call that its reader has not taken yet, with their size.
class MessageBacklog {
public:
    void push(QByteArray message)
    {
        m_bytes += message.size();
        m_messages.push_back(std::move(message));
    }
    QByteArray take()
    {
        QByteArray message = std::move(m_messages.front());
        m_messages.pop_front();
        m_bytes -= message.size();
        return message;
    }
    bool empty() const { return m_messages.empty(); }
    std::size_t size() const { return m_messages.size(); }
    qsizetype bytes() const { return m_bytes; }
    // Whether the call should stop reading until the reader takes a message.
    bool full() const { return m_messages.size() >= maxBackloggedMessages || m_bytes >= maxBackloggedBytes; }

private:
    std::deque<QByteArray> m_messages;
    qsizetype m_bytes = 0;
};

// Awaits the next received message of a call stream: ready when a message is queued or the
// call has ended; the stream resumes the waiter it is handed when either happens. Answers the
// message, or nothing once the call has ended and the queue is empty.
class MessageAwaiter {
public:
    MessageAwaiter(MessageBacklog &messages, const bool &ended, std::coroutine_handle<> &waiter)
        : m_messages(messages), m_ended(ended), m_waiter(waiter)
    {
    }

    bool await_ready() const noexcept { return !m_messages.empty() || m_ended; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { m_waiter = handle; }
    std::optional<QByteArray> await_resume()
    {
        if (m_messages.empty())
            return std::nullopt;
        return m_messages.take();
    }

private:
    MessageBacklog &m_messages;
    const bool &m_ended;
    std::coroutine_handle<> &m_waiter;
};

// Resumes `waiter` (if any) from the event loop, never from inside a network signal, so that the
// awaiting code may drop the stream. `posted` keeps a second wake from being posted while one
// is pending; both belong to `stream`, whose end cancels the pending wake.
inline void wakeLater(QObject *stream, std::coroutine_handle<> &waiter, bool &posted)
{
    if (!waiter || posted)
        return;
    posted = true;
    QTimer::singleShot(0, stream, [&waiter, &posted] {
        posted = false;
        if (auto handle = std::exchange(waiter, {}))
            handle.resume();
    });
}

} // namespace api
