/*
 * Answers calls from memory: start notes the call, takes the front reply off the queue and wraps
 * it in a stream that hands out its messages in order.
 */
#include "support/recording_channel.h"

namespace testing_support {

namespace {

class ReplayedCall final : public api::CallStream {
public:
    explicit ReplayedCall(RecordingChannel::Reply reply)
        : m_reply(std::move(reply))
    { }

    // With two messages in the reply, the first two reads give them and each later read gives
    // nullopt, the end of the stream.
    QCoro::Task<std::optional<QByteArray>> next() override
    {
        if (m_next < m_reply.messages.size())
            co_return m_reply.messages[m_next++];
        co_return std::nullopt;
    }

    const api::Metadata &headers() const override { return m_reply.headers; }
    const api::Metadata &trailers() const override { return m_reply.trailers; }
    const api::Status &status() const override { return m_reply.status; }

private:
    RecordingChannel::Reply m_reply;
    std::size_t m_next = 0;
};

} // namespace

std::unique_ptr<api::CallStream> RecordingChannel::start(
    const api::MethodInfo &method, std::vector<QByteArray> requests, const api::CallOptions &options)
{
    // Recorded before a reply is looked for, so a call that ends Unimplemented shows up in calls()
    // too.
    m_calls.push_back(Call { method.path, method.kind, std::move(requests), options });
    Reply reply;
    if (m_replies.empty()) {
        reply.status = api::Status { api::StatusCode::Unimplemented,
            QStringLiteral("no reply queued for ") + QString::fromLatin1(method.path) };
    } else {
        reply = std::move(m_replies.front());
        m_replies.pop_front();
    }
    return std::make_unique<ReplayedCall>(std::move(reply));
}

} // namespace testing_support
