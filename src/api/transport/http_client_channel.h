#pragma once

#include "api/channel.h"
#include "api/transport/channel_credentials.h"
#include "api/transport/http_client_connection.h"

#include <QString>

#include <memory>

namespace api {

// The gRPC-Web channel: every call is one HTTP/1.1 POST to scheme://host:port + method path.
class HttpClientChannel final : public Channel {
public:
    HttpClientChannel(QString host, int port, ChannelCredentials credentials);
    ~HttpClientChannel() override;

    std::unique_ptr<CallStream> start(const MethodInfo &method, std::vector<QByteArray> requests,
                                      const CallOptions &options) override;
    // Ends every running call with status 1.
    void shutdown();

    HttpClientConnection &connection() { return *m_connection; }

private:
    std::unique_ptr<HttpClientConnection> m_connection;
};

} // namespace api
