// The valuation commands of an asset against the fixture server: "Journal Entry" (its offer,
// prefill, form and submit) and "Rollback Transactions" (its guard, options and job), and the
// states of the rollback and comment dialogs and of the postings list.
#include "command_test_support.h"
#include "creation_test_support.h"

#include "commands/asset_journal_entry_record_command.h"
#include "commands/command_dependencies.h"
#include "commands/command_for_record_model_page.h"
#include "commands/financial_tools_views.h"
#include "commands/journal_entry_record_model.h"
#include "commands/rollback_transactions_record_command.h"
#include "commands/valuation_transaction_dialogs.h"

#include "meta/json/message_json.h"
#include "meta/keys/object_key.h"
#include "meta/metadata/form_attribute.h"
#include "meta/records/record_controller.h"
#include "meta/runtime/provider.h"
#include "meta/values/api_decimal.h"
#include "meta/values/boolean_value.h"
#include "meta/values/decimal_value.h"
#include "record/controller_seams.h"
#include "record/form_items.h"
#include "record/object_state.h"
#include "record/record_form_description.h"
#include "record/record_model.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/run_task.h"

#include "miravolt_software/api_v4/asset.pb.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace valuation_commands_testing {

using commands::CommandForRecordModelPage;
using commands::CommandPageDialog;
using commands::FormState;
using miravolt_api::ObjectKey;
using testing_support::FixtureServer;

// Runs the Journal Entry and Rollback Transactions commands against the fixture server and checks
// their requests, navigation, job handling and command records. A caller is built as a record with
// fields and, for an asset, a JSON source; the fixture runs the command, keeps the page it would
// show, or lets a script act on the rollback dialog's state. Callbacks append to one events list,
// requests come from the server's journal, and store and errors show what became of the command
// record. A test calls connect before running a command, because the fixture holds no session
// until then. The last tests need neither server nor fixture and drive the comment dialog and
// postings list states directly.
ObjectKey keyOf(miravolt_api::ObjectType type, std::int32_t id)
{
    return meta::objectKeyFor(type, {.id = id});
}

meta::ValuePtr flag(bool value)
{
    return std::make_shared<const meta::BooleanValue>(value);
}

// Both parts are stored as given, with no scaling or normalising, so a test can compare the
// numerator it put in with the one that was sent.
miravolt_api::Decimal decimalOf(std::int64_t numerator, std::int32_t signPow)
{
    miravolt_api::Decimal decimal;
    decimal.set_numerator(numerator);
    decimal.set_signpow(signPow);
    return decimal;
}

using Fields = std::vector<meta::RecordFieldMap::Entry>;

// Appends without looking for an earlier entry. Setting "Permission" to -1 on the default asset
// leaves 11 and then -1 in the list, and the cases that override a default rely on the later entry
// counting.
void setField(Fields &fields, const std::string &name, meta::ValuePtr value)
{
    fields.emplace_back(name, std::move(value));
}

// Removes every entry of that name, so the field is really absent and not merely false or empty.
void eraseField(Fields &fields, const std::string &name)
{
    std::erase_if(fields, [&](const auto &entry) { return entry.first == name; });
}

// Asset `id` as a caller: a valuation asset, "Existing", with the Edit permission, read from an
// entity holding its figures; `change` alters the fields first.
record::CallerParameters valuationAsset(std::int32_t id, const std::function<void(Fields &)> &change = {})
{
    Fields fields;
    setField(fields, "Permission", creation_testing::intField(11));
    setField(fields, "ValuationAsset", flag(true));
    setField(fields, "Status", creation_testing::textField("Existing"));
    // Runs after the defaults are in place, so it can override or erase them. An empty function is
    // skipped.
    if (change)
        change(fields);
    // The figures exist only in this entity and not among the fields above, so a prefilled entry
    // must have got them from the source.
    miravolt_api::AssetEntity entity;
    entity.set_assetid(id);
    miravolt_api::AssetRecord &record = *entity.mutable_record();
    *record.mutable_value()->mutable_value() = decimalOf(12500000, 3);
    *record.mutable_accumdepreciation()->mutable_value() = decimalOf(2250000, 3);
    *record.mutable_accumcapitalworks()->mutable_value() = decimalOf(1000000, 3);
    // This is midnight UTC: 19787 whole days of 86400 seconds.
    record.mutable_lasttrandate()->set_seconds(1709596800); // 5 March 2024
    // The record's source as the record service keeps it: the numbered JSON of the entity.
    const meta::RecordKey key = creation_testing::objectRecord(keyOf(miravolt_api::ObjectType_Asset, id));
    // The last argument is the source text. Other tests swap it for broken text or leave it out to
    // make the prefill fail.
    meta::Record source(key, std::make_shared<const meta::RecordValue>(meta::RecordFieldMap(std::move(fields)), ""),
                        meta::Revision(), {}, meta::messageToJson(entity).dump());
    return record::CallerParameters{.recordKey = key, .record = std::move(source)};
}

