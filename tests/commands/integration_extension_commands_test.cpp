// The record tasks of the server extensions (where they apply, the values and the body they
// post to the fixture's hook, the reply shown), the fleet forecast's "Create" and "Options",
// and "Send Action To F1", "Write to User Interface" and "Toggle network connectivity".
#include "command_test_support.h"
#include "record_builders.h"

#include "commands/command_dependencies.h"
#include "commands/extension_rows.h"
#include "commands/fleet_forecast_commands.h"
#include "commands/hook_type_record_task_command.h"
#include "commands/integration_commands.h"

#include "api/helpers/hook_call.h"
#include "api/helpers/info_notification.h"
#include "api/network/network_status.h"
#include "api/session/miravolt_services_session.h"
#include "api/session/session_info.h"
#include "api/session/session_model.h"
#include "meta/records/change.h"
#include "meta/settings/settings_service.h"
#include "meta/settings/system_settings_api.h"
#include "meta/settings/unknown_error_notification.h"
#include "meta/values/date_time_value.h"
#include "meta/values/decimal_value.h"
#include "meta/values/geography_data_value.h"
#include "meta/values/hierarchy_value.h"
#include "record/controller_seams.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/run_task.h"
#include "wire/json_text.h"

#include "miravolt_software/api_v4/extension.pb.h"
#include "miravolt_software/api_v4/logbook.pb.h"
#include "miravolt_software/api_v4/system.pb.h"

#include <google/protobuf/timestamp.pb.h>

#include <QDateTime>
#include <QUrl>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>

#include <gtest/gtest.h>

