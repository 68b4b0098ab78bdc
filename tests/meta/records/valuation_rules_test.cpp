/*
 * Runs the valuation rules against a record held in memory and checks the pending changes, dialogs
 * and pauses they leave behind. A typical test loads stored fields and pending changes, queues
 * dialog answers, runs a rule with runTask and reads the record again. Rules write by dispatching
 * a new record state, which the fixture's dispatcher puts into the fake controller, so the next
 * read or call sees the result. The clock stands at 10 May 2024, the day that dates and lives are
 * measured against. The dispatcher and the API version gate live outside the fixture and are reset
 * after each test.
 */
#include "meta/records/valuation_rules.h"

#include "support/fake_clock.h"
#include "support/run_task.h"

#include "meta/metadata/form_attribute.h"
#include "meta/metadata/object_attribute.h"
#include "meta/values/api_decimal.h"
#include "meta/values/api_version_gate.h"
#include "meta/values/boolean_value.h"
#include "meta/values/date_format.h"
#include "meta/values/date_value.h"
#include "meta/values/decimal_value.h"
#include "meta/values/hash_map_value.h"
#include "meta/values/hierarchy_value.h"
#include "meta/values/number_value.h"
#include "meta/values/string_value.h"
#include "miravolt_software/api_v4/asset.pb.h"

#include "support/test_record_state.h"

#include <gtest/gtest.h>

#include <QVersionNumber>

#include <deque>

using namespace meta;
using testing_support::TestRecordState;
using namespace meta::valuation;
using google::protobuf::Timestamp;
using testing_support::runTask;
using Entries = std::vector<RecordFieldMap::Entry>;

namespace {

// Serves whatever state was last assigned. The tests and the dispatcher write state directly, and
// subscribe drops its callback, so nobody is told of a change; a test has to read the state again.
class FakeValuationController final : public RecordController {
public:
    std::shared_ptr<const RecordState> state = std::make_shared<TestRecordState>();
    std::shared_ptr<const RecordState> currentState() const override { return state; }
    RecordModel *model() const override { return nullptr; }
    std::optional<std::vector<FormFieldData>> formItems() const override { return std::nullopt; }
    void markAsDirty(const Field &, bool) override {}
    bool hasRunningJob() const override { return false; }
    void refresh() override {}
    int subscribe(std::function<void()>) override { return 1; }
    void unsubscribe(int) override {}
};

// Answers from scripts; every dialog shown is logged as "<kind>: <text>".
class ScriptedDialogs final : public ValuationDialogs {
public:
    // One entry per expected date dialog, in order; an inner nullopt stands for a dialog closed
    // without a date. An empty queue makes at(0) throw std::out_of_range, so a dialog the test did
    // not script cannot pass with an invented answer.
    std::deque<std::optional<Timestamp>> dates;
    std::deque<bool> confirmations;
    std::vector<std::string> shown;
    std::vector<QDateTime> proposed;
    std::vector<std::chrono::milliseconds> pauses;