// The asset is the parent in the key. Passing nullopt builds a transaction without one, which
// differs from an asset whose id is 0; the rollback guard is tested with both.
meta::RecordKey transactionKey(std::int32_t id, std::optional<std::int32_t> asset)
{
    return meta::RecordKey(meta::RecordType::Object, keyOf(miravolt_api::ObjectType_ValuationTransaction, id),
                           std::nullopt, asset ? std::optional(keyOf(miravolt_api::ObjectType_Asset, *asset)) : std::nullopt);
}

// The calling page's controller: counts its refreshes.
class CallingPage final : public QObject, public meta::RecordController {
public:
    // Apart from refresh, the members give empty answers: no state, no model, no form items, no
    // running job. A command that needed more from its calling page would not get it here.
    std::shared_ptr<const meta::RecordState> currentState() const override { return nullptr; }
    meta::RecordModel *model() const override { return nullptr; }
    std::optional<std::vector<meta::FormFieldData>> formItems() const override { return std::nullopt; }
    void markAsDirty(const meta::Field &, bool) override {}
    bool hasRunningJob() const override { return false; }
    void refresh() override { ++refreshes; }
    int subscribe(std::function<void()>) override { return 0; }
    void unsubscribe(int) override {}

    int refreshes = 0;
};

class ValuationCommandsTest : public ::testing::Test {
protected:
    ValuationCommandsTest()
        : m_dependencies({
              .closeNavigation = [this](QObject *context) { events.push_back(context == &pageWidget ? "close page" : "close"); },
              .showCommandPageInDialog = [this](QObject *, std::shared_ptr<const CommandForRecordModelPage> page,
                                                CommandPageDialog dialog) -> QCoro::Task<void> {
                  // The dialog is collected and the coroutine ends at once, so running the command
                  // does not wait for a user.
                  dialogs.push_back({std::move(page), dialog});
                  co_return;
              },
              .rollbackTransactionsDialog = [this](QObject *,
                                                   std::shared_ptr<commands::RollbackTransactionsDialogState> state)
                  -> QCoro::Task<void> {
                  // Recorded before the script runs, so a dialog that is opened and then left
                  // alone still shows up in the events.
                  events.push_back("rollback dialog");
                  // The script plays the user. With none set, the dialog closes without an answer.
                  if (scriptedRollback)
                      scriptedRollback(*state);
                  co_return;
              },
          }),
          m_views(commands::FinancialToolsViews{
              .setJobKeyValue = [this](QObject *, const miravolt_api::JobKey &job) {
                  events.push_back("scope job " + job.job_id());
              },
          })
    {
        server.reset();
        // Installing returns the starter that was there before. The replacement only notes the job
        // and the record key and never reports completion, so a started job stays running for the
        // rest of the test.
        m_previousMonitor = record::installMonitorJob(
            [this](const miravolt_api::JobKey &job, const meta::RecordKey &recordKey, record::JobCompletion) {
                events.push_back("monitor " + job.job_id() + " " + recordKey.toString());
            });
        // Makes the calling page available from the context, which is how a submit can reach it to
        // refresh it.
        meta::provide<meta::RecordController>(&context, &callingPage);
    }
    // The installed starter captures this, so the earlier one must be back before the fixture is
    // gone.
    ~ValuationCommandsTest() override { record::installMonitorJob(m_previousMonitor); }

    // Ends the previous session before starting the next, so a test can call it once per case with
    // other options. The defaults are a server version and valuation permission with which both
    // commands are offered.
    void connect(testing_support::SessionOptions options = {.apiVersion = "4.3.4",
                                                            .assetValuationPermission = "PermissionType_Edit"})
    {
        session.reset();
        session.emplace(server, options);
    }

    void run(const commands::RecordCommandPtr &command, record::CallerParameters caller)
    {
        // The caller must name the same context the command runs in, since that is where the
        // calling page was provided.
        caller.context = &context;
        testing_support::runTask(command->run(&context, std::move(caller), nullptr));
    }

