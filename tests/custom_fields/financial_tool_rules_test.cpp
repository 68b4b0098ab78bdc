// The rules of the financial tools' inputs without a display: the stored posting parameters
// and the slots they fill, the summary fields each choice and level writes, the value
// transaction types and batch revaluation options each tick writes, and the preference each
// tool keeps its filter under.
#include "custom_fields/financial_tool_rules.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace financial_tool_rules_test {

using namespace miravolt_api;
using custom_fields::BatchRevaluationSelection;
using custom_fields::PostValParameters;
using custom_fields::SummaryFieldDefinition;
using custom_fields::SummaryFieldSlots;
using custom_fields::ValueTransactionSelection;

// The display text is set to the name plus " shown", so a test that expects "Assets.Location" also
// proves that the display text is not used.
SummaryField summaryField(int id, const std::string &query, const std::string &name, const std::string &codeField = {},
                          std::optional<int> level = std::nullopt)
{
    SummaryField field;
    field.set_fieldid(id);
    field.set_display(name + " shown");
    field.set_queryname(query);
    field.set_fieldname(name);
    field.set_codefield(codeField);
    if (level)
        field.mutable_level()->set_value(*level);
    return field;
}

// "Not set", a hierarchy field 12, a plain field 40, a hierarchy 41, a list field 50.
SummaryViewFieldsData listed()
{
    // choose() and slotDefinition() work with positions in this list, not ids: position 1 is field
    // 12, 2 is 40, 3 is 41 and 4 is 50. Only 41 arrives with a level. A new entry in the middle
    // would shift the numbers used in the tests.
    SummaryViewFieldsData data;
    *data.add_summaryfields() = summaryField(0, "", "");
    *data.add_summaryfields() = summaryField(12, "Assets", "SysUserHierarchy1", "Hierarchy");
    *data.add_summaryfields() = summaryField(40, "Assets", "AssetTypeID");
    *data.add_summaryfields() = summaryField(41, "Assets", "FunctionID", "Hierarchy", 3);
    *data.add_summaryfields() = summaryField(50, "Assets", "UserList2");
    return data;
}

// (FieldID, level, or -1 without a Level) of what was written.
std::vector<std::pair<int, int>> written(const SummaryViewFieldsData &data)
{
    std::vector<std::pair<int, int>> out;
    for (const SummaryField &field : data.summaryfields())
        out.emplace_back(field.fieldid(), field.has_level() ? field.level().value() : -1);
    return out;
}

// Records a copy of each written message, so the tests can check both what was written and how
// often. The callback holds this, so the fixture must not be copied or moved while in use, and
// writes is declared before slots so that it exists first and is destroyed last.
struct SlotsFixture {
    std::vector<SummaryViewFieldsData> writes;
    SummaryFieldSlots slots{[this](std::shared_ptr<const SummaryViewFieldsData> value) { writes.push_back(*value); }};

    // Loading the definitions writes nothing; the check for exactly one write after applyPairs
    // counts on that.
    SlotsFixture() { slots.setDefinitions(listed()); }
    std::vector<std::pair<int, int>> last() const { return written(writes.back()); }
};

using Pairs = std::vector<std::pair<int, int>>;

TEST(PostValParameters, TheStoredTextGivesTwoDatesAndPairsOfFieldAndLevel)
{
    struct Case {
        std::string stored;
        std::optional<QDate> opening;
        std::optional<QDate> closing;
        Pairs pairs;
    };
    // Blanks around parts are ignored. Parts that are no whole number are dropped before pairing,
    // not after: "x; 12; 2.5; 3" leaves 12 and 3, which become field 12 at level 3. A number left
    // over, as 40 in the second case, is dropped. Dates count only together: when one is missing
    // or bad, both are empty, though the field pairs are still read. The day may have one digit,
    // the month needs two, and 31/02 is refused because no such day exists.
    const Case cases[] = {
        {"1/07/2023; 30/06/2024; 12; 2; 40; 0", QDate(2023, 7, 1), QDate(2024, 6, 30), {{12, 2}, {40, 0}}},
        {" 1/07/2023 ;30/06/2024;12;2;40", QDate(2023, 7, 1), QDate(2024, 6, 30), {{12, 2}}},
        {"1/07/2023; 30/06/2024; x; 12; 2.5; 3", QDate(2023, 7, 1), QDate(2024, 6, 30), {{12, 3}}},
        {"01/07/2023; 30/06/2024", QDate(2023, 7, 1), QDate(2024, 6, 30), {}},
        {"1/07/2023; 2024-06-30; 12; 2", std::nullopt, std::nullopt, {{12, 2}}},
        {"1/7/2023; 30/06/2024", std::nullopt, std::nullopt, {}},
        {"1/07/2023; 31/02/2024", std::nullopt, std::nullopt, {}},
        {"1/07/2023", std::nullopt, std::nullopt, {}},
        {"", std::nullopt, std::nullopt, {}},
    };
    for (const Case &c : cases) {
        const PostValParameters parsed = PostValParameters::parse(c.stored);
        EXPECT_EQ(parsed.opening, c.opening) << c.stored;
        EXPECT_EQ(parsed.closing, c.closing) << c.stored;
        EXPECT_EQ(parsed.pairs, c.pairs) << c.stored;
    }
}

