#pragma once

#include "api/channel.h"
#include "api/transport/channel_credentials.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <string>

namespace api {

namespace grpc_module {
class Channel;
}

// The HTTP/2 channel of grpc++. grpc++ lives in the HTTP/2 module (grpc_module.h), which the
// first channel loads; calls go through one generic stub, so the clients' encoded messages
// pass unchanged; callbacks are handed to the thread that started the call. Status messages
// of grpc++ pass through unchanged as well.
class GrpcChannel final : public Channel {
public:
    // A module that does not load (tried at `modulePaths` in order) leaves a channel whose
    // calls end at once with status 14 and the reason.
    GrpcChannel(const QString &host, int port, const ChannelCredentials &credentials,
                const QStringList &modulePaths = GrpcChannel::modulePaths());
    // Calls through a channel made elsewhere (tests of grpc++ itself).
    explicit GrpcChannel(std::unique_ptr<grpc_module::Channel> channel);
    ~GrpcChannel() override;

    std::unique_ptr<CallStream> start(const MethodInfo &method, std::vector<QByteArray> requests,
                                      const CallOptions &options) override;
    // Each request goes to grpc++ as it is written.
    FedCall startFed(const MethodInfo &method, const CallOptions &options) override;
    // No new calls: each ends at once with status 14; running calls may finish.
    void shutdown();

    // Where the HTTP/2 module is looked for: next to the program, then where the build put it.
    static QStringList modulePaths();

private:
    std::unique_ptr<grpc_module::Channel> m_channel;
    // Why no call can be made (a pinned chain without certificate, no module), or none.
    std::optional<std::string> m_setupError;
    bool m_shutDown = false;
};

} // namespace api
