/*
 * Rebuilds failure objects from JSON. failureFromJson() first looks for the wrapped form and picks
 * the reader by its type name; failing that, it recognises a bare failure by its keys. The three
 * readers fill missing or wrongly typed fields with defaults instead of rejecting the object.
 * Reading an Err calls failureFromJson() again for its inner failure, so a chain of failures is
 * rebuilt recursively.
 */
#include "meta/results/failure_json.h"

#include "meta/results/err.h"
#include "meta/results/grpc_service_error.h"
#include "meta/results/http_service_error.h"

#include <array>
#include <optional>
#include <string>

namespace meta {

namespace {

using Json = nlohmann::ordered_json;

// A value of another type counts as absent, so the null that GrpcServiceError writes for a missing
// message reads back as no message.
std::optional<std::string> optionalText(const Json &json, const char *key)
{
    const auto found = json.find(key);
    if (found == json.end() || !found->is_string())
        return std::nullopt;
    return found->get<std::string>();
}

std::string text(const Json &json, const char *key)
{
    return optionalText(json, key).value_or("");
}

// Accepts integers only: 5 is read, while 5.0 and "5" count as absent.
std::optional<int> integer(const Json &json, const char *key)
{
    const auto found = json.find(key);
    if (found == json.end() || !found->is_number_integer())
        return std::nullopt;
    return found->get<int>();
}

// Reverses errStatusCodeName() by trying each status. A new enumerator has to be added to this
// list as well, or its name reads back as unhandled; so does an empty or unknown name.
ErrStatusCode statusFromName(const std::string &name)
{
    constexpr std::array codes{ErrStatusCode::ok,
                               ErrStatusCode::cancelled,
                               ErrStatusCode::not_found,
                               ErrStatusCode::invalid_argument,
                               ErrStatusCode::deadline_exceeded,
                               ErrStatusCode::failed_precondition,
                               ErrStatusCode::unimplemented,
                               ErrStatusCode::unhandled,
                               ErrStatusCode::must_authenticate};
    for (const ErrStatusCode code : codes) {
        if (errStatusCodeName(code) == name)
            return code;
    }
    return ErrStatusCode::unhandled;
}

FailurePtr errFromJson(const Json &json)
{
    std::optional<StackTrace> stackTrace;
    if (const auto trace = optionalText(json, "stackTrace"))
        stackTrace = StackTrace::fromText(*trace);
    const auto inner = json.find("inner");
    // A JSON null here is not an object, so failureFromJson() returns a null pointer and the Err
    // has no inner failure.
    FailurePtr innerFailure = inner == json.end() ? nullptr : failureFromJson(*inner);
    return std::make_shared<const Err>(statusFromName(text(json, "status")), text(json, "message"),
                                       std::move(innerFailure), std::move(stackTrace),
                                       optionalText(json, "documentationUri"));
}

FailurePtr grpcFromJson(const Json &json)
{
    // A missing or non-integer code falls back to 2.
    return std::make_shared<const GrpcServiceError>(integer(json, "code").value_or(2), optionalText(json, "message"),
                                                    text(json, "host"));
}

FailurePtr httpFromJson(const Json &json)
{
    return std::make_shared<const HttpServiceError>(text(json, "host"), text(json, "method"), text(json, "endpoint"),
                                                    integer(json, "httpStatus").value_or(0),
                                                    optionalText(json, "errorCode"), optionalText(json, "message"),
                                                    optionalText(json, "mimeType"), optionalText(json, "raw"));
}

} // namespace

FailurePtr failureFromJson(const Json &json)
{
    if (!json.is_object())
        return nullptr;
    const auto type = json.find("errorType");
    const auto error = json.find("error");
    // Once a wrapper names a known class, its reader runs without a check of the keys: an "Err"
    // around {} gives an unhandled Err with an empty message.
    if (type != json.end() && type->is_string() && error != json.end() && error->is_object()) {
        const auto name = type->get<std::string>();
        if (name == errorTypeName(ErrorType::Err))
            return errFromJson(*error);
        if (name == errorTypeName(ErrorType::GrpcServiceError))
            return grpcFromJson(*error);
        if (name == errorTypeName(ErrorType::HttpServiceError))
            return httpFromJson(*error);
        // An unlisted type name, "Unknown" included, leaves the decision to the keys of the inner
        // object.
        return failureFromJson(*error);
    }
    // The bare forms are tried in a fixed order, and the first that fits wins. Only the presence
    // of the keys counts here, so an HTTP error whose "errorCode" is null is still recognised.
    if (json.contains("errorCode") && json.contains("httpStatus"))
        return httpFromJson(json);
    // The code must be an integer: {"code": 14, "message": null} is read as a gRPC error, while an
    // object with a textual code goes on to the Err test.
    if (json.contains("code") && integer(json, "code"))
        return grpcFromJson(json);
    if (json.contains("status") && json.contains("message"))
        return errFromJson(json);
    return nullptr;
}

} // namespace meta
