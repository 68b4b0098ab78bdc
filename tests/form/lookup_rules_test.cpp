// The widget-free rules of the drop-down, the enumeration inputs, the look-up displays and
// the code inputs: what a combo box offers and shows, display texts by kind of item, the
// action-type filter, the members offered, and the load state machine of a display over a
// fake service whose loads the test completes.
#include "form/code_input_rules.h"
#include "form/combo_box_model.h"
#include "form/combo_display_text.h"
#include "form/enumeration_rules.h"
#include "form/loadable_display_state.h"

#include "api/http/registered_application.h"
#include "meta/future/future_value_store.h"
#include "meta/runtime/async.h"
#include "meta/values/boolean_value.h"
#include "meta/values/record_value.h"
#include "support/run_task.h"

#include "miravolt_software/api_v4/knowledgebase.pb.h"
#include "miravolt_software/api_v4/shared_types.pb.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

using form::ComboBoxModel;
using form::ComboBoxOptions;
using testing_support::processPendingEvents;

// Builds the expected menu as the same QString vector the model returns, so one EXPECT_EQ compares
// the whole menu, order and length included. fromLatin1 turns each byte into one character, so the
// literals have to stay within Latin-1.
std::vector<QString> texts(std::initializer_list<const char *> list)
{
    std::vector<QString> out;
    for (const char *text : list)
        out.push_back(QString::fromLatin1(text));
    return out;
}

// The constructor takes the options, the item texts, the text of the value, the row of the value
// among the items, and whether there is a change handler. That last flag decides if the menu holds
// the items or just the value.
TEST(ComboBoxModelTest, MenuFollowsTheChangeHandlerAndTheValue)
{
    const auto items = texts({"Days", "Months"});
    // Unavailable wins over the rest: this box has items, a value and a handler, and is still not
    // shown.
    const ComboBoxModel hidden({.available = false}, items, QStringLiteral("Days"), 0, true);
    EXPECT_FALSE(hidden.shown());

    const ComboBoxModel withHandler({}, items, QStringLiteral("Months"), 1, true);
    EXPECT_EQ(withHandler.menuTexts(), items);
    // With a handler the menu rows are the items themselves, so item 1, Months, is also menu row
    // 1.
    EXPECT_EQ(withHandler.selectedMenuRow(), 1u);
    EXPECT_TRUE(withHandler.choiceCounts());
    EXPECT_EQ(withHandler.closedText(), "Months");

    // Without a handler only the value is offered, a choice changes nothing, and the box stays
    // enabled.
    const ComboBoxModel withoutHandler({}, items, QStringLiteral("Months"), 1, false);
    // Here menu rows and item indexes part ways: Months is item 1 but sits in menu row 0.
    // itemOfMenuRow gives nothing for that row, so a caller has to check the answer before using
    // it as an index.
    EXPECT_EQ(withoutHandler.menuTexts(), texts({"Months"}));
    EXPECT_FALSE(withoutHandler.choiceCounts());
    EXPECT_FALSE(withoutHandler.itemOfMenuRow(0));
    EXPECT_TRUE(withoutHandler.enabled());
    // With neither handler nor value there is nothing to offer, and the menu is empty rather than
    // holding one blank row.
    EXPECT_TRUE(ComboBoxModel({}, items, std::nullopt, std::nullopt, false).menuTexts().empty());

    // Read-only is what disables the box, even when a handler is there; a missing handler alone
    // does not.
    EXPECT_FALSE(ComboBoxModel({.isReadOnly = true}, items, std::nullopt, std::nullopt, true).enabled());
}

// The hint needs two things: a hint text in the options, and a value that is absent or not among
// the items. Days with row 0 hides it, and without a hint text nothing is shown in its place.
TEST(ComboBoxModelTest, HintShowsForAValueAbsentOrOutsideTheItems)
{
    const auto items = texts({"Days", "Months"});
    const ComboBoxOptions hinted{.hint = QStringLiteral("Pick a unit")};
    EXPECT_TRUE(ComboBoxModel(hinted, items, std::nullopt, std::nullopt, true).showsHint());
    // A value from outside the items comes with its text but with no row. Weeks is neither Days
    // nor Months, so the hint shows although a value is set.
    EXPECT_TRUE(ComboBoxModel(hinted, items, QStringLiteral("Weeks"), std::nullopt, true).showsHint());
    const ComboBoxModel chosen(hinted, items, QStringLiteral("Days"), 0, true);
    EXPECT_FALSE(chosen.showsHint());
    EXPECT_EQ(chosen.closedText(), "Days");
    EXPECT_EQ(ComboBoxModel(hinted, items, std::nullopt, std::nullopt, true).closedText(), "Pick a unit");
    EXPECT_FALSE(ComboBoxModel({}, items, std::nullopt, std::nullopt, true).showsHint());
}

