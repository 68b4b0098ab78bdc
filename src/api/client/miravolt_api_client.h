#pragma once

// The one road of every gRPC call to the organisation's API server: the API session from a
// provider, the shared channel, the call options (metadata and deadline), the one retry after
// a re-authentication, the response times and the connectivity reports to the network status.
// Whatever happens ends as a result value; the caller never sees an exception.

#include "api/api.h"
#include "api/service_client.h"
#include "api/session/miravolt_api_session.h"
#include "api/session/session_dependencies.h"
#include "meta/runtime/clock.h"
#include "meta/results/err.h"
#include "meta/results/result.h"

#include "miravolt_software/api_v4/view.pb.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace api {

// Answers the API session to call with. Given the failure of a call, it decides whether a
// retry is worth it: it answers the renewed session, or a failure to return instead.
using ApiSessionProvider =
    std::function<QCoro::Task<meta::Result<MiravoltApiSession>>(meta::FailurePtr lastError)>;

namespace detail {

template <typename T>
struct UnaryReplyOf {};
template <typename Reply>
struct UnaryReplyOf<QCoro::Task<Response<Reply>>> {
    using type = Reply;
};

template <typename T>
struct StreamMessageOf {};
template <typename Message>
struct StreamMessageOf<ResponseStream<Message>> {
    using type = Message;
};

template <typename T>
concept ServerStream = requires { typename StreamMessageOf<T>::type; };

// Moves the columns of `message` (when `accumulator` has none yet) and all its rows to the
// end of the accumulator's rows, without copying them.
void appendFindResult(miravolt_api::FindResult &accumulator, miravolt_api::FindResult &message);

// A unary call's function, as `MiravoltApiClient::call` is given it: kept on the heap and
// called through one small function per callable, without std::function's copy and type
// information (most of them capture their request, and every command has its own).
template <typename Reply>
class UnaryCallFunction {
public:
    template <typename CallFunction>
    explicit UnaryCallFunction(CallFunction callFunction)
        : m_function(new CallFunction(std::move(callFunction)), &deleteFunction<CallFunction>)
        , m_invoke(&invokeFunction<CallFunction>)
    {
    }

    QCoro::Task<Response<Reply>> operator()(const Api &api) const { return m_invoke(m_function.get(), api); }

private:
    template <typename CallFunction>
    static void deleteFunction(void *function)
    {
        delete static_cast<CallFunction *>(function);
    }
    template <typename CallFunction>
    static QCoro::Task<Response<Reply>> invokeFunction(void *function, const Api &api)
    {
        return (*static_cast<CallFunction *>(function))(api);
    }

    std::unique_ptr<void, void (*)(void *)> m_function;
    QCoro::Task<Response<Reply>> (*m_invoke)(void *function, const Api &api);
};

// What the road of a unary call (one coroutine for every reply type) does with the typed call:
// `start` calls it on `api` and keeps its task; `ready`, `suspend` and `finish` await that task
// as `co_await` would (`finish` keeps the message aside and rethrows what the call threw).
struct UnaryCallSteps {
    void *call;
    void (*start)(void *call, const Api &api);
    bool (*ready)(void *call);
    void (*suspend)(void *call, std::coroutine_handle<> awaiting);
    void (*finish)(void *call, Status &status, Metadata &headers, bool &noMessage);
};

// The typed call of one reply type: its function, its running task and the message it answered.
template <typename Reply>
struct TypedUnaryCall {
    UnaryCallFunction<Reply> function;
    std::optional<QCoro::Task<Response<Reply>>> task;
    std::optional<Reply> message;

    UnaryCallSteps steps() { return UnaryCallSteps { this, &start, &ready, &suspend, &finish }; }

    static void start(void *call, const Api &api)
    {
        auto *typed = static_cast<TypedUnaryCall *>(call);
        typed->task.emplace(typed->function(api));
    }
    static bool ready(void *call) { return static_cast<TypedUnaryCall *>(call)->task->operator co_await().await_ready(); }
    static void suspend(void *call, std::coroutine_handle<> awaiting)
    {
        static_cast<TypedUnaryCall *>(call)->task->operator co_await().await_suspend(awaiting);
    }
    static void finish(void *call, Status &status, Metadata &headers, bool &noMessage)
    {
        auto *typed = static_cast<TypedUnaryCall *>(call);
        std::optional<QCoro::Task<Response<Reply>>> task = std::move(typed->task);
        typed->task.reset();
        Response<Reply> response = task->operator co_await().await_resume();
        if (response.ok() && !response.noMessage)
            typed->message = std::move(response.message);
        status = std::move(response.status);
        headers = std::move(response.headers);
        noMessage = response.noMessage;
    }
};

} // namespace detail

// Holds only its session provider: cheap, made per use. The channel is shared by every
// client for the whole run.
class MiravoltApiClient {
public:
    static constexpr meta::Duration defaultTimeout = std::chrono::seconds(60);
    static constexpr meta::Duration streamDataTimeout = std::chrono::seconds(1800);

