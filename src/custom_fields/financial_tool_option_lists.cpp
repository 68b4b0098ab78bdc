// The option check lists of the financial tools: never hidden, whatever the form says; their
// inputs are in financial_tool_inputs.
#include "custom_fields/record_input_factories.h"
#include "custom_fields/rule_reading.h"

namespace custom_fields {

using namespace miravolt_api;

namespace {

bool neverHidden(const meta::Record *) { return false; }

} // namespace

Configuration batchRevaluationOptionsInput()
{
    return {.id = "batch_revaluation_options_input",
        .hidden = &neverHidden,
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_BatchValuation, "BatchRevaluationOptionsValues")}};
}

Configuration postTransValueTransactionInput()
{
    return {.id = "post_transactions_input",
        .hidden = &neverHidden,
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_PostTransactions, "ValueTransactionTypes")}};
}

} // namespace custom_fields
