// The services account fields of users: a user has a services account when its stored display
// name is not empty. The account's information shows only then, the warning "No valid email"
// only without it, the e-mail address is fixed once the account exists or the user is locked,
// and the two Miravolt flags stay editable on locked users.
#include "custom_fields/record_input_factories.h"
#include "custom_fields/rule_reading.h"
#include "custom_fields/user_account_rules.h"

#include "record/lock_helper.h"

namespace custom_fields {

using namespace miravolt_api;

bool hasServicesAccount(const meta::Record *record)
{
    const std::optional<std::string> name = storedText(record, "DisplayName");
    return name && !name->empty();
}

namespace {

bool servicesEmailReadOnly(const meta::Record *record)
{
    return record::LockHelper(lockOf(record)).locked() || hasServicesAccount(record);
}

bool withoutServicesAccount(const meta::Record *record) { return !hasServicesAccount(record); }

bool servicesWarningReadOnly(const meta::Record *) { return true; }

// A rule that never answers true still decides on a locked record, where fields without a
// rule are read-only; the metadata's read-only flags still apply.
bool miravoltFlagNeverReadOnly(const meta::Record *) { return false; }

} // namespace

Configuration ServiceEmailInputField()
{
    return {.id = "ServiceEmailInputField",
        .readOnly = &servicesEmailReadOnly,
        .attributes = {attribute(ObjectType_User, "Email")}};
}

Configuration ServiceErrorField()
{
    return {.id = "ServiceErrorField",
        .readOnly = &servicesWarningReadOnly,
        .hidden = &hasServicesAccount,
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_User, "ServiceErrorField")}};
}

Configuration ServiceInputFields()
{
    return {.id = "ServiceInputFields",
        .hidden = &withoutServicesAccount,
        .attributes = {attribute(ObjectType_User, "DisplayName"), attribute(ObjectType_User, "Organisation"),
            attribute(ObjectType_User, "Role")}};
}

Configuration MiravoltUserField()
{
    return {.id = "MiravoltUser", .readOnly = &miravoltFlagNeverReadOnly, .attributes = {attribute(ObjectType_User, "MiravoltUser")}};
}

Configuration miravoltAdministratorField()
{
    return {.id = "MiravoltAdministrator",
        .readOnly = &miravoltFlagNeverReadOnly,
        .attributes = {attribute(ObjectType_User, "MiravoltAdministrator")}};
}

} // namespace custom_fields