    // Strips each journal entry down to its request, in the order of the journal.
    QJsonArray requests(const char *method)
    {
        QJsonArray out;
        for (const QJsonValue &call : server.journal(method))
            out.append(call.toObject()["request"]);
        return out;
    }

    static record::RecordFormDescription formDescription(const CommandForRecordModelPage &page)
    {
        const std::unique_ptr<record::RecordModel> model = page.selectModel(page.getRecordKey());
        const auto built = testing_support::runTask(model->buildRecord());
        // Throws instead of asserting because the function returns a value; the test framework
        // reports the exception as a failure of the running test.
        if (built.isFailure())
            throw std::runtime_error("the form does not build");
        // Returned by value, because the model that built the description is destroyed on leaving.
        return *built.value();
    }

    // Submits the page's form with `value` typed into "Value".
    void submitValue(const CommandForRecordModelPage &page, miravolt_api::Decimal value)
    {
        const record::RecordFormDescription description = formDescription(page);
        meta::ChangeMap typed;
        // Only "Value" is changed. The edit is laid over the built record, so the other fields
        // keep their prefilled figures.
        typed.set("Value", meta::makeUpdate(std::make_shared<const meta::DecimalValue>(
                               std::make_shared<const miravolt_api::Decimal>(std::move(value)))));
        const auto state = std::make_shared<const record::ObjectRecordState>(meta::RecordStateFields{.i = 2},
                                                                             description.record().updated(typed));
        testing_support::runTask(
            page.submitRecord(&pageWidget, state, std::make_shared<record::FormItemCollection>(description.formItems())));
        // The submit may return before its call is finished, so this waits for either outcome: a
        // journaled request or a posted error.
        testing_support::waitFor([&] { return !requests("AssetService/JournalEntry").isEmpty() || !errors.posted.empty(); });
        // The page is refreshed after a success and after a refusal, so this wait suits both. Both
        // waits look at totals since the start of the test, so they hold back only its first
        // submit.
        testing_support::waitFor([&] { return callingPage.refreshes > 0; });
    }

    struct ShownDialog {
        std::shared_ptr<const CommandForRecordModelPage> page;
        CommandPageDialog dialog;
    };

    FixtureServer &server = FixtureServer::shared();
    std::optional<testing_support::FixtureSession> session;
    command_testing::FakeCommandStore store;
    command_testing::RecordedErrors errors;
    QObject context;
    // Stands for the widget of the shown page, separate from the context the command was started
    // in.
    QObject pageWidget;
    CallingPage callingPage;
    std::vector<ShownDialog> dialogs;
    std::vector<std::string> events;
    std::function<void(commands::RollbackTransactionsDialogState &)> scriptedRollback;

private:
    // Declared after the lists its callbacks write to, so the callbacks are withdrawn while those
    // lists still exist.
    commands::ScopedCommandDependencies m_dependencies;
    commands::ScopedFinancialToolsViews m_views;
    record::JobStarter m_previousMonitor;
};

TEST_F(ValuationCommandsTest, JournalEntryIsOfferedOnExistingValuationAssetsWithAValuationPermission)
{
    struct Case {
        const char *name;
        testing_support::SessionOptions session;
        std::function<void(Fields &)> change;
        bool offered;
    };
    const testing_support::SessionOptions edit{.apiVersion = "4.3.4", .assetValuationPermission = "PermissionType_Edit"};
    const testing_support::SessionOptions readOnly{.apiVersion = "4.3.4", .assetValuationPermission = "PermissionType_ReadOnly"};
    const testing_support::SessionOptions admin{
        .apiVersion = "4.3.4", .assetValuationPermission = "PermissionType_Edit", .isAdmin = true};
    // The value is captured by copy, since the returned function is stored in the case table and
    // called later.
    const auto permission = [](std::int64_t value) {
        return [value](Fields &fields) { setField(fields, "Permission", creation_testing::intField(value)); };
    };
    const auto proposed = [](Fields &fields) { setField(fields, "Status", creation_testing::textField("Proposed")); };
    // Each case departs from an asset and session that would be offered. A read-only valuation
    // permission is enough, and an administrator gets past a permission of -1, but not past a
    // proposed status or a missing ValuationAsset. Version 4.3.3 is refused and 4.3.4 accepted.
    const Case cases[] = {
        {"an older server", {.apiVersion = "4.3.3", .assetValuationPermission = "PermissionType_Edit"}, {}, false},
        {"Permission 11", edit, {}, true},
        {"Permission 1, a read-only valuation permission", readOnly, permission(1), true},
        {"no access", edit, permission(-1), false},
        {"no access, an administrator", admin, permission(-1), true},
        {"a proposed asset", edit, proposed, false},
        {"a proposed asset, an administrator", admin, proposed, false},
        {"no ValuationAsset", admin, [](Fields &fields) { eraseField(fields, "ValuationAsset"); }, false},
        {"ValuationAsset false", edit, [](Fields &fields) { setField(fields, "ValuationAsset", flag(false)); }, false},
        {"no session valuation permission", {.apiVersion = "4.3.4"}, {}, false},
    };
    const commands::RecordCommandPtr command = commands::assetJournalEntryRecordCommand();
    EXPECT_EQ(command->id(), "journal_entry");
    EXPECT_EQ(command->caption(), "Journal Entry");
    for (const Case &c : cases) {
        // Reconnects for every case, because the version, the valuation permission and the
        // administrator flag belong to the session and not to the asset.
        connect(c.session);
        EXPECT_EQ(command->availableOption(valuationAsset(4, c.change)), c.offered) << c.name;
    }
}

