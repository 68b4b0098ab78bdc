// An asset's valuation settings. Each configuration names its fields; the rules and inputs that
// are not here yet come with the screens that show them, and until then the fields keep their
// ordinary inputs.
#include "custom_fields/record_input_factories.h"
#include "custom_fields/rule_reading.h"

namespace custom_fields {

using namespace miravolt_api;

Configuration assetValuationValueInput()
{
    return {.id = "asset_valuation_value",
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_Asset, "ValuationAsset")}};
}

Configuration assetValuationChildValueInput()
{
    return {.id = "asset_valuation_child_value",
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_Asset, "ValuationChild")}};
}

Configuration assetValuationChildrenValueInput()
{
    return {.id = "asset_valuation_children_value",
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_Asset, "ValueByChildren")}};
}

Configuration assetValuationDepreciateValueInput()
{
    return {.id = "asset_valuation_children_value",
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_Asset, "Depreciate")}};
}

} // namespace custom_fields
