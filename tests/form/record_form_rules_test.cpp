// The rules that narrow a record form's items: groups by server version, permission and
// record content, the form configuration, the field filter, conditional hiding, and the
// layout's column, run, header and label rules.
#include "form/record_form_layout.h"
#include "form/record_form_rules.h"

#include "meta/log/console.h"
#include "meta/metadata/bad_attribute.h"
#include "meta/metadata/form_attribute.h"
#include "meta/metadata/form_tree_fields.h"
#include "meta/metadata/form_tree_group.h"
#include "meta/records/change.h"
#include "meta/records/revision.h"
#include "meta/values/boolean_value.h"
#include "meta/values/enumeration_value.h"
#include "meta/values/form_config_value.h"
#include "meta/values/integer_value.h"
#include "meta/values/key_value.h"
#include "meta/values/record_value.h"
#include "meta/values/string_value.h"
#include "support/run_task.h"

#include "record_form_fixture.h"

#include <gtest/gtest.h>

namespace {

using form::FormSessionFacts;
using form::RecordFormInputs;
using form::RecordFormLayout;
using form::RecordFormRules;
using miravolt_api::ObjectType;

using form_testing::objectKey;
using form_testing::serverOf;

// Runs the rules over small hand-made forms and compares the outcome with tables of cases. A case
// makes a TestForm, a record and the session facts of a server version; applyAll then writes into
// the form's collection, and the test reads its excludeGroups and hiddenFields. The layout tests
// mostly call static functions on items directly, and pass a rules object where the answer depends
// on the user. The rules work on the collection through a raw pointer, so the form must outlive
// them.
meta::ValuePtr keyValue(ObjectType type, int id)
{
    return std::make_shared<meta::KeyValue>(std::make_shared<miravolt_api::ObjectKey>(objectKey(type, id)));
}

// `fields` are the record's stored values and `changes` the pending edits kept beside them, so a
// test can let the two disagree. The key's id is always 7, as the cases differ by type and content
// only.
meta::Record recordOf(ObjectType type, meta::RecordFieldMap fields, meta::ChangeMap changes = {})
{
    return meta::Record(meta::RecordKey(meta::RecordType::Object, objectKey(type, 7)),
                        std::make_shared<const meta::RecordValue>(std::move(fields), ""), meta::Revision(),
                        std::move(changes));
}

// Path and caption are separate because the rules use both: a form configuration and a field
// filter name a field by its caption, while the hidden fields are kept by name.
std::shared_ptr<const meta::FormAttribute> attribute(const std::string &path, const std::string &caption,
                                                      meta::FormAttributeInlineOptions options = {})
{
    return meta::FormAttribute::makeInline(path, miravolt_api::ValueType_String, caption, std::move(options));
}

// A form with one group per name, each a field list of one text field (or of the given
// paths), with the given values.
struct TestForm {
    // A group without an entry in `paths` gets one field named after its index. Groups {"A", "B"}
    // with paths {{"X"}} give A the field X and B the field F1. Captions are the name followed by
    // " caption".
    explicit TestForm(const std::vector<std::string> &groups, const std::vector<std::vector<std::string>> &paths = {},
                      std::map<std::string, meta::ValuePtr> values = {})
    {
        auto root = std::make_shared<meta::FormTreeGroup>("form", nullptr, "test_form");
        for (std::size_t g = 0; g < groups.size(); ++g) {
            std::vector<meta::Field> fields;
            const auto names = g < paths.size() ? paths[g] : std::vector<std::string>{"F" + std::to_string(g)};
            for (const auto &name : names)
                fields.emplace_back(attribute(name, name + " caption"));
            // The fields node carries the group's name and hangs directly under the root, with no
            // group node between them.
            root->append(std::make_shared<const meta::FormTreeFields>(groups[g], root, "test_form", std::nullopt,
                                                                     std::move(fields)));
        }
        // The values are captured by copy, because the collection keeps the lookup after the
        // constructor's parameter is gone. A field without a value gives a null pointer, which the
        // rules must take as no value.
        items = std::make_shared<record::FormItemCollection>(root, [values](const record::FormFieldData &item) {
            const auto found = values.find(item.name());
            return found == values.end() ? meta::ValuePtr() : found->second;
        });
    }
    std::shared_ptr<record::FormItemCollection> items;
};

// The cases below share this list, so each is checked against a form that has every group they
// mention. "Identity" is only ever expected to stay.
const std::vector<std::string> allRuleGroups{
    "Costing Details",      "Icons",           "Priority Parameters",      "Asset Transactions",
    "Retirement Details",   "Schedule Configuration", "Attribute Set",     "Extension Configurations",
    "Flow Configurations",  "Modelling Parameters",   "Valuation Parameters", "Default User Fields",
    "Estimating Details",   "Identity"};

// `excluded` and `kept` need not cover the whole form; a group in neither list is not checked.
// `adjust` may be empty and is called only when set.
struct GroupCase {
    const char *name;
    ObjectType type;
    std::string version;
    meta::RecordFieldMap fields;
    std::vector<std::string> excluded;
    std::vector<std::string> kept;
    std::function<void(FormSessionFacts &)> adjust = {};
};

TEST(RecordFormRulesTest, GroupsLeftOutByVersionPermissionAndContent)
{
    auto features = std::make_shared<miravolt_api::AvailableFeatures>();
    features->set_quillancivicacrm(true);
    // Several cases stand in pairs on both sides of a version step: for an asset "Icons" is out on
    // 4.2.7 and in on 4.2.8. The step can depend on content too: "Schedule Configuration" is in
    // from 4.3.4 for ActionType 2, but only from 4.3.7 for ActionType 4. A resource loses
    // "Estimating Details" from 4.3.10 unless it has a parent, and a CParent of 0 counts as none.
    // An AttributeID that holds an empty key counts as no attribute set.
    const std::vector<GroupCase> cases{
        {"asset on 4.2.8", ObjectType::ObjectType_Asset, "4.2.8", {},
         {"Priority Parameters", "Extension Configurations", "Modelling Parameters", "Valuation Parameters",
          "Flow Configurations", "Retirement Details", "Asset Transactions", "Schedule Configuration"},
         {"Icons", "Identity", "Costing Details", "Attribute Set", "Estimating Details", "Default User Fields"}},
        {"asset on 4.2.7", ObjectType::ObjectType_Asset, "4.2.7", {}, {"Icons"}, {"Identity"}},
        {"asset on 4.2.0 (no costs yet)", ObjectType::ObjectType_Asset, "4.2.0", {}, {"Costing Details"}, {}},
        {"asset on 4.3.7", ObjectType::ObjectType_Asset, "4.3.7", {}, {},
         {"Icons", "Priority Parameters", "Extension Configurations", "Modelling Parameters", "Valuation Parameters"}},
        {"standard action below 4.3.7", ObjectType::ObjectType_StandardAction, "4.3.6", {},
         {"Icons", "Default User Fields"}, {}},
        {"standard action on 4.3.7", ObjectType::ObjectType_StandardAction, "4.3.7", {}, {},
         {"Icons", "Default User Fields"}},
        {"standard defect below 4.3.7", ObjectType::ObjectType_StandardDefect, "4.3.6", {}, {"Icons"},
         {"Default User Fields"}},
        {"cyclic action from 4.3.4", ObjectType::ObjectType_Action, "4.3.4",
         {{"ActionType", std::make_shared<meta::EnumerationValue>(2)}}, {}, {"Schedule Configuration"}},
        {"cyclic action on 4.3.3", ObjectType::ObjectType_Action, "4.3.3",
         {{"ActionType", std::make_shared<meta::EnumerationValue>(2)}}, {"Schedule Configuration"}, {}},
        {"log book action on 4.3.6", ObjectType::ObjectType_Action, "4.3.6",
         {{"ActionType", std::make_shared<meta::EnumerationValue>(4)}}, {"Schedule Configuration"}, {}},
        {"log book action on 4.3.7", ObjectType::ObjectType_Action, "4.3.7",
         {{"ActionType", std::make_shared<meta::EnumerationValue>(4)}}, {}, {"Schedule Configuration"}},
        {"action category without attribute set", ObjectType::ObjectType_ActionCategory, "4.4.3",
         {{"AttributeID", std::make_shared<meta::KeyValue>()}}, {"Attribute Set"}, {}},
        {"action category with attribute set", ObjectType::ObjectType_ActionCategory, "4.4.3",
         {{"AttributeID", keyValue(ObjectType::ObjectType_AttributeSet, 4)}}, {}, {"Attribute Set"}},
        {"resource from 4.3.10", ObjectType::ObjectType_ResourceC, "4.3.10", {}, {"Estimating Details"}, {}},
        {"resource below 4.3.10", ObjectType::ObjectType_ResourceC, "4.3.9", {}, {}, {"Estimating Details"}},
        {"resource with a parent", ObjectType::ObjectType_ResourceC, "4.3.10",
         {{"CParent", std::make_shared<meta::IntegerValue>(5)}}, {}, {"Estimating Details"}},
        {"resource with parent 0", ObjectType::ObjectType_ResourceC, "4.3.10",
         {{"CParent", std::make_shared<meta::IntegerValue>(0)}}, {"Estimating Details"}, {}},
        {"flows need a feature flag", ObjectType::ObjectType_Asset, "4.4.3", {}, {}, {"Flow Configurations"},
         [features](FormSessionFacts &facts) { facts.features = features; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, because the rules leave their result in the collection and one
        // case would otherwise see the exclusions of the one before.
        TestForm form(allRuleGroups);
        FormSessionFacts facts = serverOf(c.version);
        // Runs before the rules are made, so that they see the changed facts.
        if (c.adjust)
            c.adjust(facts);
        const meta::Record record = recordOf(c.type, c.fields);
        RecordFormRules(RecordFormInputs{}, facts, record, form.items.get()).applyAll();
        // All names are checked with EXPECT and printed on failure, so one run lists every wrong
        // group of a case.
        for (const auto &name : c.excluded)
            EXPECT_TRUE(form.items->excludeGroups.contains(name)) << name;
        for (const auto &name : c.kept)
            EXPECT_FALSE(form.items->excludeGroups.contains(name)) << name;
    }
}

// The rules run several times over one collection, as happens when a record is edited while its
// form is shown. They must therefore take a group out of the excluded set again and not only add
// to it.
TEST(RecordFormRulesTest, ScheduleConfigurationAndAttributeSetComeBackWithinOneCollection)
{
    TestForm form(allRuleGroups);
    const FormSessionFacts facts = serverOf("4.4.3");
    RecordFormInputs inputs;
    const meta::Record cyclic = recordOf(ObjectType::ObjectType_Action, {{"ActionType", std::make_shared<meta::EnumerationValue>(2)}});
    const meta::Record other = recordOf(ObjectType::ObjectType_Action, {{"ActionType", std::make_shared<meta::EnumerationValue>(1)}});
    // ActionType 1 puts the group into the excluded set; the run with ActionType 2 on the same
    // collection must remove it.
    RecordFormRules(inputs, facts, other, form.items.get()).applyAll();
    EXPECT_TRUE(form.items->excludeGroups.contains("Schedule Configuration"));
    RecordFormRules(inputs, facts, cyclic, form.items.get()).applyAll();
    EXPECT_FALSE(form.items->excludeGroups.contains("Schedule Configuration"));

    // A pending clear of the attribute set hides the group; a pending update shows it again.
    const meta::RecordFieldMap withSet{{"AttributeID", keyValue(ObjectType::ObjectType_AttributeSet, 4)}};
    // The stored value still holds attribute set 4. The pending clear has to win over it, or the
    // group would stay until the change is saved.
    const meta::Record cleared = recordOf(ObjectType::ObjectType_ActionCategory, withSet,
                                          meta::ChangeMap{{"AttributeID", std::make_shared<meta::Cleared>()}});
    RecordFormRules(inputs, facts, cleared, form.items.get()).applyAll();
    EXPECT_TRUE(form.items->excludeGroups.contains("Attribute Set"));
    // The reverse case: nothing is stored, and the pending update to key 9 alone is enough to
    // bring the group back.
    const meta::Record updated = recordOf(
        ObjectType::ObjectType_ActionCategory, {},
        meta::ChangeMap{{"AttributeID", std::make_shared<meta::Update>(keyValue(ObjectType::ObjectType_AttributeSet, 9))}});
    RecordFormRules(inputs, facts, updated, form.items.get()).applyAll();
    EXPECT_FALSE(form.items->excludeGroups.contains("Attribute Set"));
}

TEST(RecordFormRulesTest, PermissionRules)
{
    // Returns a function that turns the facts into those of a contractor with this id, so the
    // table can say contractor(8) where another row passes an empty function.
    const auto contractor = [](int id) {
        return [id](FormSessionFacts &facts) {
            facts.userIsContractor = true;
            facts.userContractorId = id;
        };
    };
    // `itemValues` are the values of the form's items, not of the record. The contractor rule
    // finds the contractor fields there, and the record of these cases has no fields at all.
    struct Case {
        const char *name;
        ObjectType type;
        std::map<std::string, meta::ValuePtr> itemValues;
        std::function<void(FormSessionFacts &)> adjust;
        bool costsShown;
    };
    // The user is contractor 8 in the contractor rows. Costs show when 8 is the contractor or the
    // sub-contractor of an action; with 3 as the contractor they do not. On an asset the matching
    // id does not help, and a user who is no contractor sees the costs without any match.
    const std::vector<Case> cases{
        {"contractor on their action", ObjectType::ObjectType_Action,
         {{"ContractorID", keyValue(ObjectType::ObjectType_Contractor, 8)}}, contractor(8), true},
        {"contractor as sub-contractor", ObjectType::ObjectType_Action,
         {{"ContractorID", keyValue(ObjectType::ObjectType_Contractor, 3)},
          {"SubContractorID", keyValue(ObjectType::ObjectType_Contractor, 8)}},
         contractor(8), true},
        {"contractor on another's action", ObjectType::ObjectType_Action,
         {{"ContractorID", keyValue(ObjectType::ObjectType_Contractor, 3)}}, contractor(8), false},
        {"contractor on an asset", ObjectType::ObjectType_Asset,
         {{"ContractorID", keyValue(ObjectType::ObjectType_Contractor, 8)}}, contractor(8), false},
        {"other user on any record", ObjectType::ObjectType_Asset, {}, [](FormSessionFacts &) {}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The second group exists to give the form items named ContractorID and SubContractorID;
        // without such items the given values would never be looked up.
        TestForm form({"Costing Details", "Costing"}, {{"F0"}, {"ContractorID", "SubContractorID"}}, c.itemValues);
        // Version 4.2.0 leaves the costs out by itself, so a later version is used to let the
        // contractor rule alone decide.
        FormSessionFacts facts = serverOf("4.2.1");
        c.adjust(facts);
        const meta::Record record = recordOf(c.type, {});
        RecordFormRules(RecordFormInputs{}, facts, record, form.items.get()).applyAll();
        EXPECT_EQ(!form.items->excludeGroups.contains("Costing Details"), c.costsShown);
    }

    // An empty `permission` stands for no session and differs from Permission_NotSet, which is a
    // permission that was read and grants nothing. Both are expected to hide the two groups.
    struct AssetCase {
        const char *name;
        std::optional<miravolt_api::Permission> permission;
        meta::RecordFieldMap fields;
        std::string version;
        bool transactions;
        bool retirement;
    };
    const auto status = [](const char *text) { return std::make_shared<meta::StringValue>(std::string(text)); };
    const auto flag = [](bool on) { return std::make_shared<meta::BooleanValue>(on); };
    // Transactions need a valuation asset, a permission of at least read-only and a status other
    // than "Proposed"; a disposed valuation asset keeps them. Retirement is the counterpart for a
    // disposed asset that is not a valuation asset, from 4.3.4, so no row expects both groups.
    // Leaving ValuationAsset out of the fields counts as not being one.
    const std::vector<AssetCase> assets{
        {"read-only valuation asset", miravolt_api::Permission_ReadOnly,
         {{"Status", status("Active")}, {"ValuationAsset", flag(true)}}, "4.3.4", true, false},
        {"edit permission", miravolt_api::Permission_Edit,
         {{"Status", status("Active")}, {"ValuationAsset", flag(true)}}, "4.3.4", true, false},
        {"proposed asset", miravolt_api::Permission_Edit,
         {{"Status", status("Proposed")}, {"ValuationAsset", flag(true)}}, "4.3.4", false, false},
        {"no permission", miravolt_api::Permission_NotSet,
         {{"Status", status("Active")}, {"ValuationAsset", flag(true)}}, "4.3.4", false, false},
        {"no session", std::nullopt, {{"Status", status("Active")}, {"ValuationAsset", flag(true)}}, "4.3.4", false,
         false},
        {"not a valuation asset", miravolt_api::Permission_Edit, {{"Status", status("Active")}}, "4.3.4", false,
         false},
        {"disposed valuation asset", miravolt_api::Permission_Edit,
         {{"Status", status("Disposed")}, {"ValuationAsset", flag(true)}}, "4.3.4", true, false},
        {"disposed plain asset", miravolt_api::Permission_Edit, {{"Status", status("Disposed")}}, "4.3.4", false,
         true},
        {"disposed plain asset on 4.3.3", miravolt_api::Permission_Edit, {{"Status", status("Disposed")}}, "4.3.3",
         false, false},
    };
    for (const auto &c : assets) {
        SCOPED_TRACE(c.name);
        // Each group gets a default field, F0 and F1, since only the groups matter to these cases.
        TestForm form({"Asset Transactions", "Retirement Details"});
        FormSessionFacts facts = serverOf(c.version);
        facts.assetValuationPermission = c.permission;
        const meta::Record record = recordOf(ObjectType::ObjectType_Asset, c.fields);
        RecordFormRules(RecordFormInputs{}, facts, record, form.items.get()).applyAll();
        EXPECT_EQ(!form.items->excludeGroups.contains("Asset Transactions"), c.transactions);
        EXPECT_EQ(!form.items->excludeGroups.contains("Retirement Details"), c.retirement);
    }
}

// Groups are given by name but fields by caption, which is how the rules match them: "Priority
// caption" is what excludes the field Priority.
std::shared_ptr<meta::FormConfigValue> configValue(std::vector<std::string> groups, std::vector<std::string> fields)
{
    auto config = std::make_shared<miravolt_api::FormConfig>();
    for (auto &group : groups)
        config->add_excludegroups(group);
    for (auto &field : fields)
        config->add_excludefields(field);
    return std::make_shared<meta::FormConfigValue>(config);
}

TEST(RecordFormRulesTest, FormConfigurationExcludesGroupsAndFields)
{
    struct Case {
        const char *name;
        ObjectType type;
        std::string version;
        bool groupOut;
        bool fieldOut;
    };
    // Excluding groups and excluding fields start at different versions. A defect on 4.4.2 loses
    // the group but keeps the field, and on 4.4.3 it loses both. For an action the groups start at
    // 4.2.9, and an asset keeps everything even on 4.4.3.
    const std::vector<Case> cases{
        {"defect on 4.4.2", ObjectType::ObjectType_Defect, "4.4.2", true, false},
        {"defect on 4.4.3", ObjectType::ObjectType_Defect, "4.4.3", true, true},
        {"action on 4.2.9", ObjectType::ObjectType_Action, "4.2.9", true, false},
        {"action on 4.2.8", ObjectType::ObjectType_Action, "4.2.8", false, false},
        {"asset ignores it", ObjectType::ObjectType_Asset, "4.4.3", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // "Costs" is excluded as a group and "Priority" as a field of the other group, so each
        // check can fail without the other.
        TestForm form({"Details", "Costs"}, {{"Description", "Priority"}, {"Cost"}});
        const meta::Record record =
            recordOf(c.type, {{"FormConfiguration", configValue({"Costs"}, {"Priority caption"})}});
        RecordFormRules(RecordFormInputs{}, serverOf(c.version), record, form.items.get()).applyAll();
        EXPECT_EQ(form.items->excludeGroups.contains("Costs"), c.groupOut);
        EXPECT_EQ(form.items->hiddenFields.contains("Priority"), c.fieldOut);
        // Description shares its group with the excluded field, so this shows that only the named
        // caption is hidden and not its neighbours.
        EXPECT_FALSE(form.items->hiddenFields.contains("Description"));
    }

    // A preview shows its own configuration; without one nothing is excluded by it.
    TestForm form({"Details", "Costs"}, {{"Description", "Priority"}, {"Cost"}});
    const meta::Record record =
        recordOf(ObjectType::ObjectType_Defect, {{"FormConfiguration", configValue({"Costs"}, {"Priority caption"})}});
    RecordFormInputs preview;
    // The record is a defect on 4.4.3, where the loop above lost both the group and the field.
    // With this flag the record's own configuration no longer counts.
    preview.isPreviewDialog = true;
    RecordFormRules(preview, serverOf("4.4.3"), record, form.items.get()).applyAll();
    EXPECT_FALSE(form.items->excludeGroups.contains("Costs"));
    EXPECT_FALSE(form.items->hiddenFields.contains("Priority"));
    // Names the other group and the other field than the record does, so a pass cannot come from
    // the record's configuration.
    preview.formConfig = *configValue({"Details"}, {"Cost caption"})->value();
    RecordFormRules(preview, serverOf("4.4.3"), record, form.items.get()).applyAll();
    EXPECT_TRUE(form.items->excludeGroups.contains("Details"));
    EXPECT_TRUE(form.items->hiddenFields.contains("Cost"));
}

// The fields node sits in a group node of the same name, one level deeper than in TestForm, so
// that the item's name need not equal the attribute's path. The configuration must be matched by
// caption and the field then hidden under the item's own name.
TEST(RecordFormRulesTest, AnExcludedFieldWithAnAliasIsHiddenByItsName)
{
    auto root = std::make_shared<meta::FormTreeGroup>("form", nullptr, "test_form");
    auto group = std::make_shared<meta::FormTreeGroup>("Details", root, "test_form");
    root->append(group);
    std::vector<meta::Field> fields;
    fields.emplace_back(attribute("Priority", "Priority caption"));
    group->append(std::make_shared<const meta::FormTreeFields>("Details", group, "test_form", std::nullopt, fields));
    record::FormItemCollection items(root, [](const record::FormFieldData &) { return meta::ValuePtr(); });
    const meta::Record record =
        recordOf(ObjectType::ObjectType_Action, {{"FormConfiguration", configValue({}, {"Priority caption"})}});
    RecordFormRules(RecordFormInputs{}, serverOf("4.4.3"), record, &items).applyAll();
    // Asserted before the item is indexed below; an empty list would make that access undefined.
    ASSERT_EQ(items.fieldItems().size(), 1u);
    // The expected name is read from the item instead of being written as "Priority", because the
    // hidden fields are compared with item names.
    EXPECT_TRUE(items.hiddenFields.contains(items.fieldItems()[0].name()));
    // Checks the effect as well as the entry: a name in the set that matched no item would leave
    // the field visible.
    EXPECT_TRUE(items.visibleFieldPositions().empty());
}

// The filter works the other way round from a form configuration: the listed captions are those
// that stay, and every other field of the form is hidden.
TEST(RecordFormRulesTest, FieldFilterShowsOnlyTheListedCaptions)
{
    // Wraps the maps into inputs that are otherwise at their defaults, so that the filter is the
    // only thing that differs from a plain form.
    const auto filterOf = [](std::vector<QVariantMap> maps) {
        RecordFormInputs inputs;
        inputs.filteredFormFieldsMap = QList<QVariantMap>(maps.begin(), maps.end());
        return inputs;
    };
    const meta::Record record = recordOf(ObjectType::ObjectType_Asset, {});
    {
        TestForm form({"Details"}, {{"A", "B", "C"}});
        // C is hidden beforehand and also listed in the filter. It must come back, which shows
        // that the filter starts from an empty set and does not add to the old one.
        form.items->hideField("C");
        const RecordFormInputs inputs = filterOf({{{"caption", "B caption"}}, {{"caption", "C caption"}}});
        RecordFormRules(inputs, serverOf("4.4.3"), record, form.items.get()).applyAll();
        EXPECT_TRUE(form.items->hiddenFields.contains("A"));
        EXPECT_FALSE(form.items->hiddenFields.contains("B"));
        EXPECT_FALSE(form.items->hiddenFields.contains("C"));
        // The form has no field of this name, yet it is in the set: conditional hiding adds names
        // without looking for an item, and it still applies after the filter.
        EXPECT_TRUE(form.items->hiddenFields.contains("ActualAge"));
    }
    {
        TestForm form({"Details"}, {{"A", "B"}});
        // A caption that matches no field still counts as a filter, so the whole form is hidden
        // rather than shown unfiltered.
        const RecordFormInputs inputs = filterOf({{{"caption", "nothing"}}});
        RecordFormRules(inputs, serverOf("4.4.3"), record, form.items.get()).applyAll();
        EXPECT_TRUE(form.items->visibleFieldPositions().empty());
    }
    {
        // Maps without a caption only empty the hidden fields.
        TestForm form({"Details"}, {{"A", "B"}});
        form.items->hideField("A");
        const RecordFormInputs inputs = filterOf({{{"name", "x"}}});
        // Calls this one step and not applyAll, which would add names such as ActualAge through
        // conditional hiding and so spoil the check for an empty set.
        RecordFormRules(inputs, serverOf("4.4.3"), record, form.items.get()).applyFilteredFieldMaps();
        EXPECT_TRUE(form.items->hiddenFields.empty());
    }
}

TEST(RecordFormRulesTest, ConditionalHiding)
{
    auto trim = std::make_shared<miravolt_api::AvailableFeatures>();
    trim->set_trimdocuments(true);
    const meta::Record record = recordOf(ObjectType::ObjectType_Action, {});
    TestForm form({"Details"}, {{"NewWorks", "UseTrimDocuments", "ActualAge"}});
    FormSessionFacts facts = serverOf("4.4.3");
    RecordFormRules(RecordFormInputs{}, facts, record, form.items.get()).applyAll();
    // Compares the whole set, so a name hidden by mistake fails the test as surely as a missing
    // one.
    EXPECT_EQ(form.items->hiddenFields, (std::unordered_set<std::string>{"NewWorks", "UseTrimDocuments", "ActualAge"}));

    TestForm shown({"Details"}, {{"NewWorks", "UseTrimDocuments", "ActualAge"}});
    facts.features = trim;
    // Two inputs differ from the first run: the facts now carry the features, and the last
    // argument is true. Together they free NewWorks and UseTrimDocuments, while ActualAge stays
    // hidden in both runs.
    RecordFormRules(RecordFormInputs{}, facts, record, shown.items.get(), true).applyAll();
    EXPECT_EQ(shown.items->hiddenFields, (std::unordered_set<std::string>{"ActualAge"}));
}

TEST(RecordFormRulesTest, ValuationAssetOfAnActionComesFromTheAssetHeader)
{
    // Counts how often the header is asked for, since some answers must be given without a
    // request.
    int fetches = 0;
    // Makes a fetch function that answers with a header of the given flag, or with no header when
    // the flag is empty. The returned lambda is a coroutine whose captures live in the lambda
    // object and not in the coroutine's frame, so that object has to stay alive until the task
    // ends.
    const auto header = [&fetches](std::optional<bool> valuation) {
        return [&fetches, valuation](std::int32_t) -> QCoro::Task<std::optional<miravolt_api::ObjectHeader>> {
            ++fetches;
            if (!valuation)
                co_return std::nullopt;
            miravolt_api::ObjectHeader found;
            found.set_isvaluation(*valuation);
            co_return found;
        };
    };
    // Waits for the answer, so the counter is up to date when the next line reads it. The asset id
    // 5 is arbitrary, as the fetch functions above ignore it.
    const auto run = [](ObjectType type, const std::string &version, form::AssetHeaderFetch fetch) {
        const FormSessionFacts facts = serverOf(version);
        return testing_support::runTask(form::getIsValuationAssetForAction(type, facts, 5, std::move(fetch)));
    };
    EXPECT_TRUE(run(ObjectType::ObjectType_Action, "4.3.4", header(true)));
    EXPECT_FALSE(run(ObjectType::ObjectType_Action, "4.3.4", header(false)));
    EXPECT_FALSE(run(ObjectType::ObjectType_Action, "4.3.3", header(true)));
    EXPECT_FALSE(run(ObjectType::ObjectType_Defect, "4.3.4", header(true)));
    // Four calls but two fetches: the version before 4.3.4 and the defect are answered with false
    // before the header is requested, although it would have said true.
    EXPECT_EQ(fetches, 2);
    // Must exist before the call below, so that the message logged during it is caught.
    meta::ConsoleCapture console;
    // A header that could not be read counts as not a valuation asset; the failure is only logged
    // and does not reach the caller.
    EXPECT_FALSE(run(ObjectType::ObjectType_Action, "4.3.4", header(std::nullopt)));
    EXPECT_TRUE(console.contains("Error loading asset header"));
}

TEST(RecordFormLayoutTest, ColumnsRunsAndHeaders)
{
    // The second column starts at a width of 800, or at 1000 when the second argument is true.
    // Each limit is tested one pixel below and exactly on it; the width of 1200 shows that there
    // is no third column at that size.
    EXPECT_EQ(RecordFormLayout::columnCount(799, false), 1);
    EXPECT_EQ(RecordFormLayout::columnCount(800, false), 2);
    EXPECT_EQ(RecordFormLayout::columnCount(1200, false), 2);
    EXPECT_EQ(RecordFormLayout::columnCount(999, true), 1);
    EXPECT_EQ(RecordFormLayout::columnCount(1000, true), 2);
    EXPECT_EQ(RecordFormLayout::columnCount(10, true), 1);

    TestForm form({"Details"}, {{"A", "B"}});
    const auto &a = form.items->fieldItems()[0];
    // Makes a header item of the given name; grouping into runs goes by this name, as the source
    // is the same for all of them.
    const auto header = [](std::string name) { return record::FormHeaderData{"test_form", std::move(name)}; };
    // An item before the first header, two groups of one name, another group.
    const std::vector<record::FormItemData> items{a, header("One"), a, header("Two"), a, header("One"), a};
    // The items are indexed 0 to 6, with headers at 1, 3 and 5. The field before the first header
    // forms a run of its own, {0}. The second "One" joins the first and takes its field along,
    // giving {1, 2, 5, 6} at the place where "One" first came up, and "Two" follows with {3, 4}.
    const auto runs = RecordFormLayout::runs(items);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0], (std::vector<std::size_t>{0}));
    EXPECT_EQ(runs[1], (std::vector<std::size_t>{1, 2, 5, 6}));
    EXPECT_EQ(runs[2], (std::vector<std::size_t>{3, 4}));

    const FormSessionFacts facts = serverOf("4.4.3");
    // A header of blanks only has nothing to show. The named header below depends on type and
    // version instead: it is hidden for a standard inspection on 4.4.3 but not on 4.4.2.
    EXPECT_TRUE(RecordFormLayout::shouldHideGroupHeaderView(header(" "), ObjectType::ObjectType_Asset, facts));
    EXPECT_TRUE(RecordFormLayout::shouldHideGroupHeaderView(header("Standard Inspection Details"),
                                                            ObjectType::ObjectType_StandardInspection, facts));
    EXPECT_FALSE(RecordFormLayout::shouldHideGroupHeaderView(header("Standard Inspection Details"),
                                                             ObjectType::ObjectType_StandardInspection, serverOf("4.4.2")));
    // A blank header does not count as a group, so a form with no other header has nothing to
    // expand or collapse and gets no buttons.
    EXPECT_FALSE(RecordFormLayout::showsControlButtons({header(" "), a}));
    EXPECT_TRUE(RecordFormLayout::showsControlButtons({header(" "), header("One")}));

    // The order is part of the check, since vectors are compared: "Preview Form" has to come
    // second, directly after "Refresh", and not at the end.
    EXPECT_EQ(RecordFormLayout::controlButtons(std::nullopt),
              (std::vector<QString>{"Refresh", "Expand All", "Collapse All"}));
    EXPECT_EQ(RecordFormLayout::controlButtons(std::string("form_configuration")),
              (std::vector<QString>{"Refresh", "Preview Form", "Expand All", "Collapse All"}));
    // The standard types drop the word "Standard" and use the title of the plain type.
    EXPECT_EQ(RecordFormLayout::previewTitle(ObjectType::ObjectType_StandardDefect), "Preview Defect Form");
    EXPECT_EQ(RecordFormLayout::previewTitle(ObjectType::ObjectType_StandardAction), "Preview Action Form");
}

TEST(RecordFormLayoutTest, AContractorNotOnTheActionLosesActualCostAndItsHeaderKeepsTheWiderMargin)
{
    // The visible items are header "Costs", ActualCost, header "Other" and Done, at the indexes 0
    // to 3.
    TestForm form({"Costs", "Other"}, {{"ActualCost"}, {"Done"}});
    const auto items = form.items->buildVisibleItems();
    FormSessionFacts facts = serverOf("4.4.3");
    facts.userIsContractor = true;
    facts.userContractorId = 8;
    const meta::Record record = recordOf(ObjectType::ObjectType_Action, {});
    // applyAll is never called here. The layout only asks the rules about the user, so the items
    // stay as they were built and both users below can be compared over the same list.
    const RecordFormRules rules(RecordFormInputs{}, facts, record, form.items.get());
    // Collects the positions of the headers, here 0 and 2, so that the field after a header can be
    // found at its index plus one.
    std::vector<std::size_t> headers;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (std::holds_alternative<record::FormHeaderData>(items[i]))
            headers.push_back(i);
    ASSERT_EQ(headers.size(), 2u);
    // The form has no contractor fields, so contractor 8 cannot be matched with the action and
    // counts as not being on it.
    EXPECT_TRUE(RecordFormLayout::hidesField(std::get<record::FormFieldData>(items[headers[0] + 1]), rules, facts));
    // ActualCost is the only field under "Costs". Once it is hidden the header has nothing below
    // it and needs the margin; "Other" still shows Done and does not.
    EXPECT_TRUE(RecordFormLayout::shouldAddBottomMarginForGroup(items, headers[0], rules, facts));
    EXPECT_FALSE(RecordFormLayout::shouldAddBottomMarginForGroup(items, headers[1], rules, facts));
    // A contractor may not edit an action not theirs, unless in a completion form.
    EXPECT_TRUE(RecordFormLayout::forcedReadOnly(RecordFormInputs{}, rules));
    RecordFormInputs completion;
    completion.isFromCompletionForm = true;
    // The rules are made again with the completion inputs, because they take the inputs when they
    // are constructed and the earlier object still has the default ones.
    EXPECT_FALSE(RecordFormLayout::forcedReadOnly(completion, RecordFormRules(completion, facts, record, form.items.get())));

    // The same record and items for a user who is no contractor: the cost field is shown again,
    // and with it the reason for the wider margin is gone.
    FormSessionFacts other = serverOf("4.4.3");
    const RecordFormRules plain(RecordFormInputs{}, other, record, form.items.get());
    EXPECT_FALSE(RecordFormLayout::hidesField(std::get<record::FormFieldData>(items[headers[0] + 1]), plain, other));
    EXPECT_FALSE(RecordFormLayout::shouldAddBottomMarginForGroup(items, headers[0], plain, other));
}

TEST(RecordFormLayoutTest, FullWidthFieldsAndInputChoice)
{
    auto root = std::make_shared<meta::FormTreeGroup>("form", nullptr, "test_form");
    std::vector<meta::Field> fields;
    // The input type is the only relevant difference between the two fields; both are strings, so
    // the full width comes from "multiline_text" and not from the value type.
    fields.emplace_back(attribute("Notes", "Notes", {.inputType = std::string("multiline_text")}));
    fields.emplace_back(attribute("Name", "Name"));
    root->append(std::make_shared<const meta::FormTreeFields>("Details", root, "test_form", std::nullopt, fields));
    record::FormItemCollection items(root, [](const record::FormFieldData &) { return meta::ValuePtr(); });
    EXPECT_TRUE(RecordFormLayout::isFullWidthField(items.fieldItems()[0]));
    EXPECT_FALSE(RecordFormLayout::isFullWidthField(items.fieldItems()[1]));

    using K = form::RecordInputKind;
    // The last column says whether the input takes the focus. Decimal and String share the text
    // input, while Code and CodeList have a kind each. The kinds for dates, booleans, enumerations
    // and styles do not take the focus.
    const std::vector<std::tuple<miravolt_api::ValueType, K, bool>> table{
        {miravolt_api::ValueType_Date, K::Date, false},          {miravolt_api::ValueType_DateTime, K::DateTime, false},
        {miravolt_api::ValueType_Boolean, K::Boolean, false},    {miravolt_api::ValueType_Code, K::Code, true},
        {miravolt_api::ValueType_CodeList, K::CodeList, true},   {miravolt_api::ValueType_Enumeration, K::Enumeration, false},
        {miravolt_api::ValueType_Hierarchy, K::Hierarchy, true}, {miravolt_api::ValueType_ObjectKey, K::ObjectKey, true},
        {miravolt_api::ValueType_Style, K::Style, false},        {miravolt_api::ValueType_Decimal, K::Text, true},
        {miravolt_api::ValueType_String, K::Text, true},
    };
    for (const auto &[type, kind, focus] : table) {
        const auto choice = form::selectRecordInput(type);
        EXPECT_EQ(choice.kind, kind) << miravolt_api::ValueType_Name(type);
        EXPECT_EQ(choice.takesFocus, focus) << miravolt_api::ValueType_Name(type);
    }
}

TEST(RecordFormLayoutTest, LabelsAndUserFieldNames)
{
    // "Sys" becomes "System" only before a capital: "SysAdmin" changes, "Systems" does not. A
    // space goes before a capital or a digit inside the name, so "SysCondition2" ends in
    // "Condition 2". The first letter keeps its case, as "pipe Diameter" shows, and a name of
    // blanks gives an empty label.
    const std::vector<std::pair<std::string, std::string>> names{
        {"SysCondition2", "System Condition 2"}, {"SysAdmin", "System Admin"}, {"Systems", "Systems"},
        {"pipeDiameter", "pipe Diameter"},      {"   ", ""},                  {"", ""}};
    for (const auto &[in, out] : names)
        EXPECT_EQ(form::formatUserFieldLabel(in), out) << in;

    // A field whose attribute could not be resolved shows the reason in its label, so the error is
    // visible in the form; an empty reason is replaced by "missing label".
    EXPECT_EQ(form::RecordLabelRules::text(meta::Field(std::make_shared<meta::BadAttribute>("no such path"))),
              "<error: no such path>");
    EXPECT_EQ(form::RecordLabelRules::text(meta::Field(std::make_shared<meta::BadAttribute>(""))),
              "<error: missing label>");
    // The caption "T" is given on purpose: this field goes without a label because of its path,
    // even though it has a caption.
    EXPECT_TRUE(form::RecordLabelRules::hasNoLabel(meta::Field(attribute("AssetValuationTransactions", "T"))));
    EXPECT_EQ(form::RecordLabelRules::text(meta::Field(attribute("Name", "The name"))), "The name");
}

} // namespace