TEST_F(ValuationCommandsTest, TheEntryIsPrefilledFromTheAssetsSourceAndAnUnreadableSourceFailsTheRun)
{
    connect();
    const record::CallerParameters caller = valuationAsset(4);
    // Builds the entry directly, without running the command, so the prefill is checked apart from
    // the dialog.
    const miravolt_api::JournalEntryCommand entry = commands::journalEntryFor(caller.recordKey, caller);
    EXPECT_EQ(entry.assetobjectkey().int32value(), 4);
    EXPECT_EQ(entry.assetobjectkey().objecttype(), miravolt_api::ObjectType_Asset);
    EXPECT_EQ(entry.value().value().numerator(), 12500000);
    EXPECT_EQ(entry.accumdepreciation().value().numerator(), 2250000);
    EXPECT_EQ(entry.accumcapitalworks().value().numerator(), 1000000);
    EXPECT_EQ(entry.lasttrandate().seconds(), 1709596800);
    // Present and false: the flag is set explicitly, which a check of its value alone could not
    // tell from an unset field.
    EXPECT_TRUE(entry.has_impairmentadjustment());
    EXPECT_FALSE(entry.impairmentadjustment());
    EXPECT_TRUE(entry.has_comments()) << "an empty comment, present";
    EXPECT_EQ(entry.comments().value(), "");

    const commands::RecordCommandPtr command = commands::assetJournalEntryRecordCommand();
    // The source text breaks off inside its object, so it cannot be parsed. The record's fields
    // are kept, which leaves the source as the only thing wrong.
    record::CallerParameters unreadable = valuationAsset(4);
    unreadable.record = meta::Record(unreadable.recordKey, unreadable.record.record(), meta::Revision(), {},
                                     std::optional<std::string>("{\"Record\": 12"));
    // The second failure is a record built without any source, as opposed to one with unreadable
    // text.
    record::CallerParameters sourceless = valuationAsset(4);
    sourceless.record = meta::Record(sourceless.recordKey, sourceless.record.record(), meta::Revision());
    for (const record::CallerParameters &broken : {unreadable, sourceless}) {
        // Cleared for each case so that the count of 1 below belongs to this run. The dialogs are
        // not cleared, since none may have appeared in either run.
        errors.posted.clear();
        run(command, broken);
        EXPECT_EQ(errors.posted.size(), 1u) << "a record error";
        EXPECT_TRUE(dialogs.empty()) << "no half-filled form";
    }
}

