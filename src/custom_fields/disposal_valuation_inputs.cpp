// The disposal values of an action completion. Each configuration names its fields; the rules and
// inputs that are not here yet come with the screens that show them, and until then the fields
// keep their ordinary inputs.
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