    // Picks the first action and logs only that one, so "[OK]" in an expected text is both the
    // button offered first and the answer given.
    QCoro::Task<std::optional<std::string>> showOptions(std::string message, std::vector<std::string> actions) override
    {
        shown.push_back("options: " + message + " [" + actions.at(0) + "]");
        co_return actions.at(0);
    }
    QCoro::Task<std::optional<Timestamp>> pickTransactionDate(std::string title, std::string prompt,
                                                              QDateTime proposedDate) override
    {
        shown.push_back("date: " + title + ": " + prompt);
        proposed.push_back(proposedDate);
        auto answer = dates.at(0);
        dates.pop_front();
        co_return answer;
    }
    QCoro::Task<bool> confirm(std::string message) override
    {
        shown.push_back("confirm: " + message);
        const bool answer = confirmations.at(0);
        confirmations.pop_front();
        co_return answer;
    }
    // Records the delay and finishes at once, so the tests check the length of a pause without
    // waiting for it.
    QCoro::Task<> pause(std::chrono::milliseconds delay) override
    {
        pauses.push_back(delay);
        co_return;
    }
};

QDateTime local(int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(0, 0)); }
Timestamp stampOf(const QDateTime &when) { return dateTimeToTimestamp(when); }
ValuePtr date(std::optional<QDateTime> when)
{
    return when ? std::make_shared<const DateValue>(std::make_shared<const Timestamp>(stampOf(*when)))
                : std::make_shared<const DateValue>();
}
// The key as the record stores it; rawKey below builds the bare message that
// onChangedFunctionIDInput takes. Equal ids in the two forms count as the same function, which
// ValuationFunctionChangeAndRestore relies on.
ValuePtr valuationKey(int id)
{
    miravolt_api::ObjectKey objectKey;
    objectKey.set_int32value(id);
    return std::make_shared<const HierarchyValue>(std::make_shared<const miravolt_api::ObjectKey>(objectKey));
}
miravolt_api::ObjectKey rawKey(int id)
{
    miravolt_api::ObjectKey objectKey;
    objectKey.set_int32value(id);
    return objectKey;
}
std::shared_ptr<const miravolt_api::TimestampValue> wrapped(const QDateTime &when)
{
    auto value = std::make_shared<miravolt_api::TimestampValue>();
    *value->mutable_value() = stampOf(when);
    return value;
}

// Gives nullopt both for an absent field and for an empty date. The cast is not checked, so name
// must be a date field. The local value keeps the object alive while stamp is in use.
std::optional<QDateTime> dateIn(const Record &record, const std::string &name)
{
    const ValuePtr value = record.currentValue(name);
    if (!value) return std::nullopt;
    const auto &stamp = std::dynamic_pointer_cast<const DateValueBase>(value)->value();
    return stamp ? std::optional(timestampToDateTime(*stamp).toLocalTime()) : std::nullopt;
}
HashMapPayload keyParametersIn(const Record &record)
{
    const ValuePtr value = record.currentValue(kKeyParameterChanges);
    const auto &map = std::dynamic_pointer_cast<const HashMapValue>(value)->value();
    return map ? *map : HashMapPayload();
}
// Looks at pending values only: a field with just a stored value gives nullopt, so a comparison
// with a number also proves that the rule wrote it. A pending value must hold a decimal, since it
// is dereferenced without a check.
std::optional<double> decimalIn(const Record &record, const std::string &name)
{
    if (!record.hasChange(name)) return std::nullopt;
    const auto &decimal = std::dynamic_pointer_cast<const DecimalValue>(record.currentValue(name))->value();
    return ApiDecimal::toDouble(*decimal);
}

class ValuationRulesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Nine in the morning, not midnight: the tests expect today as local(2024, 5, 10), so they
        // also show that the rules drop the time of day.
        clock.setNow(local(2024, 5, 10).addSecs(9 * 3600));
        // Every state the rules dispatch ends up in the controller. The lambda captures this, so
        // TearDown has to restore the old dispatcher before the fixture is destroyed.
        previousDispatcher = setRecordStateDispatcher([this](auto next) { controller->state = next; });
        // The baseline is an existing valuation asset, created in 2000 and expiring in 2040, whose
        // last transaction lies before the fake today. Tests name only what differs. Expiry 2040
        // and function 7 are the stored values that count as restoring when picked again.
        fields = {{"Status", std::make_shared<const StringValue>("Existing")},
                  {"ValuationAsset", std::make_shared<const BooleanValue>(true)},
                  {"Expiry", date(local(2040, 1, 1))},
                  {"YearCreated", date(local(2000, 1, 1))},
                  {"FunctionID", valuationKey(7)},
                  {kKeyParameterChanges, std::make_shared<const HashMapValue>()},
                  {"AssetExpectedLife", std::make_shared<const DecimalValue>()},
                  {"AssetRemainingLife", std::make_shared<const DecimalValue>()},
                  {"TransactionDateWriteBack", std::make_shared<const StringValue>()},
                  {"LastTranDate", date(local(2023, 3, 1))},
                  {"StandLife", std::make_shared<const NumberValue>()},
                  {"TypeID", valuationKey(3)}};
    }
    void TearDown() override
    {
        setRecordStateDispatcher(previousDispatcher);
        // Tests that call serveApi leave their gate behind, so it is cleared here before the next
        // test runs.
        setApiVersionGate({});
    }

    static void serveApi(QVersionNumber server)
    {
        // Answers whether the server is at least the version asked about: with server 4.3.6 a
        // question about 4.3.7 gives false, with 4.3.7 it gives true. The lambda holds its own
        // copy of server because it outlives this call. The size is passed along since a
        // string_view need not end in a null character.
        setApiVersionGate([server](std::string_view version) {
            return QVersionNumber::fromString(QString::fromUtf8(version.data(), qsizetype(version.size()))) <= server;
        });
    }

    // Stores the fixture's fields (with `overrides`), then applies `pending`.
    void load(Entries overrides = {}, ChangeMap pending = {})
    {
        Entries entries = fields;
        entries.insert(entries.end(), overrides.begin(), overrides.end());
        const RecordFieldMap stored(entries); // a later entry wins
        // A fresh state drops the pending changes of earlier runs, so a test can call load again
        // for its next case. The dialogs object is untouched: its logs and unused answers carry
        // over, which is why later cases clear shown or compare running totals.
        auto state = std::make_shared<TestRecordState>();
        state->record = Record(RecordKey(RecordType::Object, {}), std::make_shared<const RecordValue>(stored, ""),
                               Revision())
                            .updated(pending);
        controller->state = state;
    }
    // load, then the record read from `source`.
    void loadWithSource(const miravolt_api::AssetEntity &source, Entries overrides = {})
    {
        // load has to come first, because it replaces the whole record and with it any source set
        // before.
        load(std::move(overrides));
        auto state = TestRecordState::copyOf(controller->state);
        state->record = state->record.withSource(source);
        controller->state = state;
    }
    // The caption is the path plus " Caption", which is how names such as "YearCreated Caption"
    // get into the expected dialog texts. Each FieldState is owned through a unique_ptr, so the
    // returned reference stays valid when states grows, until the fixture is destroyed.
    FieldState &fieldState(const std::string &path)
    {
        auto data = std::make_shared<const AttrData>("Asset", path, std::nullopt, path + " Caption", false, false);
        auto objectAttribute = std::make_shared<const ObjectAttribute>(
            AttributeLookup(), ObjectAttributeData{.path = path}, miravolt_api::ObjectType_Asset);
        states.push_back(std::make_unique<FieldState>(
            Field(std::make_shared<FormAttribute>(data, "asset_details", objectAttribute, FormAttributeOptions{})),
            controller));
        return *states.back();
    }
    // Refers into the current state, which a dispatched change replaces; call it again after
    // runTask instead of keeping the reference.
    const Record &record() const { return controller->state->objectRecord(); }

    testing_support::FakeClock clock;
    std::shared_ptr<FakeValuationController> controller = std::make_shared<FakeValuationController>();
    RecordStateDispatcher previousDispatcher;
    Entries fields;
    ScriptedDialogs dialogs;
    std::vector<std::unique_ptr<FieldState>> states;
};

