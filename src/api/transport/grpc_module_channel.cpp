#include "api/transport/grpc_module_channel.h"

#include "api/transport/channel_limits.h"

#include <grpcpp/create_channel.h>
#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/grpcpp.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/support/client_callback.h>

#include <atomic>
#include <mutex>

namespace api::grpc_module {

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

Entries toEntries(const std::multimap<grpc::string_ref, grpc::string_ref> &entries)
{
    Entries result;
    result.reserve(entries.size());
    for (const auto &[name, value] : entries)
        result.emplace_back(QByteArray(name.data(), qsizetype(name.size())),
                            QByteArray(value.data(), qsizetype(value.size())));
    return result;
}

// What the call's handle and its reactor share across threads. `done`: grpc++ has finished
// the call. `reading`: a read is outstanding. `held`: the reactor keeps its hold on the call,
// so that grpc++ does not finish it while the caller may still ask for a read from its own
// thread.
struct Finished {
    std::mutex mutex;
    bool done = false;
    bool reading = false;
    bool held = true;
    bool abandoned = false;
    // A fed call's request side keeps a hold of its own until its writes are done or the caller
    // is gone; `writesDone`: the end of the requests was asked for.
    bool writeHeld = false;
    bool writesDone = false;
};

// The grpc++ side of one call: writes every request, reads one response at a time when the
// caller asks for it, and tells the events what happens. Deletes itself when grpc++ reports
// the call done.
class Reactor final : public grpc::ClientBidiReactor<grpc::ByteBuffer, grpc::ByteBuffer> {
public:
    Reactor(std::shared_ptr<CallEvents> events, std::vector<QByteArray> requests, bool fed)
        : m_events(std::move(events)), m_requests(std::move(requests)), m_fed(fed)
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
        if (m_fed) {
            AddHold();
            std::lock_guard lock(finished->mutex);
            finished->writeHeld = true;
        } else {
            writeNext();
        }
        StartCall();
    }

    // A fed call's next request (from the caller's thread, one at a time): the write hold
    // keeps the reactor alive until the request side has ended.
    // False when the request side has ended (nothing is written).
    static bool writeRequest(Reactor *reactor, Finished &state, QByteArray request)
    {
        {
            std::lock_guard lock(state.mutex);
            if (!state.writeHeld || state.writesDone)
                return false;
        }
        grpc::Slice slice(request.constData(), static_cast<std::size_t>(request.size()));
        reactor->m_outgoing = grpc::ByteBuffer(&slice, 1);
        reactor->StartWrite(&reactor->m_outgoing);
        return true;
    }

    static void endRequests(Reactor *reactor, Finished &state)
    {
        {
            std::lock_guard lock(state.mutex);
            if (!state.writeHeld || state.writesDone)
                return;
            state.writesDone = true;
        }
        reactor->StartWritesDone();
    }

    // The fed request side lets go of its hold (once).
    static void releaseWrites(Reactor *reactor, Finished &state)
    {
        {
            std::lock_guard lock(state.mutex);
            if (!state.writeHeld)
                return;
            state.writeHeld = false;
        }
        reactor->RemoveHold();
    }

    // Asks `reactor` for the next message (from the caller's thread); nothing while a read is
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

    // The caller is gone: no more reads. The hold goes now, or at the end of the outstanding
    // read.
    static void abandon(Reactor *reactor, Finished &state)
    {
        releaseWrites(reactor, state);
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
        if (m_fed)
            m_events->written(ok);
        else if (ok)
            writeNext();
    }

    void OnWritesDoneDone(bool) override
    {
        if (m_fed)
            releaseWrites(this, *finished);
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
        // The next read waits until the caller has room for another message.
        m_events->message(std::move(message));
    }

