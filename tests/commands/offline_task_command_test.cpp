// "Download Offline Data" against the fixture server over a fake command store: its settings
// and gates, the estimate, the questions of a list and of a map view, the query it sends, and
// the hand-over of the job (monitored and named to the scope, none, or a failed send).

#include "command_test_support.h"

#include "commands/command_dependencies.h"
#include "commands/offline_task_command.h"

#include "api/session/session_dependencies.h"
#include "meta/runtime/provider.h"
#include "meta/settings/unknown_error_notification.h"
#include "record/controller_seams.h"
#include "support/fixture_server.h"
#include "support/run_task.h"

#include "../jobs/offline_session.h"

#include "miravolt_software/api_v4/jobs.pb.h"
#include "miravolt_software/api_v4/offline_data.pb.h"
#include "miravolt_software/api_v4/view.pb.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace offline_download_testing {

using command_testing::FakeCommandStore;
using command_testing::RecordedErrors;
using miravolt_api::ObjectType;
using testing_support::FixtureServer;

constexpr const char *downloadQuestion = "Are you sure you want to download the data?";

// The key of a list page: a type and the text "[]" instead of a number. ListSelection returns the
// same "[]" for the selected ids, and the job's record key is later expected to carry it
// unchanged.
miravolt_api::ObjectKey listKey(ObjectType type)
{
    miravolt_api::ObjectKey key;
    key.set_objecttype(type);
    key.set_stringvalue("[]");
    return key;
}

// The key of one object by its number. It serves for records (map view 7) and for filters, where
// the number 0 stands for a list without a saved filter.
miravolt_api::ObjectKey idKey(ObjectType type, int id)
{
    miravolt_api::ObjectKey key;
    key.set_objecttype(type);
    key.set_int32value(id);
    return key;
}

// A list page's caller: the list's key under its page filter.
record::CallerParameters listCaller(ObjectType type, int filterId = 0)
{
    // The filter's key is part of the record key even for id 0, so unfiltered lists of different
    // types share the key Filter/0. The test with another list's remembered query depends on that
    // sharing.
    record::CallerParameters caller = command_testing::callerOf(
        meta::RecordKey(meta::RecordType::Object, listKey(type), std::nullopt, idKey(miravolt_api::ObjectType_Filter, filterId)));
    // The filter message itself is set for a saved filter alone; with id 0 `caller.filter` is left
    // as callerOf made it.
    if (filterId != 0) {
        miravolt_api::Filter filter;
        filter.set_filterid(filterId);
        caller.filter = filter;
    }
    return caller;
}

// The list the command runs on, with its current page's query.
class ListSelection final : public record::SelectionSource {
public:
    // Null until a test sets `query`. The command then has no query of its own to send and the
    // request holds just the context and the filter id.
    std::shared_ptr<const miravolt_api::FindQuery> currentFindQuery() const override { return query; }
    miravolt_api::ObjectType initializeObjectType() const override { return miravolt_api::ObjectType_Asset; }
    std::string stringContainingSelectedObjectIDs() const override { return "[]"; }
    std::shared_ptr<const miravolt_api::FindQuery> query;
};

// Runs the real command against the shared fixture server and records what it does to its
// surroundings: the dialogs it opens, the jobs it hands to the monitor, the job ids it stores in
// the scope and the notifications it posts. Tests prepare `answers`, `remembered` and
// `selection.query`, call run() and then compare those records with the server's journal.
class OfflineDownloadCommandTest : public ::testing::Test {
protected:
    // Installing a hook returns the one before it, and the initialisers keep these for the
    // destructor. The hooks hold `this` and append to the fixture's vectors, so they must not
    // outlive it.
    OfflineDownloadCommandTest()
        : m_previousMonitor(record::installMonitorJob(
              [this](const miravolt_api::JobKey &job, const meta::RecordKey &key, record::JobCompletion) {
                  monitored.emplace_back(job, key);
              })),
          m_previousPoster(meta::setNotificationPoster([this](const meta::UnknownErrorNotification &n) {
              notifications.push_back({n.error ? n.error->message().value_or("") : "", n.alwaysShow});
          })),
          m_previousSession(api::SessionDependencies::current())
    {
        // The server is one object for the whole process, while the tests check exact request
        // counts, so a test must not start with the requests, faults or settings of an earlier
        // one.
        server.reset();
        api::SessionDependencies dependencies = m_previousSession;
        // Reads `offline` at the moment of the call, so a test can go offline and back by setting
        // the flag, with no new installation. The other dependencies stay as they were.
        dependencies.offlineModeActive = [this] { return offline; };
        api::SessionDependencies::install(std::move(dependencies));
        // The selection is provided on the page and not on the context that the command runs with.
        // The command has to find it through the parent set on the next line.
        meta::provide<record::SelectionSource>(&page, &selection);
        context.setParent(&page);
    }
    ~OfflineDownloadCommandTest() override
    {
        // The hooks and the session dependencies are put back before the members are destroyed,
        // since a later call through them would reach vectors that no longer exist.
        record::installMonitorJob(std::move(m_previousMonitor));
        meta::setNotificationPoster(std::move(m_previousPoster));
        api::SessionDependencies::install(m_previousSession);
    }

