// Split, Replace and Retire of an asset: their availability, the commands they build, the
// presenters of their dialogs (the split balance on the fake clock, the change marks, the
// candidate lists) and what follows the send, over a fake command store and the fixture server.
#include "command_test_support.h"
#include "record_builders.h"

#include "commands/asset_lifecycle_commands.h"
#include "commands/asset_lifecycle_dialogs.h"
#include "commands/command_dependencies.h"

#include "api/session/session_model.h"
#include "meta/json/message_json.h"
#include "meta/settings/unknown_error_notification.h"
#include "meta/values/boolean_value.h"
#include "meta/values/date_format.h"
#include "meta/values/date_time_value.h"
#include "meta/values/number_value.h"
#include "support/fake_clock.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/run_task.h"

#include "miravolt_software/api_v4/asset.pb.h"
#include "miravolt_software/api_v4/profile.pb.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>

#include <gtest/gtest.h>

#include <chrono>

namespace asset_lifecycle_commands_test {

using commands::FormState;
using miravolt_api::ObjectHeader;
using miravolt_api::ReplaceAssetCommand;
using miravolt_api::RetireAssetCommand;
using miravolt_api::SplitAssetCommand;
using namespace std::chrono_literals;

// The defaults describe a session in which the commands are on offer, so a test row names only the
// property it departs from. The user name matters to Retire, which prefers it to the record's own.
struct SessionOf {
    std::string version = "4.4.3";
    bool administrator = false;
    std::string valuationPermission = "PermissionType_Edit";
    std::string userName = "DREYES";
};

// Starts from a session connected to the fixture server and swaps in an edited summary. The
// summary is copied first, so the one the base model shares is left as it was, and both the API
// session and the model around it are rebuilt from their changed fields.
api::SessionModel sessionModel(const SessionOf &of)
{
    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
    const api::SessionModel base =
        testing_support::connectedSessionModel(server.baseUrl(), server.apiToken(), {.apiVersion = of.version});
    api::MiravoltApiSession::Fields apiFields = base.apiSession()->fields();
    auto summary = std::make_shared<miravolt_api::SessionSummary>(*apiFields.summary);
    summary->set_applicationusername(of.userName);
    summary->set_isadmin(of.administrator);
    summary->set_assetvaluationpermission(of.valuationPermission);
    apiFields.summary = summary;
    api::SessionModel::Fields fields = base.fields();
    fields.apiSession = api::MiravoltApiSession(apiFields);
    return api::SessionModel(std::move(fields));
}

google::protobuf::Timestamp at(std::int64_t seconds)
{
    google::protobuf::Timestamp out;
    out.set_seconds(seconds);
    return out;
}

meta::ValuePtr number(double value)
{
    return std::make_shared<const meta::NumberValue>(value);
}

meta::ValuePtr flag(bool value)
{
    return std::make_shared<const meta::BooleanValue>(value);
}

meta::ValuePtr time(std::int64_t seconds)
{
    return std::make_shared<const meta::DateTimeValue>(std::make_shared<const google::protobuf::Timestamp>(at(seconds)));
}

// An asset caller with these fields, and a raw source when given.
record::CallerParameters asset(std::vector<meta::RecordFieldMap::Entry> fields, std::optional<std::string> raw = {},
                               int id = 4, miravolt_api::ObjectType type = miravolt_api::ObjectType_Asset)
{
    // The raw source is an argument of the record's constructor, so the record is loaded first and
    // then built once more from its own parts with the source added.
    const meta::Record loaded = record_testing::loadedRecord(record_testing::key(type, id), std::move(fields));
    const meta::Record record(loaded.recordKey(), loaded.record(), loaded.revision(), {}, std::move(raw));
    return record::CallerParameters{.recordKey = record.recordKey(), .record = record};
}

// Gives the asset as JSON with just the two fields Split reads from it. Tests pass values that
// differ from the record's fields when they need to tell which of the two was used.
std::string rawSourceOf(double measurement, std::int64_t lastTran)
{
    miravolt_api::AssetEntity entity;
    entity.mutable_record()->mutable_measurement()->set_value(measurement);
    *entity.mutable_record()->mutable_lasttrandate() = at(lastTran);
    return meta::messageToJson(entity).dump();
}

// The valuation asset the commands are offered on, but for `changed`.
std::vector<meta::RecordFieldMap::Entry> valuationAsset(std::vector<meta::RecordFieldMap::Entry> changed = {})
{
    std::vector<meta::RecordFieldMap::Entry> fields{
        {"Status", record_testing::text("Existing")}, {"Permission", record_testing::integer(11)},
        {"ValuationAsset", flag(true)}, {"Measurement", number(100)}, {"LastTranDate", time(1706745600)},
        {"TypeID", record_testing::keyValue(record_testing::key(miravolt_api::ObjectType_AssetType, 3))}};
    // A changed entry overwrites the field of the same name, or is appended when the default asset
    // has no such field. This keeps names unique in the list.
    for (auto &[name, value] : changed) {
        const auto at = std::find_if(fields.begin(), fields.end(), [&](const auto &entry) { return entry.first == name; });
        if (at == fields.end())
            fields.emplace_back(name, value);
        else
            at->second = value;
    }
    // A null value in the changes means that the asset lacks the field. It is written over the
    // default first and dropped here, so that {"Measurement", nullptr} leaves no Measurement entry
    // at all.
    std::erase_if(fields, [](const auto &entry) { return entry.second == nullptr; });
    return fields;
}

// Replaces the outer edges of the commands with recorders. The dialog handlers only keep the
// request they get, and a test then plays the user by editing the request's command and calling
// its confirm or retire callback. Opened objects, fake sends and unknown-error notifications go
// into one list of events, so their order can be checked as well.
class AssetLifecycleCommandsTest : public ::testing::Test {
protected:
    AssetLifecycleCommandsTest()
        : m_dependencies(commands::CommandDependencies{
              .showObject = [this](QObject *, commands::ObjectRouteRequest request) -> QCoro::Task<void> {
                  events.push_back("open " + request.key.objectKey().ShortDebugString() + " \"" + request.title + "\"");
                  co_return;
              },
              .splitAssetDialog = [this](QObject *, commands::SplitAssetDialogRequest request) -> QCoro::Task<void> {
                  split = std::move(request);
                  co_return;
              },
              .replaceAssetDialog = [this](QObject *, commands::ReplaceAssetDialogRequest request) -> QCoro::Task<void> {
                  replace = std::move(request);
                  co_return;
              },
              .retireAssetDialog = [this](QObject *, commands::RetireAssetDialogRequest request) -> QCoro::Task<void> {
                  retire = std::move(request);
                  co_return;
              },
          }),
          m_previousPoster(meta::setNotificationPoster([this](const meta::UnknownErrorNotification &) {
              events.push_back("unknown error");
          }))
    {
        server.reset();
        signIn({});
    }
    // The installed poster captures this fixture, so the previous one must be back in place before
    // the fixture is gone.
    ~AssetLifecycleCommandsTest() override { meta::setNotificationPoster(std::move(m_previousPoster)); }