TEST(CalculateAgeTest, YearsMonthsAndDaysOverThirty)
{
    // Years, months and days are subtracted separately, with 30 days to a month: 15 January 2020
    // to 15 July 2030 is 10 + 6/12 = 10.5, and 31 March to 1 April is 1/12 - 30/360 = 0. A
    // reversed range keeps its minus sign, and a missing end gives no age rather than 0.
    struct Case { QDateTime from; std::optional<QDateTime> to; std::optional<double> years; };
    const Case cases[] = {
        {local(2020, 1, 15), local(2030, 7, 15), 10.5},
        {local(2021, 3, 31), local(2021, 4, 1), 0.0}, // one month minus 30 days
        {local(2030, 1, 1), local(2020, 1, 1), -10.0},
        {local(2020, 1, 1), local(2020, 2, 10), 0.1}, // 0.1111 printed with one place
        {local(2020, 1, 1), std::nullopt, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(calculateAge(c.from, c.to), c.years) << c.from.toString().toStdString();
}

TEST_F(ValuationRulesTest, ValuationAssetFromStoredElsePendingValue)
{
    load();
    EXPECT_TRUE(isValuationAsset(fieldState("Expiry")));
    load({{"ValuationAsset", std::make_shared<const BooleanValue>(std::nullopt)}});
    EXPECT_FALSE(isValuationAsset(fieldState("Expiry")));
    load({{"ValuationAsset", std::make_shared<const BooleanValue>(std::nullopt)}},
         {{"ValuationAsset", makeUpdate(std::make_shared<const BooleanValue>(true))}});
    EXPECT_TRUE(isValuationAsset(fieldState("Expiry")));
    load({}, {{"ValuationAsset", makeUpdate(std::make_shared<const BooleanValue>(false))}});
    EXPECT_TRUE(isValuationAsset(fieldState("Expiry"))) << "the stored value wins";
}

TEST_F(ValuationRulesTest, VeryLastTransactionIsNeverBeforeToday)
{
    load();
    EXPECT_FALSE(keyParameterChanges(fieldState("Expiry")));
    EXPECT_EQ(veryLastTransaction(fieldState("Expiry")), local(2024, 5, 10)) << "past last transaction";

    load({{"LastTranDate", date(local(2024, 8, 1))}});
    EXPECT_EQ(veryLastTransaction(fieldState("Expiry")), local(2024, 8, 1));

    // The latest pending key-parameter date wins over the last transaction date.
    load({{"LastTranDate", date(local(2025, 1, 1))}},
         {{kKeyParameterChanges, makeUpdate(std::make_shared<const HashMapValue>(HashMapPayload{
                                     {kExpiryKey, wrapped(local(2024, 9, 1))},
                                     {kFunctionKey, wrapped(local(2024, 7, 1))},
                                     {"Other", nullptr}}))}});
    // Both pending dates come before the stored 1 January 2025, yet the later of them, 1 September
    // 2024, is the answer. The null "Other" entry is passed over.
    EXPECT_TRUE(keyParameterChanges(fieldState("Expiry")));
    EXPECT_EQ(veryLastTransaction(fieldState("Expiry")), local(2024, 9, 1));

    load({}, {{kKeyParameterChanges,
               makeUpdate(std::make_shared<const HashMapValue>(HashMapPayload{{"Other", nullptr}}))}});
    EXPECT_EQ(veryLastTransaction(fieldState("Expiry")), local(2024, 5, 10)) << "a map without dates";
}

TEST_F(ValuationRulesTest, NewAssetChangesExpiryWithoutDialogsAndRecalculatesLives)
{
    // Status "New" is what keeps the date dialog away here, as the baseline still has
    // ValuationAsset set to true.
    load({{"Status", std::make_shared<const StringValue>("New")}});
    runTask(changeExpiry(fieldState("Expiry"), dialogs, local(2030, 5, 10)));
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(dialogs.pauses, std::vector{std::chrono::milliseconds(100)});
    EXPECT_EQ(dateIn(record(), "Expiry"), local(2030, 5, 10));
    // From 1 January 2000 to 10 May 2030 is 30 + 4/12 + 9/360 = 30.36, kept as 30.4. The remaining
    // life runs from the fake today to the same day in 2030, exactly 6 years.
    EXPECT_EQ(decimalIn(record(), "AssetExpectedLife"), 30.4);
    EXPECT_EQ(decimalIn(record(), "AssetRemainingLife"), 6.0);
    EXPECT_FALSE(record().hasChange(kKeyParameterChanges));

    // The same date again does nothing.
    runTask(changeExpiry(fieldState("Expiry"), dialogs, local(2030, 5, 10)));
    // The pauses are not cleared between the runs, so a count of one shows that the second call
    // stopped before its pause.
    EXPECT_EQ(dialogs.pauses.size(), 1u);
}

TEST_F(ValuationRulesTest, ExpiryWithoutDateCreatedKeepsExpectedLife)
{
    load({{"Status", std::make_shared<const StringValue>("New")}, {"YearCreated", date(std::nullopt)}});
    runTask(changeExpiry(fieldState("Expiry"), dialogs, local(2030, 5, 10)));
    // Expected life counts from YearCreated and cannot be worked out without it; remaining life
    // counts from today and still can.
    EXPECT_FALSE(record().hasChange("AssetExpectedLife"));
    EXPECT_EQ(decimalIn(record(), "AssetRemainingLife"), 6.0);
}

TEST_F(ValuationRulesTest, ValuationExpiryRecordsPickedDateAndRestoringUndoesIt)
{
    load({{"LastTranDate", date(local(2024, 6, 1))}});
    dialogs.dates = {stampOf(local(2024, 6, 15))};
    runTask(changeExpiry(fieldState("Expiry"), dialogs, local(2035, 1, 1)));
    EXPECT_EQ(dialogs.shown, std::vector<std::string>{
                                 "date: Date For Type Transaction: What date do you want the change to take effect:"});
    EXPECT_EQ(dialogs.proposed, std::vector{local(2024, 6, 1)});
    EXPECT_EQ(dateIn(record(), "Expiry"), local(2035, 1, 1));
    // The new expiry goes into the field, while the date picked for the change, 15 June, goes into
    // the map under kExpiryKey.
    const HashMapPayload map = keyParametersIn(record());
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map.at(kExpiryKey)->value().seconds(), stampOf(local(2024, 6, 15)).seconds());

    // Picking the stored expiry again removes the entry and with it both pending changes.
    runTask(changeExpiry(fieldState("Expiry"), dialogs, local(2040, 1, 1)));
    EXPECT_FALSE(record().hasChange("Expiry"));
    EXPECT_FALSE(record().hasChange(kKeyParameterChanges));
    EXPECT_EQ(dialogs.shown.size(), 1u);
}

TEST_F(ValuationRulesTest, RestoringExpiryKeepsOtherKeyParameters)
{
    load({}, {{"Expiry", makeUpdate(date(local(2035, 1, 1)))},
              {kKeyParameterChanges, makeUpdate(std::make_shared<const HashMapValue>(HashMapPayload{
                                         {kExpiryKey, wrapped(local(2024, 6, 1))},
                                         {kFunctionKey, wrapped(local(2024, 6, 2))}}))}});
    // 2040 is the stored expiry. Only the entry under kExpiryKey goes; the map stays pending
    // because the function's entry is still in it.
    runTask(changeExpiry(fieldState("Expiry"), dialogs, local(2040, 1, 1)));
    EXPECT_FALSE(record().hasChange("Expiry"));
    const HashMapPayload map = keyParametersIn(record());
    EXPECT_EQ(map.size(), 1u);
    EXPECT_TRUE(map.contains(kFunctionKey));
}

TEST_F(ValuationRulesTest, ValuationChangeRefusedChangesNothing)
{
    // An unfinished transaction: a message, and no.
    load({}, {{"TransactionDateWriteBack", makeUpdate(std::make_shared<const StringValue>("x"))}});
    // The OK given to the message does not let the change through. No date is queued either, since
    // the rule stops before asking for one.
    runTask(changeExpiry(fieldState("Expiry"), dialogs, local(2035, 1, 1)));
    EXPECT_EQ(dialogs.shown,
              std::vector<std::string>{"options: Please complete last transaction before write off asset. [OK]"});
    EXPECT_FALSE(record().hasChange("Expiry"));

    // The date dialog closed without a date.
    load();
    dialogs.shown.clear();
    dialogs.dates = {std::nullopt};
    EXPECT_FALSE(runTask(confirmTransactionChange(fieldState("YearCreated"), dialogs, false)));
    EXPECT_EQ(dialogs.shown, std::vector<std::string>{
                                 "date: Date For Type Transaction: Changing the YearCreated Caption on an Asset could "
                                 "have a significant impact on corporate reporting.\nWhat date do you want the change "
                                 "to take effect:"});
    EXPECT_TRUE(record().changes().empty());
    EXPECT_TRUE(dialogs.pauses.empty());
}

TEST_F(ValuationRulesTest, FunctionOfNonValuationAssetAsksForConfirmation)
{
    // An asset outside valuation gets a yes or no question instead of a date. The first run is
    // refused and the second accepted, so both answers are tried on the same key.
    load({{"ValuationAsset", std::make_shared<const BooleanValue>(false)}});
    dialogs.confirmations = {false, true};
    runTask(onChangedFunctionIDInput(fieldState("FunctionID"), dialogs, rawKey(8)));
    EXPECT_FALSE(record().hasChange("FunctionID"));
    runTask(onChangedFunctionIDInput(fieldState("FunctionID"), dialogs, rawKey(8)));
    EXPECT_EQ(record().currentValue("FunctionID")->formattedValue(), valuationKey(8)->formattedValue());
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[0], "confirm: Changing the FunctionID Caption on an Asset could have a significant "
                                "impact on corporate reporting.\nAre you sure you want to continue?");

    // A first function needs no warning.
    load({{"ValuationAsset", std::make_shared<const BooleanValue>(false)},
          {"FunctionID", std::make_shared<const HierarchyValue>()}});
    runTask(onChangedFunctionIDInput(fieldState("FunctionID"), dialogs, rawKey(8)));
    EXPECT_TRUE(record().hasChange("FunctionID"));
    EXPECT_EQ(dialogs.shown.size(), 2u);
}