TEST(ComboBoxModelTest, FilterIgnoresCaseAndMatchesAnywhere)
{
    EXPECT_TRUE(ComboBoxModel::filterKeeps(QStringLiteral("Months"), QStringLiteral("mon")));
    EXPECT_TRUE(ComboBoxModel::filterKeeps(QStringLiteral("Months"), QStringLiteral("MONTH")));
    EXPECT_TRUE(ComboBoxModel::filterKeeps(QStringLiteral("Six months"), QStringLiteral("mon")));
    EXPECT_FALSE(ComboBoxModel::filterKeeps(QStringLiteral("Days"), QStringLiteral("mon")));
    // An empty filter keeps the item, since the empty text is found in any string; no special case
    // is needed before the user types.
    EXPECT_TRUE(ComboBoxModel::filterKeeps(QStringLiteral("Days"), QString()));
}

// The bool given to menuSize, icon and takesFocus tells whether the layout is wide. It changes the
// outcome for a box from the app bar, while the plain box further down gives the same size and
// icon as the wide case.
TEST(ComboBoxModelTest, MenuSizeAndIconInAnAppBarOutsideTheWideLayout)
{
    const QSize screen(1000, 800);
    const ComboBoxModel appBar({.isFromAppBar = true, .maxHeight = 300}, {}, std::nullopt, std::nullopt, true);
    const form::ComboBoxMenuSize narrow = appBar.menuSize(screen, false);
    // The narrow menu is sized from the screen and not from the options: 900 is nine tenths of the
    // width of 1000, and 560 is seven tenths of the height of 800. The maxHeight of 300 is ignored
    // here.
    EXPECT_EQ(narrow.width, 900);
    EXPECT_EQ(narrow.maxHeight, 560);
    EXPECT_EQ(appBar.icon(false), form::ComboBoxIcon::Triangle);
    EXPECT_FALSE(appBar.takesFocus(false));

    const form::ComboBoxMenuSize wide = appBar.menuSize(screen, true);
    // In the wide layout the width is left unset, so the model puts no width on the menu, and the
    // height limit goes back to the 300 of the options.
    EXPECT_FALSE(wide.width);
    EXPECT_EQ(wide.maxHeight, 300);
    EXPECT_EQ(appBar.icon(true), form::ComboBoxIcon::Chevron);

    const ComboBoxModel plain({.maxHeight = 250}, {}, std::nullopt, std::nullopt, true);
    // Without isFromAppBar the narrow layout makes no difference: no width, the box's own limit of
    // 250, and the chevron.
    EXPECT_FALSE(plain.menuSize(screen, false).width);
    EXPECT_EQ(plain.menuSize(screen, false).maxHeight, 250);
    EXPECT_EQ(plain.icon(false), form::ComboBoxIcon::Chevron);
    EXPECT_TRUE(plain.drawsDefaultBorder());
    EXPECT_FALSE(ComboBoxModel({.inlineStyle = true}, {}, std::nullopt, std::nullopt, true).drawsDefaultBorder());
}

