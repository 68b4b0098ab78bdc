// The attribute set editor. Each configuration names its fields; the rules and inputs that are
// not here yet come with the screens that show them, and until then the fields keep their
// ordinary inputs.
#include "custom_fields/record_input_factories.h"
#include "custom_fields/rule_reading.h"

namespace custom_fields {

using namespace miravolt_api;

Configuration newAttributeSetInput()
{
    return {.id = "attribute_set_editor_field",
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_AttributeSet, "AttributeSet"),
            attribute(ObjectType_AssetType, "AttributeSet"), attribute(ObjectType_StandardInspection, "AttributeSet"),
            attribute(ObjectType_StandardDefect, "AttributeSet"),
            attribute(ObjectType_ActionCategory, "AttributeSet")}};
}

} // namespace custom_fields
