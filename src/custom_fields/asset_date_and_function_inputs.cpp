// An asset's creation and expiry dates and its function (their input is
// AssetDateCreatedOrFunctionView, valuation_inputs.h).
#include "custom_fields/record_input_factories.h"
#include "custom_fields/rule_reading.h"

namespace custom_fields {

using namespace miravolt_api;

Configuration assetDateCreatedOrExpiryDateValueInput()
{
    return {.id = "asset_date_created_value",
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_Asset, "YearCreated"), attribute(ObjectType_Asset, "Expiry")}};
}

Configuration assetFunctionValueInput()
{
    return {.id = "asset_function_value",
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_Asset, "FunctionID")}};
}

} // namespace custom_fields