namespace integration_extension_commands_test {

using namespace command_testing;
using miravolt_api::ExtensionConfiguration;
using miravolt_api::ObjectType;
using nlohmann::ordered_json;
using record_testing::keyValue;
using record_testing::text;

// Builds a caller whose record carries the same key as the caller itself. Stored values and
// pending changes stay apart in the record, which lets a test give a field an old and a new value
// at once; without changes the record counts as unedited.
record::CallerParameters callerWith(ObjectType type, int id, std::vector<meta::RecordFieldMap::Entry> fields,
                                    meta::ChangeMap changes = {})
{
    const miravolt_api::ObjectKey objectKey = record_testing::key(type, id);
    const meta::RecordKey recordKey(meta::RecordType::Object, objectKey);
    meta::Record record(recordKey,
                        std::make_shared<const meta::RecordValue>(meta::RecordFieldMap(std::move(fields)),
                                                                  recordKey.storageKey()),
                        meta::Revision(), std::move(changes));
    return record::CallerParameters{.recordKey = recordKey, .record = record};
}

// A zero for the asset type or the category means that the member is not set, which leaves the
// task unrestricted in that respect. The tests use this for the "every asset" case and for the
// fixture's hook.
ExtensionConfiguration recordTask(ObjectType type, int assetType = 0, int category = 0, bool copyDown = false)
{
    ExtensionConfiguration c;
    c.set_hookname("Send To Register");
    c.set_hooktype(miravolt_api::HookType::Record_Task);
    c.set_objecttype(type);
    if (assetType)
        *c.mutable_assettype() = record_testing::key(miravolt_api::ObjectType_AssetType, assetType);
    if (category)
        *c.mutable_actioncategory() = record_testing::key(miravolt_api::ObjectType_ActionCategory, category);
    c.set_copydown(copyDown);
    c.set_codevalue("PMP");
    return c;
}

// A value as a record's TypeID field holds it: a key to the asset type, not a bare number.
meta::ValuePtr assetType(int id)
{
    return keyValue(record_testing::key(miravolt_api::ObjectType_AssetType, id));
}

TEST(RecordTaskTest, AppliesByObjectTypeAndByTheRecordsTypeOrCategory)
{
    struct Case {
        std::string what;
        ExtensionConfiguration configuration;
        record::CallerParameters caller;
        bool applies;
    };
    // The restricted cases compare the number in the configuration with the key in the record: 3
    // against 3 applies, 3 against 4 does not. Copying down does not help when the record has no
    // header to compare, and a missing TypeID counts as no match.
    const std::vector<Case> cases{
        {"every asset", recordTask(miravolt_api::ObjectType_Asset), callerWith(miravolt_api::ObjectType_Asset, 3, {}), true},
        {"another object type", recordTask(miravolt_api::ObjectType_Asset), callerWith(miravolt_api::ObjectType_Action, 3, {}),
         false},
        {"the asset's type", recordTask(miravolt_api::ObjectType_Asset, 3),
         callerWith(miravolt_api::ObjectType_Asset, 3, {{"TypeID", assetType(3)}}), true},
        {"another type", recordTask(miravolt_api::ObjectType_Asset, 3),
         callerWith(miravolt_api::ObjectType_Asset, 3, {{"TypeID", assetType(4)}}), false},
        {"another type, copied down, without a header to compare", recordTask(miravolt_api::ObjectType_Asset, 3, 0, true),
         callerWith(miravolt_api::ObjectType_Asset, 3, {{"TypeID", assetType(4)}}), false},
        {"no TypeID field", recordTask(miravolt_api::ObjectType_Asset, 3, 0, true),
         callerWith(miravolt_api::ObjectType_Asset, 3, {}), false},
        {"the action's category",
         recordTask(miravolt_api::ObjectType_Action, 0, 2),
         callerWith(miravolt_api::ObjectType_Action, 1,
                    {{"CategoryID", keyValue(record_testing::key(miravolt_api::ObjectType_ActionCategory, 2))}}),
         true},
    };
    // The function returns an optional, and having a value is what "applies" means here.
    for (const Case &c : cases)
        EXPECT_EQ(commands::getExtensionConfigurationsForObjectType(c.caller, c.configuration).has_value(), c.applies)
            << c.what;
}

TEST(RecordTaskTest, ValuesAsTheHookReceivesThem)
{
    auto stamp = std::make_shared<google::protobuf::Timestamp>();
    // The nanoseconds come to 0.999 s, while the text expected below ends in ".000". The fraction
    // is thus dropped and not rounded up to the next second.
    stamp->set_seconds(1700000000);
    stamp->set_nanos(999000000);
    auto place = std::make_shared<miravolt_api::GeographyData>();
    place->set_latitude(-36.5);
    place->set_longitude(174.75);
    // Each kind of value that can be empty appears with a null inside. They do not end alike: the
    // null key, hierarchy and place vanish from the result, the null date becomes 0 and the null
    // decimal 0.0.
    const meta::RecordFieldMap values{
        {"Name", text("Pump")},
        {"Count", record_testing::integer(4)},
        {"TypeID", assetType(3)},
        {"NoType", std::make_shared<const meta::KeyValue>(nullptr)},
        {"Node", std::make_shared<const meta::HierarchyValue>(nullptr)},
        {"Place", std::make_shared<const meta::GeographyDataValue>(place)},
        {"NoPlace", std::make_shared<const meta::GeographyDataValue>(nullptr)},
        {"Installed", std::make_shared<const meta::DateTimeValue>(stamp)},
        {"NoDate", std::make_shared<const meta::DateTimeValue>(nullptr)},
        {"NoCost", std::make_shared<const meta::DecimalValue>(nullptr)},
    };
    // The hook gets local time without an offset. The expected text is worked out in the time zone
    // of the machine running the test, so the check holds in any zone.
    const std::string localDate =
        QDateTime::fromSecsSinceEpoch(1700000000).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toStdString() + ".000";
    // A key is sent as its number, so TypeID becomes 3, and a place becomes an object with two
    // members. Of the ten fields above seven remain.
    const ordered_json expected = {
        {"Name", "Pump"},  {"Count", 4},          {"TypeID", 3},   {"Place", {{"latitude", -36.5}, {"longitude", 174.75}}},
        {"Installed", localDate}, {"NoDate", 0}, {"NoCost", 0.0},
    };
    // Comparing the dumped text makes the order of the members count, as well as their values and
    // number formats.
    EXPECT_EQ(commands::recordTaskValues(values).dump(), expected.dump()) << "record order; keys and places left out when empty";

    // Pending changes: the new value, "" for a clear, and none for a field the values lack.
    const meta::ChangeMap changes{{"Name", meta::makeUpdate(text("Pump 2"))},
                                  {"Count", meta::makeCleared()},
                                  {"Unknown", meta::makeUpdate(text("x"))}};
    // The changes are laid over the stored values. "Name" takes the new text, "Count" stays a
    // member but becomes an empty string, and "Unknown" is dropped because the values do not have
    // it.
    const ordered_json current = commands::recordTaskCurrentValues(changes, values);
    EXPECT_EQ(current["Name"], "Pump 2");
    EXPECT_EQ(current["Count"], "");
    EXPECT_FALSE(current.contains("Unknown"));
    // Seven members again: a cleared field is kept, and a change adds no member of its own.
    EXPECT_EQ(current.size(), expected.size());
}

// The hook endpoint of the fixture with a services profile's session; the notifications
// posted recorded.
class RecordTaskFixtureTest : public ::testing::Test {
protected:
    // The server is shared by the tests of the process, so its state and its journal are emptied
    // first. Otherwise the counts of calls below would include those of earlier tests.
    RecordTaskFixtureTest()
    {
        server.reset();
        server.control("DELETE", QStringLiteral("journal"));
        // Setting a poster returns the one it replaces. It is kept so that the destructor can put
        // it back.
        previousInfo = api::setInfoNotificationPoster([this](const api::InfoNotification &n) { info.push_back(n); });
        previousError =
            meta::setNotificationPoster([this](const meta::UnknownErrorNotification &n) { errors.push_back(n); });
    }
    ~RecordTaskFixtureTest() override
    {
        // The posters installed above hold this fixture's address, so they must be replaced before
        // the fixture is gone.
        api::setInfoNotificationPoster(previousInfo);
        meta::setNotificationPoster(previousError);
    }

