// An asset's inspection histories and due dates. Each configuration names its fields; the rules
// and inputs that are not here yet come with the screens that show them, and until then the
// fields keep their ordinary inputs.
#include "custom_fields/record_input_factories.h"
#include "custom_fields/rule_reading.h"

namespace custom_fields {

using namespace miravolt_api;

Configuration inspectionHistoryListField()
{
    return {.id = "inspection_history_list",
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_Asset, "ConditionInspectionHistoryList"),
            attribute(ObjectType_Asset, "DefectInspectionHistoryList"),
            attribute(ObjectType_Asset, "AssetInspectionsDueDates")}};
}

} // namespace custom_fields
