// The rules of the inspection inputs without a display: which view each history attribute
// gets and the query of its list; the due dates' "Clear" and "Undo" and what each edit writes;
// the asset priority hierarchy's key and rows; and the frequencies each edit writes back.
#include "custom_fields_test_support.h"

#include "custom_fields/inspection_frequencies_rules.h"
#include "custom_fields/inspection_history_rules.h"

#include "form/local_date_time.h"
#include "query/context_query.h"
#include "record/attribute_set.h"
#include "support/run_task.h"

#include "miravolt_software/api_v4/enumeration.pb.h"

#include <google/protobuf/util/time_util.h>

#include <gtest/gtest.h>

namespace {

using namespace miravolt_api;
using custom_fields_testing::dueDate;
using custom_fields::DueDateMenuEntry;
using custom_fields::InspectionDueDates;
using custom_fields::InspectionFrequencies;
using custom_fields::InspectionHistoryView;

// Builds keys for assets and for hierarchy nodes alike. The id may be negative: the hierarchy
// tests below pass -4 as the parent of the top nodes.
ObjectKey keyOf(ObjectType type, int id)
{
    ObjectKey key;
    key.set_objecttype(type);
    key.set_int32value(id);
    return key;
}

TEST(InspectionHistoryRules, EachAttributeNameChoosesItsView)
{
    // The context stays empty both for an attribute without a view and for the due dates, which do
    // have a view. The two are told apart by the view alone, so both members are checked.
    struct Case {
        std::string attribute;
        InspectionHistoryView view;
        std::string context;
    };
    // "Condition" is the beginning of the first name but gets no view, so a name has to match as a
    // whole and not by its prefix.
    const Case cases[] = {
        {"ConditionInspectionHistoryList", InspectionHistoryView::ConditionHistories, "AssetConditionHistoriesForAsset"},
        {"DefectInspectionHistoryList", InspectionHistoryView::DefectInspections, "DefectInspectionsForAsset"},
        {"AssetInspectionsDueDates", InspectionHistoryView::DueDates, ""},
        {"Condition", InspectionHistoryView::None, ""},
        {"", InspectionHistoryView::None, ""},
    };
    for (const Case &c : cases) {
        const custom_fields::InspectionHistoryChoice choice = custom_fields::inspectionHistoryChoice(c.attribute);
        EXPECT_EQ(choice.view, c.view) << c.attribute;
        EXPECT_EQ(choice.context, c.context) << c.attribute;
    }

    // A history list: the record's key, no second key, the context as value key.
    const ObjectKey asset = keyOf(ObjectType_Asset, 3);
    const query::ContextQuery history = custom_fields::inspectionListQuery("DefectInspectionsForAsset", asset, std::nullopt);
    EXPECT_EQ(history.context(), "DefectInspectionsForAsset");
    // ASSERT and not EXPECT, because the next line dereferences the key: a missing key has to end
    // the test here.
    ASSERT_TRUE(history.parameterObjectKey());
    EXPECT_EQ(history.parameterObjectKey()->int32value(), 3);
    EXPECT_FALSE(history.parameterObjectKey2());
    EXPECT_EQ(history.valueKey(), "DefectInspectionsForAsset");

    // The inspections of a due date: the standard inspection's key first, the asset's second.
    InspectionDueDateDetails entry;
    entry.mutable_standardinspectionid()->set_value(7);
    const ObjectKey standard = custom_fields::standardInspectionKey(entry);
    EXPECT_EQ(standard.objecttype(), ObjectType_StandardInspection);
    EXPECT_EQ(standard.int32value(), 7);
    // The order of the two keys matters. The type is checked on the first key and the id on the
    // second, so a swap shows: the first would then be an asset, and the second would carry 7
    // instead of 3.
    const query::ContextQuery made =
        custom_fields::inspectionListQuery(custom_fields::relatedAssetInspectionsContext, standard, asset);
    EXPECT_EQ(made.parameterObjectKey()->objecttype(), ObjectType_StandardInspection);
    EXPECT_EQ(made.parameterObjectKey2()->int32value(), 3);
}

// ---------------------------------------------------------------------------------------------

std::shared_ptr<const InspectionDueDates::Message> dueDates(std::vector<InspectionDueDateDetails> entries)
{
    // The entries keep their order in the message. The tests rely on it, since they address an
    // entry by its index and not by its inspection id.
    auto message = std::make_shared<InspectionDueDates::Message>();
    for (auto &entry : entries)
        *message->add_inspectionduedatedetails() = std::move(entry);
    return message;
}

// The annual inspection due 1 September 2024 and the quarterly survey without a date.
std::shared_ptr<const InspectionDueDates::Message> loadedDueDates()
{
    // Index 0 is the entry with a date and index 1 the one without. The tests below use these two
    // positions for the two starting states of a menu.
    return dueDates({dueDate(1, "Annual pump inspection", QDate(2024, 9, 1)),
                     dueDate(2, "Quarterly vibration survey", std::nullopt)});
}

// Gives the day in UTC, or nothing when the entry has no date. The picks in these tests are
// midnights in UTC, so reading them in local time could shift the day: west of Greenwich, 1
// September would come out as 31 August.
std::optional<QDate> dateOf(const InspectionDueDateDetails &entry)
{
    const std::optional<QDateTime> utc = form::LocalDateTime::fromTimestampValue(entry.nextinspectiondate()).utc();
    return utc ? std::optional<QDate>(utc->date()) : std::nullopt;
}

class DueDatesTest : public ::testing::Test {
protected:
    // Each message the edits hand out, oldest first. It is declared before the due dates because
    // their writer appends to it: members are built in this order and destroyed in reverse, so the
    // list outlives the object that writes to it.
    std::vector<std::shared_ptr<const InspectionDueDates::Message>> written;
    InspectionDueDates dates{loadedDueDates(), [this](auto message) { written.push_back(std::move(message)); }};
};

TEST_F(DueDatesTest, TheMenuOffersClearAndUndoAsTheEntryStands)
{
    using Menu = std::vector<DueDateMenuEntry>;
    const Menu clearOnly{DueDateMenuEntry::Clear};
    const Menu undoOnly{DueDateMenuEntry::Undo};
    const Menu both{DueDateMenuEntry::Clear, DueDateMenuEntry::Undo};
    // As loaded: a date can be cleared; an unchanged entry without one has no menu.
    EXPECT_EQ(dates.menu(0), clearOnly);
    EXPECT_EQ(dates.menu(1), Menu{});

    // One edit and what has to hold after it: the menu of the entry at the index, and the date it
    // shows, where nullopt means no date.
    struct Step {
        const char *what;
        std::function<void()> act;
        std::size_t index;
        Menu menu;
        std::optional<QDate> shown;
    };
    // The steps run in order on one object, and each starts from what the last one left. Entry 0
    // goes from 1 September to 15 October, back, to no date and back again; entry 1 goes from no
    // date to 1 July and back. Moving or dropping a step changes what the later ones should find.
    const Step steps[] = {
        {"a new pick", [&] { dates.pick(0, form::LocalDateTime::utcMidnight(QDate(2024, 10, 15))); }, 0, both,
         QDate(2024, 10, 15)},
        {"Undo", [&] { dates.run(0, DueDateMenuEntry::Undo); }, 0, clearOnly, QDate(2024, 9, 1)},
        {"Clear on the loaded date", [&] { dates.run(0, DueDateMenuEntry::Clear); }, 0, undoOnly, std::nullopt},
        {"Undo of the clear", [&] { dates.run(0, DueDateMenuEntry::Undo); }, 0, clearOnly, QDate(2024, 9, 1)},
        {"a first date for the survey", [&] { dates.pick(1, form::LocalDateTime::utcMidnight(QDate(2024, 7, 1))); }, 1,
         both, QDate(2024, 7, 1)},
        {"Undo back to no date", [&] { dates.run(1, DueDateMenuEntry::Undo); }, 1, Menu{}, std::nullopt},
    };
    for (const Step &step : steps) {
        // Taken before the edit, so that the check afterwards counts the messages of this step
        // alone.
        const std::size_t before = written.size();
        step.act();
        EXPECT_EQ(dates.menu(step.index), step.menu) << step.what;
        EXPECT_EQ(dateOf(dates.entries()[step.index]), step.shown) << step.what;
        // Every edit writes the whole list once, in its order.
        ASSERT_EQ(written.size(), before + 1) << step.what;
        const auto &message = *written.back();
        // A cleared entry stays in the list without its date, so the size is 2 even after "Clear".
        // The frequencies further down behave differently: there a cleared item leaves the list.
        ASSERT_EQ(message.inspectionduedatedetails_size(), 2) << step.what;
        EXPECT_EQ(message.inspectionduedatedetails(0).standardinspectionid().value(), 1);
        EXPECT_EQ(message.inspectionduedatedetails(1).standardinspectiondescription().value(), "Quarterly vibration survey");
        EXPECT_EQ(dateOf(message.inspectionduedatedetails(int(step.index))), step.shown) << step.what;
    }
    // The other entry kept its loaded date through every edit.
    EXPECT_EQ(dateOf(written.back()->inspectionduedatedetails(0)), QDate(2024, 9, 1));
}

TEST_F(DueDatesTest, ClearingThroughTheDateInputChangesNothing)
{
    // A default LocalDateTime carries no date, which is what an emptied date input would pass. The
    // pick is ignored without a write; a date is removed through the menu's "Clear" instead. The
    // menu without "Undo" shows that the entry still equals its loaded state.
    dates.pick(0, form::LocalDateTime());
    EXPECT_TRUE(written.empty());
    EXPECT_EQ(dateOf(dates.entries()[0]), QDate(2024, 9, 1));
    EXPECT_EQ(dates.menu(0), std::vector<DueDateMenuEntry>{DueDateMenuEntry::Clear});
}

TEST_F(DueDatesTest, OnlyTheEndOfARefreshFillsBothListsAgain)
{
    // Makes entry 0 differ from its baseline, so that "Undo" is offered. Without this edit the
    // menu would be the same before and after the refresh, and the check on it would prove
    // nothing.
    dates.pick(0, form::LocalDateTime::utcMidnight(QDate(2024, 10, 15)));
    int changes = 0;
    // Connected only after the pick, so the count covers the refresh calls alone.
    QObject::connect(&dates, &InspectionDueDates::changed, [&] { ++changes; });
    // The refreshed record holds the new date.
    const auto saved = dueDates({dueDate(1, "Annual pump inspection", QDate(2024, 10, 15)),
                                 dueDate(2, "Quarterly vibration survey", std::nullopt)});
    int reads = 0;
    // The value is passed as a function and not as a message, which lets the test count how often,
    // and at which call, the record is read.
    const auto value = [&] {
        ++reads;
        return saved;
    };
    // A false with no true before it is not the end of a refresh. Only the change from true to
    // false, made by the next two calls, reads the record.
    dates.refreshingSeen(false, value);
    dates.refreshingSeen(true, value);
    EXPECT_EQ(reads, 0) << "nothing is read before the refresh has ended";
    EXPECT_EQ(dates.menu(0), (std::vector<DueDateMenuEntry>{DueDateMenuEntry::Clear, DueDateMenuEntry::Undo}));
    dates.refreshingSeen(false, value);
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(dates.menu(0), std::vector<DueDateMenuEntry>{DueDateMenuEntry::Clear}) << "no Undo for what the record holds";
    // The baseline is what "Undo" goes back to. After the refresh it holds 15 October, so the
    // loaded 1 September can no longer be restored.
    EXPECT_EQ(dateOf(dates.baseline()[0]), QDate(2024, 10, 15));
    dates.refreshingSeen(false, value);
    EXPECT_EQ(reads, 1) << "once per refresh";

    // A refreshed record without due dates empties both lists.
    dates.refreshingSeen(true, value);
    // A null message counts as a record without due dates. The call with true just before is
    // needed, because a further false on its own would be ignored and the lists would stay filled.
    dates.refreshingSeen(false, [] { return std::shared_ptr<const InspectionDueDates::Message>(); });
    EXPECT_TRUE(dates.entries().empty());
    EXPECT_TRUE(dates.baseline().empty());
}

// ---------------------------------------------------------------------------------------------

record::AttributeSetModel assetSet(std::optional<int> priorityList)
{
    // Without a priority list the set still has a hierarchy field, but only the second one. This
    // lets the tests tell a missing priority field from a set without fields.
    AttributeSet set;
    set.set_attributeid(0);
    set.set_attributetype(ObjectType_Asset);
    if (priorityList) {
        AttributeSetField *field = set.add_fields();
        field->set_fieldname("SysUserHierarchy1");
        field->mutable_hierarchyvalue()->set_codelistid(*priorityList);
    }
    // Always present with list 9, so a lookup that took the wrong field would give -9 instead of
    // -4, or a key where none is expected.
    AttributeSetField *other = set.add_fields();
    other->set_fieldname("SysUserHierarchy2");
    other->mutable_hierarchyvalue()->set_codelistid(9);
    return record::AttributeSetModel({"Attribute1"}, set);
}

// The depth is given by hand and has to fit the parent: 1 under the list's root, 2 under a top
// node.
ObjectHeader node(int id, int parent, int depth, const std::string &name)
{
    ObjectHeader header;
    *header.mutable_objectkey() = keyOf(ObjectType_Hierarchy, id);
    *header.mutable_parentkey() = keyOf(ObjectType_Hierarchy, parent);
    header.set_depth(depth);
    header.set_objectname(name);
    return header;
}

// High (3), Low (1) with its children Pumps (12) and Mains (11), Medium (2), under list 4.
std::vector<ObjectHeader> priorities()
{
    // Deliberately unsorted: Pumps (12) comes before its parent Low (1) and before its sibling
    // Mains (11). The order of the rows therefore can't come from the order of this list.
    return {node(3, -4, 1, "High"), node(12, 1, 2, "Pumps"), node(1, -4, 1, "Low"), node(11, 1, 2, "Mains"),
            node(2, -4, 1, "Medium")};
}

// Lists only the rows shown at the moment, from top to bottom, so the children of a collapsed node
// are missing from it.
std::vector<std::string> names(const InspectionFrequencies &frequencies)
{
    std::vector<std::string> shown;
    for (const custom_fields::FrequencyRow &row : frequencies.rows())
        shown.push_back(row.node.objectname());
    return shown;
}

// Without a cycle the wrapper message stays unset, which is not the same as a cycle of 0: calling
// its mutable accessor would already make it present.
StdInspectionFrequency frequency(int node, std::optional<int> cycle, CalendarDurationUnit unit)
{
    StdInspectionFrequency item;
    item.set_hierarchyid(node);
    if (cycle)
        item.mutable_inspectioncycle()->set_value(*cycle);
    item.set_inspectioncycleunits(unit);
    return item;
}

// The field's value and every message written to it.
class FrequenciesTest : public ::testing::Test {
protected:
    // The members, the frequencies among them, are already built when this body runs, and the
    // value is set only here. That works because the frequencies hold a function that reads the
    // value, not the value itself.
    FrequenciesTest()
    {
        auto initial = std::make_shared<InspectionFrequencies::Message>();
        // High every 6 months, Mains (collapsed later) yearly, and a node the hierarchy lacks.
        *initial->add_items() = frequency(3, 6, CalendarDurationUnit_Month);
        *initial->add_items() = frequency(11, 1, CalendarDurationUnit_Year);
        *initial->add_items() = frequency(99, 2, CalendarDurationUnit_WeekOfYear);
        value = initial;
    }