    // A task for every asset, since no type or category is set, with its address pointing at the
    // fixture server's hook.
    ExtensionConfiguration hook() const
    {
        ExtensionConfiguration c = recordTask(miravolt_api::ObjectType_Asset);
        c.set_hookurl(server.baseUrl().toString().toStdString() + "/hooks/extension");
        return c;
    }
    // Sets the next reply of the hook. The body is passed as a string and not as JSON, so a test
    // can also send text that does not parse.
    void answer(int status, const QString &body, const QString &contentType = QStringLiteral("application/json"))
    {
        server.control("PUT", "hook", QJsonObject{{"status", status}, {"body", body}, {"contentType", contentType}});
    }
    // Runs the task for the caller and waits until its reply is handled.
    void runTask(const record::CallerParameters &caller, std::size_t notifications = 1)
    {
        // The command is built anew for each run, from a configuration that carries the hook's
        // address.
        const commands::RecordCommandPtr task = commands::hookTypeRecordTaskCommand(hook());
        testing_support::runTask(task->run(&context, caller, nullptr));
        // Both lists are counted together, because a reply may end in either. The count covers
        // what the lists already hold, so a test that runs several tasks has to clear them in
        // between. With 0 the condition is met at once and the caller must wait for something
        // else.
        testing_support::waitFor([&] { return info.size() + errors.size() >= notifications; });
    }

    // Members are initialised in the order of their declaration: the session model needs the
    // server's address, and the session below needs the model. Changing the order would use a
    // member before it is ready.
    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
    api::SessionModel connected =
        testing_support::connectedSessionModel(server.baseUrl(), server.apiToken(), {.apiVersion = "4.3.5"});
    // The connected model is extended by a services profile made from the same session's fields,
    // and stays current for the lifetime of the fixture.
    testing_support::ScopedSession session{
        testing_support::withServicesProfile(connected, connected.apiSession()->fields())};
    FakeCommandStore store;
    RecordedErrors recordErrors;
    QObject context;
    std::vector<api::InfoNotification> info;
    std::vector<meta::UnknownErrorNotification> errors;
    api::InfoNotificationPoster previousInfo;
    meta::NotificationPoster previousError;
};

TEST_F(RecordTaskFixtureTest, PostsTheOrderedBodyAsPlainJsonAndShowsTheMessage)
{
    answer(200, QStringLiteral(R"({"message":"Registered"})"));
    // The record holds "Pump" with a pending change to "Pump 2". The body must show both: the
    // changed value under "current" and the stored one under "original".
    runTask(callerWith(miravolt_api::ObjectType_Asset, 3, {{"Name", text("Pump")}},
                       meta::ChangeMap{{"Name", meta::makeUpdate(text("Pump 2"))}}));
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info[0].message, "Registered");
    EXPECT_FALSE(info[0].isError);
    EXPECT_TRUE(store.events.empty()) << "no command record";

    // The journal is asked for this method and path, so other calls to the server do not disturb
    // the count.
    const QJsonArray calls = server.journal(QStringLiteral("POST /hooks/extension"));
    ASSERT_EQ(calls.size(), 1);
    const QJsonObject call = calls[0].toObject();
    // The body is taken as raw text and parsed into an ordered type. A QJsonObject sorts its
    // members by name, so the order in which they were sent could not be read from it.
    const std::string sent = call["text"].toString().toStdString();
    const ordered_json body = wire::parseJsonText(sent);
    std::vector<std::string> members;
    for (const auto &member : body.items())
        members.push_back(member.key());
    EXPECT_EQ(members, (std::vector<std::string>{"username", "id", "current", "original"})) << sent;
    // The id is the plain number from the record's object key, not the key itself.
    EXPECT_EQ(body["id"], 3);
    EXPECT_EQ(body["current"]["Name"], "Pump 2");
    EXPECT_EQ(body["original"]["Name"], "Pump");
    // The name comes from the session and not from the caller, so the test asks just that there is
    // one.
    EXPECT_FALSE(body["username"].get<std::string>().empty());
    const QJsonObject headers = call["metadata"].toObject();
    EXPECT_EQ(headers["content-type"].toString(), "application/json");
    EXPECT_FALSE(headers.contains("authorization")) << "no credentials go to the hook";
}

