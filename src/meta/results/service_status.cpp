/*
 * Converts between service statuses, numeric codes, names, error codes and HTTP statuses. The
 * conversions to and from text rest on one name table, indexed by the numeric value of the status.
 */
#include "meta/results/service_status.h"

#include <array>

namespace meta {

namespace {

// The order must match the numeric values of ServiceStatus: code 5 is "not_found" and 16 is
// "unauthenticated".
constexpr std::array<const char *, 17> names = {
    "ok", "cancelled", "unknown", "invalid_argument", "deadline_exceeded", "not_found",
    "already_exists", "permission_denied", "resource_exhausted", "failed_precondition",
    "aborted", "out_of_range", "unimplemented", "internal", "unavailable", "data_loss",
    "unauthenticated",
};

} // namespace

ServiceStatus serviceStatusFromCode(int code)
{
    // Codes outside 0 to 16 become unknown here, since serviceStatusName indexes the table without
    // a check of its own.
    if (code < 0 || code >= int(names.size()))
        return ServiceStatus::unknown;
    return ServiceStatus(code);
}

std::string serviceStatusName(ServiceStatus status)
{
    return names[std::size_t(status)];
}

std::string qualifiedText(ServiceStatus status)
{
    return "ServiceStatus." + serviceStatusName(status);
}

std::string serviceStatusToErrorCode(ServiceStatus status)
{
    const std::string text = qualifiedText(status);
    // Keeps what follows the last dot: "ServiceStatus.not_found" gives "not_found".
    return text.substr(text.rfind('.') + 1);
}

ServiceStatus serviceStatusFromHttpStatus(int httpStatus, const std::optional<std::string> &errorCode)
{
    switch (httpStatus) {
    // Zero is not an HTTP status; it marks a request that failed for a reason other than a socket
    // error.
    case 0: return ServiceStatus::aborted;
    case 400: return ServiceStatus::invalid_argument;
    case 401: return ServiceStatus::unauthenticated;
    case 403: return ServiceStatus::permission_denied;
    case 404: return ServiceStatus::not_found;
    case 408: return ServiceStatus::deadline_exceeded;
    case 500: return ServiceStatus::internal;
    case 501: return ServiceStatus::unimplemented;
    case 503: return ServiceStatus::unavailable;
    default: break;
    }
    // Reached only for statuses outside the table above. The code is compared in its qualified
    // form, so 409 with "ServiceStatus.data_loss" gives data_loss.
    if (errorCode) {
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (qualifiedText(ServiceStatus(i)) == *errorCode)
                return ServiceStatus(i);
        }
    }
    return ServiceStatus::unknown;
}

} // namespace meta