// comboDisplayText is overloaded on the kind of item. Most message kinds have a preferred text and
// a fallback, which is why several of the objects below come in a full and a sparse form.
TEST(ComboDisplayTextTest, OneTextPerKindOfItem)
{
    miravolt_api::ObjectHeader header;
    header.set_objectname("Inlet Pump 1");
    miravolt_api::CodeListItem code;
    code.set_description("Very good");
    api::RegisteredApplication named{.resourceServer = "https://rs.example", .name = "Harbourside"};
    api::RegisteredApplication unnamed{.resourceServer = "https://rs.example"};
    miravolt_api::ViewField field;
    // The longer form of a field's text takes the part of this path before the dot, so
    // v_Assets.AssetID with the caption Asset ID becomes "v_Assets |Asset ID". The short form is
    // the caption alone.
    field.set_contextpath("v_Assets.AssetID");
    field.mutable_objectattribute()->set_caption("Asset ID");
    miravolt_api::EnumerationItem tagged;
    tagged.set_tag("ActionType_Litigation");
    miravolt_api::EnumerationItem captioned;
    captioned.set_tag("ActionType_LogBook");
    captioned.mutable_displayvalue()->set_value("Log book");
    miravolt_api::CodeList list;
    list.set_codelistid(4);

    // The texts are worked out while this vector is built, so they all come from the state before
    // the context lookup is installed below. Fallbacks to note: an application without a name
    // shows its server, an item without a display value shows its tag, a unit without its own
    // wording, such as Hour, shows its enum name, and an empty optional gives an empty text.
    const std::vector<std::pair<QString, QString>> cases{
        {form::comboDisplayText(header), "Inlet Pump 1"},
        {form::comboDisplayText(code), "Very good"},
        {form::comboDisplayText(miravolt_api::ObjectType_StandardAction), "Standard action"},
        {form::comboDisplayText(named), "Harbourside"},
        {form::comboDisplayText(unnamed), "https://rs.example"},
        {form::comboDisplayText(field), "Asset ID"},
        {form::comboDisplayText(field, true), "v_Assets |Asset ID"},
        {form::comboDisplayText(tagged), "ActionType_Litigation"},
        {form::comboDisplayText(captioned), "Log book"},
        {form::comboDisplayText(miravolt_api::CalendarDurationUnit_Month), "Months"},
        {form::comboDisplayText(miravolt_api::CalendarDurationUnit_Weekday), "Weeks"},
        {form::comboDisplayText(miravolt_api::CalendarDurationUnit_Hour), "CalendarDurationUnit_Hour"},
        {form::comboDisplayText(miravolt_api::ActionScheduleType_UnlimitedFromStart), "Unlimited From Start"},
        {form::comboDisplayText(miravolt_api::Server_Extension), "Server extension"},
        {form::comboDisplayText(miravolt_api::RepeatCycleUnits(0)),
         QString::fromStdString(miravolt_api::RepeatCycleUnits_Name(miravolt_api::RepeatCycleUnits(0)))},
        {form::comboDisplayText(list), "CodeListID: 4"},
        {form::comboDisplayText(42), "42"},
        {form::comboDisplayText(std::optional<miravolt_api::CodeListItem>()), ""},
    };
    for (const auto &[shown, expected] : cases)
        EXPECT_EQ(shown, expected);

    // The find tool's context names come from the query layer once it is installed.
    const form::ContextNameLookup previous =
        form::setContextNameLookup([](const std::string &) { return std::string("Assets |"); });
    // The lookup's answer replaces the whole prefix, separator included: "Assets |" now stands
    // where "v_Assets |" stood, and the caption follows directly.
    EXPECT_EQ(form::comboDisplayText(field, true), "Assets |Asset ID");
    // The lookup is shared by the whole process, so the earlier one goes back in for the tests
    // that follow. The check above is an EXPECT, which does not return early, so this line is
    // reached even when it fails.
    form::setContextNameLookup(previous);
}

TEST(EnumerationRulesTest, TypeNamesAndCacheKeys)
{
    // The name is the enum value without its EnumerationType_ prefix and is matched by case. The
    // full name and the lower-case form are both turned down, and the answer is then empty rather
    // than a default type.
    EXPECT_EQ(form::enumerationTypeFromString("ActionType"), miravolt_api::EnumerationType_ActionType);
    EXPECT_EQ(form::enumerationTypeFromString("CostType"), miravolt_api::EnumerationType_CostType);
    EXPECT_FALSE(form::enumerationTypeFromString("EnumerationType_ActionType"));
    EXPECT_FALSE(form::enumerationTypeFromString("actiontype"));
    EXPECT_FALSE(form::enumerationTypeFromString(""));

    // The key is the full type name with the row joined straight on, or the word null when no row
    // is given. Changing this text changes which cached entry a description is found under.
    EXPECT_EQ(form::enumerationValueKey(miravolt_api::EnumerationType_ActionType, std::nullopt),
              "EnumerationType_ActionTypenull");
    EXPECT_EQ(form::enumerationValueKey(miravolt_api::EnumerationType_ActionType, "row1"),
              "EnumerationType_ActionTyperow1");
    // A loaded description counts as fresh for one hour.
    EXPECT_EQ(form::enumerationDescriptionValue(miravolt_api::EnumerationType_CostType, {}).maxAge(),
              std::chrono::seconds(3600));
}

