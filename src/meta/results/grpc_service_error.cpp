/*
 * Constructs, copies and serialises the failed status of a gRPC call.
 */
#include "meta/results/grpc_service_error.h"

namespace meta {

GrpcServiceError::GrpcServiceError(int code, std::optional<std::string> message, std::string host)
    : m_code(code), m_message(std::move(message)), m_host(std::move(host))
{
}

FailurePtr GrpcServiceError::castError() const
{
    // Copies the whole object, so the concrete class, code and host are kept.
    return std::make_shared<GrpcServiceError>(*this);
}

nlohmann::ordered_json GrpcServiceError::toJson() const
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["code"] = m_code;
    // An absent message is written as null rather than left out, and failureFromJson() reads it
    // back as absent.
    json["message"] = m_message ? nlohmann::ordered_json(*m_message) : nullptr;
    json["host"] = m_host;
    return json;
}

} // namespace meta