TEST_F(ValuationCommandsTest, TheFormHoldsSixFieldsAndImpairmentMakesValueAndCapitalWorksReadOnly)
{
    connect();
    run(commands::assetJournalEntryRecordCommand(), valuationAsset(4));
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].page->title(), "Journal Entry");
    EXPECT_FALSE(dialogs[0].dialog.barrierDismissible);
    EXPECT_EQ(dialogs[0].dialog.widthFraction, 1);
    EXPECT_EQ(dialogs[0].dialog.heightFraction, 1);

    const record::RecordFormDescription description = formDescription(*dialogs[0].page);
    std::string rows;
    for (const record::FormFieldData &item : description.formItems().fieldItems()) {
        const auto &attribute = *item.field().formAttribute();
        // A field without a data type is written as "-", so it shows up in the comparison instead
        // of failing on an empty optional.
        rows += "[" + item.group() + "] " + item.name() + " \"" + attribute.caption() + "\" " +
                attribute.objectAttribute()->metadata().dataType.value_or("-") + "\n";
    }
    EXPECT_EQ(rows, "[ ] Value \"Value\" Currency\n"
                    "[ ] AccumDepreciation \"Accumulated Depreciation\" Currency\n"
                    "[ ] AccumCapitalWorks \"Accumulated Capital Works\" Currency\n"
                    "[ ] LastTranDate \"Transaction Date\" ValueType_Date\n"
                    "[ ] ImpairmentAdjustment \"Impairment Adjustment\" ValueType_Boolean\n"
                    "[ ] Comments \"Comments\" ValueType_String\n");

    // The rule reads the current record, pending edits included: no save needed.
    const auto readOnlyFields = [&](const meta::Record &record) {
        // Lists the names of the fields that are read-only for the given record, each followed by
        // a space. An empty text therefore means that everything can be edited.
        std::string out;
        for (const record::FormFieldData &item : description.formItems().fieldItems())
            if (item.field().formAttribute()->calculateReadOnly(&record))
                out += item.name() + " ";
        return out;
    };
    EXPECT_EQ(readOnlyFields(description.record()), "");
    meta::ChangeMap ticked;
    ticked.set("ImpairmentAdjustment", meta::makeUpdate(flag(true)));
    // The update yields a new record and leaves the description's own untouched, so the states
    // before and after can be compared side by side.
    const meta::Record impaired = description.record().updated(ticked);
    // Accumulated depreciation is missing from this list, so it stays editable while the
    // impairment flag is ticked.
    EXPECT_EQ(readOnlyFields(impaired), "Value AccumCapitalWorks ");
    meta::ChangeMap unticked;
    // Applied on top of the ticked record and not the first one, so this checks that a later edit
    // reverses an earlier one.
    unticked.set("ImpairmentAdjustment", meta::makeUpdate(flag(false)));
    EXPECT_EQ(readOnlyFields(impaired.updated(unticked)), "") << "unticking frees them";
}

TEST_F(ValuationCommandsTest, SubmittingSendsTheEditedEntryRefreshesThePageAndClearsTheRecord)
{
    connect();
    run(commands::assetJournalEntryRecordCommand(), valuationAsset(4));
    ASSERT_EQ(dialogs.size(), 1u);
    // Differs from the prefilled 12500000, so the request shows whether the typed value or the
    // original was sent.
    submitValue(*dialogs[0].page, decimalOf(13000000, 3));

    const QJsonArray sent = requests("AssetService/JournalEntry");
    ASSERT_EQ(sent.size(), 1);
    const QJsonObject entry = sent[0].toObject();
    EXPECT_EQ(entry["AssetObjectKey"].toObject()["int32Value"].toInt(), 4);
    // The numerator is a 64-bit integer, which protobuf's JSON form writes as a string, so it is
    // read with toString. The 32-bit id above is a plain number.
    EXPECT_EQ(entry["Value"].toObject()["value"].toObject()["numerator"].toString(), "13000000") << "the edited value";
    // A field nobody edited is still sent, with its prefilled figure.
    EXPECT_EQ(entry["AccumDepreciation"].toObject()["value"].toObject()["numerator"].toString(), "2250000");
    // The context compared here is the widget handed to the submit, and closing it comes before
    // anything else in the events.
    EXPECT_EQ(events.front(), "close page");
    EXPECT_EQ(callingPage.refreshes, 1);
    const std::string key = dialogs[0].page->model().recordKey().toString();
    // The clearing can still be going on when the page has refreshed, so the store is watched
    // until its last event is the forgetting of this record.
    testing_support::waitFor([&] { return !store.events.empty() && store.events.back() == "forget " + key; });
    EXPECT_NE(std::find(store.events.begin(), store.events.end(), "clear " + key), store.events.end());
    EXPECT_EQ(store.events.back(), "forget " + key) << "the recent item goes after the clearing";
    EXPECT_TRUE(errors.posted.empty());
}

