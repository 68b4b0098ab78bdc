// The services account fields of users. Each configuration names its fields; the rules and inputs
// that are not here yet come with the screens that show them, and until then the fields keep
// their ordinary inputs.
#include "custom_fields/record_input_factories.h"
#include "custom_fields/rule_reading.h"

namespace custom_fields {

using namespace miravolt_api;

Configuration ServiceEmailInputField()
{
    return {.id = "ServiceEmailInputField", .attributes = {attribute(ObjectType_User, "Email")}};
}

Configuration ServiceErrorField()
{
    return {.id = "ServiceErrorField",
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_User, "ServiceErrorField")}};
}

Configuration ServiceInputFields()
{
    return {.id = "ServiceInputFields",
        .attributes = {attribute(ObjectType_User, "DisplayName"), attribute(ObjectType_User, "Organisation"),
            attribute(ObjectType_User, "Role")}};
}

Configuration MiravoltUserField()
{
    return {.id = "MiravoltUser", .attributes = {attribute(ObjectType_User, "MiravoltUser")}};
}

Configuration miravoltAdministratorField()
{
    return {.id = "MiravoltAdministrator", .attributes = {attribute(ObjectType_User, "MiravoltAdministrator")}};
}

} // namespace custom_fields