    // The dialogs answer with `answers`, one per dialog ("" dismisses); the remembered queries
    // are `remembered`.
    commands::CommandDependencies dependencies()
    {
        commands::CommandDependencies d;
        d.displayOptions = [this](QObject *, commands::MessageDialogRequest request) -> QCoro::Task<void> {
            // Captions are kept in the order of the request, so a test can check the order of the
            // buttons as well as their texts.
            std::vector<std::string> captions;
            for (const auto &action : request.actions)
                captions.push_back(action.first);
            dialogs.push_back({request.message, captions});
            // Answers are used up from the front. When none is left the answer is "", which
            // matches no caption, so an unexpected extra dialog is recorded and dismissed instead
            // of blocking the run.
            const std::string answer = answers.empty() ? std::string() : answers.front();
            if (!answers.empty())
                answers.erase(answers.begin());
            for (const auto &[caption, action] : request.actions) {
                if (caption == answer)
                    action();
            }
            co_return;
        };
        d.rememberedFindQuery = [this](QObject *, const miravolt_api::ObjectKey &key) -> std::optional<miravolt_api::FindQuery> {
            for (const auto &[k, q] : remembered) {
                // Generated messages have no equality operator, so keys are compared by their
                // serialized bytes. The first match wins; without one the result is empty, as for
                // a list that was never opened.
                if (k.SerializeAsString() == key.SerializeAsString())
                    return q;
            }
            return std::nullopt;
        };
        // True as soon as anything is remembered, whatever its key. This is what makes the map
        // view test take its second path with an entry for filter 12.
        d.anyRememberedFindQuery = [this](QObject *) { return !remembered.empty(); };
        d.setJobKeyValue = [this](QObject *at, const miravolt_api::JobKey &job) {
            scopeJobs.emplace_back(at, job.job_id());
        };
        return d;
    }

    void run(const record::CallerParameters &caller)
    {
        // The dependencies must stay installed for the whole coroutine, so `installed` lives until
        // runTask has driven the command to its end. After that the records can be checked at
        // once.
        commands::ScopedCommandDependencies installed(dependencies());
        testing_support::runTask(commands::newDownloadData()->run(&context, caller, nullptr));
    }

    // `method` is written "Service/Method", and the newest request comes last.
    QJsonArray calls(const char *method) { return server.journal(QString::fromLatin1(method)); }
    QJsonObject lastSent()
    {
        // Taking the last element of an empty array is not allowed, so with nothing sent the
        // result is an empty object, and a comparison fails with a readable difference.
        const QJsonArray sent = calls("OfflineDataService/SaveQueryResultsToFileForOffline");
        return sent.isEmpty() ? QJsonObject() : sent.last().toObject()["request"].toObject();
    }

    struct Dialog {
        std::string message;
        std::vector<std::string> actions;
    };
    // What the user was told: `text` is "" when the notification has no error or the error has no
    // message.
    struct Told {
        std::string text;
        bool alwaysShow;
    };