TEST_F(ValuationCommandsTest, ARefusedEntryKeepsItsCommandRecordWithAnError)
{
    connect();
    // The source is built locally, so the form opens for asset 999 as for any other, and the
    // refusal comes only with the submit.
    run(commands::assetJournalEntryRecordCommand(), valuationAsset(999));
    ASSERT_EQ(dialogs.size(), 1u);
    submitValue(*dialogs[0].page, decimalOf(1, 1));
    ASSERT_EQ(errors.posted.size(), 1u);
    // The server's message names the asset, which shows that its text reaches the user's error.
    EXPECT_NE(errors.posted[0].message().find("999"), std::string::npos) << errors.posted[0].message();
    EXPECT_EQ(callingPage.refreshes, 1) << "the page refreshes all the same";
    for (const std::string &event : store.events) {
        // A result of 0 would mean that the event begins with "clear". Neither clearing nor
        // forgetting may happen, or the refused entry would be lost.
        EXPECT_NE(event.rfind("clear", 0), 0u) << event;
        EXPECT_NE(event.rfind("forget", 0), 0u) << event;
    }
}

TEST_F(ValuationCommandsTest, ARollbackAsksOnlyForATransactionAndAnAssetWithPositiveIds)
{
    connect();
    const commands::RecordCommandPtr command = commands::rollbackTransactionsRecordCommand();
    EXPECT_EQ(command->id(), "rollback_transactions");
    EXPECT_EQ(command->caption(), "Rollback Transactions");
    EXPECT_TRUE(command->availableOption(creation_testing::callerWith(transactionKey(41, 4))));
    // Confirms the rollback in any dialog that opens, so a pair that slipped past the guard would
    // leave both an event and a request.
    scriptedRollback = [](commands::RollbackTransactionsDialogState &state) { state.rollback(); };
    // The pairs are transaction and asset. Each has exactly one bad part: a transaction of 0 or
    // below, an asset that is absent, or an asset of 0 or below.
    const std::pair<std::int32_t, std::optional<std::int32_t>> refused[] = {
        {0, 4}, {-3, 4}, {41, std::nullopt}, {41, 0}, {41, -2}};
    for (const auto &[transaction, asset] : refused)
        run(command, creation_testing::callerWith(transactionKey(transaction, asset)));
    EXPECT_TRUE(events.empty()) << "no dialog";
    EXPECT_TRUE(requests("AssetService/RollbackTransactions").isEmpty()) << "no call";

    // The same key that was offered above is asked about again, now in a session with the older
    // version.
    connect({.apiVersion = "4.3.3"});
    EXPECT_FALSE(command->availableOption(creation_testing::callerWith(transactionKey(41, 4))));
}

TEST_F(ValuationCommandsTest, TheTickedOptionsAreSentInTheOrderFirstTickedAndClosingSendsNothing)
{
    connect();
    using State = commands::RollbackTransactionsDialogState;
    struct Case {
        const char *name;
        std::function<void(State &)> script;
        // Tells two outcomes apart: nullopt means that no call may be made, while an empty list
        // means a call is made without options.
        std::optional<QStringList> sent;
    };
    const Case cases[] = {
        {"Function, then Expiry",
         [](State &s) {
             s.setTicked("Function", true);
             s.setTicked("Expiry", true);
             s.rollback();
         },
         QStringList{"Function", "Expiry"}},
        {"Expiry ticked and unticked",
         [](State &s) {
             s.setTicked("Expiry", true);
             s.setTicked("Function", true);
             // Clears the tick with an empty value, not with false. "Expiry" must then vanish from
             // the options although it was ticked first, leaving only "Function".
             s.setTicked("Expiry", std::nullopt);
             s.rollback();
         },
         QStringList{"Function"}},
        {"nothing ticked", [](State &s) { s.rollback(); }, QStringList{}},
        {"Cancel",
         [](State &s) {
             s.setTicked("Function", true);
             s.cancel();
         },
         std::nullopt},
        {"closed otherwise", [](State &s) { s.setTicked("Function", true); }, std::nullopt},
    };
    const commands::RecordCommandPtr command = commands::rollbackTransactionsRecordCommand();
    for (const Case &c : cases) {
        // Empties the journal between cases; otherwise the second case would already find the
        // first case's call and the count of 1 would fail.
        server.control("DELETE", QStringLiteral("journal"));
        scriptedRollback = c.script;
        run(command, creation_testing::callerWith(transactionKey(41, 4)));
        const QJsonArray sent = requests("AssetService/RollbackTransactions");
        // Cancelling and merely closing both end here, even though an option had been ticked in
        // each.
        if (!c.sent) {
            EXPECT_TRUE(sent.isEmpty()) << c.name;
            continue;
        }
        ASSERT_EQ(sent.size(), 1) << c.name;
        EXPECT_EQ(sent[0].toObject()["TransactionID"].toInt(), 41) << c.name;
        QStringList options;
        for (const QJsonValue &option : sent[0].toObject()["TransactionRollbackOptions"].toArray())
            options << option.toString();
        // Lists are compared element by element, so the order of ticking counts and not just the
        // set of options.
        EXPECT_EQ(options, *c.sent) << c.name;
    }
}

