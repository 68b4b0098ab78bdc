// The inspection frequencies of a standard inspection by asset priority. Each configuration names
// its fields; the rules and inputs that are not here yet come with the screens that show them,
// and until then the fields keep their ordinary inputs.
#include "custom_fields/record_input_factories.h"
#include "custom_fields/rule_reading.h"

namespace custom_fields {

using namespace miravolt_api;

Configuration stdInspectionAssetPriorityFrequenciesInput()
{
    return {.id = "std_inspection_asset_frequencies_field",
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_StandardInspection, "StdInspectionFrequencyList")}};
}

} // namespace custom_fields
