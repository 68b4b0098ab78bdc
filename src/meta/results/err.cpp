/*
 * Turns caught exceptions into Err values and renders those as JSON. coerce is the general entry:
 * it rethrows the caught object to learn its type, keeps server errors as an inner failure,
 * unfolds the cause chain of JSON errors, and reduces the rest to a text. Inner failures form a
 * chain that castError and toJson follow recursively.
 */
#include "meta/results/err.h"

#include "meta/log/console.h"
#include "meta/results/grpc_runtime_error.h"
#include "meta/results/grpc_service_error.h"
#include "meta/results/json_conversion_error.h"
#include "meta/log/secret_redaction.h"

#include <QString>

#include <cxxabi.h>

#include <cstdlib>
#include <vector>

namespace meta {

namespace {

// Works only while an exception is being handled; elsewhere there is no current type and the
// answer is "unknown".
std::string currentExceptionTypeName()
{
    const std::type_info *type = abi::__cxa_current_exception_type();
    if (!type)
        return "unknown";
    int status = 0;
    // The returned buffer is allocated with malloc and must be freed after the copy. On failure it
    // is null, which free accepts, and the raw type name is used.
    char *demangled = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : type->name();
    std::free(demangled);
    return name;
}

// The text of a caught object, inside its catch block.
std::string textOf(const std::exception_ptr &caught)
{
    // Rethrowing is the way to reach the object behind the pointer, so `caught` must not be null.
    try {
        std::rethrow_exception(caught);
    } catch (const std::exception &e) {
        return e.what();
    } catch (const std::string &s) {
        return s;
    } catch (const char *s) {
        return s ? s : "";
    } catch (const QString &s) {
        return s.toStdString();
    } catch (...) {
        return "exception of type " + currentExceptionTypeName();
    }
}

// "Failed to decode json:", the partial text of the last conversion error reached, and the
// causes innermost first. The partial text can hold anything the writer met, so secrets are
// masked before it goes anywhere.
std::string conversionMessage(const JsonConversionError &error)
{
    // Causes are gathered from the outside in and printed in reverse. For A caused by B caused by
    // a plain error C, the list is B, C; the partial text comes from B, and C is printed before B.
    // A's own text is not included.
    std::vector<std::string> causes;
    const JsonConversionError *current = &error;
    while (current->cause()) {
        const std::exception_ptr cause = current->cause();
        causes.push_back(textOf(cause));
        const JsonConversionError *next = nullptr;
        try {
            std::rethrow_exception(cause);
        } catch (const JsonConversionError &nested) {
            // The pointer is used after this handler ends, which works because the error chain
            // still holds the exception object.
            next = &nested;
        } catch (...) {
        }
        // A cause of another type has no further causes to follow, so the walk ends there.
        if (!next)
            break;
        current = next;
    }
    std::string message = "Failed to decode json:\n" + redactSecretsInText(current->partialResult()) + "\n";
    for (auto it = causes.rbegin(); it != causes.rend(); ++it) {
        if (it != causes.rbegin())
            message += "\n  ";
        message += redactSecretsInText(*it);
    }
    message += "\n\n";
    return message;
}

} // namespace

Err::Err(ErrStatusCode status, std::string message, FailurePtr inner, std::optional<StackTrace> stackTrace,
         std::optional<std::string> documentationUri)
    : m_status(status), m_message(std::move(message)), m_documentationUri(std::move(documentationUri)),
      m_stackTrace(std::move(stackTrace)), m_inner(std::move(inner))
{
}

Err Err::notImplemented(std::string message)
{
    return Err(ErrStatusCode::unimplemented, std::move(message));
}

Err Err::forException(const std::exception &exception, std::optional<StackTrace> stackTrace,
                      std::optional<std::string> errorDescription, ErrStatusCode status)
{
    // With a description, that text becomes the outer message and the exception moves inside. The
    // stack trace stays with the inner Err, and both carry the same status.
    Err first(status, exception.what(), {}, std::move(stackTrace));
    if (!errorDescription)
        return first;
    return Err(status, std::move(*errorDescription), std::make_shared<Err>(std::move(first)));
}

Err Err::coerce(std::exception_ptr caught, std::optional<StackTrace> stackTrace) noexcept
{
    // The outer try catches what the handlers below throw while building their result; without it
    // such an exception would end the program, since coerce is noexcept.
    try {
        try {
            std::rethrow_exception(caught);
        } catch (const GrpcRuntimeError &e) {
            // The general handler would keep only a text; here the server's code and message
            // survive in the inner failure.
            return Err(ErrStatusCode::unhandled, "Something went wrong whilst talking to the Miravolt Server",
                       std::make_shared<GrpcServiceError>(e.code(), e.message(), ""), std::move(stackTrace));
        } catch (const JsonConversionError &e) {
            std::string message = conversionMessage(e);
            consolePrint(message);
            return Err(ErrStatusCode::unhandled, std::move(message), {}, std::move(stackTrace));
        } catch (...) {
            return Err(ErrStatusCode::unhandled, textOf(std::current_exception()), {}, std::move(stackTrace));
        }
    } catch (...) {
        // Building the Err itself failed (out of memory, a throwing console sink).
        try {
            return Err(ErrStatusCode::unhandled, "unhandled error");
        } catch (...) {
            std::terminate();
        }
    }
}

std::string Err::errorCode() const
{
    return qualifiedText(m_status);
}

FailurePtr Err::castError() const
{
    // Rebuilds the whole inner chain with status and message only; stack traces and documentation
    // URIs are left behind.
    return std::make_shared<Err>(m_status, m_message, m_inner ? m_inner->castError() : FailurePtr{});
}

nlohmann::ordered_json Err::toJson() const
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["status"] = errStatusCodeName(m_status);
    json["message"] = m_message;
    // Absent parts are written as null, so the same five keys are present in each result.
    json["documentationUri"] = m_documentationUri ? nlohmann::ordered_json(*m_documentationUri) : nullptr;
    json["stackTrace"] = m_stackTrace ? nlohmann::ordered_json(m_stackTrace->text()) : nullptr;
    json["inner"] = m_inner ? m_inner->toJson() : nullptr;
    return json;
}

Err validationFailed(std::string message)
{
    return Err(ErrStatusCode::invalid_argument, std::move(message));
}

} // namespace meta
