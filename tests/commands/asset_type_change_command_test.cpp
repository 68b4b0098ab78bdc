// The reaction to a changed asset type, against the fixture's asset types (type 5 is a valuation
// item, 3 and 4 are not, 99 is unknown): the valuation table of an asset that had a type, the
// confirmations of one that had none, the delays on the fake clock, and the switch of the form
// to the new type's attribute set.
#include "command_test_support.h"
#include "field_guard_test_support.h"

#include "commands/field_command.h"
#include "commands/field_command_dependencies.h"
#include "commands/field_guard_commands.h"

#include "api/session/version_gates.h"
#include "meta/json/message_json.h"
#include "meta/records/change.h"
#include "meta/records/field_state.h"
#include "meta/records/valuation_rules.h"
#include "meta/values/boolean_value.h"
#include "meta/values/date_format.h"
#include "meta/values/date_value.h"
#include "meta/values/hash_map_value.h"
#include "meta/values/hierarchy_value.h"
#include "meta/values/api_version_gate.h"
#include "meta/values/integer_value.h"
#include "record/attribute_set.h"
#include "support/fake_clock.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/run_task.h"

#include "miravolt_software/api_v4/asset.pb.h"

#include <gtest/gtest.h>

#include <optional>

namespace asset_type_change_command_test {

using namespace command_testing;
using namespace std::chrono_literals;
using google::protobuf::Timestamp;

// The expected texts are compared with the recorded questions character by character, so the
// blanks around the line breaks and the doubled spaces count.
const std::string significant =
    "Changing the asset type will significantly impact on the information held for this asset! \n\n Are you sure you "
    "want to continue?";
const std::string valuationParent =
    "The Asset Type you have chosen is a Valuation Item.  As this Asset has a Valuation Parent, this Asset will not be a "
    "Valuation Asset. \n\n Are you sure you want to continue?";
// This text and the next two arrive through showOptions as notices with a single "Ok" button, so
// the user has nothing to decide; the two longer questions above go through confirm.
const std::string cannotClear = "This asset has been valued. \n\n You can't clear the Asset Type from this Asset";
const std::string cannotChange = "This asset has been valued. \n\n You can't change this Asset to the non-valuation Asset Type";
const std::string notValuationItem = "You can not have a Valuation Asset where the Asset Type is not a Valuation Item";
// Checked inside pickTransactionDate and not in the table, because the picker writes only its
// title into the list of questions. The line breaks here are \r\n, unlike the other texts.
const std::string transactionPrompt =
    "Changing the Asset Type can have a significant effect on Asset data and reporting. \r\nThis change cannot be "
    "reversed.\r\n\r\nEnter a transaction date for this change:";

// Noon UTC keeps the calendar day the same when the stamp is read in a time zone less than twelve
// hours away, which matters where a test compares only the date of a proposal.
Timestamp stampOf(QDate date)
{
    return meta::dateTimeToTimestamp(QDateTime(date, QTime(12, 0), Qt::UTC));
}

meta::ValuePtr typeValue(int id)
{
    return std::make_shared<const meta::HierarchyValue>(
        std::make_shared<const miravolt_api::ObjectKey>(meta::objectKeyFor(miravolt_api::ObjectType_AssetType, {.id = id})));
}

meta::ValuePtr flag(bool value)
{
    return std::make_shared<const meta::BooleanValue>(value);
}

// Answers every question as scripted and writes down what it was asked.
class ScriptedDialogs final : public meta::ValuationDialogs {
public:
    // The answer given by confirm. A test that wants a refusal must set it before the reaction
    // starts, since the question is answered as soon as it is asked.
    bool yes = true;
    // What the date picker returns; left empty it stands for a user who picks no date.
    std::optional<Timestamp> date;
    // Shared by the three asking methods in the order they are called. Its size also tells the
    // fixture's change() when to stop waiting, so each new case needs an empty list.
    std::vector<std::string> asked;
    // One entry per showOptions call; confirm and the date picker add nothing here.
    std::vector<std::vector<std::string>> buttons;
    QDateTime proposed;

