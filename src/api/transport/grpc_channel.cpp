#include "api/transport/grpc_channel.h"

#include "api/transport/grpc_call_stream.h"
#include "api/transport/grpc_module.h"
#include "api/transport/grpc_module_path.h"
#include "meta/results/platform_error_adapter.h"
#include "platform/module_loader.h"

#include <QPointer>
#include <QSslCertificate>

namespace api {

namespace {

// A call that cannot start: it ends at once with its status.
class FailedCall final : public CallStream {
public:
    explicit FailedCall(Status status) : m_status(std::move(status)) {}
    QCoro::Task<std::optional<QByteArray>> next() override { co_return std::nullopt; }
    const Metadata &headers() const override { return m_metadata; }
    const Metadata &trailers() const override { return m_metadata; }
    const Status &status() const override { return m_status; }

private:
    Status m_status;
    Metadata m_metadata;
};

} // namespace

GrpcChannel::GrpcChannel(const QString &host, int port, const ChannelCredentials &credentials,
                         const QStringList &modulePaths)
{
    grpc_module::ChannelSetup setup;
    setup.secure = credentials.secure;
    if (credentials.secure && credentials.pemChain) {
        if (QSslCertificate::fromData(*credentials.pemChain, QSsl::Pem).isEmpty()) {
            m_setupError = meta::PlatformErrorAdapter::unreadablePinnedChainText();
            return;
        }
        setup.pemRoots = credentials.pemChain->toStdString();
    }
    setup.target = ((host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host) +
                    QLatin1Char(':') + QString::number(port))
                       .toStdString();
    QString failure;
    const auto open = reinterpret_cast<grpc_module::OpenChannel>(
        platform::loadModuleEntry(modulePaths, grpc_module::openChannelSymbol, failure));
    if (!open) {
        m_setupError = "the HTTP/2 transport cannot be loaded: " + failure.toStdString();
        return;
    }
    m_channel.reset(open(setup));
}

GrpcChannel::GrpcChannel(std::unique_ptr<grpc_module::Channel> channel) : m_channel(std::move(channel)) {}

GrpcChannel::~GrpcChannel() = default;

std::unique_ptr<CallStream> GrpcChannel::start(const MethodInfo &method, std::vector<QByteArray> requests,
                                               const CallOptions &options)
{
    if (m_setupError)
        return std::make_unique<FailedCall>(Status{StatusCode::Unavailable, QString::fromStdString(*m_setupError)});
    if (m_shutDown)
        return std::make_unique<FailedCall>(Status{StatusCode::Unavailable, QStringLiteral("the channel is shut down")});
    return std::make_unique<GrpcCallStream>(*m_channel, method, std::move(requests), options);
}

namespace {

class GrpcRequestFeed final : public RequestFeed {
public:
    explicit GrpcRequestFeed(GrpcCallStream *stream) : m_stream(stream) {}
    ~GrpcRequestFeed() override { finish(); }

    QCoro::Task<bool> write(QByteArray message) override
    {
        if (!m_stream)
            co_return false;
        co_return co_await m_stream->write(std::move(message));
    }
    void finish() override
    {
        if (m_stream)
            m_stream->finishWrites();
    }

private:
    QPointer<GrpcCallStream> m_stream;
};

// A feed of a call that never started: it takes nothing.
class ClosedFeed final : public RequestFeed {
public:
    QCoro::Task<bool> write(QByteArray) override { co_return false; }
    void finish() override {}
};

} // namespace

FedCall GrpcChannel::startFed(const MethodInfo &method, const CallOptions &options)
{
    if (m_setupError || m_shutDown)
        return FedCall{start(method, {}, options), std::make_unique<ClosedFeed>()};
    auto stream = std::make_unique<GrpcCallStream>(*m_channel, method, std::vector<QByteArray>(), options, true);
    auto feed = std::make_unique<GrpcRequestFeed>(stream.get());
    return FedCall{std::move(stream), std::move(feed)};
}

void GrpcChannel::shutdown()
{
    m_shutDown = true;
}

QStringList GrpcChannel::modulePaths()
{
    return platform::modulePaths(QStringLiteral(MIRAVOLT_GRPC_MODULE));
}

} // namespace api