// Makes a loaded enumeration out of value and tag pairs, keeping their order; the order matters
// because the first match becomes the selection.
miravolt_api::Enumeration membersOf(std::vector<std::pair<int, std::string>> values)
{
    miravolt_api::Enumeration enumeration;
    for (const auto &[value, tag] : values) {
        auto *member = enumeration.add_values();
        member->set_value(value);
        member->set_tag(tag);
    }
    return enumeration;
}

// enumerationChoices takes the loaded members, a test for what to offer, a test for what is
// selected, and a flag that is true for the decorated form.
TEST(EnumerationRulesTest, MembersOfferedAndSelected)
{
    const auto loaded = membersOf({{0, "CompareOperator_None"}, {1, "CompareOperator_RangeInclusive"},
                                   {2, "CompareOperator_GreaterThan"}, {7, "CompareOperator_EqualTo"}});
    const form::EnumerationTest isTwoOrSeven = [](const auto &m) { return m.value() == 2 || m.value() == 7; };
    const form::EnumerationTest notZero = [](const auto &m) { return m.value() != 0; };

    const form::EnumerationChoices plain = form::enumerationChoices(loaded, notZero, isTwoOrSeven, false);
    // notZero lets 1, 2 and 7 through, yet two members remain and the first is 2. Member 1, the
    // inclusive range, is therefore left out by enumerationChoices itself when the flag is false.
    ASSERT_EQ(plain.members.size(), 2u);
    EXPECT_EQ(plain.members[0].value(), 2);
    ASSERT_TRUE(plain.selection());
    // Both 2 and 7 pass the selection test; the first one offered wins.
    EXPECT_EQ(plain.selection()->value(), 2);

    // With the flag set and no tests given, all four members come back, the zero and the range
    // among them. An empty test function means no filtering, and an empty selection test means
    // nothing is selected.
    const form::EnumerationChoices decorated = form::enumerationChoices(loaded, {}, {}, true);
    EXPECT_EQ(decorated.members.size(), 4u);
    EXPECT_FALSE(decorated.selection());

    // An enumeration that has not been loaded offers no members, so a selection test has nothing
    // to match.
    EXPECT_TRUE(form::enumerationChoices(std::nullopt, {}, isTwoOrSeven, false).members.empty());
}

// Asks isActionTypeAvailable about a fixed list of numbers and collects those it accepts. A number
// missing from this list cannot appear in a result, so a new action type has to be added here and
// to the full set in the test below.
std::set<int> offered(const form::ActionTypeContext &context)
{
    std::set<int> out;
    for (int n : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 9999}) {
        if (form::isActionTypeAvailable(context, n))
            out.insert(n);
    }
    return out;
}

