/*
 * Reads the decimal fields of an assignment as optional doubles and combines them into its actual
 * and estimated cost. The cost methods choose the source of the quantity by the server's API
 * version, then leave the arithmetic to cost().
 */
#include "meta/values/action_assignment_extension.h"

#include "meta/values/api_decimal.h"
#include "meta/values/api_version_gate.h"

namespace meta {

namespace {

using miravolt_api::ActionAssignment;

constexpr std::string_view decimalQuantitiesVersion = "4.4.0";

std::optional<double> decimalField(bool present, const miravolt_api::DecimalValue &field)
{
    if (!present)
        return std::nullopt;
    const miravolt_api::Decimal &decimal = field.value();
    if (decimal.numerator() == 0 && decimal.signpow() == 0)
        return 0.0;
    return ApiDecimal::toDouble(decimal);
}

// With cpu 10, quantity 2 and rate 15 the cost is 40, without cpu it is 30. A cpu alone gives
// nothing.
std::optional<double> cost(std::optional<double> cpu, std::optional<double> quantity, std::optional<double> rate)
{
    if (!quantity || !rate)
        return std::nullopt;
    const double work = *quantity * *rate;
    return cpu ? *cpu + work : work;
}

} // namespace

std::optional<double> ActionAssignmentExtension::actualCPU(const ActionAssignment &a)
{
    return decimalField(a.has_actcpu(), a.actcpu());
}

std::optional<double> ActionAssignmentExtension::actualRate(const ActionAssignment &a)
{
    return decimalField(a.has_actrate(), a.actrate());
}

std::optional<double> ActionAssignmentExtension::actualQty(const ActionAssignment &a)
{
    return decimalField(a.has_actualquantity(), a.actualquantity());
}

std::optional<double> ActionAssignmentExtension::estimateCPU(const ActionAssignment &a)
{
    return decimalField(a.has_estcpu(), a.estcpu());
}

std::optional<double> ActionAssignmentExtension::estimateRate(const ActionAssignment &a)
{
    return decimalField(a.has_estrate(), a.estrate());
}

std::optional<double> ActionAssignmentExtension::estimateQty(const ActionAssignment &a)
{
    return decimalField(a.has_estimatequantity(), a.estimatequantity());
}

std::optional<double> ActionAssignmentExtension::individualActionAssignmentTotalActualCost(const ActionAssignment &a)
{
    // The plain field always yields a number, so on an older server an unset quantity counts as 0,
    // and only a missing rate leaves the cost out.
    const auto quantity = apiVersionAtLeast(decimalQuantitiesVersion) ? actualQty(a) : std::optional(a.actquantity());
    return cost(actualCPU(a), quantity, actualRate(a));
}

std::optional<double> ActionAssignmentExtension::individualActionAssignmentTotalEstimateCost(const ActionAssignment &a)
{
    const auto quantity = apiVersionAtLeast(decimalQuantitiesVersion) ? estimateQty(a) : std::optional(a.estquantity());
    return cost(estimateCPU(a), quantity, estimateRate(a));
}

} // namespace meta