    QCoro::Task<std::optional<std::string>> showOptions(std::string message, std::vector<std::string> actions) override
    {
        asked.push_back(message);
        buttons.push_back(actions);
        // Picks the first button offered, which is "Ok" for the notices tested here; with no
        // buttons there is no answer.
        co_return actions.empty() ? std::nullopt : std::optional<std::string>(actions.front());
    }
    QCoro::Task<std::optional<Timestamp>> pickTransactionDate(std::string title, std::string prompt, QDateTime at) override
    {
        // The prefix tells a date request apart from a message in the same list: the title
        // "Miravolt 4" is recorded as "date: Miravolt 4".
        asked.push_back("date: " + title);
        EXPECT_EQ(prompt, transactionPrompt);
        proposed = at;
        co_return date;
    }
    QCoro::Task<bool> confirm(std::string message) override
    {
        asked.push_back(message);
        co_return yes;
    }
    // Returns at once whatever the length, so a pause asked of the dialogs never holds a test up.
    // The 100 ms and 500 ms delays stepped through below run on the fake clock instead.
    QCoro::Task<> pause(std::chrono::milliseconds) override { co_return; }
};

// An asset as the table reads it: its stored type (0: none) and valuation facts.
struct Asset {
    int storedType = 3;
    // Stored on the record separately from the type. Several rows keep type 3, which is no
    // valuation item in the fixture, and still set this flag; the outcome then follows the flag
    // and not the old type's id.
    bool valItem = false;
    bool valuationAsset = false;
    bool lastTransaction = false;
    bool valuationParent = false;
    // The stored Depreciate and ValueByChildren.
    bool flagsStored = true;
    // The record's raw source, which API 4.3.7 and later read the last transaction date from.
    std::optional<std::string> rawSource;
};

// An open asset record with its type field; the key-parameter map already holds a pending
// function change of 1 March 2024.
struct OpenAsset {
    // Builds the record from the facts, then the controller over it, then the field state over the
    // controller. The pending function date comes last because it is written through that field
    // state.
    explicit OpenAsset(const Asset &asset)
    {
        std::vector<meta::RecordFieldMap::Entry> fields;
        // An untyped asset still has the field, holding an empty hierarchy value, so the reaction
        // finds a field without a type and not a record without the field.
        fields.emplace_back("TypeID", asset.storedType > 0 ? typeValue(asset.storedType)
                                                           : std::make_shared<const meta::HierarchyValue>());
        fields.emplace_back("ValItem", flag(asset.valItem));
        fields.emplace_back("ValuationAsset", flag(asset.valuationAsset));
        fields.emplace_back("Depreciate", flag(asset.flagsStored));
        fields.emplace_back("ValueByChildren", flag(asset.flagsStored));
        // The map starts out empty but present; the function date recorded at the end of the
        // constructor becomes its first entry.
        fields.emplace_back(meta::valuation::kKeyParameterChanges, std::make_shared<const meta::HashMapValue>(meta::HashMapPayload()));
        // Without a transaction or a parent the field is left out of the record altogether, not
        // stored as an empty value.
        if (asset.lastTransaction)
            fields.emplace_back("LastTranDate", std::make_shared<const meta::DateValue>(
                                               std::make_shared<const Timestamp>(stampOf(QDate(2023, 6, 30)))));
        if (asset.valuationParent)
            fields.emplace_back("PotentialValuationParent", std::make_shared<const meta::IntegerValue>(9));
        const meta::RecordKey key(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = 3}));
        fake = std::make_shared<testing_support::FakeRecordController>();
        auto state = std::make_shared<testing_support::TestRecordState>();
        state->record = meta::Record(key, std::make_shared<const meta::RecordValue>(meta::RecordFieldMap(std::move(fields)), ""), meta::Revision(), {},
                                     asset.rawSource);
        // The state has to be in the fake controller before the feed and the model controller are
        // built on it, as both work from that same fake.
        fake->state = state;
        feed.emplace(fake);
        controller = std::make_shared<ControllerWithModel>(fake, key);
        type = std::make_shared<meta::FieldState>(fieldOf(miravolt_api::ObjectType_Asset, "TypeID", "Hierarchy"), controller);
        // A date that is already pending serves two checks: the picker must propose it, and
        // recording a date for the type must not push it out of the map.
        meta::valuation::recordKeyParameterDate(*type, meta::valuation::kFunctionKey, stampOf(QDate(2024, 3, 1)));
    }

    const meta::Record &record() const { return fake->state->objectRecord(); }
    // A type that was put back may still leave an entry of change type none, so the presence of an
    // entry is not enough to count the new type as kept.
    bool typeKept() const { return record().hasChange("TypeID") && record().changes()["TypeID"]->type() != meta::ChangeType::none; }
    // The current value of a flag.
    bool currentFlag(const std::string &name) const
    {
        const meta::LooseValue payload = record().currentValue(name)->loosePayload();
        // Throws if the flag holds anything but a boolean, so a cleared flag shows up as an error
        // and not as false.
        return std::get<bool>(payload);
    }
    // Reads the current map, pending changes included. A name that is absent and a name with a
    // null entry both give an empty result.
    std::optional<Timestamp> keyParameter(const std::string &name) const
    {
        const meta::LooseValue payload = record().currentValue(meta::valuation::kKeyParameterChanges)->loosePayload();
        const auto &map = std::get<meta::HashMapPayload>(payload);
        const auto found = map.find(name);
        if (found == map.end() || !found->second)
            return std::nullopt;
        return found->second->value();
    }
    // Empty until the reaction switches the form, so having a value at all is the sign that the
    // change was accepted.
    std::optional<record::AttributeSetKey> attributeSet() const { return controller->objectModel().attributeSetKey(); }

    std::shared_ptr<testing_support::FakeRecordController> fake;
    // Optional because it can be built only once the fake exists. Members are destroyed in reverse
    // order, so the field state and the controller go before the feed, and the feed before the
    // fake.
    std::optional<testing_support::ScopedRecordStateFeed> feed;
    std::shared_ptr<ControllerWithModel> controller;
    std::shared_ptr<meta::FieldState> type;
};

