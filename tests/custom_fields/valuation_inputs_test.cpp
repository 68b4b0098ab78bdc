// The valuation inputs of assets, asset types and action completions on forms the object record
// model built (or on one field of a command record): what the valuation asset switch asks and
// writes, the read-only rules of the valuation fields, the residual value recalculation, the
// routes of the date and function inputs and the "Estimate" box, the asset type's percentages,
// the measurement's unit, the transactions list and the disposal figures.
#include "custom_fields_test_support.h"

#include "custom_fields/valuation_input_rules.h"
#include "custom_fields/valuation_inputs.h"

#include "commands/field_command_dependencies.h"
#include "form/boolean_inputs.h"
#include "form/date_inputs.h"
#include "form/date_time_picker.h"
#include "form/hierarchy_inputs.h"
#include "form/simple_text_editing_input.h"
#include "form/text_input.h"
#include "lists/object_list_page.h"
#include "meta/json/message_json.h"
#include "meta/metadata/form_attribute.h"
#include "meta/records/change.h"
#include "meta/records/valuation_rules.h"
#include "meta/runtime/provider.h"
#include "meta/values/api_decimal.h"
#include "meta/values/date_value.h"
#include "meta/values/decimal_value.h"
#include "meta/values/hash_map_value.h"
#include "meta/values/number_value.h"
#include "support/fake_clock.h"
#include "support/screenshot.h"

#include "../lists/wait_until.h"

#include "miravolt_software/api_v4/asset.pb.h"
#include "miravolt_software/api_v4/asset_type.pb.h"
#include "miravolt_software/api_v4/knowledgebase.pb.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <google/protobuf/util/time_util.h>

#include <gtest/gtest.h>

#include <deque>

namespace valuation_inputs_test {

using namespace custom_fields_testing;
using namespace custom_fields;
using namespace miravolt_api;
using google::protobuf::Timestamp;

// The valuation dialogs, answered from a script; every dialog shown is kept as a line.
class ScriptedDialogs final : public meta::ValuationDialogs {
public:
    // The answers to the date questions, used up from the front, one for each question. With
    // nothing left the question counts as cancelled, so a test that wants a cancellation simply
    // adds no date.
    std::deque<std::optional<Timestamp>> dates;
    std::vector<std::string> shown;
    // The moment each date question offered to start from, in the order of the questions. It is
    // kept apart from the text lines so that it can be compared as a date.
    std::vector<QDateTime> proposed;

    // Keeps the message with its buttons in brackets, as in "options: text [OK]", and answers with
    // the first button. The list of actions must not be empty, since at(0) throws otherwise.
    QCoro::Task<std::optional<std::string>> showOptions(std::string message, std::vector<std::string> actions) override
    {
        std::string line = "options: " + message;
        for (const std::string &action : actions)
            line += " [" + action + "]";
        shown.push_back(line);
        co_return actions.at(0);
    }
    QCoro::Task<std::optional<Timestamp>> pickTransactionDate(std::string title, std::string prompt, QDateTime at) override
    {
        shown.push_back("date: " + title + ": " + prompt);
        proposed.push_back(at);
        std::optional<Timestamp> answer;
        if (!dates.empty()) {
            answer = dates.front();
            dates.pop_front();
        }
        co_return answer;
    }
    // Keeps the question and declines it. Whatever a rule would do only after a yes therefore does
    // not happen in these tests.
    QCoro::Task<bool> confirm(std::string message) override
    {
        shown.push_back("confirm: " + message);
        co_return false;
    }
    // Completes at once, so rules that wait between two steps do not slow the tests down.
    QCoro::Task<> pause(std::chrono::milliseconds) override { co_return; }
};

// The number as the server message carries it. The unqualified DecimalValue is the protobuf
// wrapper, unlike meta::DecimalValue below, which is the value of a record field. The result of
// fromDouble is used unchecked, so the number must be one that converts.
DecimalValue wireDecimal(double value)
{
    DecimalValue wrapped;
    *wrapped.mutable_value() = *meta::ApiDecimal::fromDouble(value);
    return wrapped;
}

// The same number as a record field holds it, for edits and for records made by hand. It has the
// same precondition as wireDecimal.
meta::ValuePtr decimal(double value)
{
    return std::make_shared<const meta::DecimalValue>(std::make_shared<const Decimal>(*meta::ApiDecimal::fromDouble(value)));
}
// A decimal field without a number. It differs from decimal(0) in the record, although some of the
// rules below count both as 0.
meta::ValuePtr emptyDecimal() { return std::make_shared<const meta::DecimalValue>(); }
meta::ValuePtr number(double value) { return std::make_shared<const meta::NumberValue>(value); }

// Midnight UTC of the day as a wire timestamp. Being fixed to UTC, it does not shift with the time
// zone of the machine that runs the tests.
Timestamp utc(int year, int month, int day)
{
    return google::protobuf::util::TimeUtil::SecondsToTimestamp(QDateTime(QDate(year, month, day), QTime(0, 0), Qt::UTC).toSecsSinceEpoch());
}

// The asset's figures; each on the record and on the entity unless told otherwise.
struct Figures {
    double value = 0;
    double capitalWorks = 0;
    double depreciation = 0;
    // The figures exist in two places, and which of them counts depends on the server version.
    // Leaving out one side shows which place a rule really reads.
    bool onRecord = true;
    bool onEntity = true;
};

// Asset 6, "Trunk Main 300mm": an existing valuation asset of type 4 that may be valued and
// depreciated, editable, last transacted on 1 February 2024.
AssetEntity trunkMain(Figures figures = {.value = 125000, .capitalWorks = 130000, .depreciation = 5000})
{
    // The tests change single fields of this asset and rely on the rest. Type 4 together with
    // dimension 1 makes the measurement read-only, and the permission and status let the valuation
    // switch go through.
    AssetEntity entity;
    entity.set_assetid(6);
    entity.set_status("Existing");
    entity.set_permission(Permission_Edit);
    AssetRecord *record = entity.mutable_record();
    record->set_assetdescription("Trunk Main 300mm");
    record->mutable_typeid_()->set_value(4);
    record->set_valuationasset(true);
    record->set_depreciate(true);
    record->set_canbevaluationitem(true);
    record->set_depitem(true);
    record->mutable_dimvalby()->set_value(1);
    record->mutable_measurement()->set_value(1200);
    *record->mutable_yearcreated()->mutable_value() = utc(1998, 7, 1);
    *record->mutable_lasttrandate() = utc(2024, 2, 1);
    *entity.mutable_lasttrandate() = utc(2024, 2, 1);
    // A side that is switched off gets no wrapper messages at all, which is not the same as three
    // zeros.
    if (figures.onRecord) {
        *record->mutable_value() = wireDecimal(figures.value);
        *record->mutable_accumcapitalworks() = wireDecimal(figures.capitalWorks);
        *record->mutable_accumdepreciation() = wireDecimal(figures.depreciation);
    }
    if (figures.onEntity) {
        *entity.mutable_value() = wireDecimal(figures.value);
        *entity.mutable_accumcapitalworks() = wireDecimal(figures.capitalWorks);
        *entity.mutable_accumdepreciation() = wireDecimal(figures.depreciation);
    }
    return entity;
}

// The pending change of `name`: its value's payload for an update, "no change" without one.
std::string pending(const meta::Record &record, const std::string &name)
{
    // Reads the change map, not the current value, so a field that merely holds its loaded value
    // reads as "no change".
    const meta::ChangePtr change = record.changes()[name];
    if (!change || change->type() == meta::ChangeType::none)
        return "no change";
    // A change that is not an update has no new value to show and is given by its own text
    // instead.
    const auto *update = dynamic_cast<const meta::Update *>(change.get());
    if (!update)
        return change->toString();
    // Cleared fields are caught before the payload is looked at, so "empty" can be told apart from
    // a written false or 0.
    if (update->value()->isUnset())
        return "empty";
    const meta::LooseValue payload = update->value()->loosePayload();
    if (const auto *truth = std::get_if<bool>(&payload))
        return *truth ? "true" : "false";
    return update->value()->formattedValue();
}

// Hands the scripted dialogs to the rules through the field command dependencies, so the views
// that look up their dialogs there ask the script instead of opening windows. The clock is fixed
// as well.
class ValuationInputsTest : public CustomFieldsTest {
protected:
    // The factory reads the member when dialogs are asked for, not when the fixture is made. A
    // test that exchanges the script would be served the new one.
    ValuationInputsTest()
        : m_dependencies(commands::FieldCommandDependencies{
              .valuationDialogs = [this](QObject *) -> std::shared_ptr<meta::ValuationDialogs> { return dialogs; }})
    {
    }

