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

// The grpc++ side of one call: writes every request, reads every response, and posts what
// happens to the relay. Deletes itself when grpc++ reports the call done.
struct GrpcCallStream::Finished {
    std::mutex mutex;
    bool done = false;
};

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
        StartRead(&m_incoming);
        writeNext();
        StartCall();
    }

    void OnWriteDone(bool ok) override
    {
        if (ok)
            writeNext();
    }

    void OnReadDone(bool ok) override
    {
        if (!ok)
            return;
        postHeaders();
        QByteArray message = toBytes(m_incoming);
        post([message = std::move(message)](GrpcCallStream &stream) mutable { stream.onMessage(std::move(message)); });
        StartRead(&m_incoming);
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
        post([final = std::move(final), trailers = std::move(trailers)](GrpcCallStream &stream) mutable {
            stream.onDone(std::move(final), std::move(trailers));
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
    co_return co_await MessageAwaiter(m_messages, m_ended, m_waiter);
}

void GrpcCallStream::onHeaders(Metadata headers)
{
    m_headers = std::move(headers);
}

void GrpcCallStream::onMessage(QByteArray message)
{
    m_messages.push_back(std::move(message));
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
