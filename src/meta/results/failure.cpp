/*
 * Implements what failures of different classes share: type names, display text, equality and
 * hashing.
 */
#include "meta/results/failure.h"

#include "meta/results/errors.h"

#include <functional>

namespace meta {

// failureFromJson() compares "errorType" with these names, so they are part of the JSON form.
std::string errorTypeName(ErrorType type)
{
    switch (type) {
    case ErrorType::Unknown: return "Unknown";
    case ErrorType::Err: return "Err";
    case ErrorType::HttpServiceError: return "HttpServiceError";
    case ErrorType::GrpcServiceError: return "GrpcServiceError";
    }
    return "Unknown";
}

std::string Failure::toString() const
{
    return Errors::displayValue(*this);
}

bool Failure::operator==(const Failure &other) const
{
    return errorCode() == other.errorCode() && message() == other.message();
}

std::size_t Failure::hash() const
{
    const std::size_t code = std::hash<std::string>{}(errorCode());
    const std::optional<std::string> text = message();
    // Hashes just what operator== compares, so equal failures hash alike. An absent message gets a
    // fixed value of its own, since == tells it apart from an empty one.
    const std::size_t body = text ? std::hash<std::string>{}(*text) : 0x9e3779b9u;
    return code ^ (body + 0x9e3779b97f4a7c15ull + (code << 6) + (code >> 2));
}

} // namespace meta
