#pragma once

#include <stdexcept>
#include <string>

namespace meta {

// An error of the gRPC client runtime that escaped a call: its status code and message.
class GrpcRuntimeError : public std::runtime_error {
public:
    GrpcRuntimeError(int code, std::string message);

    int code() const { return m_code; }
    const std::string &message() const { return m_message; }

private:
    int m_code;
    std::string m_message;
};

} // namespace meta
