// An asset's valuation measurement and its valuation transactions (their inputs are
// ValuationMeasurementView and AssetValuationTransactionsList, valuation_inputs.h).
#include "custom_fields/record_input_factories.h"
#include "custom_fields/rule_reading.h"
#include "custom_fields/valuation_input_rules.h"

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
        .readOnly = &measurementLocked,
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_Asset, "Measurement")}};
}

} // namespace custom_fields
