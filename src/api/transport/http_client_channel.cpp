#include "api/transport/http_client_channel.h"

#include "api/transport/http_transport_stream.h"

namespace api {

HttpClientChannel::HttpClientChannel(QString host, int port, ChannelCredentials credentials)
    : m_connection(std::make_unique<HttpClientConnection>(std::move(host), port, std::move(credentials)))
{
}

HttpClientChannel::~HttpClientChannel() = default;

std::unique_ptr<CallStream> HttpClientChannel::start(const MethodInfo &method, std::vector<QByteArray> requests,
                                                     const CallOptions &options)
{
    return m_connection->makeRequest(method.path, std::move(requests), options);
}

void HttpClientChannel::shutdown()
{
    m_connection->shutdown();
}

} // namespace api
