// The action notes followed by the notes of the action's defects. Each configuration names its
// fields; the rules and inputs that are not here yet come with the screens that show them, and
// until then the fields keep their ordinary inputs.
#include "custom_fields/record_input_factories.h"
#include "custom_fields/rule_reading.h"

namespace custom_fields {

using namespace miravolt_api;

Configuration newDefectNotesInput()
{
    return {.id = "asset_defect_notes",
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_Action, "ActionNotes")}};
}

} // namespace custom_fields
