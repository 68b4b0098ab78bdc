// The server extension configurations and the integration flows. Each configuration names its
// fields; the rules and inputs that are not here yet come with the screens that show them, and
// until then the fields keep their ordinary inputs.
#include "custom_fields/record_input_factories.h"
#include "custom_fields/rule_reading.h"

namespace custom_fields {

using namespace miravolt_api;

Configuration newExtensionConfigurationInput()
{
    return {.id = "extension_configuration_field",
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_ExtensionConfiguration, "GetExtensionConfigurations")}};
}

Configuration connectionFlowsInput()
{
    return {.id = "connection_flows_field",
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_ExtensionConfiguration, "ConnectionFlows")}};
}

} // namespace custom_fields
