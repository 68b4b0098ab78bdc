// Quantities and rates with their unit types and units of time. Each configuration names its
// fields; the rules and inputs that are not here yet come with the screens that show them, and
// until then the fields keep their ordinary inputs.
#include "custom_fields/field_rules.h"
#include "custom_fields/record_input_factories.h"
#include "custom_fields/rule_reading.h"

namespace custom_fields {

using namespace miravolt_api;

Configuration unitTypeSelectorInput()
{
    return {.id = "unit_type_selector_input_field",
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_Action, "EstQuantity")}};
}

// Follows the after-lock rule of the other action fields that stay editable.
Configuration unitTypeActualQuantitySelectorInput()
{
    return {.id = "unit_type_actual_quantity_selector_field",
        .readOnly = &actionFieldsReadOnlyAfterLock,
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_Action, "ActualQuantity")}};
}

Configuration unitTypeSelector()
{
    return {.id = "unit_type_selector_field",
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_AssetType, "Unit")}};
}

Configuration overAndDoubleRateUnitOfTimeSelectorInput()
{
    return {.id = "over_and_double_rate_unit_of_time_selector_field",
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_Resource, "OvertimeRate"), attribute(ObjectType_Resource, "DoubleRate")}};
}

// Follows the rule of the other details of a resource.
Configuration stdAndStandByUnitOfTimeSelectorInput()
{
    return {.id = "std_and_standby_unit_of_time_selector_field",
        .readOnly = &resourceDetailsReadOnly,
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_Resource, "StandardRate"), attribute(ObjectType_Resource, "StandbyRate")}};
}

Configuration unitTypeStandardRateResourceSelectorInput()
{
    return {.id = "unit_type_std_rate_resource_selector_field",
        .hasInputBuilder = true,
        .attributes = {
            attribute(ObjectType_ResourceM, "StandardRate"), attribute(ObjectType_ResourceC, "StandardRate")}};
}

} // namespace custom_fields
