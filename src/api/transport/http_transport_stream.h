#pragma once

#include "api/channel.h"
#include "api/transport/grpc_web_frame_decoder.h"
#include "api/transport/message_awaiter.h"
#include "meta/runtime/clock.h"

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QSslError>

#include <QCoroTask>

#include <coroutine>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

class QNetworkAccessManager;

namespace api {

class HttpClientConnection;

// One gRPC-Web call: a POST of the framed requests whose response body is decoded frame by
// frame as it arrives. The request is sent on the next event-loop turn, so a call terminated
// in the turn it started sends nothing. Every failure ends the call with a status: transport
// failures and rejected responses 14 (so are a connection not open within the connection
// timeout and a call idle for the idle timeout), unknown frame types 12, oversized frames 8,
// a body cut inside a frame or ending without status 13, the deadline 4, terminate 1.
// While the reader leaves a full backlog of messages untaken, the body is not read further.
class HttpTransportStream final : public QObject, public CallStream {
    Q_OBJECT

public:
    HttpTransportStream(HttpClientConnection &connection, QByteArray path, std::vector<QByteArray> requests,
                        const CallOptions &options);
    ~HttpTransportStream() override;

    QCoro::Task<std::optional<QByteArray>> next() override;
    const Metadata &headers() const override { return m_headers; }
    const Metadata &trailers() const override { return m_trailers; }
    const Status &status() const override { return m_status; }

    // Ends a running call with status 1 and closes the stream; a second call does nothing.
    void terminate();
    bool isClosed() const { return m_closed; }
    // Whether the HTTP request has been handed to the network.
    bool requestSent() const { return m_requestSent; }
    // The received messages not taken yet, and their bytes.
    std::size_t queuedMessages() const { return m_messages.size(); }
    qsizetype queuedBytes() const { return m_messages.bytes(); }

private:
    // Marks the stream as inside one of its reply's signals for the lifetime of the guard.
    struct InReplySignal {
        explicit InReplySignal(int &depth) : m_depth(depth) { ++m_depth; }
        ~InReplySignal() { --m_depth; }
        InReplySignal(const InReplySignal &) = delete;
        InReplySignal &operator=(const InReplySignal &) = delete;
        int &m_depth;
    };

    void runRequest();
    // Answers whether the response was accepted; a rejection ends the call.
    bool onHeadersReceived();
    void onReadyRead();
    void onFinished();
    // Reads whole frames from the reply while the backlog has room, and ends the call once
    // a finished reply has been read to its end.
    void readBody();
    void settleFinishedReply();
    void onConnected();
    // Restarts the idle timer while the call waits for its connection; stops it otherwise.
    void watchIdle();
    void onRequestError(const QString &text);
    void takeFrames(QByteArrayView bytes);
    void fail(Status status);
    void finish(Status status);
    void close();
    void wake();
    QString networkErrorText() const;

    QPointer<HttpClientConnection> m_connection;
    QByteArray m_path;
    std::vector<QByteArray> m_requests;
    Metadata m_requestMetadata;

    std::unique_ptr<QNetworkAccessManager> m_network;
    QPointer<QNetworkReply> m_reply;
    QList<QSslError> m_sslErrors;
    GrpcWebFrameDecoder m_decoder;
    meta::Timer m_deadline;
    meta::Timer m_connecting;
    meta::Timer m_idle;

    MessageBacklog m_messages;
    Metadata m_headers;
    Metadata m_trailers;
    std::optional<Status> m_trailerStatus;
    Status m_status;

    bool m_requestSent = false;
    bool m_headersHandled = false;
    bool m_connected = false;
    bool m_replyFinished = false;
    bool m_ended = false;
    bool m_closed = false;
    bool m_wakePosted = false;
    int m_replySignalDepth = 0;
    std::coroutine_handle<> m_waiter;
};

} // namespace api
