#pragma once

#include "api/channel.h"
#include "api/transport/channel_credentials.h"
#include "api/transport/http_client_connection.h"

#include <QString>

#include <memory>

namespace api {

class GrpcChannel;

// The gRPC-Web channel: every call is one HTTP/1.1 POST to scheme://host:port + method path.
// A fed client stream, whose body would have to be sent as it is written, goes over an HTTP/2
// channel to the same server instead, made at the first such call.
class HttpClientChannel final : public Channel {
public:
    HttpClientChannel(QString host, int port, ChannelCredentials credentials);
    ~HttpClientChannel() override;

    std::unique_ptr<CallStream> start(const MethodInfo &method, std::vector<QByteArray> requests,
                                      const CallOptions &options) override;
    FedCall startFed(const MethodInfo &method, const CallOptions &options) override;
    // Ends every running call with status 1.
    void shutdown();

    HttpClientConnection &connection() { return *m_connection; }

private:
    std::unique_ptr<HttpClientConnection> m_connection;
    QString m_host;
    int m_port = 0;
    ChannelCredentials m_credentials;
    std::unique_ptr<GrpcChannel> m_fedChannel;
};

} // namespace api