    void signIn(const SessionOf &of)
    {
        // The old session ends before the new model is built. With emplace alone the argument
        // would be computed while the old session was still in force.
        session.reset();
        session.emplace(sessionModel(of));
    }

    // Runs the command's init and catches the form it hands to its callback. The callback writes
    // to a local variable by reference, which holds because the task is run to its end here. If
    // init hands over no form, a fresh one with an empty key is returned, so the caller doesn't
    // read an empty optional.
    FormState formOf(const commands::RecordCommandPtr &command, record::CallerParameters caller)
    {
        std::optional<FormState> built;
        const meta::Result<> result = testing_support::runTask(command->init(
            std::move(caller), [&built](FormState form) -> QCoro::Task<void> {
                built = std::move(form);
                co_return;
            }));
        EXPECT_TRUE(result.isSuccess());
        return built.value_or(FormState::fresh(meta::RecordKey(meta::RecordType::Command, miravolt_api::ObjectKey())));
    }

    // A send that answers `answer` (a failure without one) and notes the command it got.
    commands::SendFunction fakeSend(std::optional<std::int32_t> answer)
    {
        return [this, answer](FormState form) -> QCoro::Task<commands::SendResult> {
            // The command is noted before the answer is chosen, so a refused send leaves its
            // "send" event too.
            events.push_back("send " + form.command()->ShortDebugString());
            if (!answer)
                co_return commands::SendResult(
                    std::make_shared<const meta::Err>(meta::ErrStatusCode::invalid_argument, "refused"));
            google::protobuf::Int32Value id;
            id.set_value(*answer);
            co_return commands::SendResult::success(std::make_shared<const google::protobuf::Int32Value>(id));
        };
    }

    // Compares beginnings only: rfind with position 0 can match nowhere but at the start of the
    // event.
    bool saw(const std::string &prefix) const
    {
        return std::any_of(events.begin(), events.end(), [&](const std::string &e) { return e.rfind(prefix, 0) == 0; });
    }

    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
    std::optional<testing_support::ScopedSession> session;
    command_testing::FakeCommandStore store;
    command_testing::RecordedErrors errors;
    std::vector<std::string> events;
    std::optional<commands::SplitAssetDialogRequest> split;
    std::optional<commands::ReplaceAssetDialogRequest> replace;
    std::optional<commands::RetireAssetDialogRequest> retire;
    QObject context;

private:
    // Declared after the fields its handlers write to, so it is destroyed before them and no
    // handler can reach a field that is already gone.
    commands::ScopedCommandDependencies m_dependencies;
    meta::NotificationPoster m_previousPoster;
};

// Varies one condition at a time around an asset that can be split. An administrator may do
// without the record's edit permission, but not without the session's valuation permission.
TEST_F(AssetLifecycleCommandsTest, SplitIsOfferedOnlyForAnExistingValuationAssetWithAMeasurement)
{
    const std::string raw = rawSourceOf(100, 1706745600);
    struct Row {
        const char *what;
        SessionOf session;
        std::vector<meta::RecordFieldMap::Entry> changed;
        std::optional<std::string> raw;
        bool offered;
    };
    // The version decides where the last transaction date must come from. 4.3.3 has no Split;
    // 4.3.4 and 4.3.6 need the LastTranDate field, and a raw source doesn't replace it; 4.3.7
    // needs the raw source, and the field doesn't replace that. The default 4.4.3 follows the last
    // rule, which is why its rows pass a source.
    const std::vector<Row> rows{
        {"an editable valuation asset on 4.4.3", {}, {}, raw, true},
        {"4.3.3", {.version = "4.3.3"}, {}, raw, false},
        {"4.3.4 reads LastTranDate", {.version = "4.3.4"}, {}, std::nullopt, true},
        {"4.3.6 without LastTranDate", {.version = "4.3.6"}, {{"LastTranDate", nullptr}}, raw, false},
        {"4.3.7 without a raw source", {.version = "4.3.7"}, {}, std::nullopt, false},
        {"4.3.7 with a raw source and no LastTranDate", {.version = "4.3.7"}, {{"LastTranDate", nullptr}}, raw, true},
        {"measurement 0", {}, {{"Measurement", number(0)}}, raw, false},
        {"no measurement", {}, {{"Measurement", nullptr}}, raw, false},
        {"read-only permission", {}, {{"Permission", record_testing::integer(1)}}, raw, false},
        {"an administrator without edit permission", {.administrator = true}, {{"Permission", record_testing::integer(1)}}, raw, true},
        {"not a valuation asset", {}, {{"ValuationAsset", flag(false)}}, raw, false},
        {"no valuation flag", {}, {{"ValuationAsset", nullptr}}, raw, false},
        {"a session without valuation edit", {.valuationPermission = "PermissionType_ReadOnly"}, {}, raw, false},
        {"an administrator without valuation edit", {.administrator = true, .valuationPermission = "PermissionType_ReadOnly"}, {}, raw, false},
        {"proposed", {}, {{"Status", record_testing::text("Proposed")}}, raw, false},
        {"disposed", {}, {{"Status", record_testing::text("Disposed")}}, raw, false},
    };
    const commands::RecordCommandPtr command = commands::splitAssetRecordCommand();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        signIn(row.session);
        EXPECT_EQ(command->commandAvailable(asset(valuationAsset(row.changed), row.raw)), row.offered);
    }
    // The fields are those of the asset that can be split, so the object type alone makes the
    // difference here.
    EXPECT_FALSE(command->commandAvailable(asset(valuationAsset(), raw, 4, miravolt_api::ObjectType_Action)));

