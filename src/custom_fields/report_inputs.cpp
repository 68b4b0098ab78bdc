// The report list and the report preview. Each configuration names its fields; the rules and
// inputs that are not here yet come with the screens that show them, and until then the fields
// keep their ordinary inputs.
#include "custom_fields/record_input_factories.h"
#include "custom_fields/rule_reading.h"

namespace custom_fields {

using namespace miravolt_api;

Configuration reportListField()
{
    return {
        .id = "report_list_field", .hasInputBuilder = true, .attributes = {attribute(ObjectType_Report, "ReportList")}};
}

Configuration reportPreviewField()
{
    return {.id = "report_preview_field",
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_Report, "ReportDataResultData")}};
}

} // namespace custom_fields
