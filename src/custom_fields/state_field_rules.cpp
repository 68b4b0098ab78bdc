// Hidden and read-only rules of actions, assets, expiry date calculators and resources that
// follow the state of their record. None of these configurations has an input of its own.
#include "custom_fields/field_rules.h"
#include "custom_fields/record_input_factories.h"
#include "custom_fields/rule_reading.h"

#include "meta/records/record.h"
#include "meta/records/record_controller.h"
#include "record/lock_helper.h"

#include "miravolt_software/api_v4/enums.pb.h"

#include <exception>

namespace custom_fields {

using namespace miravolt_api;

namespace {

bool lockedRecord(const meta::Record *record)
{
    return record::LockHelper(lockOf(record)).locked();
}

} // namespace

bool resourceDetailsReadOnly(const meta::Record *record)
{
    if (record && record->recordKey().objectKey().objecttype() == ObjectType_ResourceL)
        return false;
    return currentTrue(record, "Deleted");
}

// The master action field means nothing on a master action.
Configuration newHideMasterActionField()
{
    return {.id = "hide_master_action_field",
        .hidden =
            [](const meta::Record *record) {
                try {
                    const std::optional<std::int64_t> type = currentInteger(record, "ActionType");
                    return type && *type == ActionType_Master;
                } catch (...) {
                    logRuleFailure(std::current_exception());
                    return true;
                }
            },
        .attributes = {attribute(ObjectType_Action, "ParentID")}};
}

// Master, cyclic, logbook and purchase actions keep their type, and so does a locked action.
Configuration makeActionTypeReadOnlyWhenUnchangeable()
{
    return {.id = "action_type_readonly_when_unchangeable",
        .readOnly =
            [](const meta::Record *record) {
                try {
                    const std::optional<std::int64_t> type = currentInteger(record, "ActionType");
                    if (type &&
                        (*type == ActionType_Master || *type == ActionType_Cyclic || *type == ActionType_LogBook ||
                            *type == ActionType_Purchase))
                        return true;
                    return lockedRecord(record);
                } catch (...) {
                    logRuleFailure(std::current_exception());
                    return false;
                }
            },
        .attributes = {attribute(ObjectType_Action, "ActionType")}};
}

// The split-from asset shows only on an asset split from another.
Configuration hideSplitAssetField()
{
    return {.id = "hide_spilt_asset_field",
        .hidden =
            [](const meta::Record *record) {
                const std::optional<std::int64_t> id = currentId(record, "SplitAssetID");
                return !id || *id < 1;
            },
        .attributes = {attribute(ObjectType_Asset, "SplitAssetID")}};
}

// An asset's type changes only with edit permission on the asset, and on a valuation asset
// (as stored) only with the session's edit permission on valuation as well.
Configuration assetTypeField()
{
    return {.id = "asset_type_field",
        .readOnly =
            [](const meta::Record *record) {
                if (lockedRecord(record))
                    return true;
                if (!currentEquals(record, "Permission", Permission_Edit))
                    return true;
                if (storedTrue(record, "ValuationAsset")) {
                    const std::optional<meta::FieldSessionInfo> session = meta::currentFieldSession();
                    return !session || session->assetValuationPermission != Permission_Edit;
                }
                return false;
            },
        .attributes = {attribute(ObjectType_Asset, "TypeID")}};
}

// Logbook actions do not repeat.
Configuration hideRepeatableActionField()
{
    return {.id = "hide_repeatable_action_field",
        .hidden = [](const meta::Record *record) { return currentEquals(record, "ActionType", ActionType_LogBook); },
        .attributes = {attribute(ObjectType_Action, "Repeatable")}};
}

// The condition date counts only for the condition recalculation method.
Configuration newHideConditionDateField()
{
    return {.id = "hide_condition_date_field",
        .hidden =
            [](const meta::Record *record) {
                return !currentEquals(record, "ExpiryDateRecalculationMethods", Condition);
            },
        .attributes = {attribute(ObjectType_ExpiryDateCalculator, "ConditionDate")}};
}

Configuration resourceEditorFieldsInput()
{
    std::vector<AttributeRef> attributes;
    for (const char *path : {"ResourceDescription", "UserCode1", "UserCode2", "AvailableFrom", "AvailableTo",
             "MaxUnits", "OvertimeRate", "CostPerUse", "AccrueAt", "CalendarID"})
        attributes.push_back(attribute(ObjectType_Resource, path));
    return {
        .id = "contractor_resource_fields", .readOnly = &resourceDetailsReadOnly, .attributes = std::move(attributes)};
}

} // namespace custom_fields