    // Declared before `session`, whose initialiser needs the server's address and token.
    FixtureServer &server = FixtureServer::shared();
    testing_support::ScopedSession session{
        jobs_testing::offlineSession(server.baseUrl(), server.apiToken())};
    FakeCommandStore store;
    RecordedErrors errors;
    QObject page;
    // Declared after `page` so that it is destroyed first and leaves its parent's list of
    // children. In the other order the page would try to delete this member as its child.
    QObject context;
    ListSelection selection;
    bool offline = false;
    std::vector<std::string> answers;
    std::vector<Dialog> dialogs;
    std::vector<std::pair<miravolt_api::ObjectKey, miravolt_api::FindQuery>> remembered;
    std::vector<std::pair<miravolt_api::JobKey, meta::RecordKey>> monitored;
    std::vector<std::pair<QObject *, std::string>> scopeJobs;
    std::vector<Told> notifications;

private:
    // The saved hooks come last in the class because their initialisers install the new ones: by
    // then the vectors those hooks write to already exist.
    record::JobStarter m_previousMonitor;
    meta::NotificationPoster m_previousPoster;
    api::SessionDependencies m_previousSession;
};

TEST_F(OfflineDownloadCommandTest, ItsSettingsContextsAndGates)
{
    const commands::RecordCommandPtr command = commands::newDownloadData();
    EXPECT_EQ(command->caption(), "Download Offline Data");
    EXPECT_EQ(command->id(), "offline_data_download");
    EXPECT_EQ(command->icon().materialName, "download");

    // The order matters: the types are collected from this list and compared below with
    // objectTypes(), which has to return them in the same order.
    const std::vector<std::pair<ObjectType, std::string>> contexts{{miravolt_api::ObjectType_Asset, "Assets"},
        {miravolt_api::ObjectType_Action, "Actions"}, {miravolt_api::ObjectType_AssetInspection, "Asset Inspections"},
        {miravolt_api::ObjectType_Defect, "Defects"}, {miravolt_api::ObjectType_Request, "Requests"},
        {miravolt_api::ObjectType_MapView, "MapViews"}};
    std::vector<ObjectType> types;
    for (const auto &[type, name] : contexts) {
        types.push_back(type);
        // A map view is called as a single record with its id, the others as lists under filter
        // 12. That is why the view filter id is expected for each type but the map view.
        const record::CallerParameters caller = type == miravolt_api::ObjectType_MapView
            ? command_testing::callerOf(meta::RecordKey(meta::RecordType::Object, idKey(type, 7)))
            : listCaller(type, 12);
        // Filled in by the callback. If init succeeded without calling it, `built` would stay
        // empty and the check below would stop the test before reading it.
        std::optional<miravolt_api::DownloadOfflineViewDataCommand> built;
        const meta::Result<> init = testing_support::runTask(command->init(caller, [&](commands::FormState form) -> QCoro::Task<void> {
            built = commands::commandOf<miravolt_api::DownloadOfflineViewDataCommand>(form);
            EXPECT_EQ(form.recordKey().typeParameter(), "offline_data_download");
            co_return;
        }));
        ASSERT_TRUE(init.isSuccess()) << name;
        ASSERT_TRUE(built) << name;
        EXPECT_EQ(built->context(), name);
        EXPECT_EQ(built->has_viewfilterid(), type != miravolt_api::ObjectType_MapView) << name;
        // init is given the caller and no page scope, so the form has no query yet; it appears in
        // the requests of the run tests, once the selection offers one.
        EXPECT_FALSE(built->has_findquery()) << name;
    }
    EXPECT_EQ(command->objectTypes(), types);

    // Online and offline work available: offered for one and several records, enabled.
    const record::CallerParameters caller = listCaller(miravolt_api::ObjectType_Asset);
    EXPECT_TRUE(command->commandAvailable(caller));
    EXPECT_TRUE(command->commandSupportsMultipleSelection(caller));
    EXPECT_TRUE(command->commandEnabled(caller));
    offline = true;
    EXPECT_TRUE(command->commandAvailable(caller)) << "offline the command shows";
    EXPECT_FALSE(command->commandEnabled(caller)) << "but cannot run";
    offline = false;

    struct Gate {
        const char *why;
        std::string version;
        bool offlineFeature;
        bool featuresInDevelopment;
    };
    // Each row closes a single gate and leaves the other two open, so a false answer can come from
    // that gate alone. The first uses an older version with both flags on, the others version
    // 4.4.3 with one flag off.
    for (const Gate &gate : std::vector<Gate>{{"API 4.3.0", "4.3.0", true, true},
             {"no Offline feature", "4.4.3", false, true},
             {"features in development off", "4.4.3", true, false}}) {
        // Replaces the fixture's session for one pass of the loop.
        testing_support::ScopedSession closed(jobs_testing::offlineSession(
            server.baseUrl(), server.apiToken(), gate.version, gate.offlineFeature, gate.featuresInDevelopment));
        EXPECT_FALSE(command->commandAvailable(caller)) << gate.why;
        EXPECT_FALSE(command->commandSupportsMultipleSelection(caller)) << gate.why;
    }
}

