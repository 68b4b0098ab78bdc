// An asset type's valuation and depreciation inputs. Each configuration names its fields; the
// rules and inputs that are not here yet come with the screens that show them, and until then the
// fields keep their ordinary inputs.
#include "custom_fields/record_input_factories.h"
#include "custom_fields/rule_reading.h"

namespace custom_fields {

using namespace miravolt_api;

Configuration depreciationItem()
{
    return {.id = "depreciation_item_field", .attributes = {attribute(ObjectType_AssetType, "DepItem")}};
}

Configuration depreciationRateField()
{
    return {.id = "depreciation_rate_field",
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_AssetType, "DepRate")}};
}

Configuration standardResidualItemField()
{
    return {.id = "standard_residual_item_field",
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_AssetType, "StandRes")}};
}

Configuration valuationItem()
{
    return {.id = "valuation_item_field",
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_AssetType, "ValItem")}};
}

} // namespace custom_fields