// The three transactions stand for three answers: 41 starts a job, 42 comes back with an empty job
// id, and 999 fails.
TEST_F(ValuationCommandsTest, AJobGoesToTheMonitorAndTheScopeNoJobClearsTheRecordAFailureIsPostedOnce)
{
    connect();
    const commands::RecordCommandPtr command = commands::rollbackTransactionsRecordCommand();
    scriptedRollback = [](commands::RollbackTransactionsDialogState &state) {
        state.setTicked("Function", true);
        state.rollback();
    };
    run(command, creation_testing::callerWith(transactionKey(41, 4)));
    ASSERT_EQ(events.size(), 3u);
    // The key the monitor should receive is of type Command and is made up of the transaction, its
    // asset as parent and the command's id, so it differs from the key of the transaction itself.
    const std::string key =
        meta::RecordKey(meta::RecordType::Command, keyOf(miravolt_api::ObjectType_ValuationTransaction, 41), std::nullopt,
                        keyOf(miravolt_api::ObjectType_Asset, 4), "rollback_transactions")
            .toString();
    // Only the prefix is compared, because the rest of the job id is chosen by the server. The
    // monitor comes before the scope.
    EXPECT_EQ(events[1].rfind("monitor job-", 0), 0u) << events[1];
    EXPECT_NE(events[1].find(key), std::string::npos) << "the command's record key: " << events[1];
    EXPECT_EQ(events[2].rfind("scope job job-", 0), 0u) << events[2];
    for (const std::string &event : store.events)
        EXPECT_NE(event.rfind("clear", 0), 0u) << "a running job keeps the record";

    // Both lists are emptied, so the clearing found below must come from the run without a job.
    events.clear();
    store.events.clear();
    run(command, creation_testing::callerWith(transactionKey(42, 4)));
    // With no job id there is nothing to follow, so neither the monitor nor the scope is told.
    EXPECT_EQ(events, std::vector<std::string>{"rollback dialog"}) << "an empty job id";
    EXPECT_NE(std::find_if(store.events.begin(), store.events.end(),
                           [](const std::string &e) { return e.rfind("clear", 0) == 0; }),
              store.events.end());

    events.clear();
    run(command, creation_testing::callerWith(transactionKey(999, 4)));
    EXPECT_EQ(events, std::vector<std::string>{"rollback dialog"});
    // The errors were not cleared during this test, so a total of 1 also shows that the first two
    // runs posted none.
    EXPECT_EQ(errors.posted.size(), 1u) << "reported once, by the send step";
}

TEST(ValuationDialogStatesTest, TheCommentIsHandedTrimmedOrNotAtAll)
{
    // Each pair holds the typed text and the text handed over. Whitespace is removed at both ends
    // only, and text made up of nothing else becomes an empty answer, which is still an answer.
    const std::pair<std::string, std::string> typed[] = {
        {"  pump re-valued  ", "pump re-valued"}, {"   \n ", ""}, {"Checked on site", "Checked on site"}};
    for (const auto &[text, handed] : typed) {
        commands::TransactionCommentDialogState state("Revalued after the flood");
        EXPECT_EQ(state.text(), "Revalued after the flood");
        int closes = 0;
        QObject::connect(&state, &commands::TransactionCommentDialogState::closeRequested, [&closes] { ++closes; });
        state.setText(text);
        state.ok();
        EXPECT_EQ(state.answer(), std::optional<std::string>(handed)) << text;
        // Confirming asks for the dialog to close exactly once, so a single ok cannot also close
        // whatever lies beneath it.
        EXPECT_EQ(closes, 1);
    }
    commands::TransactionCommentDialogState cancelled("x");
    cancelled.cancel();
    // No answer at all, unlike the empty text above, so a caller can tell cancelling from clearing
    // the comment.
    EXPECT_EQ(cancelled.answer(), std::nullopt);
}

// The time is mid-morning in the system's time zone, so the local calendar date is the one passed
// in, wherever the tests run.
commands::PostingItem postingOf(std::int32_t id, QDate date, std::string description)
{
    return {.postId = id,
            .objectType = miravolt_api::ObjectType_PostTransactions,
            .date = QDateTime(date, QTime(10, 30), QTimeZone::systemTimeZone()),
            .description = std::move(description)};
}

