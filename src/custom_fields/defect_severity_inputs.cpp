// The severity fields of defects and the default severity of standard defects. Each configuration
// names its fields; the rules and inputs that are not here yet come with the screens that show
// them, and until then the fields keep their ordinary inputs.
#include "custom_fields/record_input_factories.h"
#include "custom_fields/rule_reading.h"

namespace custom_fields {

using namespace miravolt_api;

Configuration newDefectSeverityInput()
{
    return {
        .id = "defect_severity", .hasInputBuilder = true, .attributes = {attribute(ObjectType_Defect, "SeverityID")}};
}

Configuration newDefectSeverityScoreInput()
{
    return {.id = "defect_severity_score",
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_Defect, "SeverityScore")}};
}

Configuration newDefectResponseDateField()
{
    return {.id = "defect_response_date",
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_Defect, "ResponseDate")}};
}

Configuration newDefectSeveritySelectionForStdDefectInput()
{
    return {.id = "defect_severity_for_std_defect_field",
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_StandardDefect, "DefaultSeverityID")}};
}

} // namespace custom_fields
