#pragma once

#include "meta/results/service_error.h"

#include <optional>
#include <string>

namespace meta {

// A failed REST request of either server tier.
class HttpServiceError final : public ServiceError {
public:
    // Without an error code, the code is the bare status name of the HTTP status alone
    // ("not_found" for 404, "unknown" outside the table).
    HttpServiceError(std::string host, std::string method, std::string endpoint, int httpStatus,
                     std::optional<std::string> errorCode = {}, std::optional<std::string> message = {},
                     std::optional<std::string> mimeType = {}, std::optional<std::string> raw = {});

    // The failure of an HTTP response that was not a success.
    static HttpServiceError fromResponse(std::string host, std::string method, std::string endpoint, int httpStatus,
                                         std::optional<std::string> mimeType, std::string body);

    // The failure of a gRPC error text ("rpc error: code = NotFound desc = ...") that a
    // server sent as a plain-text body.
    static HttpServiceError parseGrpcError(std::string host, std::string method, std::string endpoint,
                                           int httpStatus, std::string text);

    const std::string &host() const { return m_host; }
    const std::string &method() const { return m_method; }
    const std::string &endpoint() const { return m_endpoint; }
    int httpStatus() const { return m_httpStatus; }
    const std::optional<std::string> &ownMessage() const { return m_message; }
    const std::optional<std::string> &raw() const { return m_raw; }
    const std::optional<std::string> &mimeType() const { return m_mimeType; }

    // Whether the body is an HTML page.
    bool isHtml() const;

    ServiceStatus status() const override;
    std::string errorCode() const override { return m_errorCode; }
    std::optional<std::string> message() const override { return m_message ? m_message : m_raw; }
    ErrorType errorType() const override { return ErrorType::HttpServiceError; }
    FailurePtr castError() const override;
    nlohmann::ordered_json toJson() const override;

private:
    std::string m_host;
    std::string m_method;
    std::string m_endpoint;
    int m_httpStatus;
    std::string m_errorCode;
    std::optional<std::string> m_message;
    std::optional<std::string> m_mimeType;
    std::optional<std::string> m_raw;
};

} // namespace meta