TEST_F(ValuationRulesTest, ValuationFunctionChangeAndRestore)
{
    load({}, {{kKeyParameterChanges, makeUpdate(std::make_shared<const HashMapValue>(HashMapPayload{
                                         {kExpiryKey, wrapped(local(2024, 6, 1))}}))}});
    dialogs.dates = {stampOf(local(2024, 7, 1))};
    runTask(onChangedFunctionIDInput(fieldState("FunctionID"), dialogs, rawKey(8)));
    EXPECT_TRUE(record().hasChange("FunctionID"));
    // The pending expiry entry of 1 June is proposed, as the latest date in the map; afterwards
    // the map holds one entry for each of the two key parameters.
    EXPECT_EQ(dialogs.proposed, std::vector{local(2024, 6, 1)});
    EXPECT_EQ(keyParametersIn(record()).size(), 2u);

    // The current key again does nothing; the stored one removes only its own entry.
    runTask(onChangedFunctionIDInput(fieldState("FunctionID"), dialogs, rawKey(8)));
    EXPECT_EQ(dialogs.shown.size(), 1u);
    runTask(onChangedFunctionIDInput(fieldState("FunctionID"), dialogs, rawKey(7)));
    EXPECT_FALSE(record().hasChange("FunctionID"));
    const HashMapPayload map = keyParametersIn(record());
    EXPECT_EQ(map.size(), 1u);
    EXPECT_TRUE(map.contains(kExpiryKey));
}

