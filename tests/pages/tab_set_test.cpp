// The tab list of an object page: the fixed tabs' gates, the form configuration's excluded
// builder tabs, the opener's tabs, and the first tab the current object asks for.
#include "pages/tab_set.h"

#include "meta/keys/object_key.h"
#include "meta/records/record.h"
#include "meta/values/integer_value.h"
#include "meta/values/key_value.h"
#include "meta/values/record_value.h"
#include "miravolt_software/api_v4/actions.pb.h"
#include "miravolt_software/api_v4/standard_objects.pb.h"

#include "server_version.h"

#include <gtest/gtest.h>

namespace {

using namespace miravolt_api;
using pages::NamedTab;
using pages::TabSetInputs;

using pages_testing::serverAt;

TabSetInputs inputsFor(ObjectType type, std::string version)
{
    TabSetInputs inputs;
    inputs.type = type;
    inputs.apiAtLeast = serverAt(std::move(version));
    inputs.primaryId = "general_view";
    inputs.primaryTitle = "General";
    return inputs;
}

std::vector<std::string> ids(const TabSetInputs &inputs)
{
    std::vector<std::string> out;
    for (const pages::TabEntry &tab : pages::assembleTabs(inputs))
        out.push_back(tab.id);
    return out;
}

using Ids = std::vector<std::string>;

TEST(TabSetTest, FixedTabGates)
{
    struct Row {
        const char *what;
        TabSetInputs inputs;
        Ids expected;
    };
    std::vector<Row> rows;
    const auto row = [&](const char *what, ObjectType type, const char *version,
                         const std::function<void(TabSetInputs &)> &adjust, Ids expected) {
        TabSetInputs inputs = inputsFor(type, version);
        if (adjust)
            adjust(inputs);
        rows.push_back({what, std::move(inputs), std::move(expected)});
    };
    const auto none = std::function<void(TabSetInputs &)>();
    row("standard defect user fields", ObjectType_StandardDefect, "4.3.4", none, {"general_view", "attribute_set"});
    row("standard defect on 4.3.3", ObjectType_StandardDefect, "4.3.3", none, {"general_view"});
    row("asset type without set", ObjectType_AssetType, "4.4.3", none, {"general_view"});
    row("asset type with set", ObjectType_AssetType, "4.4.3", [](auto &in) { in.record.attributeId = 2; },
        {"general_view", "attribute_set"});
    row("completed action (any case)", ObjectType_Action, "4.1.20",
        [](auto &in) { in.record.lockStatuses = {"Locked", "COMPLETED by x"}; }, {"general_view", "completion_details"});
    row("open action with the preference", ObjectType_Action, "4.1.20", [](auto &in) { in.showCompletionDetailsTab = true; },
        {"general_view", "completion_details"});
    row("completed action on 4.1.19", ObjectType_Action, "4.1.19", [](auto &in) { in.record.lockStatuses = {"Completed"}; },
        {"general_view"});
    const auto valuation = [](TabSetInputs &in) {
        in.record.permissionViewable = true;
        in.record.valItem = true;
        in.sessionValuationPermission = Permission_ReadOnly;
    };
    row("valuation and inspections", ObjectType_Asset, "4.3.10", valuation,
        {"general_view", "asset_valuation", "inspection_form"});
    row("valuation for the administrator", ObjectType_Asset, "4.3.4", [&](auto &in) {
        valuation(in);
        in.record.permissionViewable = false;
        in.applicationAdmin = true;
    }, {"general_view", "asset_valuation"});
    row("no valuation without a viewable permission", ObjectType_Asset, "4.4.3", [&](auto &in) {
        valuation(in);
        in.record.permissionViewable = false;
    }, {"general_view"});
    row("no valuation when the session forbids it", ObjectType_Asset, "4.3.4", [&](auto &in) {
        valuation(in);
        in.sessionValuationPermission = Permission_NoAccess;
    }, {"general_view"});
    row("no valuation for a plain asset", ObjectType_Asset, "4.3.4", [&](auto &in) {
        valuation(in);
        in.record.valItem = false;
    }, {"general_view"});
    row("inspections need 4.3.10", ObjectType_Asset, "4.3.9", [](auto &in) { in.record.permissionViewable = true; },
        {"general_view"});
    row("interval", ObjectType_StandardInspection, "4.4.3", none, {"general_view", "std_inspection_interval"});
    row("no interval on 4.4.2", ObjectType_StandardInspection, "4.4.2", none, {"general_view"});
    row("form configuration last", ObjectType_StandardAction, "4.2.9",
        [](auto &in) { in.builderTabs = {{"Documents", "Documents"}}; },
        {"general_view", "Documents", "form_configuration"});
    row("e-mail merge editor", ObjectType_EmailMergeEditor, "4.0.0",
        [](auto &in) { in.builderTabs = {{"Documents", "Documents"}}; },
        {"general_view", "work_form", "request_form", "Documents"});
    row("the opener's tabs only", ObjectType_Resource, "4.4.3", [](auto &in) {
        in.builderTabs = {{"Documents", "Documents"}};
        in.openerTabs = {{"Labour", "Labour"}, {"Equipment", "Equipment"}};
    }, {"Labour", "Equipment"});
    for (const Row &r : rows)
        EXPECT_EQ(ids(r.inputs), r.expected) << r.what;

    const std::vector<pages::TabEntry> defect = pages::assembleTabs(rows[0].inputs);
    EXPECT_EQ(defect[1].title, "User Fields");
    EXPECT_EQ(defect[1].formTabId, "attribute_set");
}

TEST(TabSetTest, ExcludedBuilderTabsMatchTitlesExactly)
{
    FormConfigAction configuration;
    configuration.add_excludetabs("Documents");
    configuration.add_excludetabs("Inspection History");
    configuration.add_excludetabs("actions");
    const auto action = [&](const char *version) {
        TabSetInputs inputs = inputsFor(ObjectType_Action, version);
        inputs.record.excludedTabs = pages::excludedTabsOf(configuration);
        inputs.builderTabs = {{"Documents", "Documents"}, {"Asset Inspections", "Inspection History"}, {"Actions", "Actions"}};
        return inputs;
    };
    EXPECT_EQ(ids(action("4.2.9")), (Ids{"general_view", "Actions"}));
    EXPECT_EQ(ids(action("4.2.8")), (Ids{"general_view", "Documents", "Asset Inspections", "Actions"}));

    // A preview reads its own form configuration, and shows every tab without one.
    TabSetInputs preview = action("4.4.3");
    preview.previewDialog = true;
    EXPECT_EQ(ids(preview).size(), 4u);
    FormConfig defectConfiguration;
    defectConfiguration.add_excludetabs("Actions");
    preview.hasPreviewFormConfig = true;
    preview.previewExcludedTabs = *pages::excludedTabsOf(defectConfiguration);
    EXPECT_EQ(ids(preview), (Ids{"general_view", "Documents", "Asset Inspections"}));

    // Assets have no form configuration.
    TabSetInputs asset = action("4.4.3");
    asset.type = ObjectType_Asset;
    EXPECT_EQ(ids(asset).size(), 4u);
    EXPECT_FALSE(pages::excludedTabsOf(Lock()));
}

TEST(TabSetTest, FirstTabFollowsTheCurrentObject)
{
    const auto recordKey = [](ObjectType type, int id, std::optional<ObjectType> second = std::nullopt) {
        std::optional<ObjectKey> key2;
        if (second)
            key2 = meta::objectKeyFor(*second, {.id = 7});
        return meta::RecordKey(meta::RecordType::Object, meta::objectKeyFor(type, {.id = id}), key2);
    };
    const Ids tabs{"general_view", "Documents", "Labour", "Materials", "Equipment", "Contractor", "Actions"};
    struct Row {
        const char *what;
        pages::CurrentObjectKeys keys;
        std::optional<std::string> view;
        std::optional<int> expected;
    };
    const std::vector<Row> rows{
        {"no last key: the view", {}, "Actions", 6},
        {"a view naming no tab", {}, "Nothing", std::nullopt},
        {"no view", {}, std::nullopt, std::nullopt},
        {"document", {std::nullopt, recordKey(ObjectType_Asset, 3, ObjectType_Document)}, "Actions", 1},
        {"diary entry", {std::nullopt, recordKey(ObjectType_Asset, 3, ObjectType_DiaryEntry)}, std::nullopt, 1},
        {"labour", {recordKey(ObjectType_Resource, 1, ObjectType_ResourceL), recordKey(ObjectType_Resource, 1, ObjectType_ResourceL)}, std::nullopt, 2},
        {"materials", {recordKey(ObjectType_Resource, 1, ObjectType_ResourceM), recordKey(ObjectType_Resource, 1, ObjectType_ResourceM)}, std::nullopt, 3},
        {"equipment", {recordKey(ObjectType_Resource, 1, ObjectType_ResourceE), recordKey(ObjectType_Resource, 1, ObjectType_ResourceE)}, std::nullopt, 4},
        {"contractor", {recordKey(ObjectType_Resource, 1, ObjectType_ResourceC), recordKey(ObjectType_Resource, 1, ObjectType_ResourceC)}, std::nullopt, 5},
        {"resource of another kind now current", {recordKey(ObjectType_Resource, 1, ObjectType_ResourceM), recordKey(ObjectType_Resource, 1, ObjectType_ResourceL)}, "Actions", 6},
        {"last key without second key", {std::nullopt, recordKey(ObjectType_Asset, 3)}, "Documents", 1},
    };
    for (const Row &r : rows)
        EXPECT_EQ(pages::selectedTabIndex(r.keys, r.view, tabs), r.expected) << r.what;
}

// An asset type holds the attribute set it uses as the set's key or as its id; both open the
// tab "Attribute Set".
TEST(TabRecordValues, TheAttributeSetIsReadFromAKeyOrAnId)
{
    const auto attributeIdOf = [](meta::ValuePtr value) {
        const meta::Record record(
            meta::RecordKey(meta::RecordType::Object, meta::objectKeyFor(ObjectType_AssetType, {.id = 4})),
            std::make_shared<const meta::RecordValue>(meta::RecordFieldMap{{"AttributeID", std::move(value)}}, ""),
            meta::Revision());
        return pages::tabRecordValues(record, {}).attributeId;
    };
    EXPECT_EQ(attributeIdOf(std::make_shared<const meta::KeyValue>(
                  std::make_shared<const ObjectKey>(meta::objectKeyFor(ObjectType_AttributeSet, {.id = 4})))),
              4);
    EXPECT_EQ(attributeIdOf(std::make_shared<const meta::IntegerValue>(3)), 3);
    EXPECT_EQ(attributeIdOf(nullptr), std::nullopt);
}

} // namespace
