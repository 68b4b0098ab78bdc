#pragma once

#include "meta/results/service_error.h"

#include <optional>
#include <string>

namespace meta {

// The failed status of a gRPC call: its code, message and the API server it went to (empty
// for an error caught outside the API client).
class GrpcServiceError final : public ServiceError {
public:
    GrpcServiceError(int code, std::optional<std::string> message, std::string host);

    int code() const { return m_code; }
    const std::string &host() const { return m_host; }

    ServiceStatus status() const override { return serviceStatusFromCode(m_code); }
    std::string errorCode() const override { return qualifiedText(status()); }
    std::optional<std::string> message() const override { return m_message; }
    ErrorType errorType() const override { return ErrorType::GrpcServiceError; }
    FailurePtr castError() const override;
    nlohmann::ordered_json toJson() const override;

private:
    int m_code;
    std::optional<std::string> m_message;
    std::string m_host;
};

} // namespace meta
