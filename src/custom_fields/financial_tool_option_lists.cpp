// The option check lists of the financial tools. Each configuration names its fields; the rules
// and inputs that are not here yet come with the screens that show them, and until then the
// fields keep their ordinary inputs.
#include "custom_fields/record_input_factories.h"
#include "custom_fields/rule_reading.h"

namespace custom_fields {

using namespace miravolt_api;

Configuration batchRevaluationOptionsInput()
{
    return {.id = "batch_revaluation_options_input",
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_BatchValuation, "BatchRevaluationOptionsValues")}};
}

Configuration postTransValueTransactionInput()
{
    return {.id = "post_transactions_input",
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_PostTransactions, "ValueTransactionTypes")}};
}

} // namespace custom_fields
