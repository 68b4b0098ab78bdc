// The fields of actions and requests that stay editable once the server locks the record, the
// organisation unit caption and requestor name of requests, and the schedule fields of
// standard actions shown by action type.
#include "custom_fields/field_rules.h"
#include "custom_fields/record_input_factories.h"
#include "custom_fields/rule_reading.h"

#include "api/session/version_gates.h"
#include "meta/metadata/form_attribute.h"
#include "meta/settings/settings_store.h"
#include "meta/settings/system_preference.h"
#include "record/lock_helper.h"

#include "miravolt_software/api_v4/enums.pb.h"

namespace custom_fields {

using namespace miravolt_api;

bool actionFieldsReadOnlyAfterLock(const meta::Record *record)
{
    const std::shared_ptr<const Lock> lock = lockOf(record);
    if (!lock)
        return false;
    const record::LockHelper helper(lock);
    if (!helper.lockedByIssueOrRequestApproval())
        return true;
    return helper.completed() || helper.readOnly();
}

bool requestFieldsReadOnlyAfterLock(const meta::Record *record)
{
    const std::shared_ptr<const Lock> lock = lockOf(record);
    if (!lock)
        return false;
    if (!record::LockHelper(lock).completed())
        return true;
    return !meta::getSetting(&meta::SystemPreference::completedRequestEditing).value_or(false);
}

Configuration editActionFieldsAfterLock()
{
    std::vector<AttributeRef> attributes;
    for (const char *family : {"UserCheck", "UserDate", "UserNumber", "UserText", "UserList"}) {
        std::vector<AttributeRef> numbered = numberedAttributes(ObjectType_Action, family, 30);
        attributes.insert(attributes.end(), numbered.begin(), numbered.end());
    }
    for (const char *path :
        {"ActualCost", "ActualQuantity", "CompletionNotes", "ResponseDate", "CompletionDate", "CompletedBy"})
        attributes.push_back(attribute(ObjectType_Action, path));
    return {
        .id = "edit_action_fields", .readOnly = &actionFieldsReadOnlyAfterLock, .attributes = std::move(attributes)};
}

Configuration editRequestFieldsAfterLock()
{
    std::vector<AttributeRef> attributes;
    for (const char *path :
        {"FirstName", "LastName", "RequestDetail", "Location", "RequestorType", "Address", "Suburb", "Account",
            "WorkPhone", "MobilePhone", "HomePhone", "Fax", "Email", "RequestCategory", "Response", "DateRequired",
            "Urgency", "DocumentReference", "CompletionDate", "CmpNotes", "ReceivedMethod", "ReceivedBy", "EntryDate"})
        attributes.push_back(attribute(ObjectType_Request, path));
    return {
        .id = "edit_request_fields", .readOnly = &requestFieldsReadOnlyAfterLock, .attributes = std::move(attributes)};
}

// Marks the organisation unit as required where requests must be assigned to one.
Configuration changeCaptionForOrganisationUnitField()
{
    return {.id = "change_caption_for_organisation_unit_field",
        .readOnly = &requestFieldsReadOnlyAfterLock,
        .captionRewrite = [](const google::protobuf::Message &,
                              const meta::Field &field) -> std::optional<std::string> {
            const auto form = field.formAttribute();
            if (!form || !meta::getSetting(&meta::SystemPreference::RequestAssignedToOrganisationUnit).value_or(false))
                return std::nullopt;
            return form->caption() + " *";
        },
        .attributes = {attribute(ObjectType_Request, "OrganisationUnitID")}};
}

// Newer servers keep the requestor name out of the request form.
Configuration requestorNameFieldAfterLock()
{
    return {.id = "edit_requestor_field",
        .readOnly = &requestFieldsReadOnlyAfterLock,
        .hidden = [](const meta::Record *) { return api::equalOrNewerThanApiVersion("4.4.3"); },
        .attributes = {attribute(ObjectType_Request, "RequestorName")}};
}

// The cyclic schedule of a standard action, hidden for logbook actions.
Configuration hideCyclicActionTypeFields()
{
    return {.id = "hide_cyclic_action_field",
        .hidden = [](const meta::Record *record) { return currentEquals(record, "ActionType", ActionType_LogBook); },
        .attributes = {attribute(ObjectType_StandardAction, "Cycle"),
            attribute(ObjectType_StandardAction, "CycleUnits"), attribute(ObjectType_StandardAction, "CycleAuto")}};
}

// The logbook schedule of a standard action, shown for logbook actions on servers that keep it.
Configuration showLogBookActionTypeFields()
{
    return {.id = "hide_repeatable_action_field",
        .hidden =
            [](const meta::Record *record) {
                return !currentEquals(record, "ActionType", ActionType_LogBook) || api::olderThanApiVersion("4.3.7");
            },
        .attributes = {attribute(ObjectType_StandardAction, "LogMaxVal"),
            attribute(ObjectType_StandardAction, "LogWarnVal"), attribute(ObjectType_StandardAction, "LogNoRepeat")}};
}

// The next logbook action of the action completion form; its drop-down is installed by the
// action screens.
Configuration showNextActionDue()
{
    return {.id = "next_action",
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_Action, "Command.CompletionOptions.LogBookProcess.NextLogStdActionID")}};
}

} // namespace custom_fields
