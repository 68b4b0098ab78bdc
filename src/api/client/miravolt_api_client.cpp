/*
 * Runs API calls on one channel that all clients share. A unary call enters at runAnsweringCall(),
 * which asks the provider for a session and lets execute() run the call; after a failure it shows
 * that failure to the provider and tries once more with the session it answers.
 * callFedClientStream() makes a single try, after startStream() has settled session and target.
 * Both take the channel from selectChannel(), and the failure helpers drop it where the next call
 * should connect anew. Session, channel and the connection in progress live in one cache, whose
 * generation tells a coroutine that a shutdown happened while it waited.
 */
#include "api/client/miravolt_api_client.h"

#include "api/network/network_status.h"
#include "api/session/package_info.h"
#include "api/transport/client_channel_factory.h"
#include "api/transport/grpc_channel.h"
#include "meta/runtime/async.h"
#include "meta/results/grpc_service_error.h"
#include "meta/results/platform_error_adapter.h"
#include "meta/results/exception_text.h"

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace api {

namespace {

// The channel every client shares, and the session it was made for. While it is being made,
// the calls that need it meanwhile wait for that one instead of making their own.
struct ChannelCache {
    // Set before the channel is ready, so a call arriving meanwhile can compare its session with
    // the one being connected.
    std::optional<MiravoltApiSession> session;
    std::shared_ptr<Channel> channel;
    std::optional<meta::Completion<std::shared_ptr<Channel>>> pending;
    // Counts the shutdowns, so that a channel finished after one is not kept.
    std::uint64_t generation = 0;
};

ChannelCache &channelCache()
{
    // Never destroyed: a channel outliving the event loop at exit must not be torn down then.
    static ChannelCache *cache = new ChannelCache;
    return *cache;
}

QString applicationVersion()
{
    // The substitute holds no dot, so formattedVersionNumber() passes it on unchanged.
    return installedApplicationVersion().value_or(QStringLiteral("na"));
}

// A fixed session cannot be renewed, so a failure handed in is answered back: the second question
// of runAnsweringCall() then ends the call instead of trying again.
QCoro::Task<meta::Result<MiravoltApiSession>> answerFixed(MiravoltApiSession session, meta::FailurePtr failure)
{
    if (failure)
        co_return meta::Result<MiravoltApiSession>(failure->castError());
    co_return meta::Result<MiravoltApiSession>::success(std::move(session));
}

// What the road of a unary call reads of the typed call's Response; the message stays with the
// typed call.
struct CallAnswer {
    Status status;
    Metadata headers;
    bool noMessage = false;
};

// Awaits the typed call's task through its steps, as `co_await` of the task would.
struct TypedCallAwaiter {
    detail::UnaryCallSteps steps;

    bool await_ready() const { return steps.ready(steps.call); }
    void await_suspend(std::coroutine_handle<> awaiting) const { steps.suspend(steps.call, awaiting); }
    CallAnswer await_resume() const
    {
        CallAnswer answer;
        steps.finish(steps.call, answer.status, answer.headers, answer.noMessage);
        return answer;
    }
};

} // namespace

namespace detail {

// Moves the columns and rows of `message` to the end of the accumulator and leaves `message`
// without the rows. Columns are taken only while the accumulator has none, so the first message
// that carries them decides. With messages of 100 and 50 rows, the first is swapped in whole and
// the second is appended in order, which gives 150.
void appendFindResult(miravolt_api::FindResult &accumulator, miravolt_api::FindResult &message)
{
    if (!message.has_recordset())
        return;
    miravolt_api::RecordSet *from = message.mutable_recordset();
    miravolt_api::RecordSet *into = accumulator.mutable_recordset();
    if (into->columns_size() == 0 && from->columns_size() > 0)
        into->mutable_columns()->Swap(from->mutable_columns());

    auto *rows = from->mutable_rows();
    auto *target = into->mutable_rows();
    // On the same arena a swap only exchanges pointers; across arenas protobuf would copy, so the
    // rows are then moved one by one below.
    if (target->empty() && target->GetArena() == rows->GetArena()) {
        target->Swap(rows);
        return;
    }
    const int count = rows->size();
    // ExtractSubrange() hands the rows over to the caller, so these raw pointers are their only
    // owners until AddAllocated() takes them; no return may come in between.
    std::vector<miravolt_api::RecordRow *> moved(static_cast<std::size_t>(count));
    rows->ExtractSubrange(0, count, moved.data());
    target->Reserve(target->size() + count);
    for (miravolt_api::RecordRow *row : moved)
        target->AddAllocated(row);
}

} // namespace detail

MiravoltApiClient MiravoltApiClient::fixed(MiravoltApiSession session)
{
    // The lambda is no coroutine itself: it copies the session into the parameters of
    // answerFixed(), so the running task does not depend on the lambda's captures.
    return MiravoltApiClient([session = std::move(session)](meta::FailurePtr failure) {
        return answerFixed(session, std::move(failure));
    });
}

QString MiravoltApiClient::formattedVersionNumber(const QString &version)
{
    const qsizetype dot = version.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? version : version.left(dot);
}

void MiravoltApiClient::resetChannelCache()
{
    shutdownChannel();
}

std::optional<MiravoltApiClient::Target> MiravoltApiClient::targetOf(const MiravoltApiSession &session)
{
    const std::optional<QUrl> address = session.serverAddress();
    if (!address || address->host().isEmpty())
        return std::nullopt;
    // The whole base address is the host that failures and the network status go by; the bare host
    // name and port serve the gRPC error text. A missing port becomes 80 for http and 443 for any
    // other scheme, while https with port 8443 keeps 8443.
    return Target{
        session.httpClientOptions().baseAddress.toString().toStdString(),
        address->host(),
        address->port(address->scheme() == QLatin1String("http") ? 80 : 443),
    };
}

meta::FailurePtr MiravoltApiClient::noSession()
{
    return std::make_shared<meta::Err>(meta::ErrStatusCode::cancelled, "no session");
}

// Turns an exception of the provider into an `unhandled` failure, so callers have only the result
// to check. The provider is awaited inside the try, which also catches what it throws after its
// first suspension. It comes by reference, so the caller must keep it alive until this task ends.
QCoro::Task<meta::Result<MiravoltApiSession>> MiravoltApiClient::askProvider(const ApiSessionProvider &provider,
                                                                              meta::FailurePtr lastError)
{
    try {
        co_return co_await provider(std::move(lastError));
    } catch (...) {
        co_return meta::Result<MiravoltApiSession>(
            meta::Err(meta::ErrStatusCode::unhandled, meta::exceptionText(std::current_exception())));
    }
}

QCoro::Task<meta::Result<MiravoltApiClient::StreamStart>> MiravoltApiClient::startStream(ApiSessionProvider provider)
{
    const meta::Result<MiravoltApiSession> session = co_await askProvider(provider, nullptr);
    if (session.isFailure())
        co_return session.castError<StreamStart>();
    // No session and a session without a usable address end alike, in noSession().
    const std::optional<Target> target = session.value() ? targetOf(*session.value()) : std::nullopt;
    if (!target)
        co_return meta::Result<StreamStart>(noSession());
    co_return meta::Result<StreamStart>::success(StreamStart{*session.value(), *target});
}

// Answers the shared channel, waits for the one being made, or makes it. The state may change at
// each co_await, so what is needed after one is copied to locals first.
QCoro::Task<std::shared_ptr<Channel>> MiravoltApiClient::selectChannel(MiravoltApiSession session)
{
    ChannelCache &cache = channelCache();
    // Only another session info or connection state makes the kept channel unfit; a session that
    // differs in neither goes on using it.
    if (cache.session &&
        (cache.session->sessionInfo() != session.sessionInfo() || cache.session->isConnected() != session.isConnected()))
        shutdownChannel();
    // A copy: QCoro moves from an lvalue that is co_returned.
    if (cache.channel)
        co_return std::shared_ptr<Channel>(cache.channel);
    if (cache.pending) {
        // Copied, because a shutdown may reset the cache's own completion while this call waits;
        // the maker still completes the one it holds.
        const meta::Completion<std::shared_ptr<Channel>> pending = *cache.pending;
        co_return co_await pending;
    }

    // Session and completion are stored before the first suspension. A second call entering during
    // newChannel() would otherwise find nothing pending and make a channel of its own.
    cache.session = session;
    meta::Completion<std::shared_ptr<Channel>> pending;
    cache.pending = pending;
    const std::uint64_t generation = cache.generation;
    std::shared_ptr<Channel> channel;
    try {
        channel = co_await newChannel(std::move(session));
    } catch (...) {
        // After a shutdown the cache may already belong to a newer connection, whose session and
        // completion must not be cleared here.
        if (cache.generation == generation) {
            cache.session.reset();
            cache.pending.reset();
        }
        // Passes the exception to the calls that wait for this channel; without it they would
        // never resume.
        pending.fail(std::current_exception());
        throw;
    }
    // If a shutdown raised the generation from 5 to 6 meanwhile, the channel still goes to this
    // caller and those waiting, but is not kept for later calls.
    if (cache.generation == generation) {
        cache.channel = channel;
        cache.pending.reset();
    }
    pending.complete(channel);
    co_return channel;
}

QCoro::Task<std::shared_ptr<Channel>> MiravoltApiClient::newChannel(MiravoltApiSession session)
{
    co_return co_await makeClientChannelFromHttpClientOptions(session.serverAddress().value_or(QUrl()),
                                                              session.httpClientOptions());
}

void MiravoltApiClient::shutdownChannel()
{
    // Calls still running on the channel hold it and finish; it goes when the last one ends.
    ChannelCache &cache = channelCache();
    cache.session.reset();
    cache.channel.reset();
    cache.pending.reset();
    ++cache.generation;
}

Metadata MiravoltApiClient::callMetadata(const MiravoltApiSession &session)
{
    Metadata metadata;
    metadata.add("x-app-version", formattedVersionNumber(applicationVersion()).toUtf8());
    // Without a token the entry is left out, not sent empty.
    if (session.accessToken())
        metadata.add("authorization", QByteArrayLiteral("Bearer ") + session.accessToken()->toUtf8());
    return metadata;
}

CallOptions MiravoltApiClient::callOptions(const MiravoltApiSession &session, std::optional<meta::Duration> timeout)
{
    return CallOptions{callMetadata(session), timeout};
}

// A header that is absent, empty or unreadable leaves the last known times as they were.
void MiravoltApiClient::captureResponseTimes(const Metadata &headers)
{
    const std::optional<QByteArray> header = headers.value("response-times");
    if (!header || header->isEmpty())
        return;
    if (const std::optional<ResponseTimesHeader> times = ResponseTimesHeader::parse(header->toStdString()))
        NetworkStatus::setResponseTimes(*times);
}

// Tries the call at most twice. The provider is asked with no failure first and with the first
// try's failure second, and whatever kind of failure that was, it is the provider that decides: a
// session leads to the second try, a failure or no session ends the call. The same steps are
// started again, so `call` must bear being started twice.
QCoro::Task<meta::FailurePtr> MiravoltApiClient::runAnsweringCall(ApiSessionProvider provider,
                                                                  detail::UnaryCallSteps call,
                                                                  std::optional<meta::Duration> timeout,
                                                                  std::string (*replyTypeName)())
{
    const SessionDependencies &dependencies = SessionDependencies::current();
    if (dependencies.offlineModeActive())
        co_await dependencies.checkNetworkForClient();

    const meta::Result<MiravoltApiSession> session = co_await askProvider(provider, nullptr);
    if (session.isFailure())
        co_return session.error()->castError();
    if (!session.value())
        co_return noSession();

    meta::FailurePtr failure = co_await execute(*session.value(), call, timeout, replyTypeName);
    if (!failure)
        co_return meta::FailurePtr();

    const meta::Result<MiravoltApiSession> renewed = co_await askProvider(provider, failure);
    if (renewed.isFailure())
        co_return renewed.error()->castError();
    if (!renewed.value())
        co_return noSession();
    co_return co_await execute(*renewed.value(), call, timeout, replyTypeName);
}

QCoro::Task<meta::FailurePtr> MiravoltApiClient::execute(MiravoltApiSession session, detail::UnaryCallSteps call,
                                                         std::optional<meta::Duration> timeout,
                                                         std::string (*replyTypeName)())
{
    const std::optional<Target> target = targetOf(session);
    if (!target)
        co_return noSession();

    // Declared outside the try, since statusFailure() reads the transport's type from it. Holding
    // it also keeps the channel alive for this call when another one drops it from the cache.
    std::shared_ptr<Channel> channel;
    std::optional<CallAnswer> answer;
    try {
        channel = co_await selectChannel(session);
        const Api api(channel, callOptions(session, timeout));
        call.start(call.call, api);
        answer.emplace(co_await TypedCallAwaiter { call });
    } catch (...) {
        co_return thrownFailure(std::current_exception(), *target);
    }

    // Tested before the status, so a call that brought no message is never reported as a success.
    if (answer->noMessage) {
        captureResponseTimes(answer->headers);
        co_return emptyResponseFailure(*target, meta::detail::unavailableOrDeserializationErr(target->host, replyTypeName()));
    }
    if (!answer->status.ok())
        co_return statusFailure(answer->status, channel.get(), *target, Report::NetworkStatus);
    captureResponseTimes(answer->headers);
    reportSuccess(*target);
    co_return meta::FailurePtr();
}

// Sends the requests that `next` yields and expects exactly one reply. Each request is asked for
// only after the feed has taken the one before, so a transport that sends at once holds one at a
// time. There is no second try, as the requests taken from the source are used up.
QCoro::Task<meta::Result<QByteArray>> MiravoltApiClient::callFedClientStream(const MethodInfo &method,
                                                                            RequestSource next) const
{
    const meta::Result<StreamStart> start = co_await startStream(m_sessionProvider);
    if (start.isFailure())
        co_return start.castError<QByteArray>();
    const MiravoltApiSession session = start.value()->session;
    const Target target = start.value()->target;
    std::shared_ptr<Channel> channel;
    std::optional<QByteArray> reply;
    Status status;
    try {
        channel = co_await selectChannel(session);
        FedCall call = channel->startFed(method, callOptions(session, std::nullopt));
        while (true) {
            std::optional<QByteArray> request = co_await next();
            if (!request)
                break;
            // A refused message means that the call has ended; the loop stops without a failure of
            // its own, because the status read below tells the reason.
            if (!co_await call.requests->write(std::move(*request)))
                break;
        }
        // Has to come before the first read: the default feed starts its call only once finished,
        // so reading first would wait forever.
        call.requests->finish();
        std::optional<QByteArray> message = co_await call.responses->next();
        // The second read proves that the reply is the only one and brings the stream to its end,
        // where the status is final. One message is kept; with two, the first is discarded and the
        // call counts as unanswered.
        if (message && (co_await call.responses->next()))
            message.reset();
        reply = std::move(message);
        status = call.responses->status();
        captureResponseTimes(call.responses->headers());
    } catch (...) {
        co_return meta::Result<QByteArray>(thrownFailure(std::current_exception(), target));
    }
    if (!status.ok())
        co_return meta::Result<QByteArray>(statusFailure(status, channel.get(), target, Report::NetworkStatus));
    // An OK status with no reply, or with several, becomes an Internal failure that is kept from
    // the network status.
    if (!reply)
        co_return meta::Result<QByteArray>(
            statusFailure(Status{StatusCode::Internal, QStringLiteral("the call answered no single message")},
                          channel.get(), target, Report::Nothing));
    reportSuccess(target);
    co_return meta::Result<QByteArray>::success(std::move(*reply));
}

// Builds the failure of a call that ended with a status. With Report::Nothing the channel is
// dropped and nobody is told; otherwise it is dropped only for a connectivity error, so that a
// refusal by a reachable server keeps the connection, and the failure is dispatched in both cases.
meta::FailurePtr MiravoltApiClient::statusFailure(const Status &status, const Channel *channel, const Target &target,
                                                  Report report)
{
    std::string message = status.message.toStdString();
    // grpc++ writes its own texts; the failure rules read them in the one canonical form.
    if (dynamic_cast<const GrpcChannel *>(channel))
        message = meta::PlatformErrorAdapter::grpcErrorText(target.serverHost.toStdString(), target.serverPort,
                                                            int(status.code), message);
    auto failure = std::make_shared<meta::GrpcServiceError>(int(status.code), std::move(message), target.host);
    if (report == Report::Nothing) {
        shutdownChannel();
        return failure;
    }
    if (isHostConnectivityError(*failure))
        shutdownChannel();
    networkStatus();
    setApiConnectivityError.dispatch(meta::FailurePtr(failure));
    return failure;
}

// After an exception the state of the channel is unknown, so it is dropped. Code 2 is
// StatusCode::Unknown.
meta::FailurePtr MiravoltApiClient::thrownFailure(std::exception_ptr thrown, const Target &target)
{
    shutdownChannel();
    return std::make_shared<meta::GrpcServiceError>(2, "call failed: " + meta::exceptionText(thrown), target.host);
}

// Chooses between two readings of a missing message: from a host known to be connected the answer
// was unreadable, otherwise the service counts as unavailable. The channel is dropped either way.
meta::FailurePtr MiravoltApiClient::emptyResponseFailure(const Target &target, meta::FailurePtr unreadable)
{
    const bool hostConnected = networkStatus().connected(target.host);
    shutdownChannel();
    if (hostConnected)
        return unreadable;
    return std::make_shared<meta::Err>(meta::ErrStatusCode::cancelled, "Service unavailable");
}

void MiravoltApiClient::reportSuccess(const Target &target)
{
    networkStatus();
    clearApiConnectivityError.dispatch(target.host);
}

// One failure for a stream that ran to its end with errors in some chunks; a count of 3 reads
// "Stream completed with 3 chunk-level error(s)". The shared channel is kept.
meta::FailurePtr MiravoltApiClient::chunkFailures(int count, const Target &target)
{
    return std::make_shared<meta::GrpcServiceError>(
        2, "Stream completed with " + std::to_string(count) + " chunk-level error(s)", target.host);
}

} // namespace api
