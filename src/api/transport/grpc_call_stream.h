#pragma once

#include "api/channel.h"
#include "api/transport/message_awaiter.h"

#include "meta/runtime/async.h"

#include <QObject>

#include <QCoroTask>

#include <coroutine>
#include <memory>
#include <optional>
#include <vector>

namespace api {

namespace grpc_module {
class Call;
class Channel;
}

// One call over the grpc++ channel. grpc++ runs it on its own threads; every event (a
// message, the headers, the final status) is handed to this object's thread before anything
// of it is touched. Destroying the stream cancels a running call.
class GrpcCallStream final : public QObject, public CallStream {
    Q_OBJECT

public:
    // `fed`: the requests come through write() instead of `requests`.
    GrpcCallStream(grpc_module::Channel &channel, const MethodInfo &method, std::vector<QByteArray> requests,
                   const CallOptions &options, bool fed = false);
    ~GrpcCallStream() override;

    QCoro::Task<std::optional<QByteArray>> next() override;
    const Metadata &headers() const override { return m_headers; }
    const Metadata &trailers() const override { return m_trailers; }
    const Status &status() const override { return m_status; }

    // Cancels a running call; it ends with status 1.
    void cancel();

    // A fed call's next request: true once grpc++ has taken it, false once the call takes no
    // more. One at a time.
    QCoro::Task<bool> write(QByteArray request);
    // Ends a fed call's request side.
    void finishWrites();

    // The received messages not taken yet, and their bytes. A full backlog asks grpc++ for
    // no further message until the reader takes one.
    std::size_t queuedMessages() const { return m_messages.size(); }
    qsizetype queuedBytes() const { return m_messages.bytes(); }

    class Relay;

private:
    friend class Relay;

    void onHeaders(Metadata headers);
    void onMessage(QByteArray message);
    void onDone(Status status, Metadata trailers);
    void onWritten(bool ok);
    void wake();

    std::shared_ptr<Relay> m_relay;
    std::unique_ptr<grpc_module::Call> m_call;
    MessageBacklog m_messages;
    Metadata m_headers;
    Metadata m_trailers;
    Status m_status;
    bool m_ended = false;
    bool m_writesEnded = false;
    std::optional<meta::Completion<bool>> m_written;
    bool m_wakePosted = false;
    std::coroutine_handle<> m_waiter;
};

} // namespace api
