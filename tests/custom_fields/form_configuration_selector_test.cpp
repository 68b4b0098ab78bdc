// The form configuration check list of standard actions and standard defects: the tabs and
// sections it lists, the names it will not let go, and what a toggle writes into the field.
#include "custom_fields_test_support.h"

#include "custom_fields/form_configuration_rules.h"
#include "custom_fields/form_configuration_selector.h"
#include "custom_fields/message_field.h"

#include "meta/metadata/field.h"
#include "meta/metadata/form_attribute.h"
#include "meta/metadata/form_tree_fields.h"
#include "meta/metadata/form_tree_group.h"
#include "meta/values/form_config_value.h"

#include "miravolt_software/api_v4/action_category.pb.h"
#include "miravolt_software/api_v4/standard_objects.pb.h"

#include <QCheckBox>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace form_configuration_selector_test {

using namespace custom_fields_testing;
using namespace custom_fields;
using namespace miravolt_api;
using Strings = std::vector<std::string>;

// The one string goes in as both the first and the third argument, so a test can ask for a field
// by the text it shows. Each sample field is a string field of ObjectType_Action, even in the
// trees built for a standard defect; besides the caption, just the two flags differ.
meta::Field field(const std::string &caption, bool hidden = false, bool required = false)
{
    return meta::Field(meta::FormAttribute::makeInline(
        caption, ValueType_String, caption,
        {.hidden = hidden, .objectType = ObjectType_Action, .required = required}));
}

std::shared_ptr<const meta::FormTreeFields> fields(const std::string &name, std::vector<meta::Field> items)
{
    return std::make_shared<const meta::FormTreeFields>(name, nullptr, std::nullopt, std::nullopt, std::move(items));
}

// The items are appended in the order given, and the section table is compared in order, so moving
// an item in a sample tree changes what the tests expect. The group is filled while mutable and
// handed out as const, because nodes are shared from then on.
std::shared_ptr<const meta::FormTreeGroup> group(const std::string &name,
                                                 std::vector<std::shared_ptr<const meta::FormTreeNode>> items)
{
    auto made = std::make_shared<meta::FormTreeGroup>(name);
    for (auto &item : items)
        made->append(std::move(item));
    return made;
}

// A form with a group whose first sub-group is titled like it, a hidden and a required
// field, "Completion" as group, sub-group and field caption, and user fields.
std::shared_ptr<const meta::FormTreeNode> sampleTree()
{
    // Many tests lean on these captions. "Due date" is the one required field, "Identity" is a
    // name that stays disabled, "Estimate" stands under a real sub-group and "Start date" under a
    // lifted one. For a standard action the five top-level nodes give four titles: "Completion"
    // drops out and "User Fields" gets the category's title.
    return group("Action",
                 {group("Details", {fields("Details", {field("Start date"), field("Secret", true), field("Due date", false, true)}),
                                    fields("Costs", {field("Estimate"), field("Completion")}),
                                    fields("Completion", {field("Completed by")})}),
                  fields("Completion", {field("Completion date")}),
                  fields("Notes", {field("Action notes"), field("Hidden notes", true)}),
                  group("User Fields", {fields("Texts", {field("User text 1")})}),
                  fields("Identity", {field("Action ID")})});
}

// The captions are not in alphabetical order, so a list that reads "Permit number", "Isolation
// required" also shows that the set's own order is kept. The same set serves as a direct argument
// and as the content of service replies.
AttributeSet permitSet()
{
    AttributeSet set;
    set.set_attributeid(7);
    set.add_fields()->set_caption("Permit number");
    set.add_fields()->set_caption("Isolation required");
    return set;
}

// The first group with that title is returned as a copy. A missing name records a failure without
// ending the test and gives an empty list, so a caller that goes on to index the result must check
// its size first.
SectionTable::SubGroups subGroupsOf(const SectionTable &table, const std::string &name)
{
    for (const auto &[title, subGroups] : table.groups)
        if (title == name)
            return subGroups;
    ADD_FAILURE() << "no group " << name;
    return {};
}