    void OnDone(const grpc::Status &status) override
    {
        {
            std::lock_guard lock(finished->mutex);
            finished->done = true;
        }
        postHeaders();
        Entries trailers = toEntries(context->GetServerTrailingMetadata());
        // The context goes with the end to the caller's thread, which releases it (see
        // CallEvents::done).
        m_events->done(int(status.error_code()), status.error_message(), std::move(trailers), std::move(context));
        delete this;
    }

private:
    void postHeaders()
    {
        if (m_headersPosted.exchange(true))
            return;
        m_events->headers(toEntries(context->GetServerInitialMetadata()));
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

    std::shared_ptr<CallEvents> m_events;
    std::vector<QByteArray> m_requests;
    bool m_fed = false;
    std::size_t m_next = 0;
    bool m_writesDone = false;
    std::atomic<bool> m_headersPosted = false;
    grpc::ByteBuffer m_outgoing;
    grpc::ByteBuffer m_incoming;
};

// The caller's handle of one call. The context is shared with the reactor, so it stays valid
// whichever ends first.
class GrpcCall final : public Call {
public:
    GrpcCall(Reactor *reactor, std::shared_ptr<CallEvents> events)
        : m_reactor(reactor), m_context(reactor->context), m_finished(reactor->finished), m_events(std::move(events))
    {
    }

    void read() override { Reactor::readNext(m_reactor, *m_finished); }

    void cancel() override
    {
        std::lock_guard lock(m_finished->mutex);
        if (!m_finished->done)
            m_context->TryCancel();
    }

    void abandon() override { Reactor::abandon(m_reactor, *m_finished); }
    void write(QByteArray request) override
    {
        if (!Reactor::writeRequest(m_reactor, *m_finished, std::move(request)))
            m_events->written(false);
    }
    void writesDone() override { Reactor::endRequests(m_reactor, *m_finished); }

private:
    // Alive while its hold lasts, which only abandon() or the end of the responses releases.
    Reactor *m_reactor;
    std::shared_ptr<grpc::ClientContext> m_context;
    std::shared_ptr<Finished> m_finished;
    std::shared_ptr<CallEvents> m_events;
};

class GrpcChannel final : public Channel {
public:
    explicit GrpcChannel(std::shared_ptr<grpc::Channel> channel) : m_stub(std::move(channel)) {}

    std::unique_ptr<Call> start(CallSetup call, std::shared_ptr<CallEvents> events) override
    {
        auto *reactor = new Reactor(events, std::move(call.requests), call.fed);
        auto handle = std::make_unique<GrpcCall>(reactor, std::move(events));
        for (const auto &[name, value] : call.metadata)
            reactor->context->AddMetadata(name.toStdString(), value.toStdString());
        if (call.deadline)
            reactor->context->set_deadline(*call.deadline);
        m_stub.PrepareBidiStreamingCall(reactor->context.get(), call.path.toStdString(), grpc::StubOptions(),
                                        reactor);
        reactor->begin();
        return handle;
    }

private:
    grpc::GenericStub m_stub;
};

} // namespace

grpc::ChannelArguments channelArguments()
{
    grpc::ChannelArguments arguments;
    const auto milliseconds = [](meta::Duration d) {
        return int(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
    };
    arguments.SetInt(GRPC_ARG_CLIENT_IDLE_TIMEOUT_MS, milliseconds(channelIdleTimeout));
    // grpc++ takes its minimum connect timeout from this argument; the back-off between
    // attempts keeps its own defaults.
    arguments.SetInt(GRPC_ARG_MIN_RECONNECT_BACKOFF_MS, milliseconds(channelConnectionTimeout));
    arguments.SetInt(GRPC_ARG_KEEPALIVE_TIMEOUT_MS, 20'000);
    arguments.SetInt(GRPC_ARG_KEEPALIVE_PERMIT_WITHOUT_CALLS, 0);
    arguments.SetMaxReceiveMessageSize(int(maxReceivedMessageSize));
    return arguments;
}

std::unique_ptr<Channel> openChannel(const ChannelSetup &setup)
{
    std::shared_ptr<grpc::ChannelCredentials> credentials;
    if (!setup.secure) {
        credentials = grpc::InsecureChannelCredentials();
    } else {
        grpc::SslCredentialsOptions options;
        if (setup.pemRoots)
            options.pem_root_certs = *setup.pemRoots;
        credentials = grpc::SslCredentials(options);
    }
    return wrapChannel(grpc::CreateCustomChannel(setup.target, credentials, channelArguments()));
}

std::unique_ptr<Channel> wrapChannel(std::shared_ptr<grpc::Channel> channel)
{
    return std::make_unique<GrpcChannel>(std::move(channel));
}

} // namespace api::grpc_module