TEST(SummaryFieldDefinitions, FlagsAndTextFollowTheNamesNotTheServersFlags)
{
    struct Case {
        SummaryField field;
        bool hierarchy;
        bool list;
        QString text;
    };
    // The server marks this field as both hierarchy and list, but it has no code field and its
    // name does not make it either, so both flags must come out false.
    SummaryField flagged = summaryField(40, "Assets", "AssetTypeID");
    flagged.set_ishierarchy(true);
    flagged.set_islist(true);
    // Fields 0 and 12 differ only in the id, yet 0 is no hierarchy and reads "Not set". With the
    // same code field "Codes", 13 is a hierarchy by its name, despite the capitals, and 14 only a
    // list. A code field of spaces counts as none, so 15 is neither; 16 has none at all but is a
    // list by its name.
    const Case cases[] = {
        {summaryField(0, "Assets", "SysUserHierarchy1", "Hierarchy"), false, true, QStringLiteral("Not set")},
        {summaryField(12, "Assets", "SysUserHierarchy1", "Hierarchy"), true, true, QStringLiteral("Assets.SysUserHierarchy1")},
        {summaryField(13, "Assets", "SYSUSERHIERARCHY2", "Codes"), true, true, QStringLiteral("Assets.SYSUSERHIERARCHY2")},
        {summaryField(14, "Assets", "Location", "Codes"), false, true, QStringLiteral("Assets.Location")},
        {summaryField(15, "Assets", "sysuser", "   "), false, false, QStringLiteral("Assets.sysuser")},
        {summaryField(16, "Assets", "MyUserList3"), false, true, QStringLiteral("Assets.MyUserList3")},
        {flagged, false, false, QStringLiteral("Assets.AssetTypeID")},
    };
    for (const Case &c : cases) {
        const SummaryFieldDefinition definition(c.field);
        EXPECT_EQ(definition.isHierarchy(), c.hierarchy) << c.field.ShortDebugString();
        EXPECT_EQ(definition.isList(), c.list) << c.field.ShortDebugString();
        EXPECT_EQ(definition.text(), c.text);
        EXPECT_EQ(definition.toApi().ishierarchy(), c.hierarchy);
        EXPECT_EQ(definition.toApi().islist(), c.list);
    }
    EXPECT_EQ(SummaryFieldDefinition(summaryField(40, "Assets", "AssetTypeID")).level, 0) << "an absent Level reads as 0";
}

TEST(SummaryFieldSlots, StoredPairsFillTheSlotsInOrderSkippingUnknownFields)
{
    struct Case {
        Pairs pairs;
        // Positions in the loaded list, with {} for an empty slot; the first element is slot 1.
        std::vector<std::optional<std::size_t>> slots;
        std::vector<QString> levels;
        Pairs written;
    };
    // An unknown id such as 99 is skipped without leaving a gap, so 40 takes slot 1. The fifth
    // pair finds no slot free and has no effect: field 12 keeps level 1 and does not get 5. A pair
    // with id 0 does take a slot, here slot 1, but is left out of what is written. A level of 0
    // shows as empty text, while 40 at level 7 shows 7 although it is no hierarchy field.
    const Case cases[] = {
        // The stored value of the demo user: 12 with level 2 and 40 with level 0.
        {{{12, 2}, {40, 0}}, {1, 2, {}, {}}, {"2", "", "", ""}, {{12, 2}, {40, 0}}},
        {{{99, 1}, {40, 0}, {12, 4}}, {2, 1, {}, {}}, {"", "4", "", ""}, {{40, 0}, {12, 4}}},
        {{{12, 1}, {40, 0}, {41, 2}, {50, 0}, {12, 5}}, {1, 2, 3, 4}, {"1", "", "2", ""}, {{12, 1}, {40, 0}, {41, 2}, {50, 0}}},
        {{{0, 0}, {40, 7}}, {0, 2, {}, {}}, {"", "7", "", ""}, {{40, 7}}},
    };
    for (const Case &c : cases) {
        SlotsFixture fixture;
        fixture.slots.applyPairs(c.pairs);
        for (int slot = 1; slot <= 4; ++slot) {
            EXPECT_EQ(fixture.slots.slotDefinition(slot), c.slots[std::size_t(slot - 1)]) << "slot " << slot;
            EXPECT_EQ(fixture.slots.levelText(slot), c.levels[std::size_t(slot - 1)]) << "slot " << slot;
        }
        // The pairs together cause one write, not one per slot. The check also guards last(),
        // which needs a write to read.
        ASSERT_EQ(fixture.writes.size(), 1u);
        EXPECT_EQ(fixture.last(), c.written);
    }
}

