#pragma once

#include <optional>
#include <string>

namespace meta {

// The status of a service error: the gRPC status codes, in code order 0 to 16.
enum class ServiceStatus {
    ok,
    cancelled,
    unknown,
    invalid_argument,
    deadline_exceeded,
    not_found,
    already_exists,
    permission_denied,
    resource_exhausted,
    failed_precondition,
    aborted,
    out_of_range,
    unimplemented,
    internal,
    unavailable,
    data_loss,
    unauthenticated,
};

// The status whose code number is `code`; `unknown` for a code outside 0 to 16.
ServiceStatus serviceStatusFromCode(int code);

// The value name, such as "not_found".
std::string serviceStatusName(ServiceStatus status);

// The qualified text, such as "ServiceStatus.not_found".
std::string qualifiedText(ServiceStatus status);

// The bare value name: the qualified text after its last full stop.
std::string serviceStatusToErrorCode(ServiceStatus status);

// The status of an HTTP error response. A status of the fixed table decides alone; for any
// other status the first ServiceStatus whose qualified text equals `errorCode` (so
// "ServiceStatus.aborted" matches, a bare "aborted" does not), else `unknown`.
ServiceStatus serviceStatusFromHttpStatus(int httpStatus, const std::optional<std::string> &errorCode = {});

} // namespace meta
