#pragma once

#include "api/channel.h"
#include "api/transport/channel_credentials.h"

#include <QString>

#include <grpcpp/channel.h>
#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/support/channel_arguments.h>

#include <memory>
#include <optional>
#include <string>

namespace api {

// The HTTP/2 channel of grpc++. Calls go through one generic stub, so the clients' encoded
// messages pass unchanged; callbacks are handed to the thread that started the call. Status
// messages of grpc++ pass through unchanged as well.
class GrpcChannel final : public Channel {
public:
    GrpcChannel(const QString &host, int port, const ChannelCredentials &credentials);

    std::unique_ptr<CallStream> start(const MethodInfo &method, std::vector<QByteArray> requests,
                                      const CallOptions &options) override;
    // No new calls: each ends at once with status 14; running calls may finish.
    void shutdown();

    // The channel arguments every grpc++ channel gets: the idle and connection timeouts of
    // channel_limits.h, keep-alive timeout 20 s, no keep-alive pings of its own and none
    // without calls, a 64 MiB receive limit.
    static grpc::ChannelArguments channelArguments();

private:
    std::shared_ptr<grpc::Channel> m_channel;
    std::unique_ptr<grpc::GenericStub> m_stub;
    // Why no call can be made (a pinned chain without certificate), or none.
    std::optional<std::string> m_setupError;
    bool m_shutDown = false;
};

} // namespace api