    explicit MiravoltApiClient(ApiSessionProvider sessionProvider) : m_sessionProvider(std::move(sessionProvider)) {}

    // A client on one session that is not in the session store yet (the available features
    // and the extension configurations fetched while signing in). A failed call is answered
    // as it came: no retry.
    static MiravoltApiClient fixed(MiravoltApiSession session);

    // A unary call: `callFunction(api)` answers the call's QCoro::Task<Response<R>>, as
    // `[](const api::Api &api) { return api.asset().getAsset(id); }` does. No timeout means
    // no deadline.
    template <typename CallFunction>
    auto call(CallFunction callFunction, std::optional<meta::Duration> timeout = defaultTimeout) const
    {
        using Reply = typename detail::UnaryReplyOf<std::invoke_result_t<CallFunction &, const Api &>>::type;
        return runCall<Reply>(m_sessionProvider, detail::UnaryCallFunction<Reply>(std::move(callFunction)), timeout);
    }

    // A server-streaming query whose record sets arrive in `accumulator`: the columns of the
    // first message that brings any, then every row in arrival order. Messages that are not
    // FindResults are read and skipped. The accumulator must outlive the task. No retry.
    template <typename CallFunction>
    QCoro::Task<meta::Result<>> unifiedCall(CallFunction callFunction, miravolt_api::FindResult &accumulator) const
    {
        using Stream = std::invoke_result_t<CallFunction &, const Api &>;
        static_assert(detail::ServerStream<Stream>, "unifiedCall needs a server-streaming call");
        using Message = typename detail::StreamMessageOf<Stream>::type;
        return runUnifiedCall<Message>(
            m_sessionProvider, std::function<ResponseStream<Message>(const Api &)>(std::move(callFunction)),
            &accumulator);
    }

    // A long server stream handed to `onChunk(message, index)` message by message, the index
    // counting from 1; `onChunk` answers a QCoro::Task<void>. The message is the stream's own
    // and is dropped once the handler is done, so a handler taking it by non-const reference
    // may move out of it. A handler that throws does not
    // stop the stream: the failures are counted and reported at its end. No retry, and the
    // network status is not told.
    template <typename CallFunction, typename ChunkHandler>
    QCoro::Task<meta::Result<>> callServerStreamData(CallFunction callFunction, ChunkHandler onChunk) const
    {
        using Stream = std::invoke_result_t<CallFunction &, const Api &>;
        static_assert(detail::ServerStream<Stream>, "callServerStreamData needs a server-streaming call");
        using Message = typename detail::StreamMessageOf<Stream>::type;
        return runServerStreamData<Message>(
            m_sessionProvider, std::function<ResponseStream<Message>(const Api &)>(std::move(callFunction)),
            std::function<QCoro::Task<void>(Message &, int)>(std::move(onChunk)));
    }

    // A client-streaming call of `method` whose encoded requests `next` answers one at a time
    // (none at the end), each handed to the channel before the next is asked for, so a long
    // upload is never held whole. No deadline and no retry (the requests cannot be sent again).
    // Answers the one encoded reply; a call that ends OK with no message is Internal.
    using RequestSource = std::function<QCoro::Task<std::optional<QByteArray>>()>;
    QCoro::Task<meta::Result<QByteArray>> callFedClientStream(const MethodInfo &method, RequestSource next) const;

    // The text before the last "." of a version: "4.5.12.3" gives "4.5.12"; a text without
    // "." stays as it is.
    static QString formattedVersionNumber(const QString &version);

    // Forgets the shared channel (tests; the running application never needs to).
    static void resetChannelCache();

private:
    // The session's server as calls and failures name it.
    struct Target {
        std::string host; // the base address as text: the key of the network status
        QString serverHost;
        int serverPort = 0;
    };

    // The target of `session`; none when it has no server address or an empty host.
    static std::optional<Target> targetOf(const MiravoltApiSession &session);
    static meta::FailurePtr noSession();

    // The provider's answer; a provider that throws (a re-authentication that fails that
    // way) answers a failure with the exception's text.
    static QCoro::Task<meta::Result<MiravoltApiSession>> askProvider(const ApiSessionProvider &provider,
                                                                     meta::FailurePtr lastError);

    // The session of a stream and its target, asked for once: no offline test, no retry.
    struct StreamStart {
        MiravoltApiSession session;
        Target target;
    };
    static QCoro::Task<meta::Result<StreamStart>> startStream(ApiSessionProvider provider);

    static QCoro::Task<std::shared_ptr<Channel>> selectChannel(MiravoltApiSession session);
    static QCoro::Task<std::shared_ptr<Channel>> newChannel(MiravoltApiSession session);
    static void shutdownChannel();

