// What the screens rely on in named forms: tabs, fields, groups and the object type of the
// fields of each object's record form.

#include "form_walk.h"
#include "shipped_metadata.h"

#include "meta/metadata/form_attribute.h"
#include "meta/json/value_json.h"
#include "meta/metadata/object_type_names.h"
#include "meta/values/value.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace miravolt_api;

namespace {

std::shared_ptr<const meta::FormTreeNode> treeOf(const std::string &formId)
{
    const meta::MiravoltFormMeta *form = testing_support::shippedMetadata().registry->forms().find(formId);
    EXPECT_TRUE(form) << formId << " is not shipped";
    return form ? form->tree() : nullptr;
}

std::vector<std::string> fieldNames(const std::shared_ptr<const meta::FormTreeNode> &root)
{
    std::vector<std::string> names;
    for (const meta::Field &field : testing_support::treeFields(root))
        if (const auto *attribute = dynamic_cast<const meta::FormAttribute *>(field.attribute().get()))
            names.push_back(meta::objectTypeName(attribute->objectType()) + "." + attribute->path());
    return names;
}

} // namespace

// Field lists that a tab of the object page shows by its id.
TEST(NamedForms, FieldListsLieOnTheTabsThatShowThem)
{
    struct Row {
        const char *formId;
        const char *tabId;
    };
    const Row rows[] = {
        {"inspection_form", "inspection_form"},       // the Inspections tab shows the form inspection_form
        {"completion_details", "completion_details"}, // the Completion Details tab of an action
    };
    for (const Row &row : rows) {
        const auto root = treeOf(row.formId);
        ASSERT_TRUE(root);
        const auto lists = root->toFieldLists();
        ASSERT_FALSE(lists.empty()) << row.formId;
        for (const auto &list : lists) {
            const auto *fields = dynamic_cast<const meta::FormTreeFields *>(list.get());
            ASSERT_TRUE(fields) << row.formId;
            EXPECT_EQ(fields->tabId().value_or("(none)"), row.tabId) << row.formId << " / " << fields->name();
        }
    }
}

// Fields that rules of the record form or custom inputs name on a given form.
TEST(NamedForms, ShowTheFieldsTheirRulesName)
{
    struct Row {
        const char *formId;
        const char *field; // "<type>.<path>"
    };
    const Row rows[] = {
        {"asset_life_details", "Asset.Expiry"},                                  // Expiry's valuation read-only rule
        {"logbook_view", "LogBook.LogbookReadingsRecordSet"},                    // the readings editor
        {"extension_configuration_view", "ExtensionConfiguration.GetExtensionConfigurations"}, // the extensions editor
        {"inspection_form", "Asset.Inspection.InspectionDate"},                  // the inspection date question
        {"valuation_summary_view", nullptr},                                     // valuation permission rule
        {"valuation_settings_view", nullptr},
        {"valuation_details_view", nullptr},
        {"replacement_value_view", nullptr},
        {"residual_value_view", nullptr},
        {"retirement_details_view", nullptr},
    };
    for (const Row &row : rows) {
        const auto root = treeOf(row.formId);
        ASSERT_TRUE(root);
        // The form's own fields carry its id (the valuation rule matches on it).
        bool ownFields = false;
        for (const meta::Field &field : testing_support::treeFields(root))
            if (const auto *attribute = dynamic_cast<const meta::FormAttribute *>(field.attribute().get()))
                ownFields = ownFields || attribute->formId() == row.formId;
        EXPECT_TRUE(ownFields) << row.formId << " has no fields of its own";
        if (row.field) {
            const auto names = fieldNames(root);
            EXPECT_NE(std::find(names.begin(), names.end(), row.field), names.end()) << row.formId << " lacks " << row.field;
        }
    }
}

// settings_view: the settings cards find their fields by the form ids of the top-level items
// of the Settings form and by the fields' captions.
TEST(NamedForms, SettingsViewHoldsEveryCardGroupWithCaptionedFields)
{
    const std::vector<std::string> cardGroups = {
        "personal_preferences",  "assets_system_options",   "document_storage_system_options",
        "email_system_options",  "system_options_setting",  "map_options",
        "action_request_settings", "actions_settings",      "requests_settings",
        "miravolt_mobile_options", "asset_user_field_labels", "other_user_field_labels",
        "calendar_options",      "trim_options_view",       "trim_options_document_registration",
    };
    const auto root = treeOf("settings_view");
    ASSERT_TRUE(root);
    const auto *group = dynamic_cast<const meta::FormTreeGroup *>(root.get());
    ASSERT_TRUE(group);
    std::set<std::string> topLevel;
    for (const auto &item : group->items()) {
        topLevel.insert(item->formId());
        for (const meta::Field &field : testing_support::treeFields(item)) {
            const auto *attribute = dynamic_cast<const meta::FormAttribute *>(field.attribute().get());
            ASSERT_TRUE(attribute);
            EXPECT_EQ(attribute->objectType(), ObjectType_Settings) << item->formId() << ": " << attribute->path();
            EXPECT_FALSE(attribute->objectAttribute()->caption().value_or("").empty())
                << item->formId() << ": Settings." << attribute->path() << " has no caption to search";
        }
    }
    for (const std::string &id : cardGroups)
        EXPECT_TRUE(topLevel.count(id)) << id << " is not a top-level group of settings_view";
}