TEST_F(ValuationRulesTest, DateCreatedWithStandardLifeOffersNewExpiry)
{
    load({{"Status", std::make_shared<const StringValue>("New")},
          {"StandLife", std::make_shared<const NumberValue>(20.0)}});
    dialogs.confirmations = {true};
    runTask(onChangedDateInput(fieldState("YearCreated"), dialogs, local(2010, 6, 30)));
    EXPECT_EQ(dialogs.shown, std::vector<std::string>{
                                 "confirm: Would you like to update the expiry date based on the standard life as well?"});
    EXPECT_EQ(dateIn(record(), "YearCreated"), local(2010, 6, 30));
    // The date created plus StandLife: 30 June 2010 plus 20 years.
    EXPECT_EQ(dateIn(record(), "Expiry"), local(2030, 6, 30));

    // Without a type no question; the date still applies.
    load({{"TypeID", std::make_shared<const HierarchyValue>()},
          {"StandLife", std::make_shared<const NumberValue>(20.0)}});
    // This load brings Status back to "Existing", so the date created of an existing valuation
    // asset is also shown to be applied here without a transaction date dialog.
    runTask(onChangedDateInput(fieldState("YearCreated"), dialogs, local(2011, 1, 1)));
    EXPECT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dateIn(record(), "YearCreated"), local(2011, 1, 1));
    EXPECT_FALSE(record().hasChange("Expiry"));
}

