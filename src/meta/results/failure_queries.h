#pragma once

// The tests callers run on a failure: whether to re-authenticate and retry, whether a list
// shows a loading error or a business-rule message, whether an error is a programming error.
// Result<T> offers the same queries (false for a success) in result.h.

#include "meta/results/failure.h"

#include <optional>
#include <string>

namespace meta {

bool notAuthenticatedWithService(const Failure &failure);
bool serviceUnavailable(const Failure &failure);
bool timedOut(const Failure &failure);
bool invalidResponse(const Failure &failure);
bool isGeneralLoadingError(const Failure &failure);
bool notFound(const Failure &failure);
bool badRequest(const Failure &failure);
bool permissionDeniedByService(const Failure &failure);
bool isGeneralBusinessRuleError(const Failure &failure);
bool notImplemented(const Failure &failure);

bool noSession(const Failure &failure);
bool bug(const Failure &failure);
bool isCertificateError(const Failure &failure);

// Where a failure came from.
class ErrorSource {
public:
    // The API server of the failure's source (the inner GrpcServiceError of an unhandled
    // Err, else the failure itself) when that is a GrpcServiceError; absent otherwise.
    static std::optional<std::string> host(const Failure &failure);
};

} // namespace meta
