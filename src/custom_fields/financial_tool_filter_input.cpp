// The filter of each financial tool: never hidden, whatever the form says; its input is in
// financial_tool_inputs.
#include "custom_fields/record_input_factories.h"
#include "custom_fields/rule_reading.h"

namespace custom_fields {

using namespace miravolt_api;

Configuration filterObjectKeyFinancialTools()
{
    return {.id = "filter_object_key",
        .hidden = [](const meta::Record *) { return false; },
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_ExpiryDateCalculator, "FilterObjectKey"),
            attribute(ObjectType_ReplacementCostModification, "FilterObjectKey"),
            attribute(ObjectType_BatchValuation, "FilterObjectKey"),
            attribute(ObjectType_BatchIndexation, "FilterObjectKey"),
            attribute(ObjectType_BatchDepreciation, "FilterObjectKey"),
            attribute(ObjectType_BatchRollBack, "FilterObjectKey"),
            attribute(ObjectType_PostTransactions, "FilterObjectKey")}};
}

} // namespace custom_fields