// Table order is kept, so comparing the result checks the order of the groups as well as their
// presence.
Strings groupTitles(const SectionTable &table)
{
    Strings out;
    for (const auto &[title, subGroups] : table.groups)
        out.push_back(title);
    return out;
}

TEST(FormConfigurationRulesTest, TheTabListsFollowTheConfiguredType)
{
    EXPECT_EQ(actionTypeTabList(),
              (Strings{"General Information", "Documents", "Related Items", "Actions", "Defects", "Requests",
                       "Succeeding Actions", "Preceding Actions", "Action Location", "Action Dates", "Diary Notes",
                       "Estimates and Costs"}));
    EXPECT_EQ(defectTypeTabList(), (Strings{"General Information", "Documents", "Related Items", "Actions",
                                            "Defect History", "Defect Location"}));
    EXPECT_EQ(tabListForObjectType(ObjectType_StandardAction), actionTypeTabList());
    EXPECT_EQ(tabListForObjectType(ObjectType_StandardDefect), defectTypeTabList());
    // The two functions treat an unlisted type differently: an asset gets no tabs at all, while
    // its preview form falls back to that of an action.
    EXPECT_TRUE(tabListForObjectType(ObjectType_Asset).empty());
    EXPECT_EQ(previewFormObjectType(ObjectType_StandardDefect), ObjectType_Defect);
    EXPECT_EQ(previewFormObjectType(ObjectType_StandardAction), ObjectType_Action);
    EXPECT_EQ(previewFormObjectType(ObjectType_Asset), ObjectType_Action);
}

TEST(FormConfigurationRulesTest, TheSectionTableLeavesOutCompletionAndHiddenFieldsAndLiftsASubGroupTitledLikeItsGroup)
{
    // "Secret" and "Hidden notes" are the hidden fields of the sample and must not turn up in any
    // list below. A required field such as "Due date" stays listed; it is merely named a second
    // time in requiredCaptions.
    const SectionTable table = buildSectionTable(*sampleTree(), ObjectType_StandardAction, permitSet());
    EXPECT_EQ(groupTitles(table), (Strings{"Details", "Notes", "Action Category User Fields", "Identity"}));
    const SectionTable::SubGroups details = subGroupsOf(table, "Details");
    // This has to be an ASSERT, since entries 0 and 1 are read next.
    ASSERT_EQ(details.size(), 2u) << "the sub-group \"Completion\" is left out";
    EXPECT_EQ(details[0].first, "") << "titled like its group: its fields stand directly under the group";
    EXPECT_EQ(details[0].second, (Strings{"Start date", "Due date"}));
    EXPECT_EQ(details[1].first, "Costs");
    EXPECT_EQ(details[1].second, (Strings{"Estimate"})) << "a field captioned \"Completion\" is left out";
    // "Notes" holds its fields directly, without a sub-group. It still comes out as one entry with
    // an empty title, the same shape as a lifted sub-group, so readers of the table need to handle
    // one form only.
    EXPECT_EQ(subGroupsOf(table, "Notes"), (SectionTable::SubGroups{{"", {"Action notes"}}}));
    EXPECT_EQ(table.requiredCaptions, (Strings{"Due date"}));

    // A standard action's user fields are its category's: each sub-group lists the set's
    // captions, not the form's own fields.
    EXPECT_EQ(subGroupsOf(table, "Action Category User Fields"),
              (SectionTable::SubGroups{{"Texts", {"Permit number", "Isolation required"}}}));
    // Without a category the sub-groups show their titles only.
    const SectionTable bare = buildSectionTable(*sampleTree(), ObjectType_StandardAction, AttributeSet());
    // The form's own "User text 1" is no fallback for the missing captions: "Texts" stays in the
    // table with an empty list.
    EXPECT_EQ(subGroupsOf(bare, "Action Category User Fields"), (SectionTable::SubGroups{{"Texts", {}}}));
}

