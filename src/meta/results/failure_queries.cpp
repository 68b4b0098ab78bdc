/*
 * Classifies failures by class, status, error code and message text. Small helpers test the status
 * of a ServiceError or an Err and search the message; the public queries combine them, and the two
 * "general" queries combine other queries. The classifying queries judge the failure as given and
 * do not look inside an Err. ErrorSource::host() is the exception: it unwraps one level to find
 * the API server.
 */
#include "meta/results/failure_queries.h"

#include "meta/results/err.h"
#include "meta/results/error_registry.h"
#include "meta/results/grpc_service_error.h"
#include "meta/results/service_error.h"

#include <QString>

namespace meta {

namespace {

const ServiceError *asService(const Failure &failure)
{
    return dynamic_cast<const ServiceError *>(&failure);
}

// False for a failure of another class, so an Err never passes this test even when its status has
// the same name.
bool serviceStatusIs(const Failure &failure, ServiceStatus status)
{
    const ServiceError *service = asService(failure);
    return service && service->status() == status;
}

bool errStatusIs(const Failure &failure, ErrStatusCode status)
{
    const Err *err = dynamic_cast<const Err *>(&failure);
    return err && err->status() == status;
}

// The search is case-sensitive, and an absent message contains nothing.
bool messageContains(const Failure &failure, std::string_view part)
{
    const std::optional<std::string> message = failure.message();
    return message && message->find(part) != std::string::npos;
}

} // namespace

bool notAuthenticatedWithService(const Failure &failure)
{
    if (const ServiceError *service = asService(failure)) {
        if (service->status() == ServiceStatus::unauthenticated)
            return true;
        // The text is checked whatever the status: a failed token exchange reported as
        // invalid_argument still counts as not authenticated.
        const QString message = QString::fromStdString(service->message().value_or(""));
        if (ErrorRegistry::exchangeRefreshTokenFailed().match(message).hasMatch())
            return true;
    }
    // Applies to failures of every class. Err and gRPC codes carry a prefix, so the bare
    // "invalid_scope" does not come from them but from a code given by a server.
    return failure.message() == "invalid_token" || failure.errorCode() == "invalid_scope";
}

bool serviceUnavailable(const Failure &failure)
{
    const ServiceError *service = asService(failure);
    if (!service)
        return false;
    const ServiceStatus status = service->status();
    // A call that was cancelled or aborted counts as unavailable too, but only for a ServiceError;
    // isGeneralLoadingError() tests a cancelled Err separately.
    return status == ServiceStatus::unavailable || status == ServiceStatus::cancelled ||
           status == ServiceStatus::aborted;
}

bool timedOut(const Failure &failure)
{
    // For a ServiceError the semaphore text is enough, whatever the status. An Err is judged by
    // its status alone.
    if (asService(failure))
        return messageContains(failure, "The semaphore timeout period has expired") ||
               serviceStatusIs(failure, ServiceStatus::deadline_exceeded);
    return errStatusIs(failure, ErrStatusCode::deadline_exceeded);
}

bool invalidResponse(const Failure &failure)
{
    // All three conditions must hold, since the unknown status by itself says nothing about
    // decoding.
    return serviceStatusIs(failure, ServiceStatus::unknown) &&
           messageContains(failure, "Failed to decode response") &&
           messageContains(failure, "operation failed: no readable value was returned from the server");
}

// Can overlap with isGeneralBusinessRuleError(): a ServiceError with status invalid_argument and
// the refresh-token text satisfies both through notAuthenticatedWithService() and badRequest().
// Callers that treat the two differently depend on which they ask first.
bool isGeneralLoadingError(const Failure &failure)
{
    return timedOut(failure) || errStatusIs(failure, ErrStatusCode::cancelled) ||
           notAuthenticatedWithService(failure) || serviceUnavailable(failure) || invalidResponse(failure);
}

bool notFound(const Failure &failure)
{
    return serviceStatusIs(failure, ServiceStatus::not_found) || errStatusIs(failure, ErrStatusCode::not_found);
}

bool badRequest(const Failure &failure)
{
    return serviceStatusIs(failure, ServiceStatus::invalid_argument) ||
           errStatusIs(failure, ErrStatusCode::invalid_argument);
}

bool permissionDeniedByService(const Failure &failure)
{
    return serviceStatusIs(failure, ServiceStatus::permission_denied);
}

bool isGeneralBusinessRuleError(const Failure &failure)
{
    return notFound(failure) || badRequest(failure) || permissionDeniedByService(failure);
}

bool notImplemented(const Failure &failure)
{
    return serviceStatusIs(failure, ServiceStatus::unimplemented) ||
           errStatusIs(failure, ErrStatusCode::unimplemented);
}

bool noSession(const Failure &failure)
{
    // An "invalid_scope" code also satisfies notAuthenticatedWithService(), whereas the message
    // "no session" alone does not.
    return failure.message() == "no session" || failure.errorCode() == "invalid_scope";
}

bool bug(const Failure &failure)
{
    // Any one of these texts is enough; class and status play no part.
    return messageContains(failure, "markNeedsBuild") || messageContains(failure, "NoSuchMethodError") ||
           messageContains(failure, "setState");
}

bool isCertificateError(const Failure &failure)
{
    // The first text is enough alone, while a failed verification needs one of the further texts
    // as well.
    return messageContains(failure, "BAD_PKCS12_DATA") ||
           (messageContains(failure, "CERTIFICATE_VERIFY_FAILED") &&
            (messageContains(failure, "unable to get local issuer certificate") || messageContains(failure, "ok")));
}

std::optional<std::string> ErrorSource::host(const Failure &failure)
{
    const Failure *source = &failure;
    // dynamic_cast of a null inner pointer gives null, so an unhandled Err without an inner
    // failure stays the source and yields no host.
    if (const Err *err = dynamic_cast<const Err *>(&failure);
        err && err->status() == ErrStatusCode::unhandled && dynamic_cast<const GrpcServiceError *>(err->inner().get()))
        source = err->inner().get();
    if (const GrpcServiceError *grpc = dynamic_cast<const GrpcServiceError *>(source))
        return grpc->host();
    return std::nullopt;
}

} // namespace meta
