/*
 * Constructs the exception that carries a gRPC status code and message.
 */
#include "meta/results/grpc_runtime_error.h"

namespace meta {

// The base is initialised first and copies the message, so moving it into the member afterwards
// leaves what() intact.
GrpcRuntimeError::GrpcRuntimeError(int code, std::string message)
    : std::runtime_error(message), m_code(code), m_message(std::move(message))
{
}

} // namespace meta
