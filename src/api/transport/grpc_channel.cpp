#include "api/transport/grpc_channel.h"

#include "api/transport/channel_limits.h"
#include "api/transport/grpc_call_stream.h"
#include "api/transport/grpc_web_frame_decoder.h"
#include "meta/results/platform_error_adapter.h"

#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>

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

grpc::ChannelArguments GrpcChannel::channelArguments()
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
    arguments.SetMaxReceiveMessageSize(int(GrpcWebFrameDecoder::maximumMessageSize));
    return arguments;
}

GrpcChannel::GrpcChannel(const QString &host, int port, const ChannelCredentials &credentials)
{
    std::shared_ptr<grpc::ChannelCredentials> channelCredentials;
    if (!credentials.secure) {
        channelCredentials = grpc::InsecureChannelCredentials();
    } else if (credentials.pemChain) {
        if (QSslCertificate::fromData(*credentials.pemChain, QSsl::Pem).isEmpty()) {
            m_setupError = meta::PlatformErrorAdapter::unreadablePinnedChainText();
            return;
        }
        grpc::SslCredentialsOptions options;
        options.pem_root_certs = credentials.pemChain->toStdString();
        channelCredentials = grpc::SslCredentials(options);
    } else {
        channelCredentials = grpc::SslCredentials(grpc::SslCredentialsOptions());
    }
    const QString target = (host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host) +
                           QLatin1Char(':') + QString::number(port);
    m_channel = grpc::CreateCustomChannel(target.toStdString(), channelCredentials, channelArguments());
    m_stub = std::make_unique<grpc::GenericStub>(m_channel);
}

std::unique_ptr<CallStream> GrpcChannel::start(const MethodInfo &method, std::vector<QByteArray> requests,
                                               const CallOptions &options)
{
    if (m_setupError)
        return std::make_unique<FailedCall>(Status{StatusCode::Unavailable, QString::fromStdString(*m_setupError)});
    if (m_shutDown)
        return std::make_unique<FailedCall>(Status{StatusCode::Unavailable, QStringLiteral("the channel is shut down")});
    return std::make_unique<GrpcCallStream>(*m_stub, method, std::move(requests), options);
}

void GrpcChannel::shutdown()
{
    m_shutDown = true;
}

} // namespace api
