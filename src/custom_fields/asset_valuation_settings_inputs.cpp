// An asset's valuation settings: the switch of the valuation asset (its input is
// AssetValuationView, valuation_inputs.h) and the read-only rules of the four settings; the
// valuation child, valuation by children and depreciation flags keep their ordinary inputs.
#include "custom_fields/record_input_factories.h"
#include "custom_fields/rule_reading.h"
#include "custom_fields/valuation_input_rules.h"

namespace custom_fields {

using namespace miravolt_api;

Configuration assetValuationValueInput()
{
    return {.id = "asset_valuation_value",
        .readOnly = &valuationItemLocked,
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_Asset, "ValuationAsset")}};
}

Configuration assetValuationChildValueInput()
{
    return {.id = "asset_valuation_child_value",
        .readOnly = &valuationChildLocked,
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_Asset, "ValuationChild")}};
}

Configuration assetValuationChildrenValueInput()
{
    return {.id = "asset_valuation_children_value",
        .readOnly = &valuationItemLocked,
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_Asset, "ValueByChildren")}};
}

Configuration assetValuationDepreciateValueInput()
{
    return {.id = "asset_valuation_children_value",
        .readOnly = &depreciateLocked,
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_Asset, "Depreciate")}};
}

} // namespace custom_fields
