// The one entry point of the HTTP/2 module (miravolt_grpc.so); see grpc_module.h.
#include "api/transport/grpc_module_channel.h"

extern "C" Q_DECL_EXPORT api::grpc_module::Channel *miravoltOpenGrpcChannel(const api::grpc_module::ChannelSetup &setup)
{
    return api::grpc_module::openChannel(setup).release();
}
