// The form configuration of standard actions and standard defects. Each configuration names its
// fields; the rules and inputs that are not here yet come with the screens that show them, and
// until then the fields keep their ordinary inputs.
#include "custom_fields/record_input_factories.h"
#include "custom_fields/rule_reading.h"

namespace custom_fields {

using namespace miravolt_api;

Configuration newStandardSelectorInput()
{
    return {.id = "standard_action_form_configuration_selector_field",
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_StandardAction, "FormConfiguration"),
            attribute(ObjectType_StandardDefect, "FormConfiguration")}};
}

} // namespace custom_fields
