#pragma once

#include "meta/results/err_status_code.h"
#include "meta/results/failure.h"
#include "meta/results/stack_trace.h"

#include <exception>
#include <optional>
#include <string>

namespace meta {

// A failure the client reports itself, or a caught exception turned into a value.
class Err final : public Failure {
public:
    Err(ErrStatusCode status, std::string message, FailurePtr inner = {},
        std::optional<StackTrace> stackTrace = {}, std::optional<std::string> documentationUri = {});

    static Err notImplemented(std::string message);

    // An Err for a caught exception with its text as message. With a description, the
    // description is the message instead and the exception's Err (holding the stack trace)
    // is the inner failure.
    static Err forException(const std::exception &exception, std::optional<StackTrace> stackTrace,
                            std::optional<std::string> errorDescription = {},
                            ErrStatusCode status = ErrStatusCode::unhandled);

    // Turns whatever was caught into an Err with status `unhandled`. Never throws.
    static Err coerce(std::exception_ptr caught, std::optional<StackTrace> stackTrace = StackTrace::current()) noexcept;

    ErrStatusCode status() const { return m_status; }
    const std::string &text() const { return m_message; }
    const std::optional<std::string> &documentationUri() const { return m_documentationUri; }
    const std::optional<StackTrace> &stackTrace() const { return m_stackTrace; }
    const FailurePtr &inner() const { return m_inner; }

    std::string errorCode() const override;
    std::optional<std::string> message() const override { return m_message; }
    ErrorType errorType() const override { return ErrorType::Err; }
    FailurePtr castError() const override;
    nlohmann::ordered_json toJson() const override;

private:
    ErrStatusCode m_status;
    std::string m_message;
    std::optional<std::string> m_documentationUri;
    std::optional<StackTrace> m_stackTrace;
    FailurePtr m_inner;
};

// An Err with status `invalid_argument`.
Err validationFailed(std::string message);

} // namespace meta
