#include "api/transport/grpc_call_stream.h"

#include "api/transport/grpc_module.h"
#include "api/transport/message_awaiter.h"

#include "meta/runtime/async.h"

#include <QPointer>

#include <chrono>

namespace api {

namespace {

Metadata toMetadata(const grpc_module::Entries &entries)
{
    Metadata metadata;
    for (const auto &[name, value] : entries)
        metadata.add(name, value);
    return metadata;
}

} // namespace

// The object on the stream's thread that grpc++ threads post the call's events to. It
// outlives the stream when the call ends after it, and is deleted on its own thread.
class GrpcCallStream::Relay final : public QObject,
                                    public grpc_module::CallEvents,
                                    public std::enable_shared_from_this<GrpcCallStream::Relay> {
public:
    QPointer<GrpcCallStream> stream;

    void headers(grpc_module::Entries headers) override
    {
        post([headers = toMetadata(headers)](GrpcCallStream &stream) mutable { stream.onHeaders(std::move(headers)); });
    }

    void message(QByteArray message) override
    {
        post([message = std::move(message)](GrpcCallStream &stream) mutable { stream.onMessage(std::move(message)); });
    }

    void written(bool ok) override
    {
        post([ok](GrpcCallStream &stream) { stream.onWritten(ok); });
    }

    void done(int code, std::string message, grpc_module::Entries trailers, std::shared_ptr<void> state) override
    {
        Status final{StatusCode(code), QString::fromStdString(message)};
        // The call's state is released by the posted step itself, on the stream's thread (the
        // step may be destroyed on either thread).
        std::shared_ptr<Relay> relay = shared_from_this();
        meta::postTo(relay.get(), [relay, final = std::move(final), trailers = toMetadata(trailers),
                                   state = std::move(state)]() mutable {
            if (relay->stream)
                relay->stream->onDone(std::move(final), std::move(trailers));
            state.reset();
        });
    }

private:
    template <typename Step>
    void post(Step step)
    {
        std::shared_ptr<Relay> relay = shared_from_this();
        meta::postTo(relay.get(), [relay, step = std::move(step)]() mutable {
            if (relay->stream)
                step(*relay->stream);
        });
    }
};

GrpcCallStream::GrpcCallStream(grpc_module::Channel &channel, const MethodInfo &method,
                               std::vector<QByteArray> requests, const CallOptions &options, bool fed)
    : m_relay(new Relay, [](Relay *relay) { relay->deleteLater(); })
{
    m_relay->stream = this;
    grpc_module::CallSetup call{method.path, std::move(requests), fed, options.metadata.entries(), std::nullopt};
    if (options.timeout)
        call.deadline = std::chrono::system_clock::now() + *options.timeout;
    m_call = channel.start(std::move(call), m_relay);
}

GrpcCallStream::~GrpcCallStream()
{
    onWritten(false);
    m_relay->stream = nullptr;
    cancel();
    m_call->abandon();
}

void GrpcCallStream::cancel()
{
    if (!m_ended)
        m_call->cancel();
}

QCoro::Task<std::optional<QByteArray>> GrpcCallStream::next()
{
    std::optional<QByteArray> message = co_await MessageAwaiter(m_messages, m_ended, m_waiter);
    if (message && !m_ended && !m_messages.full())
        m_call->read();
    co_return message;
}

void GrpcCallStream::onHeaders(Metadata headers)
{
    m_headers = std::move(headers);
}

void GrpcCallStream::onMessage(QByteArray message)
{
    m_messages.push(std::move(message));
    if (!m_messages.full())
        m_call->read();
    wake();
}

QCoro::Task<bool> GrpcCallStream::write(QByteArray request)
{
    if (m_ended || m_writesEnded || m_written)
        co_return false;
    meta::Completion<bool> written;
    m_written = written;
    m_call->write(std::move(request));
    co_return co_await written;
}

void GrpcCallStream::finishWrites()
{
    if (m_writesEnded)
        return;
    m_writesEnded = true;
    m_call->writesDone();
}

void GrpcCallStream::onWritten(bool ok)
{
    if (!ok)
        m_writesEnded = true;
    if (!m_written)
        return;
    meta::Completion<bool> written = *m_written;
    m_written.reset();
    written.complete(ok);
}

void GrpcCallStream::onDone(Status status, Metadata trailers)
{
    onWritten(false);
    m_ended = true;
    m_status = std::move(status);
    m_trailers = std::move(trailers);
    wake();
}

void GrpcCallStream::wake()
{
    wakeLater(this, m_waiter, m_wakePosted);
}

} // namespace api

#include "moc_grpc_call_stream.cpp"