TEST(FormConfigurationRulesTest, AStandardDefectsUserFieldsListTheFormsFieldsThenTheSetsAndDirectFieldsGiveWayToTheSet)
{
    const auto tree = group("Defect", {group("User Fields", {fields("Texts", {field("User text 1")})}),
                                       fields("User Fields", {field("User text 2")})});
    // The later "User Fields" replaces the earlier group of the same title.
    const SectionTable table = buildSectionTable(*tree, ObjectType_StandardDefect, permitSet());
    // Two things are checked at once. "Texts" is gone because the later node took the place of the
    // earlier one, and "User text 2" is gone because fields directly under "User Fields" are
    // replaced by the set's captions.
    EXPECT_EQ(subGroupsOf(table, "User Fields"), (SectionTable::SubGroups{{"", {"Permit number", "Isolation required"}}}));

    const auto grouped = group("Defect", {group("User Fields", {fields("Texts", {field("User text 1")})})});
    // With a sub-group in between, the set's captions are added after the form's own field instead
    // of replacing it. A standard action with the same shape would list the set's captions alone.
    EXPECT_EQ(subGroupsOf(buildSectionTable(*grouped, ObjectType_StandardDefect, permitSet()), "User Fields"),
              (SectionTable::SubGroups{{"Texts", {"User text 1", "Permit number", "Isolation required"}}}));
}

// The check list's state over a configuration kept in the test.
struct Editing {
    // Both callbacks hold `this`, so an Editing must stay where it was built and not be copied or
    // moved. Members are initialised in the order of their declaration, which puts `stored` in
    // place before `selection` receives a callback that reads it.
    explicit Editing(bool fieldsListed, FormConfig start = {}, ObjectType type = ObjectType_StandardAction)
        : stored(std::make_shared<const FormConfig>(std::move(start))),
          selection(type, sampleTree(), fieldsListed,
                    {.read = [this] { return stored; },
                     .write =
                         [this](const FormConfig &config) {
                             // Each write puts a new message in place of the old one instead of
                             // changing it, so a pointer read earlier keeps its old content. The
                             // counter lets a test tell "nothing was written" from "the same value
                             // was written again".
                             stored = std::make_shared<const FormConfig>(config);
                             ++writes;
                         }})
    {
    }

    // The pointer leads into `shown`, which every call fills anew, so it is good only until the
    // next call of row() or toggle(). Without a kind the first row of that name wins; pass the
    // kind where a tab and a section could share a name.
    const FilterRow *row(const std::string &name, std::optional<FilterItemKind> kind = std::nullopt)
    {
        shown = selection.rows();
        for (const FilterRow &entry : shown)
            if (entry.name == name && (!kind || entry.kind == *kind))
                return &entry;
        return nullptr;
    }
    void toggle(const std::string &name, FilterItemKind kind)
    {
        const FilterRow *found = row(name, kind);
        // A failed ASSERT leaves this helper only, not the calling test, which then goes on with
        // nothing toggled.
        ASSERT_NE(found, nullptr) << name;
        // The copy frees the arguments from `shown`, so the toggle does not depend on a row that a
        // later rebuild would replace.
        const FilterRow copy = *found;
        selection.toggle(copy.name, copy.listTitle, copy.kind);
    }
    static Strings list(const google::protobuf::RepeatedPtrField<std::string> &names) { return {names.begin(), names.end()}; }

    std::shared_ptr<const FormConfig> stored;
    int writes = 0;
    FormConfigurationSelection selection;
    std::vector<FilterRow> shown;
};

TEST(FormConfigurationRulesTest, TheFixedNamesAndRequiredCaptionsCannotBeToggled)
{
    Editing editing(true);
    // The three names are disabled on different grounds: a tab and a section whose names are
    // fixed, and a caption the form marks as required.
    for (const std::string name : {"General Information", "Identity", "Due date"}) {
        const FilterRow *row = editing.row(name);
        ASSERT_NE(row, nullptr) << name;
        EXPECT_TRUE(row->disabled) << name;
        // The kind is read from the row before toggle() runs and refills `shown`. The call goes
        // straight to the selection, past any greyed check box, so the zero writes below show that
        // the selection itself refuses a disabled name.
        editing.toggle(name, row->kind);
    }
    EXPECT_EQ(editing.writes, 0);
    ASSERT_NE(editing.row("Documents"), nullptr);
    EXPECT_FALSE(editing.row("Documents")->disabled);
    EXPECT_FALSE(editing.row("Start date")->disabled);
}