    // Running the command checks the availability again: the error is posted and the dialog
    // handler is not reached, even when a caller skips commandAvailable.
    signIn({.version = "4.3.3"});
    testing_support::runTask(command->run(&context, asset(valuationAsset(), raw), nullptr));
    ASSERT_EQ(errors.posted.size(), 1u);
    EXPECT_EQ(errors.posted.front().message(), "Split is not available");
    EXPECT_FALSE(split);
}

TEST_F(AssetLifecycleCommandsTest, SplitStartsFromTheRawSourceOrElseTheRecord)
{
    // The raw source says 42.5 and 1700000000 while the record's fields say 100 and 1706745600, so
    // the values below show that the source wins.
    const commands::RecordCommandPtr command = commands::splitAssetRecordCommand();
    const FormState fromSource = formOf(command, asset(valuationAsset(), rawSourceOf(42.5, 1700000000)));
    const auto &built = commands::commandOf<SplitAssetCommand>(fromSource);
    EXPECT_EQ(built.assetobjectkey().int32value(), 4);
    EXPECT_EQ(built.assetobjectkey().objecttype(), miravolt_api::ObjectType_Asset);
    EXPECT_EQ(built.lasttrandate().seconds(), 1700000000);
    EXPECT_DOUBLE_EQ(built.newmeasurementforcurrentasset().value(), 42.5);
    // The comments are present but empty, which a plain look at the value could not tell from an
    // absent field.
    EXPECT_TRUE(built.has_comments());
    EXPECT_EQ(built.comments().value(), "");
    // The new asset's share stays unset until a balance is worked out from an edit.
    EXPECT_FALSE(built.has_newmeasurementfornewasset());

    // Without a raw source the record's own fields stand in.
    signIn({.version = "4.3.4"});
    const SplitAssetCommand fallback = commands::commandOf<SplitAssetCommand>(formOf(command, asset(valuationAsset())));
    EXPECT_EQ(fallback.lasttrandate().seconds(), 1706745600);
    EXPECT_DOUBLE_EQ(fallback.newmeasurementforcurrentasset().value(), 100);
}

