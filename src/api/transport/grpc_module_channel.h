#pragma once

// The grpc++ side of the HTTP/2 channel (target api_grpc_transport), built into the HTTP/2
// module and into the tests that look at grpc++ itself. It uses grpc++ and Qt Core only.

#include "api/transport/grpc_module.h"

#include <grpcpp/channel.h>
#include <grpcpp/support/channel_arguments.h>

#include <memory>

namespace api::grpc_module {

// The channel arguments every grpc++ channel gets: the idle and connection timeouts of
// channel_limits.h, keep-alive timeout 20 s, no keep-alive pings of its own and none
// without calls, a 64 MiB receive limit.
grpc::ChannelArguments channelArguments();

// A channel made as `setup` says, with channelArguments().
std::unique_ptr<Channel> openChannel(const ChannelSetup &setup);
// A channel whose calls go through `channel` (one generic stub, so the encoded messages
// pass unchanged).
std::unique_ptr<Channel> wrapChannel(std::shared_ptr<grpc::Channel> channel);

} // namespace api::grpc_module