TEST_F(ValuationRulesTest, FromApi437StandardLifeAndLastTransactionComeFromTheRawSource)
{
    // The fields say: a past last transaction and no standard life; the asset message says
    // otherwise.
    miravolt_api::AssetEntity source;
    source.mutable_standlife()->set_value(20);
    *source.mutable_lasttrandate() = stampOf(local(2024, 8, 1));
    // Hides the fixture's member of the same name. These are overrides only; load still puts them
    // on top of the member's baseline.
    const Entries fields{{"Status", std::make_shared<const StringValue>("New")}};

    serveApi(QVersionNumber(4, 3, 6));
    loadWithSource(source, fields);
    EXPECT_EQ(veryLastTransaction(fieldState("Expiry")), local(2024, 5, 10));
    runTask(onChangedDateInput(fieldState("YearCreated"), dialogs, local(2010, 6, 30)));
    EXPECT_TRUE(dialogs.shown.empty()) << "before 4.3.7 the record's StandLife counts";

    serveApi(QVersionNumber(4, 3, 7));
    loadWithSource(source, fields);
    EXPECT_EQ(veryLastTransaction(fieldState("Expiry")), local(2024, 8, 1));
    dialogs.confirmations = {true};
    runTask(onChangedDateInput(fieldState("YearCreated"), dialogs, local(2010, 6, 30)));
    EXPECT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dateIn(record(), "Expiry"), local(2030, 6, 30));

    // 29 February plus whole years in a non-leap year rolls back to 28 February.
    source.mutable_standlife()->set_value(1);
    loadWithSource(source, fields);
    dialogs.confirmations = {true};
    runTask(onChangedDateInput(fieldState("YearCreated"), dialogs, local(2012, 2, 29)));
    EXPECT_EQ(dateIn(record(), "Expiry"), local(2013, 2, 28));

    // An unset StandLife reads as 0 years: the expiry offered is the date created itself.
    source.clear_standlife();
    loadWithSource(source, fields);
    dialogs.confirmations = {true};
    runTask(onChangedDateInput(fieldState("YearCreated"), dialogs, local(2012, 3, 1)));
    EXPECT_EQ(dateIn(record(), "Expiry"), local(2012, 3, 1));

    // Without a raw source neither counts, and the record's fields are no longer read.
    dialogs.shown.clear();
    // Plain load leaves the record without a source while the gate still answers for 4.3.7. The
    // fields now hold 20 years and 1 August, and neither is used.
    load({{"Status", std::make_shared<const StringValue>("New")},
          {"StandLife", std::make_shared<const NumberValue>(20.0)},
          {"LastTranDate", date(local(2024, 8, 1))}});
    EXPECT_EQ(veryLastTransaction(fieldState("Expiry")), local(2024, 5, 10));
    runTask(onChangedDateInput(fieldState("YearCreated"), dialogs, local(2010, 6, 30)));
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_FALSE(record().hasChange("Expiry"));
}

} // namespace