// Follows an edit of either field through the delay of one second. The edited side is cut to the
// range from 0 to the whole, rounded to two decimals, and the other side becomes the rest.
TEST_F(AssetLifecycleCommandsTest, TheSplitBalanceKeepsTheTwoMeasurementsAddingUp)
{
    struct Row {
        const char *what;
        bool newField;
        QString typed;
        QString current;
        QString split;
    };
    // With a whole of 100, typing 150 for the new asset is cut to 100 and leaves 0 for the current
    // one. Typing 33.333 is rounded to 33.33 first, and the rest is then 66.67, so the two still
    // add up to 100.
    const std::vector<Row> rows{
        {"more than the whole for the new asset", true, "150", "0.00", "100.00"},
        {"30 for the current asset", false, "30", "30.00", "70.00"},
        {"hundredths only", false, "33.333", "33.33", "66.67"},
        {"letters count as 0", false, "abc", "0.00", "100.00"},
        {"a negative new measurement is none", true, "-50", "100.00", "0.00"},
        {"a negative current measurement is none", false, "-50", "0.00", "100.00"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // Each row gets its own clock, so the count of pending timers at the end of the row
        // concerns this balance alone. The clock is declared first and therefore outlives the
        // balance.
        testing_support::FakeClock clock;
        auto command = std::make_shared<SplitAssetCommand>();
        command->mutable_newmeasurementforcurrentasset()->set_value(100);
        commands::SplitAssetBalance balance(command, 100);
        EXPECT_EQ(balance.currentAssetText(), "100.00");
        EXPECT_EQ(balance.newAssetText(), "0.00");
        row.newField ? balance.editNewAsset(row.typed) : balance.editCurrentAsset(row.typed);
        // One millisecond before the second is over, the typed text still stands unformatted and
        // the other field is untouched.
        clock.advance(999ms);
        EXPECT_EQ(balance.newAssetText(), row.newField ? row.typed : QStringLiteral("0.00")) << "not before a second";
        clock.advance(1ms);
        EXPECT_EQ(balance.currentAssetText(), row.current);
        EXPECT_EQ(balance.newAssetText(), row.split);
        // The command must hold the same amounts as the two fields, since it is the command that
        // is sent and not the texts.
        EXPECT_EQ(commands::twoDecimals(command->newmeasurementforcurrentasset().value()), row.current);
        EXPECT_EQ(commands::twoDecimals(command->newmeasurementfornewasset().value()), row.split);
        // The round the synchronisation starts changes nothing, and then nothing is pending.
        clock.advance(1s);
        EXPECT_EQ(balance.currentAssetText(), row.current);
        EXPECT_EQ(balance.newAssetText(), row.split);
        EXPECT_FALSE(balance.recalculationPending());
        // Writing the computed text into the other field could itself count as an edit. Without a
        // stop the two fields would start each other's rounds forever, and a timer would still be
        // waiting here.
        EXPECT_EQ(clock.pendingTimers(), 0u);
    }
}

// Covers the cases the table can't show: an emptied field, two edits within one delay, and a send
// that doesn't wait for the delay.
TEST_F(AssetLifecycleCommandsTest, TheSplitBalanceWaitsOnTheLastEditAndSettlesAtOnceOnSplit)
{
    testing_support::FakeClock clock;
    auto command = std::make_shared<SplitAssetCommand>();
    command->mutable_newmeasurementforcurrentasset()->set_value(100);
    // Taken before the balance is built. The fake clock moves only when told to, so the date the
    // balance starts with can be compared exactly.
    const std::int64_t opened = clock.now().toSecsSinceEpoch();
    commands::SplitAssetBalance balance(command, 100);

    // An emptied field starts nothing and keeps the command.
    balance.editCurrentAsset(QString());
    EXPECT_FALSE(balance.recalculationPending());
    clock.advance(2s);
    EXPECT_DOUBLE_EQ(command->newmeasurementforcurrentasset().value(), 100);
    // The absent field shows that no round ran at all; a round that kept the amounts would have
    // written 0 here.
    EXPECT_FALSE(command->has_newmeasurementfornewasset());

    // Both fields within a second: only the last one counts.
    balance.editNewAsset(QStringLiteral("10"));
    clock.advance(500ms);
    balance.editCurrentAsset(QStringLiteral("60"));
    clock.advance(600ms);
    // At this point 1100 ms have passed since the first edit and 600 ms since the second. A round
    // left over from the first edit would have turned "10" into "10.00".
    EXPECT_EQ(balance.newAssetText(), "10") << "the new-asset round never ran";
    clock.advance(400ms);
    // The second edit is now 1000 ms old, so its round runs: 60 stays with the current asset and
    // 100 - 60 = 40 goes to the new one.
    EXPECT_EQ(balance.currentAssetText(), "60.00");
    EXPECT_EQ(balance.newAssetText(), "40.00");

    // Typed and sent within the second: the balance runs before the command goes out.
    balance.editCurrentAsset(QStringLiteral("25"));
    // Settling does the waiting round at once and leaves none behind, so no later round can alter
    // a command that has gone out.
    balance.settle();
    EXPECT_DOUBLE_EQ(command->newmeasurementforcurrentasset().value(), 25);
    EXPECT_DOUBLE_EQ(command->newmeasurementfornewasset().value(), 75);
    EXPECT_FALSE(balance.recalculationPending());

    balance.editNewAsset(QStringLiteral("-50"));
    balance.settle();
    EXPECT_DOUBLE_EQ(command->newmeasurementfornewasset().value(), 0) << "never a negative measurement";
    // The rest is taken after the negative amount has become 0, so the current asset gets 100 and
    // not 150.
    EXPECT_DOUBLE_EQ(command->newmeasurementforcurrentasset().value(), 100);

    // The transaction date and the notes.
    EXPECT_EQ(balance.transactionDate().seconds(), opened) << "no LastTranDate: the opening moment";
    // The picked date and the notes go straight into the command, without the delay the
    // measurements have.
    balance.pickTransactionDate(at(1700000000));
    EXPECT_EQ(command->lasttrandate().seconds(), 1700000000);
    balance.setNotes(QStringLiteral("Halved"));
    EXPECT_EQ(command->comments().value(), "Halved");
}

// Goes through three sends for the same asset: one that answers with a new asset, one that fails,
// and one through the command's own send to the fixture server.
TEST_F(AssetLifecycleCommandsTest, AfterSplitTheRecordIsClearedAndTheNewAssetOpensOrTheFailureIsShown)
{
    const commands::RecordCommandPtr command = commands::splitAssetRecordCommand();
    const FormState form = formOf(command, asset(valuationAsset(), rawSourceOf(100, 1706745600)));

    // The fake answer 3 stands for the ID of the asset the split has created, while the asset
    // being split is 4.
    testing_support::runTask(command->prepareCommand(&context, form, fakeSend(3)));
    ASSERT_TRUE(split);
    EXPECT_DOUBLE_EQ(split->currentMeasurement, 100);
    ASSERT_TRUE(split->assetType) << "the fixture's header of asset 4 names its type";
    EXPECT_EQ(split->assetType->int32value(), 3);
    // The test edits the command in the request, as the dialog would, and passes the edited copy
    // to confirm.
    split->command->mutable_newmeasurementforcurrentasset()->set_value(30);
    split->command->mutable_newmeasurementfornewasset()->set_value(70);
    split->confirm(*split->command);
    // Confirm is not awaited, so the test waits for the event that comes last. The send is then
    // already at index 0 and the opening at index 1.
    testing_support::waitFor([&] { return saw("open "); });
    ASSERT_EQ(events.size(), 2u);
    EXPECT_NE(events[0].find("NewMeasurementForCurrentAsset { value: 30 }"), std::string::npos) << events[0];
    EXPECT_NE(events[0].find("NewMeasurementForNewAsset { value: 70 }"), std::string::npos) << events[0];
    // The new asset's own name, not the split one's.
    EXPECT_NE(events[1].find("int32Value: 3"), std::string::npos) << events[1];
    EXPECT_NE(events[1].find("\"Inlet Pump 1\""), std::string::npos) << events[1];
    // The record is cleared under the key of the form that was sent.
    EXPECT_TRUE(std::find(store.events.begin(), store.events.end(), "clear " + form.recordKey().toString()) !=
                store.events.end());

    // Both lists and the kept request are emptied, so that what is found below can only come from
    // the failing send.
    events.clear();
    store.events.clear();
    split.reset();
    testing_support::runTask(command->prepareCommand(&context, form, fakeSend(std::nullopt)));
    ASSERT_TRUE(split);
    split->confirm(*split->command);
    testing_support::waitFor([&] { return saw("unknown error"); });
    // Lets work that is still queued run first; otherwise a late opening or clearing would go
    // unnoticed by the two checks that follow.
    testing_support::processPendingEvents();
    EXPECT_FALSE(saw("open "));
    EXPECT_TRUE(store.events.empty()) << "the record stays";

    // Through the recording send: the server's refusal is the record's error as well.
    events.clear();
    split.reset();
    testing_support::runTask(command->run(&context, asset(valuationAsset(), rawSourceOf(100, 1706745600)), nullptr));
    ASSERT_TRUE(split);
    // Written directly into the command, because the balance would turn -5 into 0 and the server
    // would have nothing to refuse.
    split->command->mutable_newmeasurementfornewasset()->set_value(-5);
    split->confirm(*split->command);
    testing_support::waitFor([&] { return saw("unknown error"); });
    ASSERT_EQ(errors.posted.size(), 1u);
    // The key equals that of the form built at the start of the test, so a new run for the same
    // asset reports its error on the same record.
    EXPECT_EQ(errors.posted.front().key.toString(), form.recordKey().toString());
    EXPECT_FALSE(saw("open "));
}

// Unlike Split, Replace needs a type and looks at neither the measurement nor the raw source, so
// these rows pass no source.
TEST_F(AssetLifecycleCommandsTest, ReplaceIsOfferedOnlyForAnExistingValuationAssetWithAType)
{
    struct Row {
        const char *what;
        SessionOf session;
        std::vector<meta::RecordFieldMap::Entry> changed;
        bool offered;
    };
    // A TypeID whose key holds 0 counts as no type, just like a missing field. The version limit
    // lies between 4.3.3 and 4.3.4.
    const std::vector<Row> rows{
        {"an editable valuation asset", {}, {}, true},
        {"4.3.3", {.version = "4.3.3"}, {}, false},
        {"4.3.4", {.version = "4.3.4"}, {}, true},
        {"no type", {}, {{"TypeID", nullptr}}, false},
        {"type 0", {}, {{"TypeID", record_testing::keyValue(record_testing::key(miravolt_api::ObjectType_AssetType, 0))}}, false},
        {"read-only permission", {}, {{"Permission", record_testing::integer(1)}}, false},
        {"an administrator", {.administrator = true}, {{"Permission", record_testing::integer(1)}}, true},
        {"not a valuation asset", {}, {{"ValuationAsset", flag(false)}}, false},
        {"a session without valuation edit", {.valuationPermission = "PermissionType_ReadOnly"}, {}, false},
        {"proposed", {}, {{"Status", record_testing::text("Proposed")}}, false},
    };
    const commands::RecordCommandPtr command = commands::replaceAssetRecordCommand();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        signIn(row.session);
        EXPECT_EQ(command->commandAvailable(asset(valuationAsset(row.changed))), row.offered);
    }
    // Signs in with the defaults again, so that the check below doesn't depend on which row
    // happens to be last.
    signIn({});
    const ReplaceAssetCommand built = commands::commandOf<ReplaceAssetCommand>(formOf(command, asset(valuationAsset())));
    ReplaceAssetCommand expected;
    *expected.mutable_originalassetobjectkey() = record_testing::assetKey(4);
    // Comparing the whole text of the message also catches a field that was set too early: at the
    // start only the key of the original asset may be there.
    EXPECT_EQ(built.ShortDebugString(), expected.ShortDebugString());
}