TEST_F(RecordTaskFixtureTest, ErrorsUnreadableRepliesAndUnsavedRecords)
{
    struct Case {
        int status;
        QString body;
        QString contentType;
        std::string shown;
    };
    // "error" may be an object with a message or the text itself. A body that is not JSON, and an
    // "error" object without a message, both end in the same fixed text. The status does not
    // decide alone: the unreadable reply has status 200 and still gives an error.
    const std::vector<Case> cases{
        {400, QStringLiteral(R"({"error":{"message":"Register offline"}})"), QStringLiteral("application/json"),
         "Register offline"},
        {500, QStringLiteral(R"({"error":"Régistre fermé"})"), QStringLiteral("application/json"), "Régistre fermé"},
        {500, QStringLiteral(R"({"error":"Régistre"})"), QStringLiteral("text/plain; charset=iso-8859-1"), "Régistre"},
        {200, QStringLiteral("not json"), QStringLiteral("application/json"), "error forming request body"},
        {400, QStringLiteral(R"({"error":{"code":1}})"), QStringLiteral("application/json"), "error forming request body"},
    };
    for (const Case &c : cases) {
        // Without this the entry left by the previous case would satisfy the wait in runTask, and
        // the new reply might not have been handled yet.
        errors.clear();
        answer(c.status, c.body, c.contentType);
        runTask(callerWith(miravolt_api::ObjectType_Asset, 3, {}));
        ASSERT_EQ(errors.size(), 1u) << c.body.toStdString();
        EXPECT_EQ(errors[0].error->message(), c.shown);
        EXPECT_TRUE(errors[0].signedOut) << "always shown";
        EXPECT_TRUE(info.empty());
    }

    // A status other than 200 without "error": nothing. A new asset (id 0): nothing is sent.
    errors.clear();
    // The journal still holds the calls of the cases above. It is emptied so that the counts below
    // start from zero.
    server.control("DELETE", QStringLiteral("journal"));
    answer(500, QStringLiteral(R"({"other":1})"));
    // No notification is expected, so there is none to wait for. The next line waits for the
    // journal entry instead, which shows that the request did go out.
    runTask(callerWith(miravolt_api::ObjectType_Asset, 3, {}), 0);
    testing_support::waitFor([&] { return server.journal(QStringLiteral("POST /hooks/extension")).size() == 1; });
    // The count stays at 1, the call made for asset 3, so the run for id 0 added none.
    runTask(callerWith(miravolt_api::ObjectType_Asset, 0, {}), 0);
    EXPECT_EQ(server.journal(QStringLiteral("POST /hooks/extension")).size(), 1);
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(info.empty());
}

TEST(HookReplyTest, TheReplyIsReadInTheCharsetItsTypeNames)
{
    // The character takes two bytes in UTF-8 and one in Latin-1, so reading either array in the
    // wrong charset would give a different string.
    const QByteArray utf8 = QStringLiteral("é").toUtf8();
    const QByteArray latin1 = QStringLiteral("é").toLatin1();
    // JSON without a charset is read as UTF-8.
    EXPECT_EQ(api::decodeHookReply(utf8, QStringLiteral("application/json")), QStringLiteral("é"));
    // Plain text without a charset is read as Latin-1, unlike JSON.
    EXPECT_EQ(api::decodeHookReply(latin1, QStringLiteral("text/plain")), QStringLiteral("é"));
    // A named charset wins over the default for JSON. It may be quoted and written in capitals.
    EXPECT_EQ(api::decodeHookReply(latin1, QStringLiteral("application/json; charset=\"ISO-8859-1\"")), QStringLiteral("é"));
    EXPECT_EQ(api::decodeHookReply(latin1, QStringLiteral("application/json; charset=no-such-set")), QStringLiteral("é"))
        << "an unknown charset is read as Latin-1";
}

