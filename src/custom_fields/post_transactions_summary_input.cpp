// The summary fields of posting transactions; the input is in financial_tool_inputs.
#include "custom_fields/record_input_factories.h"
#include "custom_fields/rule_reading.h"

namespace custom_fields {

using namespace miravolt_api;

Configuration postTransactionSummaryFieldsInput()
{
    return {.id = "post_transactions_summary_fields_input",
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_PostTransactions, "SummaryViewFieldsData")}};
}

} // namespace custom_fields
