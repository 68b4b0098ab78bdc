#include "api/transport/grpc_call_stream.h"

#include "api/transport/message_awaiter.h"

#include "meta/runtime/async.h"

#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/grpcpp.h>
#include <grpcpp/support/client_callback.h>

#include <QPointer>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <mutex>

namespace api {

namespace {

QByteArray toBytes(const grpc::ByteBuffer &buffer)
{
    std::vector<grpc::Slice> slices;
    QByteArray bytes;
    if (!buffer.Dump(&slices).ok())
        return bytes;
    bytes.reserve(static_cast<qsizetype>(buffer.Length()));
    for (const grpc::Slice &slice : slices)
        bytes.append(reinterpret_cast<const char *>(slice.begin()), static_cast<qsizetype>(slice.size()));
    return bytes;
}

Metadata toMetadata(const std::multimap<grpc::string_ref, grpc::string_ref> &entries)
{
    Metadata metadata;
    for (const auto &[name, value] : entries)
        metadata.add(QByteArrayView(name.data(), qsizetype(name.size())),
                     QByteArrayView(value.data(), qsizetype(value.size())));
    return metadata;
}

} // namespace

// The object on the stream's thread that grpc++ threads post to. It outlives the stream when
// the call ends after it, and is deleted on its own thread.
class GrpcCallStream::Relay : public QObject {
public:
    QPointer<GrpcCallStream> stream;
};

// What the stream and the reactor share across threads. `done`: grpc++ has finished the call.
// `reading`: a read is outstanding. `held`: the reactor keeps its hold on the call, so that
// grpc++ does not finish it while the stream may still ask for a read from its own thread.
struct GrpcCallStream::Finished {
    std::mutex mutex;
    bool done = false;
    bool reading = false;
    bool held = true;
    bool abandoned = false;
};

// The grpc++ side of one call: writes every request, reads one response at a time when the
// stream asks for it, and posts what happens to the relay. Deletes itself when grpc++ reports
// the call done.

class GrpcCallStream::Reactor final : public grpc::ClientBidiReactor<grpc::ByteBuffer, grpc::ByteBuffer> {
public:
    Reactor(std::shared_ptr<Relay> relay, std::vector<QByteArray> requests)
        : m_relay(std::move(relay)), m_requests(std::move(requests))
    {
    }

    std::shared_ptr<grpc::ClientContext> context = std::make_shared<grpc::ClientContext>();
    // Whether grpc++ has finished the call: cancelling a finished call touches a call object
    // grpc++ has already released, so cancellation checks this first.
    std::shared_ptr<Finished> finished = std::make_shared<Finished>();

    void begin()
    {
        AddHold();
        {
            std::lock_guard lock(finished->mutex);
            finished->reading = true;
        }
        StartRead(&m_incoming);
        writeNext();
        StartCall();
    }

    // Asks `reactor` for the next message (from the stream's thread); nothing while a read is
    // outstanding or once reading has ended. The reactor is touched only while it holds the
    // call, and so is alive.
    static void readNext(Reactor *reactor, Finished &state)
    {
        {
            std::lock_guard lock(state.mutex);
            if (!state.held || state.reading || state.abandoned)
                return;
            state.reading = true;
        }
        reactor->StartRead(&reactor->m_incoming);
    }

    // The stream is gone: no more reads. The hold goes now, or at the end of the outstanding
    // read.
    static void abandon(Reactor *reactor, Finished &state)
    {
        {
            std::lock_guard lock(state.mutex);
            state.abandoned = true;
            if (!state.held || state.reading)
                return;
            state.held = false;
        }
        reactor->RemoveHold();
    }

    void OnWriteDone(bool ok) override
    {
        if (ok)
            writeNext();
    }

    void OnReadDone(bool ok) override
    {
        // Copied out before the read counts as done: the next read reuses the buffer.
        QByteArray message;
        if (ok) {
            postHeaders();
            message = toBytes(m_incoming);
        }
        bool release = false;
        {
            std::lock_guard lock(finished->mutex);
            finished->reading = false;
            // The end of the responses, or no one to read them: the hold goes.
            release = finished->held && (!ok || finished->abandoned);
            if (release)
                finished->held = false;
        }
        if (release) {
            RemoveHold();
            return;
        }
        // The next read waits until the stream has room for another message.
        post([message = std::move(message)](GrpcCallStream &stream) mutable { stream.onMessage(std::move(message)); });
    }

