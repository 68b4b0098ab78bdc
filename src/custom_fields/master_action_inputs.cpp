// The inputs of master actions and of their completion. Each configuration names its fields; the
// rules and inputs that are not here yet come with the screens that show them, and until then the
// fields keep their ordinary inputs.
#include "custom_fields/record_input_factories.h"
#include "custom_fields/rule_reading.h"

namespace custom_fields {

using namespace miravolt_api;

Configuration stdMasterActionValueInput()
{
    return {.id = "std_master_action_value",
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_Action, "StdMasterActionID")}};
}

Configuration selectionMethodValueInput()
{
    return {.id = "selection_method_value",
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_Action, "MasterActionAssetID")}};
}

Configuration actionMasterCompletionInput()
{
    return {.id = "master_Action_completion",
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_None, "Command.CompletionOptions.MarkAsCompleted")}};
}

} // namespace custom_fields