TEST(SummaryFieldSlots, SlotsFillInOrderAndNotSetEmptiesTheRest)
{
    SlotsFixture fixture;
    SummaryFieldSlots &slots = fixture.slots;
    EXPECT_EQ(SummaryFieldSlots::hint(3), "Choose Summary Field 3");
    EXPECT_FALSE(slots.slotReadOnly(1));
    for (int slot = 2; slot <= 4; ++slot)
        EXPECT_TRUE(slots.slotReadOnly(slot)) << "slot " << slot << " waits for slot 1";
    slots.applyPairs({{12, 2}, {40, 0}, {41, 3}});
    EXPECT_FALSE(slots.slotReadOnly(4));

    // "Not set" (FieldID 0) in slot 2 empties slots 2 to 4 and writes slot 1 alone.
    slots.choose(2, 0);
    EXPECT_EQ(slots.slotDefinition(2), std::nullopt);
    EXPECT_EQ(slots.slotDefinition(3), std::nullopt);
    EXPECT_EQ(slots.slotDefinition(4), std::nullopt);
    EXPECT_EQ(slots.levelText(3), "");
    EXPECT_TRUE(slots.slotReadOnly(3));
    EXPECT_EQ(fixture.last(), (Pairs{{12, 2}}));

    // A hierarchy field shows its own level; a plain one an empty, read-only level box.
    slots.choose(2, 3);
    EXPECT_EQ(slots.levelText(2), "3");
    EXPECT_FALSE(slots.levelReadOnly(2));
    slots.choose(3, 2);
    EXPECT_EQ(slots.levelText(3), "");
    EXPECT_TRUE(slots.levelReadOnly(3));
    EXPECT_EQ(fixture.last(), (Pairs{{12, 2}, {41, 3}, {40, 0}}));

    // Choosing no entry empties the slot.
    slots.choose(1, std::nullopt);
    // Emptying slot 1 empties the slots after it too, and the result is written as an empty list.
    EXPECT_EQ(fixture.last(), Pairs{});
    EXPECT_TRUE(slots.slotReadOnly(2));
}

TEST(SummaryFieldSlots, ALevelBelongsToItsFieldAndOnlyAHierarchyFieldTakesOne)
{
    SlotsFixture fixture;
    SummaryFieldSlots &slots = fixture.slots;
    slots.applyPairs({{12, 2}, {40, 0}});
    const std::size_t writes = fixture.writes.size();
    slots.editLevel(2, QStringLiteral("5"));
    EXPECT_EQ(fixture.writes.size(), writes) << "a plain field's level changes nothing";
    EXPECT_EQ(slots.levelText(2), "");
    slots.editLevel(3, QStringLiteral("5"));
    EXPECT_EQ(fixture.writes.size(), writes) << "an empty slot's level changes nothing";

    slots.editLevel(1, QStringLiteral(" 4 "));
    EXPECT_EQ(fixture.last(), (Pairs{{12, 4}, {40, 0}}));
    // The level stays with the field: chosen again in slot 2 it brings level 4 along, and
    // the two slots holding it share one level.
    slots.choose(2, 1);
    EXPECT_EQ(slots.levelText(2), "4");
    // Edited through slot 2 but seen in slot 1, because the level is kept with the field and not
    // with the slot.
    slots.editLevel(2, QStringLiteral("6"));
    EXPECT_EQ(slots.levelText(1), "6");
    EXPECT_EQ(fixture.last(), (Pairs{{12, 6}, {12, 6}}));

    // A level that is no whole number is sent as a Level without a value.
    slots.editLevel(1, QStringLiteral("-"));
    // written() gives 0 and not -1 here, so a Level is present; its value reads as the default 0.
    // The level text stays "-" as typed.
    EXPECT_EQ(fixture.last(), (Pairs{{12, 0}, {12, 0}}));
    EXPECT_EQ(slots.levelText(2), "-");
}