TEST(OfflineDownloadEstimateTest, OnlyADownloadOfMoreThanFifteenMinutesAsks)
{
    using commands::offline_download::estimateText;
    // The count and the duration are passed as finished text, so the expected sentence does not
    // depend on the formatting under test.
    const auto text = [](const char *count, const char *duration) {
        return std::string("You've selected ") + count + " records, which may take around " + duration +
               " to process. For a faster experience, we recommend choosing a smaller dataset. Would you still like to "
               "proceed with the download?";
    };
    struct Case {
        int count;
        ObjectType type;
        std::optional<std::string> asks;
    };
    // The limit is 900 s and must be exceeded. Assets take 5 s each: 180 give exactly 900 s and no
    // question, 181 give 905 s, or 0h 15m 5s. Requests take 1.5 s, so 600 stay at the limit and
    // 601 give 901.5 s, rounded to 902. Actions take 4 s, defects 3 s, map views and contractors 5
    // s, so 1000 map views need 5000 s, or 1h 23m 20s. Zero and negative counts do not ask.
    for (const Case &c : std::vector<Case>{{180, miravolt_api::ObjectType_Asset, std::nullopt},
             {181, miravolt_api::ObjectType_Asset, text("181", "0h 15m 5s")},
             {601, miravolt_api::ObjectType_Request, text("601", "0h 15m 2s")},
             {600, miravolt_api::ObjectType_Request, std::nullopt},
             {226, miravolt_api::ObjectType_Action, text("226", "0h 15m 4s")},
             {301, miravolt_api::ObjectType_Defect, text("301", "0h 15m 3s")},
             {1000, miravolt_api::ObjectType_MapView, text("1000", "1h 23m 20s")},
             {200, miravolt_api::ObjectType_Contractor, text("200", "0h 16m 40s")},
             {0, miravolt_api::ObjectType_Asset, std::nullopt},
             {-3, miravolt_api::ObjectType_Asset, std::nullopt}}) {
        EXPECT_EQ(estimateText(c.count, c.type), c.asks) << c.count << " of type " << int(c.type);
    }
    EXPECT_EQ(commands::offline_download::totalDownloadTime(601, 1.5), std::chrono::seconds(902)) << "901.5 s, halves up";
}

TEST_F(OfflineDownloadCommandTest, AListAsksFirstAndSendsNothingUnlessConfirmed)
{
    // Pressing Cancel and closing the dialog without a button must have the same result.
    for (const char *answer : {"Cancel", ""}) {
        dialogs.clear();
        answers = {answer};
        run(listCaller(miravolt_api::ObjectType_Asset));
        ASSERT_EQ(dialogs.size(), 1u) << answer;
        EXPECT_EQ(dialogs[0].message, downloadQuestion);
        EXPECT_EQ(dialogs[0].actions, (std::vector<std::string>{"Cancel", "Confirm"}));
    }
    // The journal is not reset between the two passes, so this one check covers both answers.
    EXPECT_TRUE(calls("OfflineDataService/SaveQueryResultsToFileForOffline").isEmpty());
    EXPECT_TRUE(monitored.empty());
}

