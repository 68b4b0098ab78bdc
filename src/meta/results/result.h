#pragma once

// The outcome of every operation that can fail: a Success holding the operation's value (or
// nothing), or a failure (Err, GrpcServiceError, HttpServiceError). Failures are values;
// callers branch on the queries below.

#include "meta/results/err.h"
#include "meta/results/failure.h"
#include "meta/results/failure_queries.h"
#include "meta/results/grpc_service_error.h"
#include "meta/results/http_service_error.h"

#include <google/protobuf/message.h>
#include <nlohmann/json.hpp>

#include <concepts>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <variant>

namespace meta {

template <typename T = std::monostate>
struct Success {
    std::optional<T> value;
};

template <typename T>
Success(T) -> Success<T>;

// Whether JSON written for the console masks secrets (see secret_redaction.h).
enum class Secrets { Keep, Mask };

namespace detail {

nlohmann::ordered_json messageValueJson(const google::protobuf::Message &message, Secrets secrets);
nlohmann::ordered_json unwritableValueJson(std::string_view reason);
void maskJson(nlohmann::ordered_json &json);
// The type's name without namespaces or enclosing classes.
std::string bareTypeName(const std::type_info &type);
FailurePtr unavailableOrDeserializationErr(const std::string &host, const std::string &typeName);

template <typename T>
struct IsSharedPtr : std::false_type {};
template <typename T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};

template <typename T>
nlohmann::ordered_json valueJson(const T &value, Secrets secrets)
{
    if constexpr (std::derived_from<T, google::protobuf::Message>) {
        return messageValueJson(value, secrets);
    } else if constexpr (IsSharedPtr<T>::value) {
        if (!value)
            return nullptr;
        return valueJson(*value, secrets);
    } else if constexpr (std::is_same_v<T, std::monostate>) {
        return nullptr;
    } else if constexpr (std::is_constructible_v<nlohmann::ordered_json, const T &>) {
        try {
            nlohmann::ordered_json json = value;
            if (secrets == Secrets::Mask)
                maskJson(json);
            return json;
        } catch (const std::exception &e) {
            return unwritableValueJson(e.what());
        }
    } else {
        return unwritableValueJson("no JSON form for " + bareTypeName(typeid(T)));
    }
}

template <typename T>
std::string typeName()
{
    if constexpr (IsSharedPtr<T>::value) {
        return typeName<std::remove_cv_t<typename T::element_type>>();
    } else if constexpr (requires { T::descriptor()->name(); }) {
        return T::descriptor()->name();
    } else {
        return bareTypeName(typeid(T));
    }
}

} // namespace detail

template <typename T = std::monostate>
class Result {
public:
    using value_type = T;

    Result(Success<T> success) : m_value(std::move(success.value)) {}
    // `failure` must not be null.
    Result(FailurePtr failure) : m_failure(std::move(failure)) {}
    template <std::derived_from<Failure> F>
    Result(F failure) : m_failure(std::make_shared<const F>(std::move(failure)))
    {
    }

    static Result success(T value) { return Result(Success<T>{std::move(value)}); }
    static Result empty() { return Result(Success<T>{}); }

    bool isSuccess() const { return !m_failure; }
    bool isFailure() const { return bool(m_failure); }
    // The value of a success; absent for a failure and for an empty success.
    const std::optional<T> &value() const { return m_value; }
    // The failure; null for a success.
    const FailurePtr &error() const { return m_failure; }

    // The result re-typed for another value type: a success becomes an empty success, a
    // failure the copy that Failure::castError makes.
    template <typename U>
    Result<U> castError() const
    {
        if (m_failure)
            return Result<U>(m_failure->castError());
        return Result<U>(Success<U>{});
    }

