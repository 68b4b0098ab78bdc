#pragma once

// The typed side of calls: method descriptors, responses and response streams, and the base
// class of the generated service clients (api/<client>.h, made by tools/client_generator).

#include "api/channel.h"
#include "wire/decoding.h"
#include "wire/forms/kept_keys.h"

#include <QCoroTask>

#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace api {

// A new message decoded from a response's bytes, or nothing when they do not decode.
template <typename Message> std::optional<Message> decodeMessage(const QByteArray &bytes)
{
    return wire::decode<Message>(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

// The descriptor of one method: its path and call kind, the request serializer (the
// standard binary encoding) and the response deserializer (a new message merged from the
// received bytes, within the limits of wire::decode). The clients make one per method, on
// its first call, and share it for the rest of the run.
template <typename Request, typename Reply> class Method final : public MethodInfo {
public:
    Method(const char *path, CallKind kind)
        : MethodInfo { QByteArray(path), kind }
    { }

    static QByteArray serialize(const Request &request)
    {
        // Keys kept from the client's own JSON documents never leave the client.
        const std::string bytes = wire::encodeForWire(request);
        return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
    }

    static std::optional<Reply> deserialize(const QByteArray &bytes) { return decodeMessage<Reply>(bytes); }
};

// The answer of a unary or client-streaming call. When the status is not OK, `message` is a
// new message and the headers are those the server sent before failing, if any.
template <typename Reply> struct Response {
    Status status;
    Metadata headers;
    Metadata trailers;
    Reply message;
    // The call ended OK without any message (the status is then Internal).
    bool noMessage = false;

    bool ok() const { return status.ok(); }
};

// The answer of a server-streaming call, read message by message:
//     auto stream = client.getDownloadedData(request);
//     while (auto chunk = co_await stream.next()) { ... }
//     if (!stream.status().ok()) ...
// A message that does not decode ends the stream with status Internal and cancels the call.
// Destroying the stream before its end cancels the call. The stream keeps its channel alive.
template <typename Reply> class ResponseStream {
public:
    ResponseStream(std::shared_ptr<Channel> channel, std::unique_ptr<CallStream> call)
        : m_channel(std::move(channel))
        , m_call(std::move(call))
    { }

    // The next message, or nothing once the stream has ended.
    QCoro::Task<std::optional<Reply>> next()
    {
        if (!m_call)
            co_return std::nullopt;
        std::optional<QByteArray> bytes = co_await m_call->next();
        if (!bytes) {
            finish(m_call->status());
            co_return std::nullopt;
        }
        std::optional<Reply> message = decodeMessage<Reply>(*bytes);
        if (!message) {
            finish(Status { StatusCode::Internal, QStringLiteral("the response message does not decode") });
            co_return std::nullopt;
        }
        co_return message;
    }

    bool isFinished() const { return !m_call; }
    const Metadata &headers() const { return m_call ? m_call->headers() : m_headers; }
    const Metadata &trailers() const { return m_call ? m_call->trailers() : m_trailers; }
    // OK while the stream runs; the final status once next() has answered nothing.
    const Status &status() const { return m_call ? m_running : m_status; }

private:
    void finish(Status status)
    {
        m_headers = m_call->headers();
        m_trailers = m_call->trailers();
        m_status = std::move(status);
        m_call.reset();
    }

    std::shared_ptr<Channel> m_channel;
    std::unique_ptr<CallStream> m_call;
    Metadata m_headers;
    Metadata m_trailers;
    Status m_status;
    Status m_running;
};

namespace detail {

// How the reader of a single response decodes the message it reads: `decode(bytes, target)`
// answers whether the bytes decode and, with a target, keeps the message there.
struct SingleMessageDecoder {
    bool (*decode)(const QByteArray &bytes, void *target);
    void *target;
};

template <typename Reply> bool decodeSingleMessage(const QByteArray &bytes, void *target)
{
    std::optional<Reply> message = decodeMessage<Reply>(bytes);
    if (!message)
        return false;
    if (target)
        *static_cast<std::optional<Reply> *>(target) = std::move(message);
    return true;
}

// The end of a call that must answer exactly one message: a Response<Reply> but its message,
// which the decoder has kept when `hasMessage`.
struct SingleResponseEnd {
    Status status;
    Metadata headers;
    Metadata trailers;
    bool noMessage = false;
    bool hasMessage = false;
};

// Reads a call that must answer exactly one message, for every message type alike: the code
// of a coroutine is generated for each type it is written for, and there are some two
// hundred and fifty unary methods.
QCoro::Task<SingleResponseEnd> readSingleResponse(std::shared_ptr<Channel> channel, std::unique_ptr<CallStream> call,
                                                  SingleMessageDecoder decoder);

template <typename Reply>
QCoro::Task<Response<Reply>> singleResponse(std::shared_ptr<Channel> channel, std::unique_ptr<CallStream> call)
{
    std::optional<Reply> first;
    SingleResponseEnd end = co_await readSingleResponse(std::move(channel), std::move(call),
                                                        SingleMessageDecoder { &decodeSingleMessage<Reply>, &first });
    Response<Reply> response;
    response.status = std::move(end.status);
    response.headers = std::move(end.headers);
    response.trailers = std::move(end.trailers);
    response.noMessage = end.noMessage;
    if (end.hasMessage)
        response.message = std::move(*first);
    co_return response;
}

} // namespace detail

// The base of every service client: the channel and the call options every call of the
// client uses. A client keeps no other state; it may be dropped while its calls run (a
// running call keeps the channel alive).
class ServiceClient {
public:
    ServiceClient(std::shared_ptr<Channel> channel, CallOptions options)
        : m_channel(std::move(channel))
        , m_options(std::move(options))
    { }

    const std::shared_ptr<Channel> &channel() const { return m_channel; }
    const CallOptions &options() const { return m_options; }

protected:
    template <typename Request, typename Reply>
    QCoro::Task<Response<Reply>> unary(const Method<Request, Reply> &method, const Request &request) const
    {
        std::vector<QByteArray> requests;
        requests.push_back(method.serialize(request));
        return detail::singleResponse<Reply>(m_channel, m_channel->start(method, std::move(requests), m_options));
    }

    template <typename Request, typename Reply>
    ResponseStream<Reply> serverStreaming(const Method<Request, Reply> &method, const Request &request) const
    {
        std::vector<QByteArray> requests;
        requests.push_back(method.serialize(request));
        return ResponseStream<Reply>(m_channel, m_channel->start(method, std::move(requests), m_options));
    }

    template <typename Request, typename Reply>
    QCoro::Task<Response<Reply>> clientStreaming(
        const Method<Request, Reply> &method, std::vector<Request> requests) const
    {
        std::vector<QByteArray> encoded;
        encoded.reserve(requests.size());
        for (const Request &request : requests)
            encoded.push_back(method.serialize(request));
        return detail::singleResponse<Reply>(m_channel, m_channel->start(method, std::move(encoded), m_options));
    }

private:
    std::shared_ptr<Channel> m_channel;
    CallOptions m_options;
};

} // namespace api
