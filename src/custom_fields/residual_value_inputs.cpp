// An asset's residual value: the manual residual flag (its input is ModifyResidualByView,
// valuation_inputs.h) and the read-only rules of the assessed residual value and its
// modification, which keep their ordinary inputs.
#include "custom_fields/record_input_factories.h"
#include "custom_fields/rule_reading.h"
#include "custom_fields/valuation_input_rules.h"

namespace custom_fields {

using namespace miravolt_api;

Configuration assessedResidualValueInput()
{
    return {.id = "assessed_residual_value",
        .readOnly = &assessedResidualLocked,
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_Asset, "ResVal")}};
}

Configuration modifyResidualValueInput()
{
    return {.id = "modify_residual_value",
        .readOnly = &modifiedResidualLocked,
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_Asset, "ModResidual")}};
}

Configuration assetManuallySetValueInput()
{
    return {.id = "asset_manually_set_value",
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_Asset, "ManCalcRes")}};
}

} // namespace custom_fields