// The fleet forecast with a recorded job monitor and notification scope.
class FleetForecastTest : public ::testing::Test {
protected:
    // Both seams are replaced by recorders: the monitor notes the job's id and the record key, the
    // scope just the job's id. The completion handed to the monitor is never called, so in these
    // tests a job is started but not reported as finished.
    FleetForecastTest()
        : previousMonitor(record::installMonitorJob(
              [this](const miravolt_api::JobKey &job, const meta::RecordKey &key, record::JobCompletion) {
                  monitored.push_back(job.job_id() + " " + key.toString());
              })),
          dependencies({.setJobKeyValue = [this](QObject *, const miravolt_api::JobKey &job) {
              scoped.push_back(job.job_id());
          }})
    {
        // As the server is shared, its data and journal are reset before each test. The logbooks
        // that one test turns into actions must not affect the next.
        server.reset();
        server.control("DELETE", QStringLiteral("journal"));
    }
    // The recorder holds this fixture's address, so the earlier monitor is put back before the
    // fixture goes.
    ~FleetForecastTest() override { record::installMonitorJob(previousMonitor); }

    // A selection of several rows is one key with id 0 whose string value holds the list of ids as
    // JSON text, for example "[11, 13]".
    static record::CallerParameters selection(const std::string &ids)
    {
        miravolt_api::ObjectKey key = record_testing::key(miravolt_api::ObjectType_FleetForecast, 0);
        key.set_stringvalue(ids);
        return callerOf(meta::RecordKey(meta::RecordType::Object, key));
    }

    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
    record::JobStarter previousMonitor;
    commands::ScopedCommandDependencies dependencies;
    FakeCommandStore store;
    RecordedErrors recordErrors;
    QObject context;
    std::vector<std::string> monitored;
    std::vector<std::string> scoped;
};

TEST_F(FleetForecastTest, CreateNeedsAnIdListAndHandsAJobToTheMonitor)
{
    const commands::RecordCommandPtr create = commands::CreateLogbookActionsCommand();
    // The command needs a list with at least one entry, and every entry must be a number: in "[1,
    // a]" the single bad one disables the command for the whole selection.
    for (const auto &[ids, enabled] : std::vector<std::pair<std::string, bool>>{
             {"", false}, {"[]", false}, {"[1, a]", false}, {"[11]", true}, {"[11, 13]", true}})
        EXPECT_EQ(create->commandEnabled(selection(ids)), enabled) << ids;
    EXPECT_TRUE(create->commandSupportsMultipleSelection(selection("[11]")));
    EXPECT_FALSE(create->commandAvailable(assetCaller()));

    // The checks above look at the key alone and run before this session is opened. Running the
    // command calls the server and needs it.
    testing_support::FixtureSession session(server);
    // Two logbooks: a job, followed by the monitor and given to the notification scope.
    testing_support::runTask(create->run(&context, selection("[11, 13]"), nullptr));
    const QJsonArray sent = server.journal(QStringLiteral("CreateLogbookActionService/CreateLogBookAction"));
    ASSERT_EQ(sent.size(), 1);
    // The ids arrive as numbers in the order of the selection, parsed from the key's text.
    EXPECT_EQ(sent[0].toObject()["request"].toObject()["LogBookIds"].toArray(), (QJsonArray{11, 13}));
    ASSERT_EQ(monitored.size(), 1u);
    ASSERT_EQ(scoped.size(), 1u);
    // Both recorders must have been given the same job. The space after the id makes the match
    // exact: without it, an id that is merely the beginning of a longer one would pass too.
    EXPECT_TRUE(monitored[0].starts_with(scoped[0] + " ")) << monitored[0];
    // While a job is running the command's record stays in place, so run itself must not have
    // cleared it.
    EXPECT_EQ(std::count_if(store.events.begin(), store.events.end(), [](const std::string &e) { return e.starts_with("clear"); }), 0);

    // One logbook: no job, the command record cleared. An unknown one: the record's error.
    store.events.clear();
    testing_support::runTask(create->run(&context, selection("[12]"), nullptr));
    // Still the one job from the first run. With logbook 12 the command finishes at once, so it
    // clears its record itself and hands nothing to the monitor.
    EXPECT_EQ(monitored.size(), 1u);
    EXPECT_TRUE(std::any_of(store.events.begin(), store.events.end(), [](const std::string &e) { return e.starts_with("clear"); }));
    // The server's failure for an unknown logbook is posted as an error of the record and reaches
    // the list kept by recordErrors.
    testing_support::runTask(create->run(&context, selection("[99]"), nullptr));
    EXPECT_EQ(recordErrors.posted.size(), 1u);
}

