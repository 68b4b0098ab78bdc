// The inspection date of assets and defects. Each configuration names its fields; the rules and
// inputs that are not here yet come with the screens that show them, and until then the fields
// keep their ordinary inputs.
#include "custom_fields/record_input_factories.h"
#include "custom_fields/rule_reading.h"

namespace custom_fields {

using namespace miravolt_api;

Configuration conditionInspectionDateField()
{
    return {.id = "condition_inspection_date",
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_Asset, "Inspection.InspectionDate"),
            attribute(ObjectType_Defect, "Inspection.InspectionDate")}};
}

} // namespace custom_fields
