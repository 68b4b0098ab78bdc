#include "api/transport/grpc_channel.h"

#include "api/transport/grpc_call_stream.h"
#include "api/transport/grpc_module.h"
#include "api/transport/grpc_module_path.h"
#include "meta/results/platform_error_adapter.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>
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

// The entry point of the first of `paths` that loads and has one, or nothing and why not. A
// module that has loaded stays loaded to the end of the run (the library is never unloaded);
// loading it again only finds it.
grpc_module::OpenChannel loadModule(const QStringList &paths, QString &failure)
{
    QStringList reasons;
    for (const QString &path : paths) {
        QLibrary library(path);
        if (!library.load()) {
            reasons << library.errorString();
            continue;
        }
        auto open = reinterpret_cast<grpc_module::OpenChannel>(library.resolve(grpc_module::openChannelSymbol));
        if (!open) {
            // QLibrary gives no reason when a symbol is missing.
            reasons << path + QStringLiteral(": no entry point ") + QLatin1String(grpc_module::openChannelSymbol);
            continue;
        }
        return open;
    }
    failure = reasons.isEmpty() ? QStringLiteral("no module to load") : reasons.join(QStringLiteral("; "));
    return nullptr;
}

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
    const grpc_module::OpenChannel open = loadModule(modulePaths, failure);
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

void GrpcChannel::shutdown()
{
    m_shutDown = true;
}

QStringList GrpcChannel::modulePaths()
{
    const QString built = QStringLiteral(MIRAVOLT_GRPC_MODULE);
    QStringList paths = {QCoreApplication::applicationDirPath() + u'/' + QFileInfo(built).fileName()};
    if (!paths.contains(built))
        paths << built;
    return paths;
}

} // namespace api