TEST_F(OfflineDownloadCommandTest, AConfirmedListDownloadSendsItsOwnQueryAndHandsTheJobOver)
{
    // Another list's query remembered under the shared key of unfiltered lists is not taken.
    miravolt_api::FindQuery defects;
    defects.set_context("Defects");
    // Stored under Filter/0, the key that this unfiltered asset list has too. A lookup by key
    // alone would find it; its context "Defects" is what shows that it belongs to another list.
    remembered.emplace_back(idKey(miravolt_api::ObjectType_Filter, 0), defects);
    answers = {"Confirm"};
    run(listCaller(miravolt_api::ObjectType_Asset));
    QJsonObject sent = lastSent();
    // The filter id is sent although it is 0, while the query is left out entirely rather than
    // sent empty.
    EXPECT_EQ(sent, (QJsonObject{{"Context", "Assets"}, {"ViewFilterID", 0}})) << "no query of another list";
    ASSERT_FALSE(calls("ViewService/Find").isEmpty());
    // The count that precedes the download falls back to the bare context when the list has no
    // query of its own.
    EXPECT_EQ(calls("ViewService/Find").last().toObject()["request"].toObject(), (QJsonObject{{"Context", "Assets"}}));
    EXPECT_EQ(dialogs.size(), 1u) << "the demo register is small: no estimate";

    ASSERT_EQ(monitored.size(), 1u);
    const auto &[job, key] = monitored.front();
    EXPECT_EQ(job.job_type(), miravolt_api::JobType_DownloadOfflineData);
    EXPECT_FALSE(job.job_id().empty());
    EXPECT_EQ(key.type(), meta::RecordType::Command);
    EXPECT_EQ(key.typeParameter(), "offline_data_download");
    // The job is monitored under the command's record key, which keeps the list's object key with
    // its "[]".
    EXPECT_EQ(key.objectKey().stringvalue(), "[]");
    ASSERT_EQ(scopeJobs.size(), 1u);
    // The job id is stored at the very object the command was run with, not at its parent page.
    EXPECT_EQ(scopeJobs.front(), std::make_pair(&context, job.job_id()));

    // With the list's own query, without its paging, under its saved filter.
    auto query = std::make_shared<miravolt_api::FindQuery>();
    // Four fields are set and two may arrive. Limit 3000 and PageNo 2 describe what the list shows
    // at the moment; kept, they would narrow the download to that page.
    query->set_filterid(7);
    query->set_limit(3000);
    query->set_pageno(2);
    query->set_x_includecoordinates(true);
    selection.query = query;
    answers = {"Confirm"};
    run(listCaller(miravolt_api::ObjectType_Asset, 7));
    sent = lastSent();
    EXPECT_EQ(sent["ViewFilterID"].toInt(), 7);
    const QJsonObject findQuery = sent["findQuery"].toObject();
    EXPECT_EQ(findQuery["FilterID"].toInt(), 7);
    EXPECT_EQ(findQuery.size(), 2) << "the filter and the coordinates, no Limit, no PageNo";
    EXPECT_FALSE(findQuery.contains("Limit") || findQuery.contains("PageNo"));
    // Counting and downloading use the same query, so the estimate is about the records that will
    // be downloaded.
    EXPECT_EQ(calls("ViewService/Find").last().toObject()["request"].toObject(), sent["findQuery"].toObject());
}

TEST_F(OfflineDownloadCommandTest, ALargeDownloadAsksAgainWithItsEstimate)
{
    // 181 is the smallest number of assets that asks: 181 times 5 s is 905 s, just over the 900 s
    // limit.
    server.control("PATCH", QStringLiteral("settings"), QJsonObject{{"findTotalCounts", QJsonObject{{"Assets", 181}}}});
    // The first answer goes to the general question, the second to the estimate.
    answers = {"Confirm", "Cancel"};
    run(listCaller(miravolt_api::ObjectType_Asset));
    ASSERT_EQ(dialogs.size(), 2u);
    // A search from the end that may start at position 0 alone finds the text just when the
    // message begins with it; the rest of the sentence is covered by the estimate test.
    EXPECT_EQ(dialogs[1].message.rfind("You've selected 181 records, which may take around 0h 15m 5s to process.", 0), 0u)
        << dialogs[1].message;
    EXPECT_EQ(dialogs[1].actions, (std::vector<std::string>{"Cancel", "Confirm"}));
    EXPECT_TRUE(calls("OfflineDataService/SaveQueryResultsToFileForOffline").isEmpty());

    dialogs.clear();
    answers = {"Confirm", "Confirm"};
    run(listCaller(miravolt_api::ObjectType_Asset));
    EXPECT_EQ(dialogs.size(), 2u);
    // One request in total: the run cancelled at the estimate added none.
    EXPECT_EQ(calls("OfflineDataService/SaveQueryResultsToFileForOffline").size(), 1);

    // A count that fails counts 0: no estimate, the download is sent.
    dialogs.clear();
    // The server's total is still set to 181, so without this fault a second dialog would open. It
    // would find no answer left and be dismissed, and the number of sent requests would stay at 1.
    server.injectFault(QJsonObject{{"method", "ViewService/Find"}, {"kind", "status"}, {"code", "internal"}});
    answers = {"Confirm"};
    run(listCaller(miravolt_api::ObjectType_Asset));
    EXPECT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(calls("OfflineDataService/SaveQueryResultsToFileForOffline").size(), 2);
}