// The name in the dialog and the title of the opened asset are both looked up from headers, each
// with its own fallback when the lookup finds nothing.
TEST_F(AssetLifecycleCommandsTest, ReplaceNamesTheAssetFromAFreshHeaderAndOpensWhatTheServerAnswers)
{
    const commands::RecordCommandPtr command = commands::replaceAssetRecordCommand();
    const FormState form = formOf(command, asset(valuationAsset()));
    for (int round = 1; round <= 2; ++round)
        testing_support::runTask(command->prepareCommand(&context, form, fakeSend(0)));
    ASSERT_TRUE(replace);
    EXPECT_EQ(replace->existingAssetName, "Inlet Pump 2");
    // Two dialogs for the same asset must cost two requests; a cached header would leave the count
    // at 1 and could show an outdated name.
    EXPECT_EQ(server.journal(QStringLiteral("ViewService/GetObjectHeaders")).size(), 2) << "a forced reload each time";

    // 0 opens nothing; another id opens that asset under its name, or "Asset".
    replace->confirm(*replace->command);
    testing_support::waitFor([&] { return saw("send "); });
    testing_support::processPendingEvents();
    EXPECT_FALSE(saw("open "));
    // An answer of 0 is still a success: the record is cleared although there is no asset to open.
    EXPECT_EQ(store.events.back(), "clear " + form.recordKey().toString());

    events.clear();
    testing_support::runTask(command->prepareCommand(&context, form, fakeSend(3)));
    // The dialog handler has stored a new request over the earlier one, so this confirm belongs to
    // the send that answers 3.
    replace->confirm(*replace->command);
    testing_support::waitFor([&] { return saw("open "); });
    EXPECT_NE(events.back().find("\"Inlet Pump 1\""), std::string::npos) << events.back();

    events.clear();
    testing_support::runTask(command->prepareCommand(&context, form, fakeSend(999)));
    replace->confirm(*replace->command);
    testing_support::waitFor([&] { return saw("open "); });
    EXPECT_NE(events.back().find("\"Asset\""), std::string::npos) << events.back();

    const FormState missing = formOf(command, asset(valuationAsset(), std::nullopt, 999));
    testing_support::runTask(command->prepareCommand(&context, missing, fakeSend(0)));
    // The lookup of asset 999 yields no name, yet the dialog is still requested, with an empty
    // name.
    EXPECT_EQ(replace->existingAssetName, "");
}