TEST(FormConfigurationRulesTest, TwoListsKeepTheirOwnDisabledNames)
{
    // Both lists come from the same sample and so have the same required caption. If the disabled
    // names were shared between lists, destroying the first could take "Due date" from the second.
    auto first = std::make_unique<Editing>(true);
    Editing second(true);
    first.reset();
    ASSERT_NE(second.row("Due date"), nullptr);
    EXPECT_TRUE(second.row("Due date")->disabled) << "closing one list leaves the other's required fields alone";
    // A new attribute set changes the user fields' captions; the required names taken from the
    // form have to survive that.
    second.selection.setAttributeSet(permitSet());
    EXPECT_TRUE(second.row("Due date")->disabled);
}

TEST(FormConfigurationRulesTest, UncheckingATabExcludesItOnceAndTheListsStaySorted)
{
    Editing editing(true);
    // Four toggles make four writes: "Documents" out, in again, out, then "Actions" out. The
    // stored list ends as "Actions", "Documents" although they were excluded the other way round,
    // so the order comes from sorting and not from appending.
    editing.toggle("Documents", FilterItemKind::Tab);
    EXPECT_FALSE(editing.row("Documents")->checked);
    editing.toggle("Documents", FilterItemKind::Tab);
    EXPECT_TRUE(editing.row("Documents")->checked);
    EXPECT_TRUE(editing.stored->excludetabs().empty());
    editing.toggle("Documents", FilterItemKind::Tab);
    editing.toggle("Actions", FilterItemKind::Tab);
    EXPECT_EQ(Editing::list(editing.stored->excludetabs()), (Strings{"Actions", "Documents"}));
    EXPECT_EQ(editing.writes, 4);
}

TEST(FormConfigurationRulesTest, OnServersListingFieldsAFieldGoesToTheFieldsAndAGroupNamedLikeAnExcludedFieldToTheGroups)
{
    FormConfig start;
    start.add_excludefields("Estimate");
    Editing editing(true, start);
    // Every kind of row is listed.
    EXPECT_EQ(editing.row("Costs")->kind, FilterItemKind::SubGroup);
    // Indent follows what is shown, not the depth in the tree: "Start date" sits in a sub-group
    // like "Estimate" does, but its sub-group has no row of its own, which gives 30 against 60.
    EXPECT_EQ(editing.row("Start date")->kind, FilterItemKind::Field);
    EXPECT_EQ(editing.row("Start date")->indent, 30) << "a lifted sub-group's fields stand directly under the group";
    EXPECT_EQ(editing.row("Estimate")->indent, 60);
    EXPECT_FALSE(editing.row("Estimate")->checked);

    editing.toggle("Start date", FilterItemKind::Field);
    // "Estimate" was in the configuration from the start and must still be there: a toggle adds to
    // the stored names and does not replace them.
    EXPECT_EQ(Editing::list(editing.stored->excludefields()), (Strings{"Estimate", "Start date"}));
    EXPECT_TRUE(editing.stored->excludegroups().empty());

    // The group "Action notes" does not exist; a group titled like an excluded field does.
    editing.toggle("Notes", FilterItemKind::Group);
    EXPECT_EQ(Editing::list(editing.stored->excludegroups()), (Strings{"Notes"}));
    // Two toggles of the same field cancel out, so both lists have to read as they did before the
    // pair.
    editing.toggle("Action notes", FilterItemKind::Field);
    editing.toggle("Action notes", FilterItemKind::Field);
    // The field was excluded: the second exclusion of its caption goes to the groups.
    EXPECT_EQ(Editing::list(editing.stored->excludefields()), (Strings{"Estimate", "Start date"}));
    EXPECT_EQ(Editing::list(editing.stored->excludegroups()), (Strings{"Notes"}));
}