    // The call's metadata: "x-app-version", and "authorization" with the session's token.
    static Metadata callMetadata(const MiravoltApiSession &session);
    static CallOptions callOptions(const MiravoltApiSession &session, std::optional<meta::Duration> timeout);
    static void captureResponseTimes(const Metadata &headers);

    enum class Report { NetworkStatus, Nothing };
    // The failure of a call that ended with a gRPC status. The channel is shut down for a
    // connectivity error (`Report::NetworkStatus`, which also tells the network status) or
    // always (`Report::Nothing`).
    static meta::FailurePtr statusFailure(const Status &status, const Channel *channel, const Target &target,
                                          Report report);
    // The failure of a call that threw; the channel is shut down.
    static meta::FailurePtr thrownFailure(std::exception_ptr thrown, const Target &target);
    // The failure of a unary call that ended without a message: `unreadable` while the
    // network status counts the server as connected, else "Service unavailable". The channel
    // is shut down.
    static meta::FailurePtr emptyResponseFailure(const Target &target, meta::FailurePtr unreadable);
    static void reportSuccess(const Target &target);
    static meta::FailurePtr chunkFailures(int count, const Target &target);

    template <typename Reply>
    static QCoro::Task<meta::Result<Reply>> runCall(ApiSessionProvider provider, detail::UnaryCallFunction<Reply> callFunction,
                                                    std::optional<meta::Duration> timeout)
    {
        detail::TypedUnaryCall<Reply> call { std::move(callFunction), std::nullopt, std::nullopt };
        const meta::FailurePtr failure =
            co_await runAnsweringCall(std::move(provider), call.steps(), timeout, &meta::detail::typeName<Reply>);
        if (failure)
            co_return meta::Result<Reply>(failure);
        co_return meta::Result<Reply>::success(std::move(*call.message));
    }

    // The road of a unary call of any reply type (a coroutine's code is generated for every
    // type it is written for): the session, the call and its one retry after a
    // re-authentication. Null when the call answered its message, which `call` kept.
    static QCoro::Task<meta::FailurePtr> runAnsweringCall(ApiSessionProvider provider, detail::UnaryCallSteps call,
                                                          std::optional<meta::Duration> timeout,
                                                          std::string (*replyTypeName)());
    static QCoro::Task<meta::FailurePtr> execute(MiravoltApiSession session, detail::UnaryCallSteps call,
                                                 std::optional<meta::Duration> timeout,
                                                 std::string (*replyTypeName)());

    template <typename Message>
    static QCoro::Task<meta::Result<>> runUnifiedCall(ApiSessionProvider provider,
                                                      std::function<ResponseStream<Message>(const Api &)> callFunction,
                                                      miravolt_api::FindResult *accumulator)
    {
        const meta::Result<StreamStart> start = co_await startStream(std::move(provider));
        if (start.isFailure())
            co_return start.template castError<std::monostate>();
        const auto &[session, target] = *start.value();

        std::shared_ptr<Channel> channel;
        try {
            channel = co_await selectChannel(session);
            ResponseStream<Message> stream = callFunction(Api(channel, callOptions(session, defaultTimeout)));
            while (std::optional<Message> message = co_await stream.next()) {
                if constexpr (std::is_same_v<Message, miravolt_api::FindResult>)
                    detail::appendFindResult(*accumulator, *message);
            }
            if (!stream.status().ok())
                co_return meta::Result<>(statusFailure(stream.status(), channel.get(), target, Report::NetworkStatus));
        } catch (...) {
            co_return meta::Result<>(thrownFailure(std::current_exception(), target));
        }
        reportSuccess(target);
        co_return meta::Result<>::empty();
    }

    template <typename Message>
    static QCoro::Task<meta::Result<>> runServerStreamData(
        ApiSessionProvider provider, std::function<ResponseStream<Message>(const Api &)> callFunction,
        std::function<QCoro::Task<void>(Message &, int)> onChunk)
    {
        const meta::Result<StreamStart> start = co_await startStream(std::move(provider));
        if (start.isFailure())
            co_return start.template castError<std::monostate>();
        const auto &[session, target] = *start.value();

        int chunkErrors = 0;
        std::shared_ptr<Channel> channel;
        try {
            channel = co_await selectChannel(session);
            ResponseStream<Message> stream = callFunction(Api(channel, callOptions(session, streamDataTimeout)));
            int index = 0;
            while (std::optional<Message> message = co_await stream.next()) {
                ++index;
                try {
                    co_await onChunk(*message, index);
                } catch (...) {
                    ++chunkErrors;
                }
            }
            if (!stream.status().ok())
                co_return meta::Result<>(statusFailure(stream.status(), channel.get(), target, Report::Nothing));
        } catch (...) {
            co_return meta::Result<>(thrownFailure(std::current_exception(), target));
        }
        if (chunkErrors > 0)
            co_return meta::Result<>(chunkFailures(chunkErrors, target));
        co_return meta::Result<>::empty();
    }

    ApiSessionProvider m_sessionProvider;
};

} // namespace api
