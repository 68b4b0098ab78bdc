#include "api/transport/client_channel_factory.h"

#include "api/http/certificate_store.h"
#include "api/transport/grpc_channel.h"
#include "api/transport/http_client_channel.h"

namespace api {

ClientChannelFactory makeClientChannelFromHttpClientOptions = makeDefaultClientChannel;

QCoro::Task<std::shared_ptr<Channel>> makeDefaultClientChannel(QUrl address, HttpClientOptions httpOptions)
{
    ChannelCredentials credentials = ChannelCredentials::insecure();
    if (address.scheme() != QLatin1String("http")) {
        std::optional<QByteArray> chain = co_await CertificateStore::selectCertificate(address);
        credentials = chain ? ChannelCredentials::pinned(*chain) : ChannelCredentials::platformRoots();
    }
    const int port = address.port(address.scheme() == QLatin1String("http") ? 80 : 443);
    if (httpOptions.http2)
        co_return std::make_shared<GrpcChannel>(httpOptions.baseAddress.host(), port, credentials);
    co_return std::make_shared<HttpClientChannel>(address.host(), port, credentials);
}

} // namespace api
