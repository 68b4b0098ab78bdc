#pragma once

// The abstract channel of the API tier: the one interface the service clients call and the
// transports (gRPC-Web, HTTP/2) implement. A channel carries encoded messages; encoding and
// decoding belong to the clients (api/service_client.h).

#include "meta/runtime/clock.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace api {

// The gRPC status codes.
enum class StatusCode {
    Ok = 0,
    Cancelled = 1,
    Unknown = 2,
    InvalidArgument = 3,
    DeadlineExceeded = 4,
    NotFound = 5,
    AlreadyExists = 6,
    PermissionDenied = 7,
    ResourceExhausted = 8,
    FailedPrecondition = 9,
    Aborted = 10,
    OutOfRange = 11,
    Unimplemented = 12,
    Internal = 13,
    Unavailable = 14,
    DataLoss = 15,
    Unauthenticated = 16,
};

// The outcome of a call: its gRPC status code and message.
struct Status {
    StatusCode code = StatusCode::Ok;
    QString message;

    bool ok() const { return code == StatusCode::Ok; }
    bool operator==(const Status &) const = default;
};

// Call metadata (request headers, response headers or trailers): name and value pairs in
// order, a name possibly more than once. Names are kept in lower case, as gRPC sends them.
class Metadata {
public:
    using Entry = std::pair<QByteArray, QByteArray>;

    Metadata() = default;
    Metadata(std::initializer_list<Entry> entries);

    void add(QByteArrayView name, QByteArrayView value);
    // The first value of `name` (compared without case), or nothing.
    std::optional<QByteArray> value(QByteArrayView name) const;
    const std::vector<Entry> &entries() const { return m_entries; }
    bool isEmpty() const { return m_entries.empty(); }

    bool operator==(const Metadata &) const = default;

private:
    std::vector<Entry> m_entries;
};

// What every call of a client carries: the request metadata and the deadline.
struct CallOptions {
    Metadata metadata;
    // The time the call may take, counted from its start; past it the transport ends the call
    // with DeadlineExceeded. Nothing: no deadline.
    std::optional<meta::Duration> timeout;
};

enum class CallKind {
    Unary, // one request, one response
    ServerStreaming, // one request, any number of responses
    ClientStreaming, // any number of requests, one response
};

// What a channel needs to know of a method. The clients' method descriptors live for the
// whole run, so a channel may keep a reference for as long as the call runs.
struct MethodInfo {
    QByteArray path; // "/miravolt_api.AssetService/GetAsset"
    CallKind kind = CallKind::Unary;
};

// The response side of one call, read message by message. Destroying it before the call has
// ended cancels the call.
class CallStream {
public:
    virtual ~CallStream();

    // The next response message, still encoded; nothing once the call has ended, after which
    // status() and trailers() are final.
    virtual QCoro::Task<std::optional<QByteArray>> next() = 0;
    // The response headers; known once next() has answered for the first time.
    virtual const Metadata &headers() const = 0;
    virtual const Metadata &trailers() const = 0;
    virtual const Status &status() const = 0;
};

// The request side of a client-streaming call fed message by message: write() completes once
// the transport has taken the message (false when the call has ended and takes no more), so a
// writer holds one message at a time; finish() ends the request side.
class RequestFeed {
public:
    virtual ~RequestFeed();
    virtual QCoro::Task<bool> write(QByteArray message) = 0;
    virtual void finish() = 0;
};

// A call whose requests are fed: its response side and its request side.
struct FedCall {
    std::unique_ptr<CallStream> responses;
    std::unique_ptr<RequestFeed> requests;
};

// A connection to the API server on which calls are started.
class Channel {
public:
    virtual ~Channel();

    // Starts a client-streaming call whose requests come through the feed. By default the
    // written messages are gathered and the call starts once the feed is finished; the HTTP/2
    // channel sends each as it comes.
    virtual FedCall startFed(const MethodInfo &method, const CallOptions &options);

    // Starts a call of `method` that sends the encoded `requests` in order and then ends the
    // request side (one request for unary and server-streaming calls). The call runs on the
    // thread that started it; failures (status, transport, deadline) end the stream with a
    // non-OK status, never with an exception.
    virtual std::unique_ptr<CallStream> start(
        const MethodInfo &method, std::vector<QByteArray> requests, const CallOptions &options)
        = 0;
};

} // namespace api
