// The inspection cycle of a standard inspection. Each configuration names its fields; the rules
// and inputs that are not here yet come with the screens that show them, and until then the
// fields keep their ordinary inputs.
#include "custom_fields/record_input_factories.h"
#include "custom_fields/rule_reading.h"

namespace custom_fields {

using namespace miravolt_api;

Configuration stdInspectionCycleInput()
{
    return {.id = "std_inspection_frequency_field",
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_StandardInspection, "InspectionCycle")}};
}

} // namespace custom_fields
