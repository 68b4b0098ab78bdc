// The action response of a request: its standard action's input follows each new standard
// action with the request's organisation unit (ClearOrganisationUnitInput). The configuration
// adds no read-only, hidden or caption rule: the form's ordinary rules decide.
#include "custom_fields/record_input_factories.h"
#include "custom_fields/rule_reading.h"

namespace custom_fields {

using namespace miravolt_api;

Configuration changeActionResponseFieldsToClearOrganisationUnitField()
{
    return {.id = "edit_action_response",
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_Request, "StdActionID")}};
}

} // namespace custom_fields
