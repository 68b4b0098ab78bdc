// The rich-text bodies of the e-mail templates. Each configuration names its fields; the rules
// and inputs that are not here yet come with the screens that show them, and until then the
// fields keep their ordinary inputs.
#include "custom_fields/record_input_factories.h"
#include "custom_fields/rule_reading.h"

namespace custom_fields {

using namespace miravolt_api;

Configuration emailBodyQuillInput()
{
    return {.id = "email_body_quill",
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_EmailMergeEditor, "actions.text"),
            attribute(ObjectType_EmailMergeEditor, "wo.text"),
            attribute(ObjectType_EmailMergeEditor, "requests.text")}};
}

} // namespace custom_fields
