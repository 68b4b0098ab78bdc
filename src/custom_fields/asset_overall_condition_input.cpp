// The asset's overall condition. Each configuration names its fields; the rules and inputs that
// are not here yet come with the screens that show them, and until then the fields keep their
// ordinary inputs.
#include "custom_fields/record_input_factories.h"
#include "custom_fields/rule_reading.h"

namespace custom_fields {

using namespace miravolt_api;

Configuration newAssetOverallConditionInput()
{
    return {.id = "asset_overall_condition",
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_Asset, "Condition")}};
}

} // namespace custom_fields
