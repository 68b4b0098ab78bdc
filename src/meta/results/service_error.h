#pragma once

#include "meta/results/failure.h"
#include "meta/results/service_status.h"

namespace meta {

// A failure reported by a server (over gRPC or HTTP). It has no inner failure.
class ServiceError : public Failure {
public:
    virtual ServiceStatus status() const = 0;

protected:
    ServiceError() = default;
    ServiceError(const ServiceError &) = default;
    ServiceError &operator=(const ServiceError &) = default;
};

} // namespace meta
