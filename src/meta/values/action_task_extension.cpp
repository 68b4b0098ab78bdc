/*
 * Adds up the costs of a task's assignments, with one shared loop that is given the actual or the
 * estimated cost function.
 */
#include "meta/values/action_task_extension.h"

#include "meta/values/action_assignment_extension.h"

namespace meta {

namespace {

template <typename Cost>
std::optional<double> total(const miravolt_api::ActionTask &task, Cost cost)
{
    // Stays unset until a cost is present: nothing and 12.5 make 12.5, a lone 0 makes 0, and
    // nothing at all makes nothing.
    std::optional<double> sum;
    for (const auto &assignment : task.actionassignments()) {
        if (const auto one = cost(assignment))
            sum = sum.value_or(0.0) + *one;
    }
    return sum;
}

} // namespace

std::optional<double> ActionTaskExtension::individualActionTaskTotalActualCost(const miravolt_api::ActionTask &task)
{
    return total(task, &ActionAssignmentExtension::individualActionAssignmentTotalActualCost);
}

std::optional<double> ActionTaskExtension::individualActionTaskTotalEstimateCost(const miravolt_api::ActionTask &task)
{
    return total(task, &ActionAssignmentExtension::individualActionAssignmentTotalEstimateCost);
}

} // namespace meta
