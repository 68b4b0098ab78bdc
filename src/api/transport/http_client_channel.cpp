#include "api/transport/http_client_channel.h"

#include "api/transport/grpc_channel.h"
#include "api/transport/http_transport_stream.h"

namespace api {

HttpClientChannel::HttpClientChannel(QString host, int port, ChannelCredentials credentials)
    : m_connection(std::make_unique<HttpClientConnection>(host, port, credentials))
    , m_host(std::move(host))
    , m_port(port)
    , m_credentials(std::move(credentials))
{
}

HttpClientChannel::~HttpClientChannel() = default;

std::unique_ptr<CallStream> HttpClientChannel::start(const MethodInfo &method, std::vector<QByteArray> requests,
                                                     const CallOptions &options)
{
    return m_connection->makeRequest(method.path, std::move(requests), options);
}

FedCall HttpClientChannel::startFed(const MethodInfo &method, const CallOptions &options)
{
    if (!m_fedChannel)
        m_fedChannel = std::make_unique<GrpcChannel>(m_host, m_port, m_credentials);
    return m_fedChannel->startFed(method, options);
}

void HttpClientChannel::shutdown()
{
    m_connection->shutdown();
    if (m_fedChannel)
        m_fedChannel->shutdown();
}

} // namespace api
