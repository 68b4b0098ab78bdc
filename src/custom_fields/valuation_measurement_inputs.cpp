// An asset's valuation measurement and valuation transactions. Each configuration names its
// fields; the rules and inputs that are not here yet come with the screens that show them, and
// until then the fields keep their ordinary inputs.
#include "custom_fields/record_input_factories.h"
#include "custom_fields/rule_reading.h"

namespace custom_fields {

using namespace miravolt_api;

Configuration assetValuationTransactions()
{
    return {.id = "asset_valuation_transactions_field",
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_Asset, "AssetValuationTransactions")}};
}

Configuration valuationMeasurementInput()
{
    return {.id = "valuation_measurement_value",
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_Asset, "Measurement")}};
}

} // namespace custom_fields
