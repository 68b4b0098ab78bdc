#pragma once

#include "miravolt_software/api_v4/value.pb.h"

#include <optional>

namespace meta {

// The cost totals of an action task.
struct ActionTaskExtension {
    // The sum of the assignment costs that are present; nothing when none is (an empty task
    // has no cost, not 0).
    static std::optional<double> individualActionTaskTotalActualCost(const miravolt_api::ActionTask &task);
    static std::optional<double> individualActionTaskTotalEstimateCost(const miravolt_api::ActionTask &task);
};

} // namespace meta