// The system settings' calls recorded, answering `refuse` with a failure.
class RecordingSettingsApi final : public meta::SystemSettingsApi {
public:
    // Installs itself for the whole process and remembers the API it replaces. The destructor puts
    // that one back, so an instance has to live as long as the calls meant for it.
    RecordingSettingsApi() : m_previous(meta::setSystemSettingsApi(this)) {}
    ~RecordingSettingsApi() override { meta::setSystemSettingsApi(m_previous); }
    QCoro::Task<meta::Result<miravolt_api::GetSystemSettingsResult>> getSystemSettings(miravolt_api::GetSystemSettingsQuery) override
    {
        // The answer holds no settings, so a value that a test later finds in the cache cannot
        // have been loaded from here.
        co_return meta::Result<miravolt_api::GetSystemSettingsResult>::success(miravolt_api::GetSystemSettingsResult{});
    }
    QCoro::Task<meta::Result<std::monostate>> updateSystemSettings(miravolt_api::UpdateSystemSettingsCommand command) override
    {
        // Recorded before the refusal is decided, so a refused update is in the list as well.
        updates.push_back(command);
        if (refuse)
            co_return meta::Result<std::monostate>(std::make_shared<meta::Err>(meta::ErrStatusCode::unhandled, "refused"));
        co_return meta::Result<std::monostate>::success(std::monostate{});
    }
    std::vector<miravolt_api::UpdateSystemSettingsCommand> updates;
    // Can be switched between two runs of the command, as it is read anew at each update.
    bool refuse = false;

private:
    meta::SystemSettingsApi *m_previous;
};

// The command is run three times against the same fakes, and the lists are not cleared in between.
// The counts therefore carry over: the cancelled run adds nothing, the saved one adds the first
// update and message, the refused one the first error.
TEST(FleetForecastOptionsTest, TheDialogsSettingsGoInOneUpdateAndIntoTheCacheAtOnce)
{
    RecordingSettingsApi settingsApi;
    std::vector<api::InfoNotification> info;
    std::vector<meta::UnknownErrorNotification> errors;
    const auto previousInfo = api::setInfoNotificationPoster([&](const api::InfoNotification &n) { info.push_back(n); });
    const auto previousError = meta::setNotificationPoster([&](const meta::UnknownErrorNotification &n) { errors.push_back(n); });
    // What the fake dialog hands to its save callback. No value stands for cancelling. The lambda
    // reads it by reference at each opening, so the test sets it before the run it is meant for.
    std::optional<commands::FleetForecastOptions> answer;
    std::vector<std::string> openedWith;
    const auto previousDialog = commands::installFleetForecastOptionsDialog(
        [&](QObject *, miravolt_api::ObjectKey key, std::function<void(std::optional<commands::FleetForecastOptions>)> save)
            -> QCoro::Task<void> {
            // The type in the key shows what the dialog was opened for, and the number of entries
            // shows how often.
            openedWith.push_back(std::to_string(key.objecttype()));
            // Called before the dialog's own task ends, so the command has the answer within the
            // same run.
            save(answer);
            co_return;
        });
    FakeCommandStore store;
    QObject context;
    const commands::RecordCommandPtr options = commands::UpdateFleetForecastOptionsCommand();
    const record::CallerParameters caller = callerOf(meta::RecordKey(
        meta::RecordType::Object, record_testing::key(miravolt_api::ObjectType_FleetForecast, 1)));
    EXPECT_TRUE(options->commandEnabled(caller));

    // Cancelled: nothing stored, nothing posted.
    testing_support::runTask(options->run(&context, caller, nullptr));
    EXPECT_EQ(openedWith, std::vector<std::string>{std::to_string(miravolt_api::ObjectType_FleetForecast)});
    EXPECT_TRUE(settingsApi.updates.empty());
    EXPECT_TRUE(info.empty());

    // Saved: one update in the dialog's order, the cache holding the new values at once.
    answer = commands::FleetForecastOptions{{"fleetForecastUsage", "6"}, {"fleetForecastPeriod", "4"}};
    testing_support::runTask(options->run(&context, caller, nullptr));
    // Two settings but one update: they travel together. The first is the usage and the second the
    // period with "4", the order in which the dialog gave them.
    ASSERT_EQ(settingsApi.updates.size(), 1u);
    ASSERT_EQ(settingsApi.updates[0].settings_size(), 2);
    EXPECT_EQ(settingsApi.updates[0].settings(0).key(), "fleetForecastUsage");
    EXPECT_EQ(settingsApi.updates[0].settings(1).value(), "4");
    // This reads the state the service already holds. The fake API returns no settings when asked,
    // so the "4" found here can come from nowhere but the saved options.
    const auto cached = meta::SettingsService::futureValue({}).currentState()->value();
    ASSERT_TRUE(cached);
    // Each cached setting is itself optional, hence the comparison with an optional string instead
    // of plain text.
    EXPECT_EQ((*cached)["fleetForecastPeriod"], std::optional<std::string>("4"));
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info[0].message, "System settings updated");

    // Refused: the failure goes the ordinary way (not marked to be shown); the cache keeps the value.
    settingsApi.refuse = true;
    // Just one of the two settings is given this time. "8" differs from the "4" in the cache, so
    // the check below can tell the new value from the old.
    answer = commands::FleetForecastOptions{{"fleetForecastPeriod", "8"}};
    testing_support::runTask(options->run(&context, caller, nullptr));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_FALSE(errors[0].signedOut);
    // The value is written to the cache as part of saving and is not taken back when the server
    // refuses: the cache says "8" although the update failed.
    EXPECT_EQ((*meta::SettingsService::futureValue({}).currentState()->value())["fleetForecastPeriod"],
              std::optional<std::string>("8"));

    // The dialog and both posters refer to local variables of this test, so the earlier ones are
    // put back before those variables go.
    commands::installFleetForecastOptionsDialog(previousDialog);
    api::setInfoNotificationPoster(previousInfo);
    meta::setNotificationPoster(previousError);
}

