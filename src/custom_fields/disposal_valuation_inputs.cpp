// The disposal figures of an action completion (their input is
// DisposalValuationActionCompletionView, valuation_inputs.h).
#include "custom_fields/record_input_factories.h"
#include "custom_fields/rule_reading.h"

namespace custom_fields {

using namespace miravolt_api;

Configuration disposalValuationCompletionInput()
{
    return {.id = "disposal_valuation_Action_completion",
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_None, "Command.CompletionOptions.DisposalProcess.MeasurementAfterDisposal"),
            attribute(ObjectType_None, "Command.CompletionOptions.DisposalProcess.ProceedsFromDisposal")}};
}

} // namespace custom_fields