// Follows the edits of the replace dialog into the command. Marks for amounts and choices compare
// with the starting value and can go out again, while the mark of the date, once set, remains.
TEST_F(AssetLifecycleCommandsTest, TheReplaceStateMarksWhatChangedAndSendsOnlyWhatWasEdited)
{
    testing_support::FakeClock clock;
    auto command = std::make_shared<ReplaceAssetCommand>();
    *command->mutable_originalassetobjectkey() = record_testing::assetKey(4);
    commands::ReplaceAssetState state(command);
    EXPECT_EQ(command->replacementdate().seconds(), clock.now().toSecsSinceEpoch());
    // Proceeds and cost are left out until they are edited, so the command doesn't send a 0 that
    // nobody typed.
    EXPECT_FALSE(command->has_proceeds());
    EXPECT_FALSE(command->has_cost());

    state.setProceedsText(QStringLiteral("12.5"));
    EXPECT_TRUE(state.marks().proceeds);
    state.setProceedsText(QStringLiteral("0.00"));
    // The text is compared as a number: "0.00" equals the starting 0 and takes the mark away. The
    // field stays in the command all the same, since it has been edited.
    EXPECT_FALSE(state.marks().proceeds);
    ASSERT_TRUE(command->has_proceeds());
    EXPECT_DOUBLE_EQ(command->proceeds().value(), 0);
    EXPECT_FALSE(command->has_cost());
    state.setCostText(QStringLiteral("5"));
    EXPECT_TRUE(state.marks().cost);
    EXPECT_DOUBLE_EQ(command->cost().value(), 5);

    // Reuse mode takes types only; the asset list's choice waits for "New Asset".
    const ObjectHeader pipe = record_testing::header(miravolt_api::ObjectType_AssetType, 4, "Pipe");
    const ObjectHeader pump = record_testing::header(miravolt_api::ObjectType_Asset, 3, "Inlet Pump 1");
    // The state starts in reuse mode, so the asset handed over here must be ignored.
    state.takeAsset(pump);
    EXPECT_FALSE(command->has_updatedassetobjectkey());
    state.takeType(pipe);
    EXPECT_EQ(command->updatedassettypeid().value(), 4);
    EXPECT_TRUE(state.marks().type);
    state.takeType(std::nullopt);
    // Dropping the type writes an explicit 0 instead of removing the field.
    EXPECT_TRUE(command->has_updatedassettypeid());
    EXPECT_EQ(command->updatedassettypeid().value(), 0);
    EXPECT_FALSE(state.marks().type) << "no type is the starting one";

    // Changing the mode turns round which list counts: from here on assets are taken and types are
    // ignored, and the type ID is present with 0.
    state.setReuseAsset(false);
    EXPECT_TRUE(command->has_updatedassettypeid());
    EXPECT_EQ(command->updatedassettypeid().value(), 0);
    state.takeType(pipe);
    EXPECT_EQ(command->updatedassettypeid().value(), 0) << "the types list is read-only now";
    state.takeAsset(pump);
    EXPECT_EQ(command->updatedassetobjectkey().int32value(), 3);
    EXPECT_TRUE(state.marks().asset);
    state.setReuseAsset(true);
    // Going back to reuse drops the chosen asset 3. The key stays in the command with ID 0 and
    // keeps its object type.
    EXPECT_EQ(command->updatedassetobjectkey().int32value(), 0);
    EXPECT_EQ(command->updatedassetobjectkey().objecttype(), miravolt_api::ObjectType_Asset);

    // A picked date keeps its mark, even for the opening moment.
    state.pickDate(at(1700000000));
    EXPECT_EQ(command->replacementdate().seconds(), 1700000000);
    // This is the very date the state began with, so a mark made by comparison would go out here.
    state.pickDate(meta::dateTimeToTimestamp(clock.now()));
    EXPECT_TRUE(state.marks().date);
}