// Two things must hold for the command to be offered: the server's version and the feature flag.
// The second part runs the command once and looks at the message and at the request.
TEST(IntegrationCommandsTest, F1NeedsTheFeatureAndSendsWithADeadline)
{
    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
    server.reset();
    server.control("DELETE", QStringLiteral("journal"));
    const commands::RecordCommandPtr f1 = commands::newSendActionToF1Command();
    const record::CallerParameters action = callerOf(meta::RecordKey(meta::RecordType::Object, record_testing::key(miravolt_api::ObjectType_Action, 2)));
    auto features = std::make_shared<miravolt_api::AvailableFeatures>();
    features->set_sendactiontof1(true);
    struct Case {
        std::string version;
        std::shared_ptr<const miravolt_api::AvailableFeatures> features;
        bool offered;
    };
    // The first two rows differ in nothing but the version: 4.1.8 is enough and 4.1.7 is not. The
    // last two have a later version but lack the flag, once because it is not set and once because
    // there are no features at all.
    for (const Case &c : std::vector<Case>{{"4.1.8", features, true},
                                           {"4.1.7", features, false},
                                           {"4.4.3", std::make_shared<miravolt_api::AvailableFeatures>(), false},
                                           {"4.4.3", nullptr, false}}) {
        // The session lasts for one pass of the loop, so every row is judged against its own
        // version and features.
        testing_support::FixtureSession session(server, {.apiVersion = c.version, .availableFeatures = c.features});
        EXPECT_EQ(f1->commandAvailable(action), c.offered) << c.version;
    }

    std::vector<api::InfoNotification> info;
    const auto previousInfo = api::setInfoNotificationPoster([&](const api::InfoNotification &n) { info.push_back(n); });
    // Opened after the sessions of the loop have ended. The flag has to be passed again, since the
    // command depends on the features of the current session.
    testing_support::FixtureSession session(server, {.http2 = true, .availableFeatures = features});
    FakeCommandStore store;
    RecordedErrors recordErrors;
    QObject context;
    testing_support::runTask(f1->run(&context, action, nullptr));
    // Put back straight after the run and ahead of the assertions. A failing ASSERT leaves the
    // test at once, and the poster must not go on pointing at the local list.
    api::setInfoNotificationPoster(previousInfo);
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info[0].message, "Sending action to F1");
    EXPECT_FALSE(info[0].isError);
    const QJsonArray sent = server.journal(QStringLiteral("F1Service/SendActionToF1"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].toObject()["request"].toObject()["ActionID"].toInt(), 2);
    // gRPC sends a call's deadline as this metadata entry. Its value is the time left when the
    // call is made and varies from run to run, so the test checks just that it is there.
    const QString timeout = sent[0].toObject()["metadata"].toObject()["grpc-timeout"].toString();
    EXPECT_FALSE(timeout.isEmpty());
    EXPECT_TRUE(recordErrors.posted.empty());
}