TEST(FormConfigurationRulesTest, OnOlderServersOnlyTabsAndGroupsAreListedAndAnExcludedGroupShowsUnchecked)
{
    // With fieldsListed false the rows come down to tabs and groups. The loop checks that no
    // section row offers an expander, as there would be nothing to unfold.
    FormConfig start;
    start.add_excludegroups("Notes");
    Editing editing(false, start);
    Strings sections;
    for (const FilterRow &row : editing.selection.rows())
        if (row.listTitle != tabsTitle) {
            EXPECT_EQ(row.listTitle, sectionsTitle);
            EXPECT_EQ(row.kind, FilterItemKind::Group);
            EXPECT_FALSE(row.hasExpander);
            // One comparison covers all rows: "Notes" has to be unchecked and every other section
            // checked.
            EXPECT_EQ(row.checked, row.name != "Notes") << row.name;
            sections.push_back(row.name);
        }
    EXPECT_EQ(sections, (Strings{"Details", "Notes", "Action Category User Fields", "Identity"}));
    editing.toggle("Details", FilterItemKind::Group);
    // "Details" goes in before "Notes" by sorting. Rechecking "Notes" afterwards takes out that
    // name alone and leaves "Details" excluded.
    EXPECT_EQ(Editing::list(editing.stored->excludegroups()), (Strings{"Details", "Notes"}));
    editing.toggle("Notes", FilterItemKind::Group);
    EXPECT_EQ(Editing::list(editing.stored->excludegroups()), (Strings{"Details"}));
}

TEST(FormConfigurationRulesTest, AStoredDuplicateIsGoneAfterOneRecheck)
{
    FormConfig start;
    start.add_excludegroups("Notes");
    start.add_excludegroups("Notes");
    Editing editing(false, start);
    // One toggle has to remove both copies. If a single copy were taken out, the name would still
    // be excluded and the row would stay unchecked after the user checked it.
    editing.toggle("Notes", FilterItemKind::Group);
    EXPECT_TRUE(editing.stored->excludegroups().empty());
}

TEST(FormConfigurationRulesTest, AnExpanderHidesAndShowsTheChildren)
{
    Editing editing(true);
    ASSERT_TRUE(editing.row("Details")->hasExpander);
    editing.selection.toggleExpanded("Details");
    EXPECT_FALSE(editing.row("Details")->expanded);
    // Children of a folded group are absent from rows(), not merely marked as hidden, so a lookup
    // for "Costs" finds nothing until the group is unfolded again.
    EXPECT_EQ(editing.row("Costs"), nullptr);
    editing.selection.toggleExpanded("Details");
    EXPECT_NE(editing.row("Costs"), nullptr);
}

// The check list on a standard action's form, as the record form builds it.
class FormConfigurationSelectorTest : public CustomFieldsTest {
protected:
    // A category of 0 leaves the field unset in the record, which is the case of an action without
    // a category. Every form starts with "Diary Notes" excluded, so tests see one unchecked tab
    // before any toggle and expect that name to remain in what is written.
    std::unique_ptr<OpenForm> openStandardAction(int category, bool formLoaded = false)
    {
        StandardActionEntity entity;
        entity.set_stdactionid(1);
        entity.mutable_record()->mutable_stdactiondescription()->set_value("Service pump");
        if (category)
            entity.mutable_record()->mutable_actioncategory()->set_value(category);
        entity.mutable_record()->mutable_formconfiguration()->add_excludetabs("Diary Notes");
        const record::RecordFormDescription description = load(objectKey(ObjectType_StandardAction, 1), entity);
        auto form = std::make_unique<OpenForm>(description, store);
        // A controller whose form has loaded: the accessor finds the field there.
        if (formLoaded) {
            const meta::FieldState &state = form->state("FormConfiguration");
            form->controller()->items =
                std::vector<meta::FormFieldData>{{state.field(), "FormConfiguration", state.currentValue()}};
        }
        return form;
    }

    // Queue the reply or failure before calling this: the list sends its read and gets the answer
    // while the events are processed here. Queue it after the form is open, or the answer could be
    // used up by another call.
    StandardObjectFilterList *show(OpenForm &form)
    {
        feed = std::make_unique<testing_support::ScopedRecordStateFeed>(form.controller());
        auto *list = new StandardObjectFilterList(form.state("FormConfiguration"), form.controller());
        window.show(list);
        testing_support::processPendingEvents();
        return list;
    }