// An item's position equals its value, which is why toggle(Purchase, true) and checked(Disposal)
// can take enumeration values. members(19) gives 0 to 18, with All at 0.
std::vector<EnumerationItem> members(int count)
{
    std::vector<EnumerationItem> items;
    for (int value = 0; value < count; ++value) {
        EnumerationItem item;
        item.set_value(value);
        item.set_tag(ValueTransactionEnum_Name(ValueTransactionEnum(value)));
        items.push_back(item);
    }
    return items;
}

std::vector<int> transactionValues(const ValueTransactionTypes &types)
{
    return {types.tansactionvalues().begin(), types.tansactionvalues().end()};
}

std::vector<int> range(int from, int to)
{
    std::vector<int> out;
    for (int value = from; value <= to; ++value)
        out.push_back(value);
    return out;
}

TEST(ValueTransactionSelection, AllIsTickedFirstAndTicksWriteTheTypesWithoutAll)
{
    std::vector<ValueTransactionTypes> writes;
    ValueTransactionSelection selection([&](std::shared_ptr<const ValueTransactionTypes> value) { writes.push_back(*value); });
    selection.setItems(members(19), nullptr);
    ASSERT_EQ(writes.size(), 1u) << "the first selection is written";
    EXPECT_EQ(transactionValues(writes.back()), range(1, 18)) << "0 is never written";
    EXPECT_TRUE(selection.checked(0));
    for (std::size_t item = 1; item < 19; ++item) {
        EXPECT_TRUE(selection.checked(item));
        EXPECT_FALSE(selection.enabled(item)) << "while All is ticked";
    }
    // Members may be handed over more than once; a repeat must not write the first selection again
    // over what has been chosen since.
    selection.setItems(members(19), nullptr);
    EXPECT_EQ(writes.size(), 1u) << "once per opened input";

    selection.toggle(0, false);
    EXPECT_EQ(transactionValues(writes.back()), std::vector<int>{});
    EXPECT_FALSE(selection.checked(5));
    EXPECT_TRUE(selection.enabled(5));
    selection.toggle(Purchase, true);
    selection.toggle(Disposal, true);
    EXPECT_EQ(transactionValues(writes.back()), (std::vector<int>{Purchase, Disposal}));
    selection.toggle(Purchase, false);
    EXPECT_EQ(transactionValues(writes.back()), (std::vector<int>{Disposal}));

    // Purchase, then All: Purchase first, then every other type, each once.
    selection.toggle(Disposal, false);
    selection.toggle(Purchase, true);
    selection.toggle(0, true);
    // Types are written in the order they were ticked. All adds only those not yet chosen, in
    // ascending order, so Purchase is neither moved nor repeated.
    std::vector<int> expected{Purchase};
    for (int value : range(1, 18))
        if (value != Purchase)
            expected.push_back(value);
    EXPECT_EQ(transactionValues(writes.back()), expected);
}

TEST(ValueTransactionSelection, AFieldHoldingChosenTypesKeepsThem)
{
    std::vector<ValueTransactionTypes> writes;
    auto held = std::make_shared<ValueTransactionTypes>();
    held->add_tansactionvalues(Disposal);
    ValueTransactionSelection selection([&](std::shared_ptr<const ValueTransactionTypes> value) { writes.push_back(*value); });
    selection.setItems({}, held);
    EXPECT_TRUE(writes.empty()) << "nothing before the members are known";
    selection.setItems(members(19), held);
    EXPECT_TRUE(writes.empty());
    // One held type is enough to stop the first selection of all, and since the field already has
    // the right value nothing is written.
    EXPECT_FALSE(selection.allSelected());
    EXPECT_TRUE(selection.checked(Disposal));
    EXPECT_FALSE(selection.checked(Purchase));
    EXPECT_EQ(transactionValues(selection.value()), std::vector<int>{Disposal});
}

