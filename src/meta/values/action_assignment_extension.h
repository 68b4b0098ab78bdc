#pragma once

#include "miravolt_software/api_v4/value.pb.h"

#include <optional>

namespace meta {

// The costs of one resource assignment of an action task.
struct ActionAssignmentExtension {
    // The decimal fields as doubles; nothing when the field is not set or its Decimal is empty.
    static std::optional<double> actualCPU(const miravolt_api::ActionAssignment &assignment);
    static std::optional<double> actualRate(const miravolt_api::ActionAssignment &assignment);
    static std::optional<double> actualQty(const miravolt_api::ActionAssignment &assignment);
    static std::optional<double> estimateCPU(const miravolt_api::ActionAssignment &assignment);
    static std::optional<double> estimateRate(const miravolt_api::ActionAssignment &assignment);
    static std::optional<double> estimateQty(const miravolt_api::ActionAssignment &assignment);

    // cpu + quantity x rate, or quantity x rate without cpu; nothing without quantity or rate.
    // Servers older than API 4.4.0 give the quantity in the plain double field.
    static std::optional<double> individualActionAssignmentTotalActualCost(const miravolt_api::ActionAssignment &assignment);
    static std::optional<double> individualActionAssignmentTotalEstimateCost(const miravolt_api::ActionAssignment &assignment);
};

} // namespace meta