    static QWidget *rowNamed(QWidget *list, const QString &name)
    {
        for (QWidget *row : list->findChildren<QWidget *>("StandardActionFilterItem"))
            if (row->property("itemName").toString() == name)
                return row;
        return nullptr;
    }
    // A missing row counts as unchecked, so an expected false proves that a box is clear only
    // where the row is known to exist.
    static bool checkedRow(QWidget *list, const QString &name)
    {
        QWidget *row = rowNamed(list, name);
        return row && row->findChild<QCheckBox *>("FilterItemCheck")->isChecked();
    }

    std::size_t callsTo(const std::string &path)
    {
        std::size_t count = 0;
        for (const std::string &sent : paths())
            count += sent == path;
        return count;
    }

    std::unique_ptr<testing_support::ScopedRecordStateFeed> feed;
    Window window{QSize(600, 1400)};
};

TEST_F(FormConfigurationSelectorTest, TheListShowsTheCategoryCaptionsAndWritesAnUncheckedTab)
{
    const auto form = openStandardAction(1, true);
    ActionCategoryEntity category;
    category.mutable_categoryid()->set_value(1);
    *category.mutable_record()->mutable_attributeset() = permitSet();
    reply(category);
    StandardObjectFilterList *list = show(*form);
    EXPECT_TRUE(list->usesAccessor());
    // This must be an ASSERT: the next line takes size() - 1, which wraps round to a huge index
    // when no call was made. It also relies on the category read being the latest call.
    ASSERT_EQ(callsTo("/miravolt_api.ActionCategoryService/GetActionCategory"), 1u);
    EXPECT_EQ(request<google::protobuf::Int32Value>(calls().calls().size() - 1).value(), 1);

    QStringList headings;
    for (QLabel *heading : list->findChildren<QLabel *>("FilterListHeading"))
        headings << heading->text();
    EXPECT_EQ(headings, (QStringList{"Tabs", "Sections & Fields"}));
    EXPECT_FALSE(checkedRow(list, "Diary Notes"));
    EXPECT_TRUE(checkedRow(list, "Documents"));
    ASSERT_NE(rowNamed(list, "Action Category User Fields"), nullptr);
    EXPECT_NE(rowNamed(list, "Permit number"), nullptr);
    EXPECT_NE(rowNamed(list, "Isolation required"), nullptr);
    EXPECT_FALSE(rowNamed(list, "General Information")->findChild<QCheckBox *>("FilterItemCheck")->isEnabled());
    list->grab().save(QStringLiteral("form_configuration_selector.png"));

    // A tap on the row unchecks it; the field holds both tabs, sorted.
    QWidget *documents = rowNamed(list, "Documents");
    // The click is sent to the row widget itself, 5 pixels in from its right edge, so the row has
    // to act on the tap and not leave it to the check box.
    QTest::mouseClick(documents, Qt::LeftButton, {}, QPoint(documents->width() - 5, documents->height() / 2));
    testing_support::processPendingEvents();
    const auto written = currentMessage<FormConfig>(form->state("FormConfiguration"));
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(Strings(written->excludetabs().begin(), written->excludetabs().end()), (Strings{"Diary Notes", "Documents"}));
    // The row is looked up again by name and not through `documents`, because a change of the
    // field may have rebuilt the rows.
    EXPECT_FALSE(checkedRow(list, "Documents"));

    // A tap on a grey row changes nothing.
    QWidget *general = rowNamed(list, "General Information");
    QTest::mouseClick(general, Qt::LeftButton, {}, QPoint(general->width() - 5, general->height() / 2));
    testing_support::processPendingEvents();
    EXPECT_TRUE(checkedRow(list, "General Information"));
}