class AssetTypeChangeTest : public ::testing::Test {
protected:
    // The factory reads the dialogs member at the moment it is called, not when the fixture is
    // built. That lets a test put in a fresh ScriptedDialogs for each case without installing the
    // dependencies again.
    AssetTypeChangeTest()
        : m_dependencies({.valuationDialogs = [this](QObject *) { return dialogs; }})
    {
        // This version lies between two limits: new enough for the reaction to run, and still
        // below 4.3.7, so the last transaction date comes from the stored field.
        connect("4.3.6");
    }
    // The gate is installed for the whole process, so the earlier one has to be put back or later
    // tests would ask this fixture's version rule.
    ~AssetTypeChangeTest() override { meta::setApiVersionGate(std::move(m_previousGate)); }

    void connect(std::string version)
    {
        // Ends the running session before the next one is set up. A test that calls connect again
        // thereby replaces the 4.3.6 session opened by the constructor.
        session.reset();
        session.emplace(testing_support::FixtureServer::shared(), testing_support::SessionOptions{.apiVersion = std::move(version)});
    }

    // Gives the asset the new type (none: clears it) and starts the reaction as the record
    // controller does; answers once it has asked `questions` questions or ended.
    std::unique_ptr<testing_support::StartedTask<void>> change(OpenAsset &open, std::optional<int> newType,
                                                               std::size_t questions = 1)
    {
        // The new type is already in the record when the reaction starts. Refusing a change
        // therefore means taking it back, and a test sees the new type until that happens.
        open.type->performUpdate(newType ? meta::makeUpdate(typeValue(*newType)) : meta::makeCleared());
        // The caller owns the started task and has to hold it while it moves the clock, since a
        // reaction may still be waiting for its delay when this method returns.
        auto task = std::make_unique<testing_support::StartedTask<void>>(
            commands::newChangeAssetTypeCommand().fields().react(&context, open.type));
        // A case without questions gets past this wait only because the task ends. With a used
        // dialogs object the count would be reached before the reaction has asked anything.
        testing_support::waitFor([&] { return task->isDone() || dialogs->asked.size() >= questions; });
        // A question is recorded before its answer is handed back. Running the pending events lets
        // the reaction take the answer and go on to its end or its next delay.
        testing_support::processPendingEvents();
        return task;
    }