TEST(ValuationDialogStatesTest, ThePostingsListLoadsOnceAndTogglesItsSelectionByKey)
{
    using Phase = commands::PostingsListState::Phase;
    using Loaded = meta::Result<std::vector<commands::PostingItem>>;
    struct Case {
        const char *name;
        Loaded loaded;
        Phase phase;
    };
    // The first and third postings share id 5 and the object type but differ in date and text.
    // They count as one key, which the selection checks below depend on.
    const std::vector<commands::PostingItem> three{postingOf(5, QDate(2024, 3, 5), "March posting"),
                                                   postingOf(6, QDate(2024, 12, 25), "Christmas posting"),
                                                   postingOf(5, QDate(2024, 3, 6), "March posting, again")};
    const Case cases[] = {
        {"failed", Loaded(std::make_shared<const meta::Err>(meta::ErrStatusCode::failed_precondition, "the server is away")),
         Phase::failed},
        {"empty", Loaded::success(std::vector<commands::PostingItem>{}), Phase::empty},
        {"three", Loaded::success(three), Phase::loaded},
    };
    for (const Case &c : cases) {
        int loads = 0;
        std::vector<std::optional<commands::PostingItem>> handed;
        // Takes a loader and a callback for the selection. Both write to locals of this iteration,
        // which are declared before the state and so outlive it.
        commands::PostingsListState state(
            [&]() -> QCoro::Task<Loaded> {
                ++loads;
                co_return c.loaded;
            },
            [&handed](std::optional<commands::PostingItem> posting) { handed.push_back(std::move(posting)); });
        EXPECT_EQ(state.phase(), Phase::pending) << c.name;
        state.start();
        // The second start comes while the first load is still pending or just done, and must not
        // trigger another one.
        state.start();
        testing_support::waitFor([&] { return state.phase() != Phase::pending; });
        EXPECT_EQ(loads, 1) << c.name;
        EXPECT_EQ(state.phase(), c.phase) << c.name;
        if (c.phase == Phase::failed) {
            EXPECT_EQ(state.errorText(), "the server is away");
            // There are no rows after a failure, so even index 0 is out of range.
            state.tap(0);
            EXPECT_TRUE(handed.empty()) << "the callback is never called";
        }
        // The rest taps rows, which only the loaded case has.
        if (c.phase != Phase::loaded)
            continue;
        std::vector<std::vector<std::size_t>> changes;
        // Connected after loading, so the changes collected are those caused by taps alone.
        QObject::connect(&state, &commands::PostingsListState::rowsChanged,
                         [&changes](std::vector<std::size_t> rows) { changes.push_back(std::move(rows)); });
        state.tap(0);
        EXPECT_TRUE(state.isSelected(0) && state.isSelected(2)) << "two postings with the same key highlight together";
        EXPECT_FALSE(state.isSelected(1));
        // Selecting another key changes the rows that lose the highlight as well as the one that
        // gains it: 0 and 2 go off, 1 comes on, and {0, 1, 2} is reported.
        state.tap(1);
        EXPECT_TRUE(state.isSelected(1));
        EXPECT_FALSE(state.isSelected(0));
        // Tapping the selected row clears the selection and hands nullopt to the callback; only
        // row 1 is reported as changed.
        state.tap(1);
        EXPECT_FALSE(state.selected()) << "the selected row tapped again";
        // There are three rows, so index 7 hands nothing over and reports no changed rows. The
        // count of three comes from the taps before it.
        state.tap(7);
        ASSERT_EQ(handed.size(), 3u) << "a tap out of range does nothing";
        EXPECT_EQ(handed[0]->postId, 5);
        EXPECT_EQ(handed[1]->postId, 6);
        EXPECT_EQ(handed[2], std::nullopt);
        EXPECT_EQ(changes, (std::vector<std::vector<std::size_t>>{{0, 2}, {0, 1, 2}, {1}}));
    }
    // The day comes first, and neither day nor month is padded with a zero, as the 5th of March
    // shows.
    EXPECT_EQ(commands::PostingsListState::dateText(postingOf(1, QDate(2024, 3, 5), "").date), "5/3/2024");
    EXPECT_EQ(commands::PostingsListState::dateText(postingOf(1, QDate(2024, 12, 25), "").date), "25/12/2024");
}

} // namespace valuation_commands_testing
