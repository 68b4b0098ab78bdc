// The filter of each financial tool. Each configuration names its fields; the rules and inputs
// that are not here yet come with the screens that show them, and until then the fields keep
// their ordinary inputs.
#include "custom_fields/record_input_factories.h"
#include "custom_fields/rule_reading.h"

namespace custom_fields {

using namespace miravolt_api;

Configuration filterObjectKeyFinancialTools()
{
    return {.id = "filter_object_key",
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