    // Declared ahead of the session, so it is created first and destroyed after it.
    testing_support::FakeClock clock;
    std::optional<testing_support::FixtureSession> session;
    std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
    QObject context;

private:
    commands::ScopedFieldCommandDependencies m_dependencies;
    // The record rules ask the connected server's version as the running client does.
    meta::ApiVersionGate m_previousGate =
        meta::setApiVersionGate([](std::string_view version) { return api::equalOrNewerThanApiVersion(version); });
};

struct TableRow {
    std::string name;
    Asset asset;
    // Empty stands for clearing the type, not for leaving it as it is.
    std::optional<int> newType;
    // The transaction date the user picks, when asked.
    std::optional<QDate> date;
    // The one entry the dialogs must have recorded; each row asks exactly one thing.
    std::string asked;
    bool kept;
    // Depreciate and ValueByChildren (stored true) set to false with ValuationAsset.
    bool flagsCleared = false;
};

TEST_F(AssetTypeChangeTest, AnAssetThatHadATypeIsWeighedByItsValuation)
{
    // The two assets differ only in the last transaction date, and that alone decides between "has
    // been valued" and "not a Valuation Item" when both are given type 4.
    const Asset valued{.valItem = true, .valuationAsset = true, .lastTransaction = true};
    const Asset unvalued{.valItem = true, .valuationAsset = true};
    // Only the plain asset given another plain type loses its flags. The last row makes the same
    // move from type 3 to 4 with the same question, but its valuation flag and transaction date
    // keep Depreciate and ValueByChildren true.
    const std::vector<TableRow> rows{
        {"valued, given a valuation type on a date", valued, 5, QDate(2024, 4, 2), "date: Miravolt 4", true, false},
        {"valued, given a valuation type, no date", valued, 5, std::nullopt, "date: Miravolt 4", false, false},
        {"valued, type cleared", valued, std::nullopt, std::nullopt, cannotClear, false, false},
        {"valued, given a plain type", valued, 4, std::nullopt, cannotChange, false, false},
        {"valuation asset not valued, given a plain type", unvalued, 4, std::nullopt, notValuationItem, false, false},
        {"an unknown type is no valuation item", unvalued, 99, std::nullopt, notValuationItem, false, false},
        {"valuation type, not a valuation asset", {.valItem = true, .lastTransaction = true}, 4, std::nullopt, significant, true,
         false},
        {"plain type, given a valuation type", {}, 5, std::nullopt, significant, true, false},
        {"plain type, given a plain type", {}, 4, std::nullopt, significant, true, true},
        {"plain type of a valued asset, given a plain type", {.valuationAsset = true, .lastTransaction = true}, 4, std::nullopt,
         significant, true, false},
    };
    for (const TableRow &row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh object per row brings the question count back to zero, which change() relies on,
        // and drops the date picked in the row before.
        dialogs = std::make_shared<ScriptedDialogs>();
        if (row.date)
            dialogs->date = stampOf(*row.date);
        OpenAsset open(row.asset);
        const auto task = change(open, row.newType);
        ASSERT_TRUE(task->isDone()) << "every refusal but a declined confirmation acts at once";
        EXPECT_FALSE(task->failed());
        // Has to stop the test on failure, because the next line reads the first entry.
        ASSERT_EQ(dialogs->asked.size(), 1u);
        EXPECT_EQ(dialogs->asked[0], row.asked);
        // Checks the notices; in rows answered by confirm or the date picker the list is empty and
        // the loop does nothing.
        for (const auto &buttons : dialogs->buttons)
            EXPECT_EQ(buttons, std::vector<std::string>{"Ok"});
        EXPECT_EQ(open.typeKept(), row.kept);
        EXPECT_EQ(open.attributeSet().has_value(), row.kept) << "only an accepted change switches the form";
        if (row.kept) {
            EXPECT_EQ(*open.attributeSet(),
                      record::AttributeSetKey(miravolt_api::ObjectType_Asset,
                                              row.newType ? meta::objectKeyFor(miravolt_api::ObjectType_AssetType, {.id = *row.newType})
                                                          : miravolt_api::ObjectKey()));
        }
        // Both flags are stored true in these rows, so a false value can only come from the
        // reaction.
        EXPECT_EQ(open.currentFlag("ValueByChildren"), !row.flagsCleared);
        EXPECT_EQ(open.currentFlag("Depreciate"), !row.flagsCleared);
        if (row.flagsCleared) {
            EXPECT_FALSE(open.currentFlag("ValuationAsset"));
        }
        // The picked date joins the kept function date; without one nothing is recorded.
        EXPECT_TRUE(open.keyParameter(meta::valuation::kFunctionKey));
        // The picked date is filed under the name of the changed field, next to the function date.
        // In the row where the picker returns nothing, the type goes back and no such entry
        // appears.
        const std::optional<Timestamp> typeDate = open.keyParameter("TypeID");
        EXPECT_EQ(typeDate.has_value(), row.date.has_value());
        if (row.date && typeDate) {
            EXPECT_EQ(typeDate->seconds(), stampOf(*row.date).seconds());
        }
        if (row.asked == "date: Miravolt 4") {
            // The last transaction of this asset is 30 June 2023, so a proposal of 1 March 2024
            // shows that the pending date was used and not the stored one.
            EXPECT_EQ(dialogs->proposed.date(), QDate(2024, 3, 1)) << "the latest pending key-parameter date";
        }
    }
}

