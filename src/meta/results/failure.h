#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace meta {

class Failure;
using FailurePtr = std::shared_ptr<const Failure>;

// The name of a failure class in JSON.
enum class ErrorType { Unknown, Err, HttpServiceError, GrpcServiceError };

std::string errorTypeName(ErrorType type);

// What went wrong in an operation. Immutable; shared between results.
class Failure {
public:
    virtual ~Failure() = default;

    // The qualified status text ("ErrStatusCode.not_found", "ServiceStatus.unavailable") or,
    // for an HTTP error, the code the server gave.
    virtual std::string errorCode() const = 0;
    // The message; for an HTTP error without one, its raw body.
    virtual std::optional<std::string> message() const = 0;
    virtual ErrorType errorType() const = 0;
    // The failure re-typed for a result of another value type: what a copy keeps.
    virtual FailurePtr castError() const = 0;
    // The failure's own JSON (without the "errorType" wrapper).
    virtual nlohmann::ordered_json toJson() const = 0;

    // The display text (Errors::displayValue).
    std::string toString() const;

    // Failures are equal when their error codes and messages are, whatever their classes.
    bool operator==(const Failure &other) const;
    std::size_t hash() const;

protected:
    Failure() = default;
    Failure(const Failure &) = default;
    Failure &operator=(const Failure &) = default;
};

} // namespace meta
