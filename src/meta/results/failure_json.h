#pragma once

// Failures read back from the JSON their classes write.

#include "meta/results/failure.h"

#include <nlohmann/json.hpp>

namespace meta {

// The failure held by `json`: the wrapped form {"errorType": …, "error": {…}} that
// Result::toJson writes, or a failure's own JSON recognised by its keys (an Err by "status"
// and "message", a GrpcServiceError by "code", an HttpServiceError by "errorCode" and
// "httpStatus"). An Err's inner failures are read the same way. Null for anything else,
// such as a success ({"value": …}) or null.
FailurePtr failureFromJson(const nlohmann::ordered_json &json);

} // namespace meta
