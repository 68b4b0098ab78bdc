/*
 * Gives an Err status its bare name and the prefixed text built from that name.
 */
#include "meta/results/err_status_code.h"

namespace meta {

// statusFromName() in failure_json.cpp compares against these names, so after a rename, JSON
// holding the old name reads as unhandled.
std::string errStatusCodeName(ErrStatusCode status)
{
    switch (status) {
    case ErrStatusCode::ok: return "ok";
    case ErrStatusCode::cancelled: return "cancelled";
    case ErrStatusCode::not_found: return "not_found";
    case ErrStatusCode::invalid_argument: return "invalid_argument";
    case ErrStatusCode::deadline_exceeded: return "deadline_exceeded";
    case ErrStatusCode::failed_precondition: return "failed_precondition";
    case ErrStatusCode::unimplemented: return "unimplemented";
    case ErrStatusCode::unhandled: return "unhandled";
    case ErrStatusCode::must_authenticate: return "must_authenticate";
    }
    // Reached only by a value outside the enum, since the switch lists every enumerator.
    return "unhandled";
}

std::string qualifiedText(ErrStatusCode status)
{
    return "ErrStatusCode." + errStatusCodeName(status);
}

} // namespace meta