    // A success holding the transformed value; the transform is not called for a failure or
    // an empty success.
    template <typename F>
    auto mapValue(F &&transform) const -> Result<std::decay_t<std::invoke_result_t<F, const T &>>>
    {
        using U = std::decay_t<std::invoke_result_t<F, const T &>>;
        if (m_failure)
            return castError<U>();
        if (!m_value)
            return Result<U>(Success<U>{});
        return Result<U>(Success<U>{std::forward<F>(transform)(*m_value)});
    }

    // The result itself when it is a failure, an empty success or a value passing `test`;
    // otherwise what `fallback` gives.
    template <typename Fallback, typename Test>
    Result ensureValue(Fallback &&fallback, Test &&test) const
    {
        if (m_failure || !m_value || std::forward<Test>(test)(*m_value))
            return *this;
        return Result(std::forward<Fallback>(fallback)());
    }

    bool operator==(const Result &other) const
    {
        if (m_failure || other.m_failure)
            return m_failure && other.m_failure && *m_failure == *other.m_failure;
        return m_value == other.m_value;
    }

    // Every success hashes alike; a failure by its error code and message.
    std::size_t hash() const { return m_failure ? m_failure->hash() : 0; }

    // {"value": ...} for a success; {"errorType": ..., "error": ...} for a failure.
    nlohmann::ordered_json toJson(Secrets secrets = Secrets::Keep) const
    {
        nlohmann::ordered_json json = nlohmann::ordered_json::object();
        if (m_failure) {
            json["errorType"] = errorTypeName(m_failure->errorType());
            json["error"] = m_failure->toJson();
            if (secrets == Secrets::Mask)
                detail::maskJson(json);
        } else {
            json["value"] = m_value ? detail::valueJson(*m_value, secrets) : nlohmann::ordered_json(nullptr);
        }
        return json;
    }

    // Stored results carry no failure back: only an in-memory failure object under "error"
    // would be one, and JSON never holds such an object, so every map reads as an empty
    // success. The "value" entry is never read.
    static Result fromJson(const nlohmann::ordered_json &)
    {
        return Result(Success<T>{});
    }

private:
    std::optional<T> m_value;
    FailurePtr m_failure;
};

// The queries, each false for a success.
template <typename T>
bool notAuthenticatedWithService(const Result<T> &r) { return r.error() && notAuthenticatedWithService(*r.error()); }
template <typename T>
bool serviceUnavailable(const Result<T> &r) { return r.error() && serviceUnavailable(*r.error()); }
template <typename T>
bool timedOut(const Result<T> &r) { return r.error() && timedOut(*r.error()); }
template <typename T>
bool invalidResponse(const Result<T> &r) { return r.error() && invalidResponse(*r.error()); }
template <typename T>
bool isGeneralLoadingError(const Result<T> &r) { return r.error() && isGeneralLoadingError(*r.error()); }
template <typename T>
bool notFound(const Result<T> &r) { return r.error() && notFound(*r.error()); }
template <typename T>
bool badRequest(const Result<T> &r) { return r.error() && badRequest(*r.error()); }
template <typename T>
bool permissionDeniedByService(const Result<T> &r) { return r.error() && permissionDeniedByService(*r.error()); }
template <typename T>
bool isGeneralBusinessRuleError(const Result<T> &r) { return r.error() && isGeneralBusinessRuleError(*r.error()); }
template <typename T>
bool notImplemented(const Result<T> &r) { return r.error() && notImplemented(*r.error()); }

// The failure of a call that completed without a readable response: an Err `unimplemented`
// when the network status counts the host as connected, else a GrpcServiceError 14. Both
// name the result's value type (for a wire message, its name without package).
template <typename T>
Result<T> toUnavailableOrDeserializationErr(const std::string &host, const Result<T> &)
{
    return Result<T>(detail::unavailableOrDeserializationErr(host, detail::typeName<T>()));
}

} // namespace meta

template <typename T>
struct std::hash<meta::Result<T>> {
    std::size_t operator()(const meta::Result<T> &result) const { return result.hash(); }
};
