#pragma once

#include <string>

namespace meta {

// The status of an Err: what kind of failure the client itself reports.
enum class ErrStatusCode {
    ok,
    cancelled,
    not_found,
    invalid_argument,
    deadline_exceeded,
    failed_precondition,
    unimplemented,
    unhandled,
    must_authenticate,
};

// The value name, such as "not_found".
std::string errStatusCodeName(ErrStatusCode status);

// The qualified text, such as "ErrStatusCode.not_found".
std::string qualifiedText(ErrStatusCode status);

} // namespace meta