TEST_F(FormConfigurationSelectorTest, WithoutACategoryNoCallIsMadeAndOnOlderServersTheValueIsAFormConfigValue)
{
    // The version has to be set before the form is opened. It decides that the second heading
    // reads "Sections" and that the value is held as a FormConfigValue.
    connect("4.4.1");
    const auto form = openStandardAction(0);
    StandardObjectFilterList *list = show(*form);
    EXPECT_FALSE(list->usesAccessor());
    EXPECT_EQ(callsTo("/miravolt_api.ActionCategoryService/GetActionCategory"), 0u);
    EXPECT_EQ(list->findChildren<QLabel *>("FilterListHeading").back()->text(), "Sections");
    EXPECT_EQ(rowNamed(list, "Permit number"), nullptr);

    list->selection().toggle("Documents", tabsTitle, FilterItemKind::Tab);
    const meta::ValuePtr value = form->state("FormConfiguration").currentValue();
    // The value's class is checked apart from its content, since currentMessage() gives back a
    // FormConfig either way and would hide the difference.
    ASSERT_NE(std::dynamic_pointer_cast<const meta::FormConfigValue>(value), nullptr);
    const auto written = currentMessage<FormConfig>(form->state("FormConfiguration"));
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(Strings(written->excludetabs().begin(), written->excludetabs().end()), (Strings{"Diary Notes", "Documents"}));
}

TEST_F(FormConfigurationSelectorTest, AStandardDefectListsTheDefectsTabsAndItsOwnAttributeSetsCaptions)
{
    StandardDefectEntity entity;
    entity.set_stddefectid(1);
    entity.mutable_record()->mutable_stddefectdescription()->set_value("Leak");
    // A standard defect carries its attribute set in its own record, so the list asks for set 3
    // directly and never reads a category. The reply carries id 7, which does not matter here: the
    // captions are what is looked at.
    entity.mutable_record()->mutable_attributeset()->set_attributeid(3);
    const auto form = open(objectKey(ObjectType_StandardDefect, 1), entity);
    AttributeSetEntity answer;
    *answer.mutable_attributeset() = permitSet();
    reply(answer);
    StandardObjectFilterList *list = show(*form);
    ASSERT_EQ(callsTo("/miravolt_api.KnowledgeBaseService/GetAttributeSetById"), 1u);
    const auto query = request<GetAttributeSetQuery>(calls().calls().size() - 1);
    EXPECT_EQ(query.attributesetkey().objecttype(), ObjectType_AttributeSet);
    EXPECT_EQ(query.attributesetkey().int32value(), 3);
    EXPECT_EQ(query.attributetype(), ObjectType_AttributeSet);
    // The flag has to be left out of the query altogether; sending it as false would fail this
    // check.
    EXPECT_FALSE(query.has_includeunsetfields());

    EXPECT_EQ(list->selection().tabs(), defectTypeTabList());
    EXPECT_NE(rowNamed(list, "Defect History"), nullptr);
    EXPECT_EQ(rowNamed(list, "Diary Notes"), nullptr);
    EXPECT_NE(rowNamed(list, "User Fields"), nullptr) << "a standard defect's user fields keep their title";
    EXPECT_NE(rowNamed(list, "Permit number"), nullptr);
    EXPECT_EQ(callsTo("/miravolt_api.ActionCategoryService/GetActionCategory"), 0u);
}

TEST_F(FormConfigurationSelectorTest, AFailedCategoryReadSaysSoAndLeavesTheListUsable)
{
    const auto form = openStandardAction(1);
    // The failure is queued after the form has been opened, so it meets the category read and not
    // the loading of the action.
    fail(api::StatusCode::NotFound, QStringLiteral("No action category 1"));
    StandardObjectFilterList *list = show(*form);
    ASSERT_NE(list->failureLine(), nullptr);
    EXPECT_TRUE(list->failureLine()->isVisible());
    EXPECT_TRUE(list->failureLine()->text().contains("No action category 1")) << list->failureLine()->text().toStdString();
    EXPECT_EQ(rowNamed(list, "Permit number"), nullptr);
    // The toggle shows that a failed read costs the list just the category's captions: tabs can
    // still be excluded and the rows still follow the field.
    list->selection().toggle("Documents", tabsTitle, FilterItemKind::Tab);
    testing_support::processPendingEvents();
    EXPECT_FALSE(checkedRow(list, "Documents"));
}

} // namespace form_configuration_selector_test