TEST_F(OfflineDownloadCommandTest, AMapViewWithNothingRememberedIsSentAtOnceAndOtherwiseCounted)
{
    const record::CallerParameters map =
        command_testing::callerOf(meta::RecordKey(meta::RecordType::Object, idKey(miravolt_api::ObjectType_MapView, 7)));
    // No answers are prepared, so any dialog would be dismissed and nothing would be sent.
    run(map);
    EXPECT_TRUE(dialogs.empty()) << "no question";
    EXPECT_EQ(lastSent(), (QJsonObject{{"Context", "MapViews"}})) << "no query, no filter";
    EXPECT_TRUE(calls("ViewService/FindMapObjects").isEmpty());

    miravolt_api::FindQuery assets;
    assets.set_context("Assets");
    // The entry belongs to filter 12 of the assets, not to the map view. Its presence is enough to
    // make the command count the map's objects.
    remembered.emplace_back(idKey(miravolt_api::ObjectType_Filter, 12), assets);
    run(map);
    EXPECT_TRUE(dialogs.empty()) << "the map's few objects need no warning";
    // The query is now present but empty: the remembered "Assets" context is not carried into the
    // map view's request.
    EXPECT_EQ(lastSent(), (QJsonObject{{"Context", "MapViews"}, {"findQuery", QJsonObject{}}}));
    EXPECT_EQ(calls("ViewService/FindMapObjects").size(), 1) << "counted";
    // Both runs hand over a job, with and without a count.
    EXPECT_EQ(monitored.size(), 2u);
}

TEST_F(OfflineDownloadCommandTest, AFailedSendIsToldAndNoJobIsMonitored)
{
    // The fault hits the save request alone, so the question and the count before it still run as
    // usual.
    server.injectFault(QJsonObject{{"method", "OfflineDataService/SaveQueryResultsToFileForOffline"}, {"kind", "status"},
        {"code", "internal"}, {"message", "the view cannot be saved"}});
    answers = {"Confirm"};
    run(listCaller(miravolt_api::ObjectType_Defect));
    EXPECT_TRUE(monitored.empty());
    EXPECT_TRUE(scopeJobs.empty());
    ASSERT_EQ(notifications.size(), 1u);
    EXPECT_NE(notifications[0].text.find("the view cannot be saved"), std::string::npos) << notifications[0].text;
    // The list must not be empty before its last element is read. The final state has to be the
    // failure, which keeps the command's record from looking as if it were still being sent.
    ASSERT_FALSE(store.states.empty());
    EXPECT_EQ(store.states.back()->status(), meta::StashItemStatus::BusinessRuleViolationOrServerFailure);
}

TEST_F(OfflineDownloadCommandTest, AnAnswerWithoutAJobClearsTheRecordAndTellsTheUser)
{
    // Built by hand in the shape the command gives its own key: type Command, the list's key, its
    // filter key and the command's id.
    const meta::RecordKey key(meta::RecordType::Command, listKey(miravolt_api::ObjectType_Asset), std::nullopt,
        idKey(miravolt_api::ObjectType_Filter, 0), "offline_data_download");
    // The job type is set and the job id left empty. The missing id is what counts as no job.
    miravolt_api::JobKey none;
    none.set_job_type(miravolt_api::JobType_DownloadOfflineData);
    {
        commands::ScopedCommandDependencies installed(dependencies());
        // Called directly, without a request, to test the hand-over on its own.
        commands::offline_download::processJobKey(&context, none, key);
    }
    // Lets work that the call has queued finish before the recorded events are read.
    testing_support::processPendingEvents();
    EXPECT_EQ(store.events, std::vector<std::string>{"clear " + key.toString()});
    EXPECT_TRUE(monitored.empty());
    EXPECT_TRUE(scopeJobs.empty());
    ASSERT_EQ(notifications.size(), 1u);
    EXPECT_EQ(notifications[0].text, "The server started no download job for this data.");
    // Set because the user asked for this download and would otherwise wait for a job that does
    // not exist.
    EXPECT_TRUE(notifications[0].alwaysShow);
}

} // namespace offline_download_testing
