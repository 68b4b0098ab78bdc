// The server extension configurations and the integration flows: two attributes of the
// extension configuration form that hold whole screens (user_account_inputs.h).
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
