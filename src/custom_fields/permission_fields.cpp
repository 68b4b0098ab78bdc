// The permission and membership fields of users and groups: the two permission level drop-downs
// and the check lists of reports, facilities and groups (user_account_inputs.h).
#include "custom_fields/record_input_factories.h"
#include "custom_fields/rule_reading.h"

namespace custom_fields {

using namespace miravolt_api;

// One configuration covers both object types, so a builder installed at its position serves the
// group form and the user form alike. The attribute name has to match the record's field on both
// types, because the id plays no part in that pair.
Configuration AssetPermissionFieldForGroup()
{
    return {.id = "AssetsPermission",
        .hasInputBuilder = true,
        .attributes = {
            attribute(ObjectType_Group, "AssetsPermission"), attribute(ObjectType_User, "AssetsPermission")}};
}

Configuration AssetValuationPermissionFieldForGroup()
{
    return {.id = "AssetValuationPermission",
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_Group, "AssetValuationPermission"),
            attribute(ObjectType_User, "AssetValuationPermission")}};
}

// The factory's name is plural while the id and both attributes are "ReportsPermission"; code that
// looks for the configuration by id needs the latter spelling.
Configuration ReportsPermissionsFields()
{
    return {.id = "ReportsPermission",
        .hasInputBuilder = true,
        .attributes = {
            attribute(ObjectType_User, "ReportsPermission"), attribute(ObjectType_Group, "ReportsPermission")}};
}

Configuration FacilityPermissionsFields()
{
    return {.id = "FacilityPermissions",
        .hasInputBuilder = true,
        .attributes = {
            attribute(ObjectType_User, "FacilityPermissions"), attribute(ObjectType_Group, "FacilityPermissions")}};
}

// Unlike the permission configurations above, this one lists the user type alone, so it does not
// apply to a group's own record.
Configuration GroupMembership()
{
    return {.id = "GroupMembership",
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_User, "GroupMembership")}};
}

} // namespace custom_fields