// Runs the lists of the replace dialog against the fixture server and counts how often each hands
// a choice to its callback.
TEST_F(AssetLifecycleCommandsTest, TheCandidateListsLoadAfreshAndChooseTheirFirstEntry)
{
    const miravolt_api::ObjectKey key = record_testing::assetKey(4);
    std::vector<std::optional<ObjectHeader>> chosen;
    // All lists in this test share this callback, so the size of the vector is a running total
    // over them.
    const auto note = [&](const std::optional<ObjectHeader> &header) { chosen.push_back(header); };

    // The first flag asks for assets instead of types, and the second makes the list read-only.
    // Loading begins with the construction, so nothing else has to be called before the wait.
    commands::ObjectHeaderListState types(key, false, false, note);
    commands::ObjectHeaderListState assets(key, true, true, note);
    // Lists of types and of assets for the same key must have separate load keys, or one could be
    // given the other's result.
    EXPECT_NE(types.loadKey(), assets.loadKey());
    EXPECT_EQ(types.loadKey().rfind("ObjectHeaderList(", 0), 0u);
    testing_support::waitFor([&] {
        return types.status() != commands::ObjectHeaderListState::Status::Loading &&
               assets.status() != commands::ObjectHeaderListState::Status::Loading;
    });
    ASSERT_EQ(types.status(), commands::ObjectHeaderListState::Status::Loaded);
    ASSERT_FALSE(types.headers().empty());
    EXPECT_EQ(types.headers().front().objectname(), "Site");
    ASSERT_EQ(assets.headers().size(), 1u);
    EXPECT_EQ(commands::ObjectHeaderListState::tooltipOf(assets.headers().front()), "Inlet Pump 1: 3");
    EXPECT_EQ(assets.closedText(), " Inlet Pump 1");
    EXPECT_EQ(types.hint(), "Tap to select");
    EXPECT_EQ(chosen.size(), 2u) << "each list hands on its first entry";

    // The read-only list ignores picks but shows its choice.
    assets.pick(0);
    types.pick(1);
    // Two first entries and the pick in the types list make three; the pick in the read-only list
    // adds nothing.
    EXPECT_EQ(chosen.size(), 3u);
    EXPECT_EQ(types.selected()->objectname(), types.headers()[1].objectname());

    // A new list loads again, never from the earlier one.
    commands::ObjectHeaderListState again(key, false, false, note);
    testing_support::waitFor([&] { return again.status() != commands::ObjectHeaderListState::Status::Loading; });
    // One request came from the first types list and one from this one. The assets list uses
    // another call and isn't counted here.
    EXPECT_EQ(server.journal(QStringLiteral("AssetService/GetTypesForReplacement")).size(), 2);

    commands::ObjectHeaderListState none(record_testing::assetKey(8), true, false, note);
    commands::ObjectHeaderListState failing(record_testing::assetKey(999), true, false, note);
    testing_support::waitFor([&] {
        return none.status() != commands::ObjectHeaderListState::Status::Loading &&
               failing.status() != commands::ObjectHeaderListState::Status::Loading;
    });
    EXPECT_EQ(none.status(), commands::ObjectHeaderListState::Status::Loaded);
    EXPECT_EQ(none.hint(), "No data available");
    EXPECT_EQ(failing.status(), commands::ObjectHeaderListState::Status::Failed);
    // The fourth choice is the first entry of the list that was loaded again. The empty and the
    // failed list have added none.
    EXPECT_EQ(chosen.size(), 4u) << "neither an empty nor a failed list chooses";
}

// Retire asks neither for a valuation asset nor for a status, so the fields are listed in full and
// not built on the valuation asset. Being an administrator doesn't make up for a missing edit
// permission here, unlike with Split and Replace.
TEST_F(AssetLifecycleCommandsTest, RetireIsOfferedForAnEditableAssetNotDisposedOf)
{
    struct Row {
        const char *what;
        SessionOf session;
        std::vector<meta::RecordFieldMap::Entry> fields;
        bool offered;
    };
    // The version limit lies between 4.2.4 and 4.2.5, lower than that of the other two commands.
    const std::vector<Row> rows{
        {"editable", {}, {{"Permission", record_testing::integer(11)}}, true},
        {"4.2.5", {.version = "4.2.5"}, {{"Permission", record_testing::integer(11)}}, true},
        {"4.2.4", {.version = "4.2.4"}, {{"Permission", record_testing::integer(11)}}, false},
        {"disposed", {}, {{"Permission", record_testing::integer(11)}, {"Status", record_testing::text("Disposed")}}, false},
        {"read-only", {}, {{"Permission", record_testing::integer(1)}}, false},
        {"an administrator, read-only", {.administrator = true}, {{"Permission", record_testing::integer(1)}}, false},
    };
    const commands::RecordCommandPtr command = commands::newRetireAssetCommand();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        signIn(row.session);
        EXPECT_EQ(command->commandAvailable(asset(row.fields)), row.offered);
    }
}

