// The work order report of a standard action. Each configuration names its fields; the rules and
// inputs that are not here yet come with the screens that show them, and until then the fields
// keep their ordinary inputs.
#include "custom_fields/record_input_factories.h"
#include "custom_fields/rule_reading.h"

namespace custom_fields {

using namespace miravolt_api;

Configuration newWorkOrderReportInput()
{
    return {.id = "work_order_report",
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_StandardAction, "WOFormat")}};
}

} // namespace custom_fields