// The rows also fix which rule wins when several apply. A standard action ignores its current
// type, lock and asset flags; an unknown current value offers everything even when locked; and a
// proposed asset goes before a valuation asset, so that row has Planned and Purchase but no
// Disposal.
TEST(EnumerationRulesTest, ActionTypesAnActionMayChangeTo)
{
    using namespace miravolt_api;
    const std::set<int> all{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 9999};
    struct Case {
        const char *name;
        form::ActionTypeContext context;
        std::set<int> expected;
    };
    const std::vector<Case> cases{
        {"master", {.current = ActionType_Master}, {ActionType_Master}},
        {"cyclic", {.current = ActionType_Cyclic}, {ActionType_Cyclic}},
        {"log book", {.current = ActionType_LogBook}, {ActionType_LogBook}},
        {"locked", {.current = ActionType_Scheduled, .locked = true}, {ActionType_Scheduled}},
        {"disposal", {.current = ActionType_Disposal}, {ActionType_Disposal, ActionType_Scheduled, ActionType_Unscheduled}},
        {"proposed asset",
         {.current = ActionType_Planned, .proposedAsset = true, .valuationAsset = true},
         {ActionType_Planned, ActionType_Scheduled, ActionType_Unscheduled, ActionType_NewWorks, ActionType_Purchase}},
        {"valuation asset",
         {.current = ActionType_Scheduled, .valuationAsset = true},
         {ActionType_Scheduled, ActionType_Unscheduled, ActionType_NewWorks, ActionType_Disposal}},
        {"other asset", {.current = ActionType_Unscheduled}, {ActionType_Scheduled, ActionType_Unscheduled}},
        {"no value", {}, {ActionType_Scheduled, ActionType_Unscheduled}},
        {"standard action",
         {.standardAction = true, .current = ActionType_Master, .locked = true, .proposedAsset = true},
         {0, 1, 2, 3, 4, 5, 6, 9, 11}},
        {"unknown current value", {.current = 42, .locked = true}, all},
    };
    // The row name is streamed into the failure message, as the sets alone do not tell which
    // context was tried.
    for (const Case &c : cases)
        EXPECT_EQ(offered(c.context), c.expected) << c.name;
}

// Locked is the field that decides when it is present, even when it is false; IsLocked is read
// only in its absence. With Locked false and IsLocked true the action is therefore unlocked, and a
// record with neither field is unlocked too.
TEST(EnumerationRulesTest, LockReadsLockedBeforeIsLocked)
{
    const auto yes = std::make_shared<const meta::BooleanValue>(true);
    const auto no = std::make_shared<const meta::BooleanValue>(false);
    const meta::RecordKey key(meta::RecordKey(meta::RecordType::Object, {}));
    // Each record gets the same key and differs only in its fields, so the answers can depend on
    // nothing else.
    const auto record = [&key](meta::RecordFieldMap fields) {
        return meta::Record(key, std::make_shared<const meta::RecordValue>(std::move(fields), ""), meta::Revision());
    };
    EXPECT_TRUE(form::isActionLocked(record({{"Locked", yes}})));
    EXPECT_TRUE(form::isActionLocked(record({{"IsLocked", yes}})));
    EXPECT_FALSE(form::isActionLocked(record({{"Locked", no}, {"IsLocked", yes}})));
    EXPECT_FALSE(form::isActionLocked(record({})));
}

// The limit lies between four and five items: four give radio rows, five do not. The second
// argument turns the rows off even for a list of two, and an empty or null list has none.
TEST(CodeInputRulesTest, RadioRowsOnlyForShortListsThatAreNoParamLists)
{
    const auto list = [](std::string name, int items) {
        auto made = std::make_shared<miravolt_api::CodeList>();
        made->mutable_codelistname()->set_value(std::move(name));
        // Code ids run from 1 to the number of items, so 0 and any larger number are ids the list
        // does not hold.
        for (int i = 1; i <= items; ++i)
            made->add_items()->set_codeid(i);
        return record::CodeListPtr(made);
    };
    using form::CodeInputRules;
    EXPECT_TRUE(CodeInputRules::displaysRadioButtons(list("Priority", 4), false));
    EXPECT_FALSE(CodeInputRules::displaysRadioButtons(list("Condition", 5), false));
    EXPECT_FALSE(CodeInputRules::displaysRadioButtons(list("Priority", 2), true));
    EXPECT_FALSE(CodeInputRules::displaysRadioButtons(list("Priority", 0), false));
    EXPECT_FALSE(CodeInputRules::displaysRadioButtons(nullptr, false));
    // The name has to contain Param, with that capital, followed by an accepted digit: 3 and 0 are
    // accepted here, 9 is not. Such a list gets no radio rows even with two items.
    EXPECT_TRUE(CodeInputRules::isParamField(list("Pump Param3", 2)));
    EXPECT_FALSE(CodeInputRules::displaysRadioButtons(list("Pump Param3", 2), false));
    EXPECT_FALSE(CodeInputRules::isParamField(list("Pump Param9", 2)));
    EXPECT_FALSE(CodeInputRules::isParamField(list("pump param3", 2)));
    // The search goes on after a miss: Param9 does not match, but Param0 later in the same name
    // does.
    EXPECT_TRUE(CodeInputRules::isParamField(list("Param9 and Param0", 2)));

    EXPECT_EQ(CodeInputRules::tooltip(QStringLiteral("Condition"), 12), "Condition ID : 12");
    // An id of 0 counts as no id, so the tooltip is the name alone.
    EXPECT_EQ(CodeInputRules::tooltip(QStringLiteral("Condition"), 0), "Condition");
    // A missing name leaves its place empty but keeps the space before ID.
    EXPECT_EQ(CodeInputRules::tooltip(std::nullopt, 3), " ID : 3");

    // The item is found by its code id and not by its position: id 2 is the second of three items,
    // at index 1.
    EXPECT_EQ(CodeInputRules::selectedItem(list("Priority", 3), 2)->codeid(), 2);
    EXPECT_FALSE(CodeInputRules::selectedItem(list("Priority", 3), 0));
    EXPECT_FALSE(CodeInputRules::selectedItem(list("Priority", 3), 7));
}