TEST_F(AssetTypeChangeTest, FromApi437TheLastTransactionDateComesFromTheRawSource)
{
    // Replaces the constructor's session with one past the 4.3.7 limit, which moves the source of
    // the transaction date.
    connect("4.4.3");
    // The asset message the record was read from, with a last transaction date of `seconds`.
    const auto source = [](std::int64_t seconds) {
        miravolt_api::AssetEntity asset;
        asset.mutable_lasttrandate()->set_seconds(seconds);
        return meta::messageToJson(asset).dump();
    };
    // 1688083200 is midnight UTC on 30 June 2023 and makes the asset a valued one. A date of 0
    // seconds is present in the message yet gives the same answer as having no source: the asset
    // counts as not valued.
    for (const auto &[raw, asked] : std::vector<std::pair<std::optional<std::string>, std::string>>{
             {std::nullopt, notValuationItem}, {source(1688083200), cannotChange}, {source(0), notValuationItem}}) {
        SCOPED_TRACE(raw.value_or("no raw source"));
        dialogs = std::make_shared<ScriptedDialogs>();
        // The stored field holds a date, which this version no longer reads.
        OpenAsset open({.valItem = true, .valuationAsset = true, .lastTransaction = true, .rawSource = raw});
        const auto task = change(open, 4);
        ASSERT_EQ(dialogs->asked.size(), 1u);
        EXPECT_EQ(dialogs->asked[0], asked);
        // Both notices end with the old type back, so the version changes the reason given and not
        // the outcome.
        EXPECT_FALSE(open.typeKept());
    }
}

TEST_F(AssetTypeChangeTest, ADeclinedConfirmationPutsTheTypeBackAMomentLaterAndLeavesTheValuationFlags)
{
    dialogs->yes = false;
    // The defaults describe a plain asset of type 3, the same case that clears the flags in the
    // table when the user agrees.
    OpenAsset open({});
    const auto task = change(open, 4);
    ASSERT_EQ(dialogs->asked, std::vector<std::string>{significant});
    // The answer is already in, but the new type stays in the record until the delay has passed.
    EXPECT_TRUE(open.typeKept());
    // Stepping to 99 ms and then one more pins the delay at exactly 100 ms; a single jump would
    // also accept a shorter one.
    clock.advance(99ms);
    EXPECT_TRUE(open.typeKept());
    clock.advance(1ms);
    EXPECT_FALSE(open.typeKept());
    EXPECT_TRUE(task->isDone());
    EXPECT_FALSE(open.attributeSet());
    // Nothing is left for the next save to send.
    EXPECT_FALSE(open.record().hasChange("Depreciate"));
    EXPECT_FALSE(open.record().hasChange("ValueByChildren"));
    EXPECT_TRUE(open.currentFlag("Depreciate"));
}

