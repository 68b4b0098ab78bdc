// An asset's residual value inputs. Each configuration names its fields; the rules and inputs
// that are not here yet come with the screens that show them, and until then the fields keep
// their ordinary inputs.
#include "custom_fields/record_input_factories.h"
#include "custom_fields/rule_reading.h"

namespace custom_fields {

using namespace miravolt_api;

Configuration assessedResidualValueInput()
{
    return {.id = "assessed_residual_value",
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_Asset, "ResVal")}};
}

Configuration modifyResidualValueInput()
{
    return {.id = "modify_residual_value",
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