    // The node ids of the written items, in order, with their cycles (0: none) and units.
    std::vector<std::tuple<int, int, CalendarDurationUnit>> items() const
    {
        std::vector<std::tuple<int, int, CalendarDurationUnit>> listed;
        for (const StdInspectionFrequency &item : value->items())
            listed.emplace_back(item.hierarchyid(), item.has_inspectioncycle() ? item.inspectioncycle().value() : 0,
                                item.inspectioncycleunits());
        return listed;
    }

    std::shared_ptr<const InspectionFrequencies::Message> value;
    int writes = 0;
    // The writer stores the message where the reader finds it, as a form field would. Each edit
    // therefore starts from the list the previous edit wrote, and the expected items of the steps
    // below build on each other.
    InspectionFrequencies frequencies{[this] { return value; },
                                      [this](auto message) {
                                          ++writes;
                                          value = std::move(message);
                                      }};
};

TEST(InspectionFrequencyRules, TheHierarchyKeyIsTheNegatedListOfTheFirstPriorityField)
{
    const std::optional<ObjectKey> key = custom_fields::priorityHierarchyKey(assetSet(4));
    ASSERT_TRUE(key);
    EXPECT_EQ(key->objecttype(), ObjectType_Hierarchy);
    EXPECT_EQ(key->int32value(), -4);
    // The second hierarchy field is in this set too, but it does not stand in for the missing
    // first one.
    EXPECT_FALSE(custom_fields::priorityHierarchyKey(assetSet(std::nullopt)));
}

TEST_F(FrequenciesTest, OnlyALoadedHierarchyEndsTheLoading)
{
    using Headers = std::optional<std::vector<ObjectHeader>>;
    // An empty set or empty headers stand for a loader that came back with nothing. In these cases
    // the state keeps loading and has no rows, even though the load itself has run.
    struct Case {
        const char *what;
        std::optional<record::AttributeSetModel> set;
        Headers headers;
        bool loading;
    };
    const Case cases[] = {
        {"no attribute set", std::nullopt, priorities(), true},
        {"no SysUserHierarchy1", assetSet(std::nullopt), priorities(), true},
        {"a failed hierarchy", assetSet(4), std::nullopt, true},
        {"the hierarchy", assetSet(4), priorities(), false},
    };
    for (const Case &c : cases) {
        // A new state for each case, since a hierarchy loaded once would hide a later failure. It
        // gets no writer, as nothing here is edited.
        InspectionFrequencies state([this] { return value; }, {});
        std::optional<ObjectKey> asked;
        // The loaders capture the case and the asked key by reference, and the key is checked
        // right afterwards, so the load has to be finished when runTask returns.
        testing_support::runTask(state.load(
            [&]() -> QCoro::Task<std::optional<record::AttributeSetModel>> { co_return c.set; },
            [&](ObjectKey root) -> QCoro::Task<Headers> {
                asked = root;
                co_return c.headers;
            }));
        EXPECT_EQ(state.loading(), c.loading) << c.what;
        EXPECT_EQ(state.rows().empty(), c.loading) << c.what;
        // Without an attribute set or without its priority field there is no root to ask for, so
        // the second loader must not run at all. A failed hierarchy was still asked for, with -4.
        if (c.set && custom_fields::priorityHierarchyKey(*c.set)) {
            ASSERT_TRUE(asked) << c.what;
            EXPECT_EQ(asked->int32value(), -4) << c.what;
        } else {
            EXPECT_FALSE(asked) << c.what;
        }
    }
}

TEST_F(FrequenciesTest, RowsFollowTheHierarchyOrderAndItsExpansion)
{
    // Top nodes High 3, Low 1, Medium 2: by id; Low's children follow it, by id.
    frequencies.setHierarchy(priorities());
    EXPECT_FALSE(frequencies.loading());
    // The top ids 1, 2, 3 give Low, Medium, High, and Low's children 11 and 12 come directly after
    // it. The row indexes used below follow from this: 0 Low, 1 Mains, 2 Pumps, 3 Medium, 4 High.
    EXPECT_EQ(names(frequencies), (std::vector<std::string>{"Low", "Mains", "Pumps", "Medium", "High"}));
    EXPECT_TRUE(frequencies.rows()[0].hasChildren);
    EXPECT_TRUE(frequencies.rows()[0].expanded);
    EXPECT_FALSE(frequencies.rows()[3].hasChildren);
    ASSERT_TRUE(frequencies.rows()[4].frequency);
    EXPECT_EQ(frequencies.rows()[4].frequency->inspectioncycle().value(), 6);
    EXPECT_TRUE(frequencies.rows()[1].frequency) << "Mains is yearly";
    EXPECT_FALSE(frequencies.rows()[0].frequency);

    // The argument is an index into the rows as they are shown now, not a node id. Once Low is
    // collapsed, row 1 is Medium and no longer Mains.
    frequencies.toggle(0);
    EXPECT_EQ(names(frequencies), (std::vector<std::string>{"Low", "Medium", "High"}));
    EXPECT_FALSE(frequencies.rows()[0].expanded);
    frequencies.toggle(1);
    EXPECT_EQ(names(frequencies), (std::vector<std::string>{"Low", "Medium", "High"})) << "Medium has no children";
    frequencies.toggle(0);
    EXPECT_EQ(names(frequencies), (std::vector<std::string>{"Low", "Mains", "Pumps", "Medium", "High"}));
    EXPECT_EQ(writes, 0) << "expanding writes nothing";
}

TEST_F(FrequenciesTest, EveryEditWritesTheWholeListKeepingTheItemsNotShown)
{
    frequencies.setHierarchy(priorities());
    frequencies.toggle(0); // Low collapsed: Mains (11) is not shown
    ASSERT_EQ(names(frequencies), (std::vector<std::string>{"Low", "Medium", "High"}));
    int focusDrops = 0;
    QObject::connect(&frequencies, &InspectionFrequencies::focusDropped, [&] { ++focusDrops; });
    using Item = std::tuple<int, int, CalendarDurationUnit>;
    // The items expected to survive the edits untouched: Mains is hidden under the collapsed Low,
    // and 99 has no node in the hierarchy. A list written from the visible rows alone would lose
    // both.
    const Item mains{11, 1, CalendarDurationUnit_Year};
    const Item unknown{99, 2, CalendarDurationUnit_WeekOfYear};
    const Item high{3, 6, CalendarDurationUnit_Month};
    // The focus drops are a running total over the steps, not a count for the single step.
    struct Step {
        const char *what;
        std::function<void()> act;
        std::vector<Item> items;
        int focusDrops;
    };
    EnumerationItem month;
    month.set_value(CalendarDurationUnit_Month);
    EnumerationItem unlisted;
    unlisted.set_value(42);
    // Rows are 0 Low, 1 Medium, 2 High. A first number for Medium appends {2, 6, Unknown}, and
    // later edits change that item in place. Unit 42 becomes Day. An empty text or "1.5" removes
    // the item with its unit. A unit alone makes an item without a cycle, listed as 0. Choosing a
    // unit drops the focus each time; typing a number does not, so the user can go on typing.
    const Step steps[] = {
        {"6 for Medium", [&] { frequencies.editEvery(1, "6"); },
         {high, mains, unknown, {2, 6, CalendarDurationUnit_Unknown}}, 0},
        {"8 for Medium", [&] { frequencies.editEvery(1, "8"); },
         {high, mains, unknown, {2, 8, CalendarDurationUnit_Unknown}}, 0},
        {"Months for Medium", [&] { frequencies.chooseUnit(1, month); },
         {high, mains, unknown, {2, 8, CalendarDurationUnit_Month}}, 1},
        {"a unit the enumeration lacks", [&] { frequencies.chooseUnit(1, unlisted); },
         {high, mains, unknown, {2, 8, CalendarDurationUnit_Day}}, 2},
        {"Medium cleared", [&] { frequencies.editEvery(1, ""); }, {high, mains, unknown}, 2},
        {"1.5 for High", [&] { frequencies.editEvery(2, "1.5"); }, {mains, unknown}, 2},
        {"a unit for Low without a number", [&] { frequencies.chooseUnit(0, month); },
         {mains, unknown, {1, 0, CalendarDurationUnit_Month}}, 3},
    };
    int expectedWrites = 0;
    for (const Step &step : steps) {
        step.act();
        // Exactly one write per step, also for the steps that remove an item.
        EXPECT_EQ(writes, ++expectedWrites) << step.what;
        EXPECT_EQ(items(), step.items) << step.what;
        EXPECT_EQ(focusDrops, step.focusDrops) << step.what;
    }
    // The rows show what was written: High lost its frequency, unit and all.
    EXPECT_FALSE(frequencies.rows()[2].frequency);
    EXPECT_FALSE(frequencies.rows()[1].frequency);
    // Expanding again shows Mains with its kept frequency.
    frequencies.toggle(0);
    // Row 1 is Mains again, no longer Medium. The yearly cycle was never edited, only carried
    // along in each written list.
    ASSERT_TRUE(frequencies.rows()[1].frequency);
    EXPECT_EQ(frequencies.rows()[1].frequency->inspectioncycle().value(), 1);
}

TEST_F(FrequenciesTest, AnOutsideChangeWithoutAPendingEditRebuildsTheRows)
{
    frequencies.setHierarchy(priorities());
    int rebuilds = 0;
    int focusDrops = 0;
    QObject::connect(&frequencies, &InspectionFrequencies::rowsChanged, [&] { ++rebuilds; });
    QObject::connect(&frequencies, &InspectionFrequencies::focusDropped, [&] { ++focusDrops; });
    // The new list has an item for Medium only, so a rebuild must both add a frequency to row 3
    // and take High's away from row 4.
    auto reset = std::make_shared<InspectionFrequencies::Message>();
    *reset->add_items() = frequency(2, 4, CalendarDurationUnit_Quarter);
    // Set directly and not through the writer, as a change from outside would be. The frequencies
    // learn of it only by the call to fieldChanged.
    value = reset;
    frequencies.fieldChanged(true);
    EXPECT_EQ(rebuilds, 0) << "a pending edit is the user's own";
    EXPECT_EQ(focusDrops, 0);
    // High still shows its old frequency, although the value no longer has one: with a pending
    // edit the rows are left as they are.
    EXPECT_TRUE(frequencies.rows()[4].frequency);
    frequencies.fieldChanged(false);
    EXPECT_EQ(rebuilds, 1);
    EXPECT_EQ(focusDrops, 1);
    EXPECT_FALSE(frequencies.rows()[4].frequency) << "High has none now";
    ASSERT_TRUE(frequencies.rows()[3].frequency);
    EXPECT_EQ(frequencies.rows()[3].frequency->inspectioncycleunits(), CalendarDurationUnit_Quarter);
    // Rebuilding only reads. If it wrote the list back, a change from outside would turn into an
    // edit.
    EXPECT_EQ(writes, 0);
}

} // namespace