// Names are compared by case, so "units" is dropped and lists 1 and 3 stay in the order they
// arrived. Looking up id 2 afterwards finds nothing, because the search covers only the lists that
// were kept.
TEST(CodeInputRulesTest, CodeListsOfTheExactName)
{
    miravolt_api::GetCodeListsResult all;
    for (const auto &[id, name] : std::vector<std::pair<int, std::string>>{{1, "Units"}, {2, "units"}, {3, "Units"}}) {
        auto *list = all.add_lists();
        list->set_codelistid(id);
        list->mutable_codelistname()->set_value(name);
    }
    const auto kept = form::CodeInputRules::listsNamed(all, "Units");
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[1].codelistid(), 3);
    EXPECT_EQ(form::CodeInputRules::listWithId(kept, 3)->codelistid(), 3);
    EXPECT_FALSE(form::CodeInputRules::listWithId(kept, 2));
    EXPECT_FALSE(form::CodeInputRules::listWithId(kept, 0));
}

// A look-up service whose loads wait until the test answers them.
struct FakeLookup {
    // What the display reads its names from. A load itself yields only a bool, so a name reaches
    // the display through this map.
    std::map<int, miravolt_api::ObjectHeader> cache;
    // One gate per key. A second load of the same key replaces the gate, so an answer reaches the
    // latest load.
    std::map<int, meta::Completion<meta::Result<bool>>> pending;
    // Counts loads whose body has run, so a request met from a held result does not raise it.
    int loads = 0;

    // Three outcomes are possible: a name gives success with the item cached, a failure gives that
    // failure, and neither gives success with no item. The load must already have reached its
    // gate, so tests run the pending events before calling this.
    void answer(int key, std::optional<std::string> name, meta::FailurePtr failure = {})
    {
        if (name) {
            miravolt_api::ObjectHeader header;
            header.mutable_objectkey()->set_objecttype(miravolt_api::ObjectType_Asset);
            header.mutable_objectkey()->set_int32value(key);
            header.set_objectname(*name);
            // The item goes into the cache before the gate opens, because the display looks there
            // as soon as the load ends.
            cache[key] = header;
        }
        pending[key].complete(failure ? meta::Result<bool>(failure) : meta::Result<bool>::success(true));
        // Lets the waiting load resume and the display take the result, so a test can check the
        // state right after answer returns.
        processPendingEvents();
    }
};

using Display = form::LoadableDisplayState<int, miravolt_api::ObjectHeader, bool, FakeLookup>;