std::vector<EnumerationItem> options()
{
    std::vector<EnumerationItem> items;
    for (int value = 0; value <= 3; ++value) {
        EnumerationItem item;
        item.set_value(value);
        item.set_tag(BatchRevaluationOptions_Name(BatchRevaluationOptions(value)));
        items.push_back(item);
    }
    return items;
}

TEST(BatchRevaluationSelection, TheMethodEnablesTheBoxesAndDisabledChoicesAreStillWritten)
{
    struct Case {
        std::optional<std::int64_t> method;
        std::vector<bool> enabled;
    };
    // Without a method every option can be changed. 7 is none of the four methods in the table and
    // disables all options. Replacement leaves only DepreciateBefore, and Age all but the expiry
    // option.
    const Case cases[] = {
        {std::nullopt, {true, true, true, true}}, {Replacement, {false, false, true, false}},
        {BatchCondition, {true, true, true, true}}, {InspectionDate, {true, true, true, true}},
        {Age, {true, true, true, false}},          {7, {false, false, false, false}},
    };
    for (const Case &c : cases) {
        std::vector<BatchRevaluationOptionsValues> writes;
        BatchRevaluationSelection selection(
            [&](std::shared_ptr<const BatchRevaluationOptionsValues> value) { writes.push_back(*value); });
        selection.setMethod(c.method);
        selection.setItems(options(), nullptr);
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(std::vector<int>(writes[0].options().begin(), writes[0].options().end()),
                  (std::vector<int>{LimitACD, DepreciateBefore}))
            << "the first selection, whatever the method";
        for (std::size_t item = 0; item < 4; ++item) {
            EXPECT_EQ(selection.enabled(item), c.enabled[item]) << c.method.value_or(-99) << " item " << item;
            // LimitACD under Replacement is chosen and written, but checked() is false because its
            // box is disabled. Code that needs the real choice has to read the written message.
            const bool selected = item == LimitACD || item == DepreciateBefore;
            EXPECT_EQ(selection.checked(item), selected && c.enabled[item]) << "a disabled choice shows unticked";
        }
    }

    std::vector<BatchRevaluationOptionsValues> writes;
    BatchRevaluationSelection selection(
        [&](std::shared_ptr<const BatchRevaluationOptionsValues> value) { writes.push_back(*value); });
    // No method is set, so every option can be toggled. The list starts as LimitACD,
    // DepreciateBefore; the expiry option joins at the end, then LimitACD leaves.
    selection.setItems(options(), nullptr);
    selection.toggle(SetExpiryDateForConditionValuation, true);
    selection.toggle(LimitACD, false);
    EXPECT_EQ(std::vector<int>(writes.back().options().begin(), writes.back().options().end()),
              (std::vector<int>{DepreciateBefore, SetExpiryDateForConditionValuation}));
}

TEST(FinancialToolFilter, EachToolKeepsItsFilterUnderItsOwnNameAndTheRollBackNone)
{
    // Batch valuation and batch indexation share one name and so one stored filter. The roll back,
    // and a type that is no such tool, as Asset, have no name and give nullopt.
    const std::pair<ObjectType, std::optional<std::string>> names[] = {
        {ObjectType_ExpiryDateCalculator, "Batch Expiry"},
        {ObjectType_ReplacementCostModification, "Replacement Cost Increase"},
        {ObjectType_BatchValuation, "BatchValuation1"},
        {ObjectType_BatchIndexation, "BatchValuation1"},
        {ObjectType_BatchDepreciation, "BatchDepreciation1"},
        {ObjectType_PostTransactions, "PostTrans"},
        {ObjectType_BatchRollBack, std::nullopt},
        {ObjectType_Asset, std::nullopt},
    };
    for (const auto &[type, name] : names)
        EXPECT_EQ(custom_fields::filterPreferenceName(type), name) << ObjectType_Name(type);

    const ObjectKey key = custom_fields::storedFilterKey(ObjectType_PostTransactions, " 12 ");
    EXPECT_EQ(key.objecttype(), ObjectType_PostTransactions);
    EXPECT_EQ(key.int32value(), 12);
    // The whole text must be a number: 12.5 is not cut to 12, and a 12 in quotes is refused as
    // well. Each gives a key with id 0 and no error.
    for (const char *notWhole : {"12.5", "\"12\"", "", "twelve"})
        EXPECT_EQ(custom_fields::storedFilterKey(ObjectType_BatchValuation, notWhole).int32value(), 0) << notWhole;
}

} // namespace financial_tool_rules_test