    void OnDone(const grpc::Status &status) override
    {
        {
            std::lock_guard lock(finished->mutex);
            finished->done = true;
        }
        postHeaders();
        Metadata trailers = toMetadata(context->GetServerTrailingMetadata());
        Status final{StatusCode(status.error_code()), QString::fromStdString(status.error_message())};
        // The context goes with the last step to the stream's thread and is released there,
        // by the step itself (the posted step may be destroyed on either thread). Once the
        // stream and its channel are gone it holds the last reference to the grpc++ channel,
        // and releasing that here would tear down the completion queue whose thread runs
        // this very callback.
        std::shared_ptr<Relay> relay = m_relay;
        meta::postTo(relay.get(), [relay, final = std::move(final), trailers = std::move(trailers),
                                   context = std::move(context)]() mutable {
            if (relay->stream)
                relay->stream->onDone(std::move(final), std::move(trailers));
            context.reset();
        });
        delete this;
    }

private:
    template <typename Step>
    void post(Step step)
    {
        std::shared_ptr<Relay> relay = m_relay;
        meta::postTo(relay.get(), [relay, step = std::move(step)]() mutable {
            if (relay->stream)
                step(*relay->stream);
        });
    }

    void postHeaders()
    {
        if (m_headersPosted.exchange(true))
            return;
        Metadata headers = toMetadata(context->GetServerInitialMetadata());
        post([headers = std::move(headers)](GrpcCallStream &stream) mutable { stream.onHeaders(std::move(headers)); });
    }

    void writeNext()
    {
        if (m_next < m_requests.size()) {
            const QByteArray &bytes = m_requests[m_next++];
            grpc::Slice slice(bytes.constData(), static_cast<std::size_t>(bytes.size()));
            m_outgoing = grpc::ByteBuffer(&slice, 1);
            StartWrite(&m_outgoing);
        } else if (!m_writesDone) {
            m_writesDone = true;
            StartWritesDone();
        }
    }

    std::shared_ptr<Relay> m_relay;
    std::vector<QByteArray> m_requests;
    std::size_t m_next = 0;
    bool m_writesDone = false;
    std::atomic<bool> m_headersPosted = false;
    grpc::ByteBuffer m_outgoing;
    grpc::ByteBuffer m_incoming;
};

GrpcCallStream::GrpcCallStream(grpc::GenericStub &stub, const MethodInfo &method, std::vector<QByteArray> requests,
                               const CallOptions &options)
    : m_relay(new Relay, [](Relay *relay) { relay->deleteLater(); })
{
    m_relay->stream = this;
    auto *reactor = new Reactor(m_relay, std::move(requests));
    m_reactor = reactor;
    m_context = reactor->context;
    m_finished = reactor->finished;
    for (const auto &[name, value] : options.metadata.entries())
        m_context->AddMetadata(name.toStdString(), value.toStdString());
    if (options.timeout)
        m_context->set_deadline(std::chrono::system_clock::now() + *options.timeout);
    stub.PrepareBidiStreamingCall(m_context.get(), method.path.toStdString(), grpc::StubOptions(), reactor);
    reactor->begin();
}

GrpcCallStream::~GrpcCallStream()
{
    m_relay->stream = nullptr;
    cancel();
    Reactor::abandon(m_reactor, *m_finished);
}

void GrpcCallStream::cancel()
{
    // The context is shared with the reactor, so it stays valid whichever ends first.
    if (m_ended)
        return;
    std::lock_guard lock(m_finished->mutex);
    if (!m_finished->done)
        m_context->TryCancel();
}

QCoro::Task<std::optional<QByteArray>> GrpcCallStream::next()
{
    std::optional<QByteArray> message = co_await MessageAwaiter(m_messages, m_ended, m_waiter);
    if (message && !m_ended && !m_messages.full())
        Reactor::readNext(m_reactor, *m_finished);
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
        Reactor::readNext(m_reactor, *m_finished);
    wake();
}

void GrpcCallStream::onDone(Status status, Metadata trailers)
{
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