class LoadableDisplayStateTest : public testing::Test {
protected:
    // Wires a display to the fake service. The key may be absent, and load is left to the test so
    // that the state before it can be set up.
    std::shared_ptr<Display> make(std::optional<int> key)
    {
        Display::Functions f;
        // The service is a member of the fixture, so the shared pointer gets a deleter that does
        // nothing; an ordinary one would delete an object that is not on the heap.
        f.getService = [this] { return std::shared_ptr<FakeLookup>(&lookup, [](FakeLookup *) {}); };
        f.emptyText = QStringLiteral("None");
        f.keyOfValue = [](const miravolt_api::ObjectHeader &h) { return std::optional<int>(h.objectkey().int32value()); };
        f.sameKey = [](int a, int b) { return a == b; };
        f.cachedValue = [](int key, FakeLookup &l) -> std::optional<miravolt_api::ObjectHeader> {
            if (!l.cache.contains(key))
                return std::nullopt;
            return l.cache.at(key);
        };
        f.textOf = [](int, const miravolt_api::ObjectHeader &h) { return QString::fromStdString(h.objectname()); };
        // The text shown while no name is known, for instance Asset(12).
        f.keyText = [](int key) { return QStringLiteral("Asset(%1)").arg(key); };
        f.loader = [](int key, FakeLookup &l, bool retry) {
            // The name carries the key, so two displays of key 12 ask for the same future value
            // and can share one load.
            meta::FutureValue<bool> value("Lookup(" + std::to_string(key) + ")",
                                          [&l, key](std::optional<bool>) -> QCoro::Task<meta::Result<bool>> {
                                              ++l.loads;
                                              // Each load needs a fresh gate: after a retry the
                                              // old one is already completed and would let the new
                                              // load through at once.
                                              l.pending[key] = {};
                                              // A copy that shares its state with the map entry,
                                              // so completing the entry wakes this load. The
                                              // coroutine waits on its own copy because the entry
                                              // may be replaced meanwhile.
                                              const meta::Completion<meta::Result<bool>> gate = l.pending[key];
                                              co_return co_await gate;
                                          });
            // A retry must not be met by the result already held, so it asks for an uncached
            // value.
            return value.notCached(retry);
        };
        auto state = Display::create(std::move(f), key);
        state->setOnChanged([this] { ++changes; });
        return state;
    }

    // The tests reuse key 12 and count loads, so no result may carry over from one test to the
    // next; googletest makes a new fixture, and with it this member, for every test.
    meta::ScopedFutureValueStore futures;
    FakeLookup lookup;
    int changes = 0;
};

TEST_F(LoadableDisplayStateTest, NoKeyShowsTheEmptyTextAndLoadsNothing)
{
    const auto state = make(std::nullopt);
    state->load(false);
    EXPECT_TRUE(state->unset());
    EXPECT_EQ(state->text(), "None");
    EXPECT_FALSE(state->notFound());
    EXPECT_EQ(lookup.loads, 0);
}

// Running the events after load brings the loader to its gate, which answer needs. Until then the
// display is loading and shows the key, and a missing name does not yet count as not found.
TEST_F(LoadableDisplayStateTest, LoadsShowingTheKeyThenTheName)
{
    const auto state = make(12);
    state->load(false);
    processPendingEvents();
    EXPECT_TRUE(state->loading());
    EXPECT_EQ(state->text(), "Asset(12)");
    EXPECT_FALSE(state->notFound());
    lookup.answer(12, "Inlet Pump 1");
    EXPECT_FALSE(state->loading());
    EXPECT_EQ(state->text(), "Inlet Pump 1");
    EXPECT_FALSE(state->error());
    EXPECT_EQ(lookup.loads, 1);
}

TEST_F(LoadableDisplayStateTest, ACachedFineValueLoadsNothing)
{
    const auto first = make(12);
    first->load(false);
    processPendingEvents();
    lookup.answer(12, "Inlet Pump 1");

    // A second display with the same key finds both the finished load and the cached item, so it
    // shows the name without ever loading and the count stays at 1.
    const auto second = make(12);
    second->load(false);
    processPendingEvents();
    EXPECT_FALSE(second->loading());
    EXPECT_EQ(second->text(), "Inlet Pump 1");
    EXPECT_EQ(lookup.loads, 1);
}

// The service reports success but the cache holds nothing for the key, so the display itself makes
// the "not found" error and goes on showing the key text.
TEST_F(LoadableDisplayStateTest, SuccessWithoutTheItemIsNotFound)
{
    const auto state = make(12);
    state->load(false);
    processPendingEvents();
    lookup.answer(12, std::nullopt);
    ASSERT_TRUE(state->error());
    EXPECT_EQ(state->error()->message(), "not found");
    EXPECT_TRUE(state->notFound());
    EXPECT_EQ(state->text(), "Asset(12)");
}