TEST(IntegrationCommandsTest, WriteToUserInterfaceSendsTheSelectionInItsOrder)
{
    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
    server.reset();
    server.control("DELETE", QStringLiteral("journal"));
    testing_support::FixtureSession session(server);
    FakeCommandStore store;
    RecordedErrors recordErrors;
    QObject context;
    const commands::RecordCommandPtr write = commands::newWriteToUserInterfaceCommand();
    // As with the forecast, a selection is a key with id 0 and the ids as JSON text in its string
    // value.
    miravolt_api::ObjectKey selected = record_testing::key(miravolt_api::ObjectType_Asset, 0);
    selected.set_stringvalue("[5, 3, 4]");
    const record::CallerParameters selection = callerOf(meta::RecordKey(meta::RecordType::Object, selected));
    // A key with an id of its own and no list does not enable the command. It works on a selection
    // in a list, not on an opened record.
    EXPECT_FALSE(write->commandEnabled(assetCaller(3))) << "a single asset page";
    ASSERT_TRUE(write->commandEnabled(selection));
    testing_support::runTask(write->run(&context, selection, nullptr));
    const QJsonArray sent = server.journal(QStringLiteral("ExtensionService/WriteToUserInterface"));
    ASSERT_EQ(sent.size(), 1);
    // The ids 5, 3, 4 are in neither rising nor falling order, so a sorted list would not pass.
    EXPECT_EQ(sent[0].toObject()["request"].toObject()["items"].toArray(), (QJsonArray{5, 3, 4}));
    EXPECT_TRUE(recordErrors.posted.empty());
}

// The command needs both the switch for features in development and a developer's session. The
// first block has the switch without the right session, the second adds the session and then the
// switch.
TEST(IntegrationCommandsTest, ToggleNetworkConnectivityFlipsTheSwitchForDevelopersOnly)
{
    const commands::RecordCommandPtr toggle = commands::newToggleNetworkConnectivity();
    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
    {
        const api::SessionModel connected = testing_support::connectedSessionModel(server.baseUrl(), server.apiToken(), {});
        testing_support::ScopedSession session{
            testing_support::withServicesProfile(connected, connected.apiSession()->fields())};
        EXPECT_FALSE(toggle->commandAvailable(assetCaller())) << "features in development off";
        session.store().enableFeaturesInDevelopment(true);
        // Makes sure that the switch has taken effect. The refusal on the next line then has one
        // cause left, the address of the session.
        ASSERT_TRUE(session.store().model().enableFeaturesInDevelopment());
        EXPECT_FALSE(toggle->commandAvailable(assetCaller())) << "the session runs against the default services address";
    }
    {
        // A services session on another address than the default one is a developer's.
        const api::SessionModel connected = testing_support::connectedSessionModel(server.baseUrl(), server.apiToken(), {});
        // The profiled model serves as the base for the one built below, which takes over its
        // fields and its services profile.
        const api::SessionModel profiled = testing_support::withServicesProfile(connected, connected.apiSession()->fields());
        // A reference into the connected model, which therefore has to stay alive until the new
        // session has been built.
        const api::SessionInfo &info = connected.apiSession()->sessionInfo();
        api::SessionModel::Fields fields = profiled.fields();
        // The services session alone is replaced. Its address is new while the device, user,
        // database and application are those of the connected session, so the address is what
        // makes the difference.
        fields.servicesSession = api::MiravoltServicesSession(api::MiravoltServicesSession::Fields{
            .sessionInfo = api::SessionInfo(QUrl(QStringLiteral("https://tenant-dev.services.example.test/api")),
                                            info.signInAddress(), info.deviceID(), info.username(), info.databaseID(),
                                            info.applicationID()),
            .accessToken = QStringLiteral("services"),
            .profile = profiled.servicesSession()->profile()});
        testing_support::ScopedSession session{api::SessionModel(std::move(fields))};
        // Checked before the switch is turned on, so the refusal that follows is due to the switch
        // and not to the session.
        ASSERT_TRUE(session.store().model().isDeveloperEnvironment());
        EXPECT_FALSE(toggle->commandAvailable(assetCaller())) << "features in development off";
        session.store().enableFeaturesInDevelopment(true);
        EXPECT_TRUE(toggle->commandAvailable(assetCaller())) << "a developer with features in development";
    }
    FakeCommandStore store;
    QObject context;
    // The status belongs to the whole process, so its starting value is read and not assumed.
    const bool before = api::networkStatus().networkSwitchedOff();
    // The flip happens in prepareCommand, so the test does not call run for it.
    testing_support::runTask(toggle->prepareCommand(&context, commands::FormState::fresh(assetCallerKey()), {}));
    EXPECT_NE(api::networkStatus().networkSwitchedOff(), before);
    // The second call must undo the first. It also leaves the network as it was found, which
    // matters to tests that run later in the same process.
    testing_support::runTask(toggle->prepareCommand(&context, commands::FormState::fresh(assetCallerKey()), {}));
    EXPECT_EQ(api::networkStatus().networkSwitchedOff(), before);
    // The command leaves no trace in the command store: flipping the switch creates and clears no
    // command record.
    EXPECT_TRUE(store.events.empty());
}

} // namespace integration_extension_commands_test