TEST_F(AssetTypeChangeTest, AnUntypedAssetIsAskedOnlyForAValuationItem)
{
    // A plain type: no question, the form switches at once.
    {
        OpenAsset open({.storedType = 0});
        const auto task = change(open, 4);
        EXPECT_TRUE(task->isDone());
        // With no type to lose and no valuation item chosen there is nothing to confirm, so
        // change() returned because the task ended.
        EXPECT_TRUE(dialogs->asked.empty());
        EXPECT_TRUE(open.typeKept());
        ASSERT_TRUE(open.attributeSet());
        EXPECT_TRUE(open.controller->objectModel().reloadRequired()) << "the next build loads the new type's form";
    }
    // A valuation item, Yes: a depreciating valuation asset half a second later.
    {
        dialogs = std::make_shared<ScriptedDialogs>();
        // Depreciate is stored false here so that the reaction turning it on can be seen; with the
        // default of true the check below would prove nothing.
        OpenAsset open({.storedType = 0, .flagsStored = false});
        const auto task = change(open, 5);
        EXPECT_EQ(dialogs->asked, std::vector<std::string>{significant});
        // The form switches right after the answer, before the clock moves; only the valuation
        // flags wait for the half second.
        EXPECT_TRUE(open.attributeSet());
        clock.advance(499ms);
        EXPECT_FALSE(open.currentFlag("ValuationAsset"));
        clock.advance(1ms);
        EXPECT_TRUE(open.currentFlag("ValuationAsset"));
        EXPECT_TRUE(open.currentFlag("Depreciate"));
        // Checks for a change and not for the value, since false would look the same whether it
        // was left alone or written again.
        EXPECT_FALSE(open.record().hasChange("ValueByChildren"));
        EXPECT_TRUE(task->isDone());
    }
    // With a valuation parent: the other question, and the asset stays as it is.
    {
        dialogs = std::make_shared<ScriptedDialogs>();
        OpenAsset open({.storedType = 0, .valuationParent = true});
        const auto task = change(open, 5);
        EXPECT_EQ(dialogs->asked, std::vector<std::string>{valuationParent});
        // Goes well past the 500 ms of the previous case, so a late switch to a valuation asset
        // would be caught.
        clock.advance(1s);
        EXPECT_TRUE(open.typeKept());
        EXPECT_FALSE(open.currentFlag("ValuationAsset"));
    }
    // No: the type goes back at once.
    {
        dialogs = std::make_shared<ScriptedDialogs>();
        dialogs->yes = false;
        OpenAsset open({.storedType = 0});
        const auto task = change(open, 5);
        // The clock has not moved, so this refusal has no delay, unlike the 100 ms for an asset
        // that had a type.
        EXPECT_TRUE(task->isDone());
        EXPECT_FALSE(open.typeKept());
        EXPECT_FALSE(open.attributeSet());
    }
}

TEST_F(AssetTypeChangeTest, BelowApi434NothingHappens)
{
    // The same change from type 3 to 5 asks for confirmation under 4.3.6, so the silence here
    // comes from the version alone.
    connect("4.3.3");
    OpenAsset open({});
    const auto task = change(open, 5);
    EXPECT_TRUE(task->isDone());
    EXPECT_TRUE(dialogs->asked.empty());
    // The user's change stands as entered: the reaction neither takes it back nor switches the
    // form.
    EXPECT_TRUE(open.typeKept());
    EXPECT_FALSE(open.attributeSet());
}

} // namespace asset_type_change_command_test