TEST_F(LoadableDisplayStateTest, AFailureIsHeldUntilARetry)
{
    const auto state = make(12);
    state->load(false);
    processPendingEvents();
    lookup.answer(12, std::nullopt, std::make_shared<const meta::Err>(meta::ErrStatusCode::failed_precondition, "offline"));
    ASSERT_TRUE(state->error());
    EXPECT_EQ(state->error()->message(), "offline");

    // Setting the same key again is no change, and a plain load does not repeat a failed one: the
    // count stays at 1. Only load(true) below starts the second load.
    state->setKey(12);
    state->load(false);
    processPendingEvents();
    EXPECT_EQ(lookup.loads, 1);

    state->load(true);
    processPendingEvents();
    EXPECT_EQ(lookup.loads, 2);
    lookup.answer(12, "Inlet Pump 1");
    EXPECT_FALSE(state->error());
    EXPECT_EQ(state->text(), "Inlet Pump 1");
}

// setKey starts the load of a new key by itself; load is called just once here, for 12. The name
// and the error of the previous key are both gone by the time the new load runs.
TEST_F(LoadableDisplayStateTest, ANewKeyDropsTheOldNameAndItsFailure)
{
    const auto state = make(12);
    state->load(false);
    processPendingEvents();
    lookup.answer(12, "Inlet Pump 1");

    // An undo or a field command puts another key in: the old name must not stand for it.
    state->setKey(13);
    processPendingEvents();
    EXPECT_TRUE(state->loading());
    EXPECT_EQ(state->text(), "Asset(13)");
    lookup.answer(13, std::nullopt, std::make_shared<const meta::Err>(meta::ErrStatusCode::failed_precondition, "offline"));
    EXPECT_TRUE(state->error());

    // A held failure does not block the next key either.
    state->setKey(14);
    processPendingEvents();
    EXPECT_FALSE(state->error());
    EXPECT_TRUE(state->loading());
    lookup.answer(14, "Outlet Valve A");
    EXPECT_EQ(state->text(), "Outlet Valve A");
}

TEST_F(LoadableDisplayStateTest, ALoadOvertakenByANewKeyIsDropped)
{
    const auto state = make(12);
    state->load(false);
    processPendingEvents();
    state->setKey(13);
    processPendingEvents();
    // This answer opens the gate of key 12 and caches its name while the display already stands at
    // 13. The display must stay loading, or it would show the name of the wrong object.
    lookup.answer(12, "Inlet Pump 1");
    EXPECT_TRUE(state->loading());
    EXPECT_EQ(state->text(), "Asset(13)");
    lookup.answer(13, "Inlet Pump 2");
    EXPECT_EQ(state->text(), "Inlet Pump 2");
}

TEST_F(LoadableDisplayStateTest, RemovedObjectsAreNotFoundButKeepTheirName)
{
    miravolt_api::ObjectHeader header;
    header.mutable_objectkey()->set_objecttype(miravolt_api::ObjectType_Asset);
    header.mutable_objectkey()->set_int32value(12);
    header.set_objectname("Old pump");
    header.set_status("Removed");
    lookup.cache[12] = header;
    const auto state = make(12);
    state->load(false);
    processPendingEvents();
    // A cached item alone does not stop the load; the display still asks the service.
    EXPECT_TRUE(state->loading());
    lookup.answer(12, std::nullopt);
    EXPECT_EQ(state->text(), "Old pump");
    // The status Removed makes the object count as not found, although the load succeeded and its
    // name is still in the cache and on show.
    EXPECT_TRUE(state->notFound());
    EXPECT_EQ(state->status(), "Removed");
}

// The cached item has the name Documents and matches key 0, as its number is left at the protobuf
// default of 0. Its object type makes the display show the empty text instead of that name.
TEST_F(LoadableDisplayStateTest, TheDocumentsRootShowsTheEmptyText)
{
    miravolt_api::ObjectHeader root;
    root.mutable_objectkey()->set_objecttype(miravolt_api::ObjectType_DocumentContainer);
    root.set_objectname("Documents");
    lookup.cache[0] = root;
    const auto state = make(0);
    state->load(false);
    processPendingEvents();
    EXPECT_EQ(state->text(), "None");
}

} // namespace
