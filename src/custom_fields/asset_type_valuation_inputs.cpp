// An asset type's valuation and depreciation fields: the valuation item flag and the two
// percentages (their inputs are ValuationItemView and PercentageValueView, valuation_inputs.h),
// and the read-only rules of the depreciation flag and rate.
#include "custom_fields/record_input_factories.h"
#include "custom_fields/rule_reading.h"
#include "custom_fields/valuation_input_rules.h"

namespace custom_fields {

using namespace miravolt_api;

Configuration depreciationItem()
{
    return {.id = "depreciation_item_field",
        .readOnly = &depreciationItemLocked,
        .attributes = {attribute(ObjectType_AssetType, "DepItem")}};
}

Configuration depreciationRateField()
{
    return {.id = "depreciation_rate_field",
        .readOnly = &depreciationRateLocked,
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
