#pragma once

#include "api/channel.h"

#include <deque>
#include <string>
#include <vector>

namespace testing_support {

// An in-memory channel that records every call started on it and answers each with the next
// queued reply (a call with no reply left ends with status Unimplemented). Replies are handed
// out at once, without waiting for the event loop.
class RecordingChannel final : public api::Channel {
public:
    struct Call {
        QByteArray path;
        api::CallKind kind = api::CallKind::Unary;
        std::vector<QByteArray> requests;
        api::CallOptions options;
    };

    struct Reply {
        std::vector<QByteArray> messages;
        api::Status status;
        api::Metadata headers;
        api::Metadata trailers;
    };

    void queueReply(Reply reply) { m_replies.push_back(std::move(reply)); }
    const std::vector<Call> &calls() const { return m_calls; }
    // Forgets the calls made so far (the replies still queued stay).
    void clearCalls() { m_calls.clear(); }

    std::unique_ptr<api::CallStream> start(
        const api::MethodInfo &method, std::vector<QByteArray> requests, const api::CallOptions &options) override;

    // The standard binary encoding of a message, as a reply message or to compare requests with.
    template <typename Message> static QByteArray encode(const Message &message)
    {
        const std::string bytes = message.SerializeAsString();
        return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
    }

private:
    std::vector<Call> m_calls;
    std::deque<Reply> m_replies;
};

} // namespace testing_support