    // The asset's form; its record keeps the asset as its raw source, as the record controller
    // keeps the message it was built from.
    std::unique_ptr<OpenForm> openAsset(const AssetEntity &entity = trunkMain())
    {
        // The opened state gets the raw asset as its source and must then replace the old state in
        // two places, the store and the controller. If only one were changed, the two would
        // disagree. The feed starts afterwards, so this replacement is not counted as an update.
        auto form = open(objectKey(ObjectType_Asset, 6), entity);
        const meta::RecordStatePtr built = form->controller()->currentState();
        const meta::RecordStatePtr sourced = built->update(built->objectRecord().withSource(entity));
        store.setActive(sourced);
        form->controller()->state = sourced;
        feed.reset();
        feed = std::make_unique<testing_support::ScopedRecordStateFeed>(form->controller());
        return form;
    }

    // The updates dispatched since the last openAsset. Tests take the number before a step and
    // compare it after, because edits made in preparation count too.
    std::size_t updates() const { return feed->dispatched.size(); }

    std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
    // Today is 10 January 2024, earlier than the asset's last transaction on 1 February. This
    // makes visible that a proposed date never lies before the last transaction here.
    testing_support::FakeClock clock{QDateTime(QDate(2024, 1, 10), QTime(9, 0), Qt::UTC)};
    std::unique_ptr<testing_support::ScopedRecordStateFeed> feed;

private:
    // Declared last, so it is destroyed first: the factory, which captures the fixture, is gone
    // before the dialogs it hands out.
    commands::ScopedFieldCommandDependencies m_dependencies;
};

// ---------------------------------------------------------------------------------------------
// The valuation asset switch

TEST_F(ValuationInputsTest, SwitchingOffAValuedAssetWritesBackOnThePickedDateOrChangesNothing)
{
    // The asset has values, so switching it off needs a write back date. First a date is picked
    // and all three fields change together, then the question is cancelled.
    const auto form = openAsset();
    meta::FieldState &state = form->state("ValuationAsset");
    ValuationAssetSwitch rules(state);
    // The switch remembers the value it found when it was made. Later changes are judged against
    // this one and not against the pending value.
    ASSERT_TRUE(rules.valueAtOpening());

    dialogs->dates.push_back(utc(2024, 3, 15));
    const std::size_t before = updates();
    // The change is a coroutine that waits for the date. runTask drives it to its end, so the
    // checks below see the finished result.
    testing_support::runTask(rules.change(state, *dialogs, false));
    ASSERT_EQ(dialogs->shown, (std::vector<std::string>{
                                  "date: Write Back Transaction: Enter the transaction date on which you want to write back the Asset"}));
    EXPECT_EQ(dialogs->proposed.at(0), QDateTime(QDate(2024, 2, 1), QTime(0, 0), Qt::UTC).toLocalTime())
        << "the asset's last transaction, later than today";
    EXPECT_EQ(updates(), before + 1) << "one update";
    EXPECT_EQ(pending(form->record(), "ValuationAsset"), "false");
    EXPECT_EQ(pending(form->record(), "Depreciate"), "false");
    const meta::ValuePtr date = form->record().currentValue("TransactionDateWriteBack");
    ASSERT_TRUE(date && !date->isUnset());
    // The field's payload is a wire message, so the two timestamps are compared by their
    // serialized bytes.
    EXPECT_EQ(std::get<meta::WireMessage>(date->loosePayload()).get()->SerializeAsString(), utc(2024, 3, 15).SerializeAsString());

    // Cancelled: only the switch goes back to no change; the other two keep what they had.
    form->edit("ValuationAsset", flag(false));
    // The one scripted date was used up by the first change, so this question goes unanswered and
    // counts as cancelled.
    testing_support::runTask(rules.change(state, *dialogs, false));
    EXPECT_EQ(pending(form->record(), "ValuationAsset"), "no change");
    EXPECT_EQ(pending(form->record(), "Depreciate"), "false");
    EXPECT_NE(pending(form->record(), "TransactionDateWriteBack"), "no change");
}

TEST_F(ValuationInputsTest, TheSwitchsOtherBranches)
{
    // One way through the switch. The entity function changes the asset before it is opened, the
    // edits function changes the open form, and either may be empty.
    struct Case {
        const char *what;
        std::function<void(AssetEntity &)> entity;
        std::function<void(OpenForm &)> edits;
        bool value;
        std::vector<std::string> dialogs;
        std::map<std::string, std::string> written;
    };
    const std::vector<std::string> none;
    // The outcome of a switch that backs out: none of the three fields keeps a pending change, not
    // even one that was made before.
    const std::map<std::string, std::string> dropped{
        {"ValuationAsset", "no change"}, {"Depreciate", "no change"}, {"TransactionDateWriteBack", "no change"}};
    // An unfinished key parameter change stops the switch with a message. Returning to the opening
    // value, a read-only permission and a disposed asset drop the changes without a question. An
    // asset with all figures at 0 can be switched off without a date, since there is nothing to
    // write back.
    const std::vector<Case> cases{
        {"a pending key parameter change", {}, [](OpenForm &form) {
             form.edit("KeyParameterChanges", std::make_shared<const meta::HashMapValue>(meta::HashMapPayload{}));
         },
         false, {"options: Please complete last transaction before write off asset. [OK]"},
         {{"ValuationAsset", "no change"}, {"Depreciate", "no change"}}},
        {"the value at opening again", {}, [](OpenForm &form) {
             form.edit("ValuationAsset", flag(false));
             form.edit("Depreciate", flag(false));
         },
         true, none, dropped},
        {"a read-only permission", [](AssetEntity &e) { e.set_permission(Permission_ReadOnly); }, {}, false, none, dropped},
        {"a disposed asset", [](AssetEntity &e) { e.set_status("Disposed"); }, {}, false, none, dropped},
        {"no asset values, off", [](AssetEntity &e) { e = trunkMain({}); }, {}, false, none,
         {{"ValuationAsset", "false"}, {"Depreciate", "false"}, {"TransactionDateWriteBack", "no change"}}},
        {"on", [](AssetEntity &e) {
             // The asset starts out switched off with an old write back date. Switching it on
             // clears that date, hence "empty", and leaves the depreciation flag to the user.
             e.mutable_record()->set_valuationasset(false);
             *e.mutable_record()->mutable_transactiondatewriteback()->mutable_value() = utc(2023, 6, 30);
         },
         {}, true, none,
         {{"ValuationAsset", "true"}, {"Depreciate", "no change"}, {"TransactionDateWriteBack", "empty"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        AssetEntity entity = trunkMain();
        if (c.entity)
            c.entity(entity);
        const auto form = openAsset(entity);
        meta::FieldState &state = form->state("ValuationAsset");
        // Made before the edits run, so the value at opening is the stored one. Made after them,
        // the second case would take its own pending false for the opening value.
        ValuationAssetSwitch rules(state);
        if (c.edits)
            c.edits(*form);
        dialogs->shown.clear();
        // A date is ready in every case, including those that expect no question. If a rule asked
        // anyway, the extra line in the dialogs would show it.
        dialogs->dates = {utc(2024, 3, 15)};
        testing_support::runTask(rules.change(state, *dialogs, c.value));
        EXPECT_EQ(dialogs->shown, c.dialogs);
        for (const auto &[name, expected] : c.written)
            EXPECT_EQ(pending(form->record(), name), expected) << name;
    }
}

// One positive figure is enough to count as having values, even 0.01, while a value of -5 alone
// does not count. The last pair has 10 on the record and nothing on the raw asset and comes out
// false, which shows that the raw asset decides.
TEST_F(ValuationInputsTest, AssetValuesAreReadFromTheRawAssetFrom437AndFromTheFieldsBefore)
{
    // From 4.3.7 the asset as the server sent it counts, not the record's fields.
    for (const auto &[figures, values] : {std::pair{Figures{.depreciation = 1}, true}, std::pair{Figures{.capitalWorks = 1}, true},
                                          std::pair{Figures{.value = 0.01}, true}, std::pair{Figures{.value = -5}, false},
                                          std::pair{Figures{.value = 10, .onEntity = false}, false}}) {
        const AssetEntity entity = trunkMain(figures);
        // load builds the record from the message, and withSource then attaches the raw asset that
        // the newer rule reads.
        const meta::Record record = load(objectKey(ObjectType_Asset, 6), entity).record().withSource(entity);
        EXPECT_EQ(hasAssetValues(record), values) << figures.value << "/" << figures.capitalWorks << "/" << figures.depreciation;
    }
    // Before, the record's fields; an empty decimal counts as 0.
    connect("4.3.6");
    // These records consist of fields alone and have no raw asset behind them, so any answer of
    // true must come from the fields.
    const auto fields = [](meta::RecordFieldMap map) { return recordWith(objectKey(ObjectType_Asset, 6), std::move(map)); };
    EXPECT_TRUE(hasAssetValues(fields({{"Value", decimal(10)}})));
    EXPECT_TRUE(hasAssetValues(fields({{"AccumDepreciation", decimal(0)}, {"AccumCapitalWorks", decimal(3)}})));
    EXPECT_FALSE(hasAssetValues(fields({{"Value", emptyDecimal()}, {"AccumDepreciation", decimal(0)}})));
}

// ---------------------------------------------------------------------------------------------
// Read-only rules

TEST_F(ValuationInputsTest, TheValuationFieldsReadOnlyRules)
{
    const auto record = [](meta::RecordFieldMap fields) {
        return recordWith(objectKey(ObjectType_Asset, 6), std::move(fields));
    };
    // A record without any of the flags stands for the cautious side: a missing flag counts as not
    // allowed, so the switch fields are read-only on it.
    const meta::Record none = record({});
    const meta::Record item = record({{"CanBeValuationItem", flag(true)}});
    const meta::Record child = record({{"CanBeValuationChild", flag(true)}});
    const meta::Record depreciable = record({{"CanBeValuationItem", flag(true)}, {"DepItem", flag(true)}, {"TypeID", integer(4)}});
    const meta::Record untypedValItem =
        record({{"CanBeValuationItem", flag(true)}, {"DepItem", flag(true)}, {"ValItem", flag(true)}});
    const meta::Record onlyDepItem = record({{"DepItem", flag(true)}, {"TypeID", integer(4)}});
    // Takes the rule from the field table the forms use and calls it directly with a record, so no
    // form has to be built for each combination.
    const auto rule = [](const std::string &path) { return entry(ObjectType_Asset, path).readOnly; };

    for (const char *path : {"ValuationAsset", "ValueByChildren"}) {
        EXPECT_TRUE(rule(path)(&none)) << path;
        EXPECT_FALSE(rule(path)(&item)) << path;
    }
    // Being allowed as a valuation item does not make an asset a valuation child. This field goes
    // by its own flag.
    EXPECT_TRUE(rule("ValuationChild")(&item));
    EXPECT_FALSE(rule("ValuationChild")(&child));
    // Depreciation can be edited only when the asset may be valued and is depreciable. An asset
    // without a type fails as well while ValItem is true. Each record below leaves out one of
    // these conditions.
    EXPECT_FALSE(rule("Depreciate")(&depreciable));
    EXPECT_TRUE(rule("Depreciate")(&untypedValItem)) << "no type while ValItem is true";
    EXPECT_TRUE(rule("Depreciate")(&onlyDepItem)) << "not a valuation item";
    EXPECT_TRUE(rule("Depreciate")(&item)) << "not depreciable";

    // The two residual fields take turns. With the manual flag set the residual value is open and
    // the modification is read-only, and without the flag it is the reverse, so one of the two is
    // open in either case.
    const meta::Record manual = record({{"ManCalcRes", flag(true)}});
    EXPECT_TRUE(rule("ModResidual")(&manual));
    EXPECT_FALSE(rule("ResVal")(&manual));
    EXPECT_FALSE(rule("ModResidual")(&none));
    EXPECT_TRUE(rule("ResVal")(&none));

    struct Measured {
        std::optional<int> type;
        std::optional<int> dimension;
        bool readOnly;
    };
    // The measurement is fixed for an asset with a type and a dimension from the range whose ends,
    // 1 and 8, are tried here. Just outside it, at 0 and 9, and with either part missing, it can
    // be edited.
    for (const Measured &m : {Measured{4, 1, true}, Measured{4, 8, true}, Measured{4, 0, false}, Measured{4, 9, false},
                              Measured{4, std::nullopt, false}, Measured{std::nullopt, 3, false}}) {
        std::vector<meta::RecordFieldMap::Entry> fields;
        if (m.type)
            fields.emplace_back("TypeID", integer(*m.type));
        if (m.dimension)
            fields.emplace_back("DimValBy", integer(*m.dimension));
        const meta::Record measured = record(meta::RecordFieldMap(std::move(fields)));
        EXPECT_EQ(rule("Measurement")(&measured), m.readOnly) << m.type.value_or(-1) << " " << m.dimension.value_or(-1);
    }

    const auto typeRule = [](const std::string &path) { return entry(ObjectType_AssetType, path).readOnly; };
    // For asset types the depreciation flag follows the valuation flag: it can be set only on a
    // type that is valued.
    const meta::Record valued = recordWith(objectKey(ObjectType_AssetType, 4), {{"ValItem", flag(true)}});
    const meta::Record unvalued = recordWith(objectKey(ObjectType_AssetType, 4), {{"ValItem", flag(false)}});
    EXPECT_FALSE(typeRule("DepItem")(&valued));
    EXPECT_TRUE(typeRule("DepItem")(&unvalued));
    // The rate needs a method. A missing method and method 0 both make the rate read-only, and
    // method 1 opens it.
    for (const auto &[method, readOnly] : {std::pair{std::optional<int>(), true}, std::pair{std::optional<int>(0), true},
                                           std::pair{std::optional<int>(1), false}}) {
        std::vector<meta::RecordFieldMap::Entry> fields;
        if (method)
            fields.emplace_back("DepMethod", enumeration(*method));
        const meta::Record type = recordWith(objectKey(ObjectType_AssetType, 4), meta::RecordFieldMap(std::move(fields)));
        EXPECT_EQ(typeRule("DepRate")(&type), readOnly) << method.value_or(-1);
    }
}

// ---------------------------------------------------------------------------------------------
// The residual value

TEST_F(ValuationInputsTest, TheManualResidualFlagRecalculatesOncePerModification)
{
    // The raw asset supplies the two fixed parts of the sum: a standard residual of 10 and capital
    // works of 100. The third part is the modification typed on the form.
    AssetEntity entity = trunkMain({.value = 0, .capitalWorks = 100});
    entity.mutable_standres()->set_value(10);
    const auto form = openAsset(entity);
    meta::FieldState &state = form->state("ManCalcRes");
    // One object serves the whole test, because it remembers the modification it last calculated
    // with. A new one for each step would calculate again every time.
    ResidualValueRecalculation rules;

    // Without a pending modification a typed-in residual value is dropped.
    form->edit("ResVal", decimal(777));
    // Ticking the flag with no modification pending takes back the typed 777 rather than
    // calculating something.
    rules.change(state, true);
    EXPECT_EQ(pending(form->record(), "ManCalcRes"), "true");
    EXPECT_EQ(pending(form->record(), "ResVal"), "no change");

    // (10 + 50 / 100) × 100, unrounded; a second tick with the same modification writes the flag only.
    form->edit("ModResidual", number(50));
    std::size_t before = updates();
    rules.change(state, false);
    // The flag and the new residual value go out in a single update, so the record is never seen
    // with one and not the other.
    EXPECT_EQ(updates(), before + 1);
    EXPECT_EQ(numberOf(form->record().currentValue("ResVal")), 1050);
    form->edit("ResVal", decimal(900));
    // The modification is still the 50 of the last calculation, so the typed 900 survives the
    // tick.
    rules.change(state, true);
    EXPECT_EQ(pending(form->record(), "ManCalcRes"), "true");
    EXPECT_EQ(numberOf(form->record().currentValue("ResVal")), 900) << "not recalculated";
    form->edit("ModResidual", number(25));
    // A new modification of 25 counts again: (10 + 25 / 100) × 100 = 1025, which replaces the
    // typed 900.
    rules.change(state, false);
    EXPECT_EQ(numberOf(form->record().currentValue("ResVal")), 1025);

    // A manual condition writes the flag alone.
    form->edit("ManCalcCnd", flag(true));
    form->edit("ModResidual", number(60));
    // The modification of 60 is new and would give 1060, but the manual condition comes first and
    // the residual value stays at 1025.
    rules.change(state, true);
    EXPECT_EQ(numberOf(form->record().currentValue("ResVal")), 1025);
    EXPECT_EQ(pending(form->record(), "ManCalcRes"), "true");
}

TEST_F(ValuationInputsTest, TheResidualOfAnAssetWithoutATypeStartsFromNothing)
{
    AssetEntity entity = trunkMain({.capitalWorks = 200});
    entity.mutable_standres()->set_value(10);
    entity.mutable_record()->clear_typeid_();
    const auto form = openAsset(entity);
    form->edit("ModResidual", number(50));
    // The standard residual of 10 is on the asset but is ignored without a type, so only the
    // modification is left. With the type the result would be (10 + 0.5) × 200 = 2100.
    EXPECT_EQ(ResidualValueRecalculation::residualValue(form->record()), 100) << "0.5 × 200";

    // Before 4.3.7 the record's own fields count.
    connect("4.3.6");
    const meta::Record old = recordWith(objectKey(ObjectType_Asset, 6),
                                        {{"TypeID", integer(4)}, {"StandRes", number(2)}, {"ModResidual", number(100)},
                                         {"AccumCapitalWorks", decimal(10)}});
    // Here all parts come from the fields of the record: (2 + 100 / 100) × 10 = 30.
    EXPECT_EQ(ResidualValueRecalculation::residualValue(old), 30);
}

// ---------------------------------------------------------------------------------------------
// Date created, expiry and function

class DatePicker final : public form::DateTimePickerService {
public:
    QCoro::Task<std::optional<QDate>> pickDate(QWidget *, DateRequest) override { co_return day; }
    QCoro::Task<std::optional<QTime>> pickTime(QWidget *, QTime) override { co_return std::nullopt; }
    // The day the picker answers with. Left empty it acts like a picker that was closed without a
    // choice.
    std::optional<QDate> day;
};

TEST_F(ValuationInputsTest, DatesGoToTheValuationRulesFrom434)
{
    // The same asset, but not a valuation asset and with all figures at 0, so that its expiry
    // takes the ordinary route.
    AssetEntity other = trunkMain({});
    other.mutable_record()->set_valuationasset(false);
    struct Case {
        const char *path;
        AssetEntity entity;
        std::vector<std::string> dialogs;
        // Whether the picked date ends up as a pending change. Declining the standard life
        // question does not take the date back, while cancelling the transaction date means that
        // nothing is written.
        bool written;
    };
    // An expiry of a valuation asset asks for its transaction date (here cancelled); any other
    // date is written at once, then asks about the standard life (here declined).
    const std::string lifeQuestion = "confirm: Would you like to update the expiry date based on the standard life as well?";
    for (const Case &c : {Case{"Expiry", trunkMain(), {"date: Date For Type Transaction: What date do you want the change to take effect:"}, false},
                          Case{"Expiry", other, {lifeQuestion}, true}, Case{"YearCreated", trunkMain(), {lifeQuestion}, true}}) {
        SCOPED_TRACE(std::string(c.path) + (c.entity.record().valuationasset() ? " valuation" : ""));
        const auto form = openAsset(c.entity);
        Window window;
        DatePicker picker;
        picker.day = QDate(2030, 6, 1);
        // The picker is provided on the window's root, and the view finds it through the window it
        // is placed in. The check of picker() below would fail if it did not.
        meta::provide<form::DateTimePickerService>(&window.root, &picker);
        auto *view = new AssetDateCreatedOrFunctionView(form->state(c.path));
        window.show(view);
        auto *input = qobject_cast<form::DateInput *>(view->input());
        ASSERT_TRUE(input && input->picker());
        dialogs->shown.clear();
        input->openPicker();
        // Picking the day and asking the question run as coroutines, so the events are processed
        // before the results are read.
        testing_support::processPendingEvents();
        EXPECT_EQ(dialogs->shown, c.dialogs);
        EXPECT_EQ(pending(form->record(), c.path) != "no change", c.written);
    }
}

TEST_F(ValuationInputsTest, OlderServersKeepTheStandardInputsAndTheEstimateBoxFollowsActualAge)
{
    // The version is set before the views are made, since they choose their input and route by it.
    // 4.3.3 lies just below the 4.3.4 from which the valuation rules apply.
    connect("4.3.3");
    AssetEntity entity = trunkMain();
    entity.mutable_record()->set_actualage(true);
    const auto form = openAsset(entity);
    Window window;
    auto *created = new AssetDateCreatedOrFunctionView(form->state("YearCreated"));
    auto *function = new AssetDateCreatedOrFunctionView(form->state("FunctionID"));
    window.layout->addWidget(function);
    window.show(created);
    EXPECT_TRUE(qobject_cast<form::DateInput *>(created->input())) << "the ordinary input of a date";
    // The function goes through the same view class as the date created but has no "Estimate" box.
    EXPECT_FALSE(function->estimateBox());

    // A valuation asset's new expiry is written as it is, without a transaction date.
    DatePicker picker;
    picker.day = QDate(2030, 6, 1);
    meta::provide<form::DateTimePickerService>(&window.root, &picker);
    auto *expiry = new AssetDateCreatedOrFunctionView(form->state("Expiry"));
    window.layout->addWidget(expiry);
    qobject_cast<form::DateInput *>(expiry->input())->openPicker();
    testing_support::processPendingEvents();
    // The same edit on a newer server asks for a transaction date. Here the dialogs stay silent
    // and the date is written directly.
    EXPECT_TRUE(dialogs->shown.empty());
    EXPECT_NE(pending(form->record(), "Expiry"), "no change");
    // So is a new function.
    if (auto *hierarchy = qobject_cast<form::HierarchyInput *>(function->input())) {
        // Runs when the older server's function input is a hierarchy too. The new function is then
        // passed in as if the user had chosen it, and no question may follow.
        ObjectKey key;
        key.set_objecttype(ObjectType_Function);
        key.set_int32value(3);
        hierarchy->onChanged(key);
        testing_support::processPendingEvents();
        EXPECT_TRUE(dialogs->shown.empty());
    }
    ASSERT_TRUE(created->estimateBox());
    EXPECT_TRUE(created->findChild<QLabel *>("estimateLabel")->isVisible());
    EXPECT_EQ(created->findChild<QLabel *>("estimateLabel")->text(), "Estimate");
    // The box starts checked because the asset was loaded with ActualAge set to true.
    EXPECT_TRUE(created->estimateBox()->isChecked());
    EXPECT_TRUE(created->estimateBox()->isEnabled());
    created->estimateBox()->click();
    EXPECT_EQ(pending(form->record(), "ActualAge"), "false") << "a cleared box writes false";
    testing_support::saveScreenshot(&window.root, "valuation_date_created_estimate");

    // A read-only date created shows the box disabled.
    meta::FieldState readOnly(meta::Field(meta::FormAttribute::makeInline("YearCreated", ValueType_Date, "Year created",
                                                                           {.objectType = ObjectType_Asset, .readOnly = true})),
                              form->controller());
    AssetDateCreatedOrFunctionView locked(readOnly);
    // The box is still there on a read-only field, so the user sees whether the date is an
    // estimate but cannot change it.
    ASSERT_TRUE(locked.estimateBox());
    EXPECT_FALSE(locked.estimateBox()->isEnabled());
}

// The rule takes the date, asks for the transaction date and then writes into a field this record
// does not have. The failure arises after the picker has closed, so it has to reach the user as a
// message instead of getting lost in the coroutine.
TEST_F(ValuationInputsTest, AWriteTheRecordRefusesIsShownWhereTheDateWasPicked)
{
    // A form without the key parameter map: the valuation asset's transaction date has nowhere to go.
    auto controller = testing_support::FakeRecordController::withFields(
        {{"Expiry", std::make_shared<const meta::DateValue>()}, {"ValuationAsset", flag(true)}, {"Status", text("Existing")}},
        objectKey(ObjectType_Asset, 6).objectKey());
    testing_support::ScopedRecordStateFeed assetFeed(controller);
    meta::FieldState state(
        meta::Field(meta::FormAttribute::makeInline("Expiry", ValueType_Date, "Expiry", {.objectType = ObjectType_Asset})),
        controller);
    Window window;
    DatePicker picker;
    picker.day = QDate(2030, 6, 1);
    meta::provide<form::DateTimePickerService>(&window.root, &picker);
    auto *view = new AssetDateCreatedOrFunctionView(state);
    window.show(view);
    // The question must be answered for this case. A cancelled one would end the change before the
    // write that fails.
    dialogs->dates = {utc(2024, 3, 1)};
    qobject_cast<form::DateInput *>(view->input())->openPicker();
    QWidget *shownError = nullptr;
    // The message appears some turns of the event loop later, so the windows are searched again
    // and again until a visible one names the missing field.
    ASSERT_TRUE(lists_testing::waitUntil([&] {
        for (QWidget *top : QApplication::topLevelWidgets())
            for (QLabel *label : top->findChildren<QLabel *>())
                if (top->isVisible() && label->text().contains("KeyParameterChanges"))
                    shownError = top;
        return shownError != nullptr;
    }));
    // The message is a window of its own. Left open, it could be found by a later test that
    // searches the top-level windows in the same way.
    shownError->close();
}

TEST_F(ValuationInputsTest, TheFunctionIsAHierarchyInputFrom434)
{
    const auto form = openAsset();
    AssetDateCreatedOrFunctionView view(form->state("FunctionID"));
    auto *input = qobject_cast<form::HierarchyInput *>(view.input());
    ASSERT_TRUE(input);
    ObjectKey key;
    key.set_objecttype(ObjectType_Function);
    key.set_int32value(3);
    // A valuation asset's new function waits for its transaction date (here cancelled).
    input->onChanged(key);
    // The handler starts a coroutine that asks for the date, so the question is there only after
    // the events have run.
    testing_support::processPendingEvents();
    ASSERT_EQ(dialogs->shown.size(), 1u);
    // rfind from position 0 matches at the start only, so this checks the beginning of the line
    // and leaves the rest of the prompt open.
    EXPECT_EQ(dialogs->shown[0].rfind("date: Date For Type Transaction", 0), 0u) << dialogs->shown[0];
}

// ---------------------------------------------------------------------------------------------
// The asset type's valuation fields

TEST_F(ValuationInputsTest, TheAssetTypesPercentagesStayWithinTheRange)
{
    const meta::RecordKey key = objectKey(ObjectType_AssetType, 4);
    // A small hand-made record is enough here, as the rules need no more than these three fields
    // of the asset type.
    auto controller = testing_support::FakeRecordController::withFields(
        {{"StandRes", number(10)}, {"ValItem", flag(true)}, {"DepItem", flag(true)}}, key.objectKey());
    testing_support::ScopedRecordStateFeed typeFeed(controller);
    meta::FieldState state(meta::Field(meta::FormAttribute::makeInline("StandRes", ValueType_Number, "Stand res",
                                                                        {.objectType = ObjectType_AssetType})),
                           controller);
    // The object remembers the last refused value, so all steps of the test have to use the same
    // one.
    PercentageValue rules(state);
    // Reads through the controller on each call, because every write replaces the controller's
    // state.
    const auto held = [&] { return numberOf(controller->state->objectRecord().currentValue("StandRes")); };
    // The first 120 is refused and remembered, and the same value straight after it is let
    // through. The stored percentage can therefore lie outside 0 to 100, and code that reads it
    // must not count on the range.
    EXPECT_FALSE(rules.change(state, number(120)));
    EXPECT_EQ(held(), 10) << "refused";
    EXPECT_TRUE(rules.change(state, number(120))) << "the same value again in a row is written";
    EXPECT_EQ(held(), 120);
    // Both ends of the range belong to it and are written at the first attempt.
    for (double accepted : {0.0, 100.0}) {
        EXPECT_TRUE(rules.change(state, number(accepted))) << accepted;
        EXPECT_EQ(held(), accepted);
    }
    // A refused value leaves the field alone, so the 100 from the loop above is still there.
    EXPECT_FALSE(rules.change(state, number(-0.5)));
    EXPECT_EQ(held(), 100);

    // Clearing ValItem clears DepItem in the same update.
    ValuationItemView item(state);
    const std::size_t before = typeFeed.dispatched.size();
    // The state belongs to another field, but the changes name the fields they are for, so both
    // flags reach the record through it in one update.
    state.performUpdates(valuationItemChanges(false));
    EXPECT_EQ(typeFeed.dispatched.size(), before + 1);
    EXPECT_FALSE(std::get<bool>(controller->state->objectRecord()["DepItem"]));
    EXPECT_TRUE(entry(ObjectType_AssetType, "DepItem").readOnly(&controller->state->objectRecord()));
    // Setting ValItem does not bring DepItem back. The user decides about it again once it is no
    // longer read-only.
    EXPECT_EQ(valuationItemChanges(true).names(), std::vector<std::string>{"ValItem"});
}

TEST_F(ValuationInputsTest, ARangeErrorIsShownAndARateWithoutMethodGoesBackToZero)
{
    const meta::RecordKey key = objectKey(ObjectType_AssetType, 4);
    auto controller = testing_support::FakeRecordController::withFields(
        {{"StandRes", number(10)}, {"DepRate", number(2.5)}, {"DepMethod", enumeration(1)}}, key.objectKey());
    testing_support::ScopedRecordStateFeed typeFeed(controller);
    // Makes the state of one field on the shared controller. The states are kept in the test and
    // are declared before the window, so they outlast the views that refer to them.
    const auto field = [&](const char *path) {
        return std::make_unique<meta::FieldState>(
            meta::Field(meta::FormAttribute::makeInline(path, ValueType_Number, path, {.objectType = ObjectType_AssetType})),
            controller);
    };
    const auto standRes = field("StandRes");
    const auto depRate = field("DepRate");
    Window window;
    auto *residual = new PercentageValueView(*standRes);
    window.layout->addWidget(residual);
    window.show(new PercentageValueView(*depRate));

    QWidget *editor = residual->input()->editor();
    ASSERT_TRUE(editor);
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    // The old text is selected first, so the keys replace it. Each key is a change of its own: 1
    // and 12 are in range and written, 120 is refused. That is why the record holds 12 in the end
    // and not the original 10.
    QTest::keyClicks(editor, "120");
    testing_support::processPendingEvents();
    QWidget *dialog = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets())
        for (QLabel *label : top->findChildren<QLabel *>())
            if (top->isVisible() && label->text().contains("Value must be between 0% and 100%"))
                dialog = top;
    ASSERT_TRUE(dialog) << "the range error is shown";
    testing_support::saveScreenshot(dialog, "valuation_percentage_range_error");
    EXPECT_EQ(numberOf(controller->state->objectRecord().currentValue("StandRes")), 12) << "the last value in range";
    dialog->close();

    // With the method cleared the held rate is written as 0 on the next turn.
    auto record = controller->state->objectRecord();
    // Clears the method from outside the view, as another field of the form would, and notifies
    // the views of the new state.
    controller->setState(controller->state->update(record.updated(meta::ChangeMap{{"DepMethod", meta::makeUpdate(enumeration(0))}})));
    // The view may not write while it is being notified, because that would start a second update
    // in the middle of the first. It puts the write off, so the old rate is still there at this
    // point.
    EXPECT_EQ(numberOf(controller->state->objectRecord().currentValue("DepRate")), 2.5) << "not within the notification";
    testing_support::processPendingEvents();
    EXPECT_EQ(numberOf(controller->state->objectRecord().currentValue("DepRate")), 0);
}

// ---------------------------------------------------------------------------------------------
// Measurement and transactions

AssetTypeEntity pipe(std::optional<int> unit)
{
    // Has the same type number, 4, as the trunk main, since this is the answer to the question for
    // that asset's type.
    AssetTypeEntity type;
    type.set_typeid_(4);
    type.mutable_record()->mutable_typedescription()->set_value("Pipe");
    if (unit)
        type.mutable_record()->mutable_unit()->set_value(*unit);
    return type;
}

// The answer to the question for the units: one code list with the given items, each a code and
// its text.
GetCodeListsResult units(std::vector<std::pair<int, std::string>> items)
{
    GetCodeListsResult result;
    CodeList *list = result.add_lists();
    list->set_codelistid(7);
    list->mutable_codelistname()->set_value("Unit");
    for (const auto &[id, description] : items) {
        CodeListItem *item = list->add_items();
        item->set_codeid(id);
        item->set_description(description);
    }
    return result;
}

TEST_F(ValuationInputsTest, AReadOnlyMeasurementShowsTheUnitOfItsType)
{
    struct Case {
        const char *what;
        // Queues the answers of the server in the order in which the view will ask, first for the
        // type and then for the code list.
        std::function<void()> replies;
        QString suffix;
    };
    // The unit is found by its code and not by its place, so 901 matches although it comes second.
    // Wherever the chain breaks, at the type, its unit, the list or a failed call, the measurement
    // shows no unit and no error stops the view.
    const std::vector<Case> cases{
        {"the unit found", [this] { reply(pipe(901)); reply(units({{7, "h"}, {901, "m"}})); }, "m"},
        {"a missing code", [this] { reply(pipe(901)); reply(units({{7, "h"}})); }, ""},
        {"no code list", [this] { reply(pipe(901)); reply(GetCodeListsResult()); }, ""},
        {"a type without a unit", [this] { reply(pipe(std::nullopt)); }, ""},
        {"a failed call", [this] { fail(api::StatusCode::NotFound, "gone"); }, ""},
        {"a failed code list call", [this] { reply(pipe(901)); fail(api::StatusCode::NotFound, "gone"); }, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto form = openAsset();
        ASSERT_TRUE(form->readOnly("Measurement"));
        // The calls of all cases pile up in one log, so each case remembers where its own begin.
        const std::size_t first = calls().calls().size();
        // The answers have to be queued before the view is made, because it starts to ask as soon
        // as it exists.
        c.replies();
        Window window;
        auto *view = new ValuationMeasurementView(form->state("Measurement"));
        window.show(view);
        testing_support::processPendingEvents();
        ASSERT_GT(calls().calls().size(), first);
        EXPECT_EQ(calls().calls()[first].path.toStdString(), "/miravolt_api.AssetTypeService/GetAssetType");
        EXPECT_EQ(request<google::protobuf::Int32Value>(first).value(), 4);
        // The second call is made only for a type that has a unit. It asks for that one code.
        if (calls().calls().size() > first + 1) {
            EXPECT_EQ(request<GetCodeListsQuery>(first + 1).codeid(0), 901);
        }
        EXPECT_EQ(view->unit(), c.suffix);
        // The fallback text shows the difference between an empty suffix and none at all: also
        // without a unit the input has a suffix, which is empty.
        EXPECT_EQ(view->input()->model().configuration().suffix.value_or("<none>"), c.suffix);
        if (c.suffix == "m")
            testing_support::saveScreenshot(&window.root, "valuation_measurement_unit");
    }

    // An editable measurement (no fixed dimension) asks nothing and shows no suffix.
    AssetEntity editable = trunkMain();
    // Dimension 9 lies outside the fixed ones, so the measurement can be edited and the view has
    // no reason to ask for the type.
    editable.mutable_record()->mutable_dimvalby()->set_value(9);
    const auto form = openAsset(editable);
    const std::size_t first = calls().calls().size();
    ValuationMeasurementView view(form->state("Measurement"));
    testing_support::processPendingEvents();
    EXPECT_EQ(calls().calls().size(), first);
    EXPECT_EQ(view.input()->model().configuration().suffix.value_or("<none>"), "");
}

TEST_F(ValuationInputsTest, TheTransactionsAreTheAssetsListOfItsValuationTransactions)
{
    const auto form = openAsset();
    AssetValuationTransactionsList list(form->state("AssetValuationTransactions"));
    lists::ObjectListPage *page = list.page();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->title(), "Transactions");
    EXPECT_EQ(page->query().context(), "ValuationTransactionsForAsset");
    // The list is tied to its asset by the key in the query. It must be asset 6, the record of the
    // form, or the list would show the transactions of something else.
    ASSERT_TRUE(page->query().parameterObjectKey());
    EXPECT_EQ(page->query().parameterObjectKey()->objecttype(), ObjectType_Asset);
    EXPECT_EQ(page->query().parameterObjectKey()->int32value(), 6);
    // The list may grow with its rows, but only between these two heights.
    EXPECT_EQ(list.minimumHeight(), 150);
    EXPECT_EQ(list.maximumHeight(), 555);
}

// ---------------------------------------------------------------------------------------------
// Disposal figures

const std::string disposal = DisposalValuation::prefix;

// A completion record whose disposal figures were loaded as `loaded`.
meta::RecordFieldMap disposalFields(std::map<std::string, meta::ValuePtr> loaded)
{
    // All ten figures are put on the record, those not given as empty decimals, so a calculation
    // finds every field it writes to. A name in the map that is not among the ten is dropped
    // without notice.
    std::vector<meta::RecordFieldMap::Entry> fields;
    for (const char *name : {"CurrentMeasurement", "MeasurementAfterDisposal", "CurrentWrittenDownValue",
                             "WrittenDownValueAfterDisposal", "CurrentAccumulatedDepreciation",
                             "AccumulatedDepreciationAfterDisposal", "ValuationAtCostAfterDisposal",
                             "ValuationAfterDisposal", "ProceedsFromDisposal", "ProfitOrLoss"}) {
        const auto found = loaded.find(name);
        fields.emplace_back(disposal + name, found != loaded.end() ? found->second : emptyDecimal());
    }
    return meta::RecordFieldMap(std::move(fields));
}

// Figures chosen so that the results are easy to tell apart. The measurement after disposal, the
// depreciation after disposal and the profit or loss are left out and start empty.
std::map<std::string, meta::ValuePtr> partExample()
{
    return {{"CurrentMeasurement", decimal(10)},       {"CurrentWrittenDownValue", decimal(500)},
            {"WrittenDownValueAfterDisposal", decimal(40)}, {"ValuationAfterDisposal", decimal(60)},
            {"ValuationAtCostAfterDisposal", decimal(70)}, {"CurrentAccumulatedDepreciation", decimal(200)},
            {"ProceedsFromDisposal", decimal(100)}};
}

// Works on its own copy, so the loaded record can be used again for the next calculation.
meta::Record withEdits(meta::Record record, meta::ChangeMap changes) { return record.updated(changes); }

// Calculates without a form. The tests look at the changes returned, and nothing is written to the
// record until withEdits applies them.
TEST(DisposalValuationTest, TheFiguresFollowTheMeasurementAndTheProceeds)
{
    const meta::RecordKey key(meta::RecordType::Command, meta::objectKeyFor(ObjectType_Action, {.id = 43}));
    const meta::Record loaded(key, std::make_shared<const meta::RecordValue>(disposalFields(partExample()), ""), meta::Revision());
    const std::string measurement = disposal + "MeasurementAfterDisposal";
    const std::string proceeds = disposal + "ProceedsFromDisposal";

    // With 4 of 10 left, the valuations are multiplied by the measurement, 60 × 4 = 240 and 70 × 4
    // = 280, and the depreciation by the ratio, 200 × 4 / 10 = 80. The written down value falls
    // from 500 to 160, and 100 − (500 − 160) = −240 is the loss.
    const auto written = DisposalValuation::calculate(loaded, measurement, decimal(4));
    ASSERT_TRUE(written);
    std::map<std::string, double> figures;
    // The common prefix is cut off to keep the expected map readable. The cast to a reference
    // throws if a change is anything but an update.
    for (const auto &[name, change] : written->entries())
        figures[name.substr(disposal.size())] = *numberOf(dynamic_cast<const meta::Update &>(*change).value());
    EXPECT_EQ(figures, (std::map<std::string, double>{{"ValuationAfterDisposal", 240},
                                                      {"ValuationAtCostAfterDisposal", 280},
                                                      {"AccumulatedDepreciationAfterDisposal", 80},
                                                      {"WrittenDownValueAfterDisposal", 160},
                                                      {"ProfitOrLoss", -240}}));
    // Checked separately, because numberOf reads plain numbers as well as decimals and would not
    // notice the difference.
    EXPECT_TRUE(std::dynamic_pointer_cast<const meta::DecimalValue>(
        dynamic_cast<const meta::Update &>(*(*written)[disposal + "ProfitOrLoss"]).value()))
        << "written as decimals";

    // Proceeds of 50 against the figures written.
    const meta::Record after = withEdits(loaded, *written);
    const auto profit = DisposalValuation::calculate(after, proceeds, decimal(50));
    ASSERT_TRUE(profit);
    // New proceeds touch the profit alone. The other figures depend on the measurement and stay as
    // they are.
    EXPECT_EQ(profit->names(), std::vector<std::string>{disposal + "ProfitOrLoss"});
    // The written down value of 160 now comes from the changes applied before: 50 − (500 − 160) =
    // −290.
    EXPECT_EQ(numberOf(dynamic_cast<const meta::Update &>(*(*profit)[disposal + "ProfitOrLoss"]).value()), -290);

    // Without a current measurement (0 or empty) the ratio is 1; an empty field computes nothing.
    for (const meta::ValuePtr &current : {decimal(0), emptyDecimal()}) {
        auto example = partExample();
        example["CurrentMeasurement"] = current;
        const meta::Record record(key, std::make_shared<const meta::RecordValue>(disposalFields(example), ""), meta::Revision());
        const auto ratioOne = DisposalValuation::calculate(record, measurement, decimal(4));
        ASSERT_TRUE(ratioOne);
        // With a ratio of 1 the whole depreciation of 200 is kept. This also avoids a division by
        // 0.
        EXPECT_EQ(numberOf(dynamic_cast<const meta::Update &>(*(*ratioOne)[disposal + "AccumulatedDepreciationAfterDisposal"]).value()), 200);
    }
    // Emptying the field returns no changes at all, so the figures calculated earlier are not
    // overwritten.
    EXPECT_FALSE(DisposalValuation::calculate(loaded, measurement, emptyDecimal()));
}

// The same calculation through the view. It must wait until the user leaves the field, since
// half-typed numbers would otherwise rewrite the other figures.
TEST_F(ValuationInputsTest, LeavingTheDisposalFieldWithANewValueCalculatesOnTheNextTurn)
{
    const meta::RecordKey key(meta::RecordType::Command, meta::objectKeyFor(ObjectType_Action, {.id = 43}));
    auto controller = testing_support::FakeRecordController::withFields(disposalFields(partExample()), key.objectKey());
    testing_support::ScopedRecordStateFeed completionFeed(controller);
    const std::string measurement = disposal + "MeasurementAfterDisposal";
    meta::FieldState state(meta::Field(meta::FormAttribute::makeInline(measurement, ValueType_Decimal, "Measurement After Disposal")),
                           controller);
    Window window;
    auto *view = new DisposalValuationActionCompletionView(state);
    // A second input, there only to take the focus away from the measurement.
    auto *other = new QLineEdit;
    window.layout->addWidget(other);
    window.show(view);
    // Qt delivers focus changes to the active window, and this test depends on them.
    window.root.activateWindow();
    // Stays empty until the first calculation, because the example leaves the profit out. That
    // makes it the sign that one has taken place.
    const auto profit = [&] { return numberOf(controller->state->objectRecord().currentValue(disposal + "ProfitOrLoss")); };
    auto *input = view->findChild<form::TextInput *>();
    ASSERT_TRUE(input);
    QWidget *editor = input->editor();
    ASSERT_TRUE(editor);

    // In and out without a change: nothing.
    editor->setFocus();
    other->setFocus();
    testing_support::processPendingEvents();
    EXPECT_FALSE(profit());

    // Typing computes nothing while the field keeps the focus.
    editor->setFocus();
    QTest::keyClicks(editor, "4");
    testing_support::processPendingEvents();
    EXPECT_FALSE(profit());
    // Counted after the typing, so the writes of the typed text itself are not part of the one
    // update expected below.
    const std::size_t before = completionFeed.dispatched.size();
    other->setFocus();
    // Leaving the field only schedules the calculation. It runs when the events are processed,
    // after the change of focus is complete.
    EXPECT_FALSE(profit()) << "on the next turn";
    testing_support::processPendingEvents();
    EXPECT_EQ(completionFeed.dispatched.size(), before + 1) << "one update";
    // The same −240 as in the direct calculation, so the view passes on the typed 4 and the
    // record's other figures unchanged.
    EXPECT_EQ(profit(), -240);
    EXPECT_EQ(numberOf(controller->state->objectRecord().currentValue(disposal + "ValuationAfterDisposal")), 240);
}

} // namespace valuation_inputs_test