// The record form of each object type shows fields of that type.
TEST(NamedForms, RecordFormsShowFieldsOfTheirOwnType)
{
    struct Row {
        ObjectType type;
        const char *formId;
    };
    const Row rows[] = {
        {ObjectType_Asset, "asset_view"},
        {ObjectType_AssetType, "asset_type_view"},
        {ObjectType_Action, "action_view"},
        {ObjectType_Request, "request_view"},
        {ObjectType_AssetInspection, "asset_inspection_view"},
        {ObjectType_Defect, "defect_view"},
        {ObjectType_MapView, "create_map_view"},
        {ObjectType_StandardAction, "standard_action_view"},
        {ObjectType_StandardDefect, "standard_defect_view"},
        {ObjectType_StandardInspection, "standard_inspection_view"},
        {ObjectType_Contractor, "contractor_view"},
        {ObjectType_AttributeSet, "attribute_set_view"},
        {ObjectType_Settings, "settings_view"},
        {ObjectType_ActionCategory, "action_category_view"},
        {ObjectType_ExtensionConfiguration, "extension_configuration_view"},
        {ObjectType_LogBook, "logbook_view"},
        {ObjectType_Location, "location_view"},
        {ObjectType_Hierarchy, "hierarchy_view"},
        {ObjectType_Resource, "resource_labour_view"},
        {ObjectType_ResourceM, "resource_materials_view"},
        {ObjectType_OrganisationUnit, "organisation_unit_view"},
        {ObjectType_Function, "function_view"},
        {ObjectType_ExpiryDateCalculator, "expiry_date_calculator"},
        {ObjectType_ReplacementCostModification, "replacement_cost_modification"},
        {ObjectType_User, "user_view"},
        {ObjectType_Group, "group_view"},
        {ObjectType_BatchIndexation, "batch_indexation"},
        {ObjectType_BatchDepreciation, "batch_depreciation"},
        {ObjectType_BatchValuation, "batch_valuation"},
        {ObjectType_BatchRollBack, "batch_roll_back"},
        {ObjectType_PostTransactions, "post_transactions"},
        {ObjectType_EmailMergeEditor, "email_merge_editor_view"},
    };
    for (const Row &row : rows) {
        const auto root = treeOf(row.formId);
        ASSERT_TRUE(root);
        for (const std::string &name : fieldNames(root))
            EXPECT_EQ(name.substr(0, name.find('.')), meta::objectTypeName(row.type)) << "on " << row.formId;
    }
}

// No form places a field whose value the client has no kind for (a geometry, a duration): such
// a row could only show the stand-in "bad value". A location stays in the record, for its map,
// but is never a row: as text it showed the message's dump, and a key typed into it wrote an
// unset location that a save sent. The map tab draws and edits it.
TEST(NamedForms, NoFormShowsAValueItsRowCannotShowOrWrite)
{
    const meta::MiravoltFormMetaRegistry &forms = testing_support::shippedMetadata().registry->forms();
    int checked = 0;
    int locations = 0;
    for (const std::string &formId : forms.formIds()) {
        const auto root = treeOf(formId);
        if (!root)
            continue;
        for (const meta::Field &field : testing_support::treeFields(root)) {
            const auto *attribute = dynamic_cast<const meta::FormAttribute *>(field.attribute().get());
            if (!attribute || !attribute->objectAttribute())
                continue;
            const ValueType type = attribute->objectAttribute()->valueType();
            const std::string name =
                formId + ": " + meta::objectTypeName(attribute->objectType()) + "." + attribute->path();
            ++checked;
            if (type == ValueType_Unknown)
                continue; // a list placed on the form by its custom input
            EXPECT_NE(meta::makeValue(type)->valueClass(), meta::ValueClass::error) << name << " is " << ValueType_Name(type);
            if (type == ValueType_GeographyData) {
                ++locations;
                EXPECT_TRUE(attribute->fieldData().hidden) << name << " is shown as a row";
            }
        }
    }
    EXPECT_GT(checked, 1000);
    EXPECT_GE(locations, 4) << "the asset, action, defect and request forms keep their location";
}