TEST_F(AssetLifecycleCommandsTest, RetireStartsFromTheRecordAndItsStateMarksTheEdits)
{
    testing_support::FakeClock clock;
    const commands::RecordCommandPtr command = commands::newRetireAssetCommand();
    // A record without retirement fields gives the current moment as date and empty texts. The
    // texts are present in the command, not left out.
    const RetireAssetCommand bare =
        commands::commandOf<RetireAssetCommand>(formOf(command, asset({{"Permission", record_testing::integer(11)}})));
    EXPECT_EQ(bare.assetid(), 4);
    EXPECT_EQ(bare.retirementdate().seconds(), clock.now().toSecsSinceEpoch());
    EXPECT_TRUE(bare.has_retirementreason());
    EXPECT_TRUE(bare.has_retiredby());
    EXPECT_EQ(bare.retiredby().value(), "");

    const RetireAssetCommand built = commands::commandOf<RetireAssetCommand>(
        formOf(command, asset({{"Permission", record_testing::integer(11)},
                               {"RetirementDate", time(1700000000)},
                               {"RetirementReason", record_testing::text("Worn out")},
                               {"RetirementUser", record_testing::text("JSMITH")}})));
    EXPECT_EQ(built.retirementdate().seconds(), 1700000000);
    EXPECT_EQ(built.retirementreason().value(), "Worn out");
    EXPECT_EQ(built.retiredby().value(), "JSMITH");

    // The state is given the session's user name, which takes the place of the record's "JSMITH".
    // With an empty name, as in the check after next, the record's user remains.
    commands::RetireAssetState state(built, commands::asset_lifecycle::sessionUserName());
    EXPECT_EQ(state.retiredBy(), "DREYES") << "the signed-in user, not the record's";
    EXPECT_EQ(commands::RetireAssetState(built, QString()).retiredBy(), "JSMITH");
    state.setReason(QString());
    EXPECT_TRUE(state.reasonMarked());
    // The date is moved away and back to the one the record started with, so only a mark that
    // doesn't compare values is still set.
    state.pickDate(at(1800000000));
    state.pickDate(at(1700000000));
    EXPECT_TRUE(state.dateMarked()) << "the mark stays";
    // The emptied reason is written as a present, empty text, which lets the command replace "Worn
    // out" instead of leaving it unmentioned.
    const RetireAssetCommand written = state.written();
    EXPECT_TRUE(written.has_retirementreason());
    EXPECT_EQ(written.retirementreason().value(), "");
    EXPECT_EQ(written.retiredby().value(), "DREYES");
    EXPECT_EQ(written.retirementdate().seconds(), 1700000000);

    // Without a header the title keeps its trailing space, as the name is simply appended.
    EXPECT_EQ(commands::RetireAssetState::boxTitle(std::nullopt), "Retire ");
    EXPECT_EQ(commands::RetireAssetState::boxTitle(record_testing::header(miravolt_api::ObjectType_Asset, 4, "Inlet Pump 2")),
              "Retire Inlet Pump 2");
}

// Runs Retire with the command's own send against the fixture server and follows the command
// record in the store, first for a success and then for a refusal.
TEST_F(AssetLifecycleCommandsTest, ARetirementLeavesNoCommandRecordAndAFailureKeepsIt)
{
    const commands::RecordCommandPtr command = commands::newRetireAssetCommand();
    testing_support::runTask(command->run(&context, asset({{"Permission", record_testing::integer(11)}}), nullptr));
    ASSERT_TRUE(retire);
    ASSERT_TRUE(retire->asset);
    EXPECT_EQ(retire->asset->int32value(), 4);
    // The dialog works on a copy and hands it to retire, so the edited reason must reach the
    // server from that argument.
    RetireAssetCommand edited = *retire->command;
    edited.mutable_retirementreason()->set_value("Worn out");
    retire->retire(edited);
    // Read from the first state the store was given, because the run doesn't return the key of its
    // record.
    const meta::RecordKey key = store.states.front()->recordKey();
    // Forgetting is the last step, so waiting for it makes sure that the clearing before it has
    // been noted too.
    testing_support::waitFor([&] { return !store.events.empty() && store.events.back().rfind("forget ", 0) == 0; });
    const std::vector<std::string> tail(store.events.end() - 2, store.events.end());
    // The order counts: the record is cleared first and forgotten after that.
    EXPECT_EQ(tail, (std::vector<std::string>{"clear " + key.toString(), "forget " + key.toString()}));
    EXPECT_TRUE(store.active.empty()) << "the success was stored before the clearing";
    const QJsonArray retired = server.journal(QStringLiteral("AssetService/RetireAsset"));
    ASSERT_EQ(retired.size(), 1);
    EXPECT_EQ(retired[0].toObject()["request"].toObject()["RetirementReason"].toString(), "Worn out");

    // Empties what the successful round has left, so that the later checks see the events and the
    // request of the refused one only.
    store.events.clear();
    retire.reset();
    testing_support::runTask(
        command->run(&context, asset({{"Permission", record_testing::integer(11)}}, std::nullopt, 999), nullptr));
    ASSERT_TRUE(retire);
    retire->retire(*retire->command);
    // The posted error is the sign that the refusal has arrived; the events still queued are then
    // run, so a late clearing would show up.
    testing_support::waitFor([&] { return !errors.posted.empty(); });
    testing_support::processPendingEvents();
    EXPECT_FALSE(std::any_of(store.events.begin(), store.events.end(),
                             [](const std::string &e) { return e.rfind("clear", 0) == 0 || e.rfind("forget", 0) == 0; }));
    ASSERT_FALSE(store.active.empty());
    // The record remains active and carries the failure as its result.
    EXPECT_TRUE(store.active.begin()->second->result() && store.active.begin()->second->result()->isFailure());
}

} // namespace asset_lifecycle_commands_test
