// The offline-download jobs against the fixture server: their client states and error file
// names, the tracker's refresh (offline, newest first, monitoring, one at a time, not waiting
// for fetches, every 2 s), the deletion of a job, the start-up pass on the fake clock, and the
// error list of a job with the file it is written to.

#include "job_test_support.h"

#include "jobs/download_csv_errors_file_command.h"
#include "jobs/download_offline_job_state.h"
#include "jobs/download_offline_tracker.h"
#include "jobs/pending_download_jobs.h"

#include "api/session/session_dependencies.h"
#include "meta/future/clear_session_cache.h"
#include "meta/log/console.h"
#include "record/command_form_state.h"
#include "record/command_state.h"

#include <QDir>
#include <QPointer>
#include <QFile>
#include <QTemporaryDir>

#include <google/protobuf/empty.pb.h>

namespace download_offline_jobs_test {

using namespace jobs_testing;
using jobs::DownloadOfflineJobState;

// Leaves the progress status unset, so the tests using this state tell running, finished and
// failed jobs apart by work done, total, description and result alone. The creator and creation
// time are fixed, which lets titles be compared as whole strings.
miravolt_api::JobState downloadState(double workDone, double totalWork, const std::string &description,
    const std::string &title = "Field assets", const std::string &jobId = "job-7")
{
    miravolt_api::JobState state;
    state.mutable_job_key()->set_job_id(jobId);
    state.mutable_job_key()->set_job_type(miravolt_api::JobType_DownloadOfflineData);
    state.mutable_progress()->set_work_done(workDone);
    state.mutable_progress()->set_total_work(totalWork);
    state.mutable_progress()->set_status_description(description);
    state.mutable_progress()->set_title(title);
    state.mutable_creation_details()->set_created_by("JDOE");
    // 2024-03-01T23:30:00Z: late enough in the day that a local date could differ.
    state.mutable_creation_details()->mutable_created()->set_seconds(1709335800);
    return state;
}

// Success needs two things at once: all the work done and the description "Download Completed".
// Either one alone leaves the job running.
TEST(DownloadOfflineJobStateTest, TitleProgressAndSuccessFollowTheJobsState)
{
    const auto state = DownloadOfflineJobState::make(downloadState(1, 1, "Download Completed"));
    // The date in the title is the UTC one. At 23:30 UTC a machine one hour ahead is already at
    // 2024-03-02, so a title built from local time would fail there.
    EXPECT_EQ(state->title(), "Field assets by JDOE on 2024-03-01");
    EXPECT_EQ(state->userFilename(), "Field assets_job-7");
    EXPECT_EQ(state->importType(), "DownloadOfflineUpdate");
    EXPECT_EQ(state->timestampInSeconds(), 1709335800);

    struct Case {
        double workDone, totalWork;
        const char *description;
        double progress;
        bool succeeded;
    };
    // Progress is work done over total: 0.5/1 and 2/4 both give 0.5. A total of 0 must give 0.0
    // rather than a division by zero, so 5/0 has not succeeded despite its description. In the
    // third row the work is complete but the description is another one, so progress is 1.0
    // without success.
    for (const Case &c : std::vector<Case>{{1, 1, "Download Completed", 1.0, true},
             {0.5, 1, "Download Completed", 0.5, false},
             {1, 1, "Preparing the data", 1.0, false},
             {5, 0, "Download Completed", 0.0, false},
             {2, 4, "", 0.5, false}}) {
        const auto s = DownloadOfflineJobState::make(downloadState(c.workDone, c.totalWork, c.description));
        EXPECT_DOUBLE_EQ(s->totalProgress(), c.progress) << c.workDone << "/" << c.totalWork;
        EXPECT_EQ(s->succeeded(), c.succeeded) << c.workDone << "/" << c.totalWork << " " << c.description;
        // None of these rows carries an error, so success is the only way they can have ended. The
        // failing job below covers the other way.
        EXPECT_EQ(s->hasEnded(), c.succeeded);
    }

    // An error in the result ends the job at whatever progress it had, here 0.2 of 1, and makes an
    // error file available.
    miravolt_api::JobState failing = downloadState(0.2, 1, "");
    failing.mutable_result()->mutable_error()->mutable_error()->set_value("No space left");
    const auto failed = DownloadOfflineJobState::make(failing);
    EXPECT_TRUE(failed->failed());
    EXPECT_TRUE(failed->hasEnded());
    EXPECT_EQ(failed->error(), "No space left");
    EXPECT_TRUE(failed->hasErrorFile());
    // A job without an error in its result answers with an empty optional, not with an empty text.
    EXPECT_FALSE(state->error().has_value());

    // Everything but the job type is that of a valid download, so the type alone must cause the
    // refusal.
    miravolt_api::JobState other = downloadState(1, 1, "");
    other.mutable_job_key()->set_job_type(miravolt_api::JobType_CsvImport);
    try {
        // The call has to throw, since the failure on the next line is reached only when it
        // returns. An exception of another type is not caught here and fails the test as well.
        DownloadOfflineJobState::make(other);
        ADD_FAILURE() << "a CSV import is no download";
    } catch (const std::invalid_argument &e) {
        EXPECT_STREQ(e.what(), "unsupported");
    }
}

// The title and the job id both come from the server and both go into the file name, so each is
// tried with path separators.
TEST(DownloadOfflineJobStateTest, ErrorFileLiesInsideItsFolderWhateverTheServersTitleHolds)
{
    const QString folder = jobs::offlineDownloadErrorSummaryDirectory();
    EXPECT_EQ(folder, QDir(QDir::tempPath()).filePath("Miravolt/Download Offline errors"));
    struct Case {
        const char *title;
        const char *jobId;
        const char *name;
    };
    // Slashes, backslashes, colons and line breaks each become one underscore, while dots stay:
    // "../../etc/evil" turns into ".._.._etc_evil". Without a separator the dots are part of one
    // plain name and no longer climb out of the folder. "C:\Windows\x" gets two underscores after
    // the C, one for the colon and one for the backslash.
    for (const Case &c : std::vector<Case>{{"Field assets", "job-7", "Field assets_job-7.errors.csv"},
             {"../../etc/evil", "job-7", ".._.._etc_evil_job-7.errors.csv"},
             {"C:\\Windows\\x", "1", "C__Windows_x_1.errors.csv"},
             {"a\nb", "../up", "a_b_.._up.errors.csv"}}) {
        const auto state = DownloadOfflineJobState::make(downloadState(0, 1, "", c.title, c.jobId));
        EXPECT_EQ(state->errorFilename(), QDir(folder).filePath(c.name)) << c.title;
        EXPECT_TRUE(jobs::liesInside(state->errorFilename(), folder)) << c.title;
    }
    // A component that is just ".." holds no separator to replace but would still mean the parent
    // folder, so it is replaced as a whole.
    EXPECT_EQ(jobs::plainFileNameComponent(".."), "_");
    // The text of this path starts with the folder's path although the file lies outside it. The
    // check therefore has to resolve ".." and cannot just compare prefixes.
    EXPECT_FALSE(jobs::liesInside(QDir(folder).filePath("../x.csv"), folder));
    // The folder does not count as lying inside itself, so it is no valid target for a file.
    EXPECT_FALSE(jobs::liesInside(folder, folder));
}

// Offline mode on or off for the jobs' readers, for the lifetime of the object.
class OfflineSwitch {
public:
    // Copies the installed dependencies and replaces only the offline question, so the rest of the
    // session keeps working. The lambda reads the member through the captured pointer: a test can
    // flip the flag at any time without installing again, but the object must stay where it was
    // built.
    OfflineSwitch()
        : m_previous(api::SessionDependencies::current())
    {
        api::SessionDependencies dependencies = m_previous;
        dependencies.offlineModeActive = [this] { return offline; };
        api::SessionDependencies::install(std::move(dependencies));
    }
    // Puts the earlier dependencies back. Otherwise the installed lambda would go on pointing at a
    // destroyed object.
    ~OfflineSwitch() { api::SessionDependencies::install(m_previous); }
    bool offline = false;

private:
    api::SessionDependencies m_previous;
};

// The switch is declared before the tracker, so the tracker is built after it and destroyed before
// it. The tracker thus has the switch's answer to the offline question for its whole life.
class DownloadTrackerTest : public JobMonitorTest {
protected:
    // The body runs before the members and the base class are destroyed. Disposing first stops the
    // periodic refresh from starting more work, and the wait then lets fetches already under way
    // take their keys off the list.
    ~DownloadTrackerTest() override
    {
        tracker().dispose();
        // No fetch outlives the test's database.
        testing_support::waitFor([] { return jobs::syncJobKeyList().empty(); });
    }

    jobs::DownloadOfflineTracker &tracker() { return scopedTracker.tracker(); }

    // A download job created at `created` (seconds since the epoch) with `steps`.
    // Each download of its own page filter, so that each has a command record of its own.
    miravolt_api::JobKey addDownload(const QJsonArray &steps, qint64 created, const QString &title = "Field assets")
    {
        // Static, so the numbers run on through all tests of the process: the first download gets
        // filter 13, the next 14.
        static int filterId = 12;
        ++filterId;
        const QJsonObject details{{"created", QDateTime::fromSecsSinceEpoch(created, Qt::UTC).toString(Qt::ISODate)},
            {"createdBy", "JDOE"}, {"downloadOfflineDataCommand", QJsonObject{{"Context", "Assets"}, {"ViewFilterID", filterId}}}};
        return addJob("JobType_DownloadOfflineData", steps, title, details);
    }

    // The GetJobState calls that asked for the download jobs by type.
    int typeQueries()
    {
        // Counts only calls whose type list is exactly the one download type. Calls naming other
        // types, or none, are left out, so polls for single jobs do not disturb the number.
        int count = 0;
        for (const QJsonValue &call : server.journal(QStringLiteral("JobsService/GetJobState"))) {
            const QJsonArray types = call.toObject()["request"].toObject()["jobTypes"].toArray();
            if (types == QJsonArray{"JobType_DownloadOfflineData"})
                ++count;
        }
        return count;
    }
    // The journal also holds calls that were answered with an injected fault, so a failed attempt
    // counts like a successful one.
    int calls(const char *method) { return int(server.journal(QString::fromLatin1(method)).size()); }

    std::vector<std::string> listedIds()
    {
        // Keeps the tracker's own order, because the tests compare it to check the sorting.
        std::vector<std::string> ids;
        for (const auto &state : tracker().states())
            ids.push_back(state->jobId());
        return ids;
    }

    void waitForFetchOf(const std::string &jobId)
    {
        // Both conditions are needed. The key is missing from the list before the fetch starts as
        // well as after it ends, and the call count tells these two apart. The count covers the
        // fetches of every job, so this suits tests where only one job is fetched.
        testing_support::waitFor([&] {
            return calls("OfflineDataService/GetDownloadedData") > 0 && !jobs::inSyncJobKeyList(keyOf(jobId));
        });
    }
    static miravolt_api::JobKey keyOf(const std::string &jobId)
    {
        miravolt_api::JobKey key;
        key.set_job_id(jobId);
        key.set_job_type(miravolt_api::JobType_DownloadOfflineData);
        return key;
    }

    OfflineSwitch mode;
    jobs::ScopedDownloadOfflineTracker scopedTracker;
};

TEST_F(DownloadTrackerTest, ARefreshListsTheDownloadJobsNewestFirstAndMonitorsTheRunningOnes)
{
    // A job in progress is one the tracker hands to the monitor, which is what the store is asked
    // about below.
    const QJsonArray running{step("JobStatus_Processing", 0.5)};
    // The older job is added first, so the expected list shows sorting by creation time and not
    // the order of adding.
    const miravolt_api::JobKey older = addDownload(running, 1709300000, "Older");
    const miravolt_api::JobKey newer = addDownload(running, 1709400000, "Newer");
    // A running job of another type, which must not turn up in the tracker's list.
    addJob("JobType_CsvImport", QJsonArray{step("JobStatus_Processing")});
    EXPECT_TRUE(testing_support::runTask(tracker().refreshJobStates()));
    EXPECT_EQ(typeQueries(), 1);
    EXPECT_EQ(listedIds(), (std::vector<std::string>{newer.job_id(), older.job_id()}));
    // Waits for the monitoring records instead of expecting them at once, since the refresh may
    // finish before they are there.
    testing_support::waitFor([&] { return store().get(older).has_value() && store().get(newer).has_value(); });
    EXPECT_EQ(store().recordKeyForJob(older)->typeParameter(), "offline_data_download");

    miravolt_api::JobState state;
    *state.mutable_job_key() = older;
    state.mutable_progress()->set_status(miravolt_api::JobStatus_Processing);
    state.mutable_progress()->set_work_done(0.5);
    // The line holds the key as compact JSON with "1" for the job id and "2" for the job type,
    // then the status by name and the work done.
    EXPECT_EQ(jobs::downloadJobLogLine(state), "JOB From Page {\"1\":\"" + older.job_id() + "\",\"2\":26} -> JobStatus_Processing , 0.5");

    // The session's cache cleared, the list is empty.
    testing_support::runTask(meta::clearSessionCache.dispatch().wait());
    EXPECT_TRUE(tracker().states().empty());
}

TEST_F(DownloadTrackerTest, OfflineARefreshEmptiesTheListWithoutAskingAndAFailedOneKeepsIt)
{
    addDownload(QJsonArray{step("JobStatus_Interrupted")}, 1709300000);
    ASSERT_TRUE(testing_support::runTask(tracker().refreshJobStates()));
    ASSERT_EQ(tracker().states().size(), 1u);

    // The fault hits a single call. The refresh reports it by returning false and leaves the list
    // alone, so a short outage does not make the known jobs vanish.
    server.injectFault(QJsonObject{{"method", "JobsService/GetJobState"}, {"kind", "status"}, {"code", "unavailable"}});
    EXPECT_FALSE(testing_support::runTask(tracker().refreshJobStates()));
    EXPECT_EQ(tracker().states().size(), 1u) << "the list as it was";

    mode.offline = true;
    // The count is taken after the failed refresh, whose call may be in the journal too. Only a
    // further query would change it.
    const int asked = typeQueries();
    // Offline, an emptied list is a successful outcome: the refresh returns true, unlike the
    // failed one above.
    EXPECT_TRUE(testing_support::runTask(tracker().refreshJobStates()));
    EXPECT_TRUE(tracker().states().empty());
    EXPECT_EQ(typeQueries(), asked);
}

TEST_F(DownloadTrackerTest, RefreshesRunOneAtATimeAndNeverWaitForTheFetch)
{
    // With streams held, a started fetch cannot finish. A refresh that waited for its fetch would
    // never be done, and the wait below would time out.
    server.control("PATCH", QStringLiteral("settings"), QJsonObject{{"holdStreams", true}});
    // A job in SyncPending needs its data fetched, so the refresh starts a fetch for it.
    const miravolt_api::JobKey ready = addDownload(QJsonArray{step("JobStatus_SyncPending", 1)}, 1709300000);
    // Both refreshes are started before either is waited for, so the second one meets the first
    // still running.
    auto first = testing_support::startTask(tracker().refreshJobStates());
    auto second = testing_support::startTask(tracker().refreshJobStates());
    testing_support::waitFor([&] { return first.isDone() && second.isDone(); });
    EXPECT_TRUE(first.value());
    EXPECT_TRUE(second.value());
    EXPECT_EQ(typeQueries(), 1) << "the second refresh took the first one's outcome";
    testing_support::waitFor([&] { return calls("OfflineDataService/GetDownloadedData") == 1; });
    // The key stays in the list for as long as the fetch runs, and that entry is what keeps a
    // later refresh from starting a second one.
    EXPECT_TRUE(jobs::inSyncJobKeyList(ready)) << "the fetch is held while the refreshes are done";

    // A later refresh leaves the job being fetched alone.
    EXPECT_TRUE(testing_support::runTask(tracker().refreshJobStates()));
    // Switches holding off for later streams and then releases the one already held, so that the
    // fetch can end before the test does.
    server.control("PATCH", QStringLiteral("settings"), QJsonObject{{"holdStreams", false}});
    server.control("POST", QStringLiteral("release"));
    waitForFetchOf(ready.job_id());
    // Still one call after three refreshes: the job was skipped while its key was listed.
    EXPECT_EQ(calls("OfflineDataService/GetDownloadedData"), 1);
}

TEST_F(DownloadTrackerTest, ATrackerThatGoesWhileItsRefreshAsksTheServerEndsItWithoutTouchingItself)
{
    addDownload(QJsonArray{step("JobStatus_Processing", 0.5)}, 1709300000);
    // A tracker of the test's own, since the fixture's has to live until the fixture is torn down.
    auto gone = std::make_unique<jobs::ScopedDownloadOfflineTracker>();
    // A QPointer turns null when its object is destroyed, which proves below that the tracker has
    // really gone and is not just released.
    QPointer<jobs::DownloadOfflineTracker> tracker(&gone->tracker());
    auto refreshing = testing_support::startTask(gone->tracker().refreshJobStates());
    // The refresh must be suspended in its server call at this point, or the test would destroy
    // the tracker too late to show anything.
    ASSERT_FALSE(refreshing.isDone()) << "the server is being asked";
    gone.reset();
    ASSERT_FALSE(tracker);
    // The answer comes to the refresh of a tracker that is no more: it ends, and nothing is
    // fetched for it.
    testing_support::waitFor([&] { return refreshing.isDone(); });
    EXPECT_EQ(typeQueries(), 1);
    // A refresh whose tracker has gone reports false, as a failed one does, though the server did
    // answer.
    EXPECT_FALSE(refreshing.value());
    EXPECT_TRUE(jobs::syncJobKeyList().empty());
}

TEST_F(DownloadTrackerTest, ThePeriodicRefreshAsksEveryTwoSecondsUntilDisposed)
{
    addDownload(QJsonArray{step("JobStatus_Interrupted")}, 1709300000);
    int told = 0;
    jobs::downloadOfflineStatusStoreToken.listen(&tracker(), [&] { ++told; });
    tracker().startPeriodicRefresh();
    // One millisecond short of the period. No query yet also shows that starting the timer does
    // not refresh at once.
    clock.advance(std::chrono::milliseconds(1999));
    testing_support::processPendingEvents();
    EXPECT_EQ(typeQueries(), 0);
    // The first round adds the missing 1 ms to reach 2000, the second a whole period. Each round
    // waits until the refresh has ended and the listeners were told, so the next tick cannot fall
    // into a refresh still running.
    for (int tick = 1; tick <= 2; ++tick) {
        clock.advance(std::chrono::milliseconds(tick == 1 ? 1 : 2000));
        testing_support::waitFor([&] { return typeQueries() == tick && !tracker().refreshing() && told >= tick; });
    }
    tracker().dispose();
    // Two whole periods pass after disposal and the query count must stay at 2. The list itself
    // survives disposal.
    clock.advance(std::chrono::seconds(4));
    testing_support::processPendingEvents();
    EXPECT_EQ(typeQueries(), 2);
    EXPECT_EQ(tracker().states().size(), 1u);

    // Waiting for a refresh starts one and completes when it has finished.
    auto waiting = testing_support::startTask(tracker().waitForRefreshedDownloadOfflineJobStates());
    testing_support::waitFor([&] { return waiting.isDone(); });
    // The clock has not moved since, so the third query comes from the waiting call itself. It
    // works on a disposed tracker too, as disposal ends only the periodic refresh.
    EXPECT_EQ(typeQueries(), 3);
}

TEST_F(DownloadTrackerTest, ADeletedJobLeavesTheListAndItsCommandRecordIsCleared)
{
    const miravolt_api::JobKey job = addDownload(QJsonArray{step("JobStatus_Interrupted")}, 1709300000);
    ASSERT_TRUE(testing_support::runTask(tracker().refreshJobStates()));
    // The key is worked out from the listed job's state, the same way the deletion has to find the
    // record it clears.
    const meta::RecordKey commandKey = store::createRecordKeyFromJobState(tracker().states().front()->jobState());
    // Puts a record under that key first, since its absence at the end would otherwise prove
    // nothing.
    activate(record::CommandRecordFormState(commandKey, std::make_shared<const google::protobuf::Empty>()).toRecordState());
    ASSERT_TRUE(records.store().get(commandKey));

    testing_support::runTask(tracker().deleteDownloadOffline("job-unknown"));
    EXPECT_EQ(calls("OfflineDataService/DeleteDownloadOfflineLongProcess"), 0) << "an id not listed sends nothing";

    // Only the next deletion fails. The second attempt further down goes through with the same job
    // id.
    server.injectFault(QJsonObject{{"method", "OfflineDataService/DeleteDownloadOfflineLongProcess"}, {"kind", "status"},
        {"code", "internal"}});
    testing_support::runTask(tracker().deleteDownloadOffline(job.job_id()));
    EXPECT_EQ(listedIds(), std::vector<std::string>{job.job_id()}) << "a failed deletion keeps the job";

    testing_support::runTask(tracker().deleteDownloadOffline(job.job_id()));
    const QJsonArray deletions = server.journal(QStringLiteral("OfflineDataService/DeleteDownloadOfflineLongProcess"));
    // Two entries, the refused attempt and the successful one. The unknown id added none.
    ASSERT_EQ(deletions.size(), 2);
    EXPECT_EQ(deletions.last().toObject()["request"].toObject(), (QJsonObject{{"JobID", QString::fromStdString(job.job_id())}}));
    EXPECT_TRUE(tracker().states().empty());
    // The command's record goes with the job, so no form state of a deleted download is left
    // behind.
    EXPECT_FALSE(records.store().get(commandKey));
}

TEST_F(DownloadTrackerTest, TheStartUpPassHandlesEachJobAfterItsOwnThreeSeconds)
{
    mode.offline = true;
    // Offline the pass has nothing to do and reports success, not failure.
    EXPECT_TRUE(testing_support::runTask(jobs::getSyncPendingJobProcess()));
    EXPECT_EQ(typeQueries(), 0) << "offline, the server is not asked";
    mode.offline = false;

    const miravolt_api::JobKey running = addDownload(QJsonArray{step("JobStatus_Processing", 0.3)}, 1709300000);
    const miravolt_api::JobKey ready = addDownload(QJsonArray{step("JobStatus_SyncPending", 1)}, 1709400000);
    // Started, not run to its end: the pass waits on the fake clock, which only this test moves
    // forward.
    auto pass = testing_support::startTask(jobs::getSyncPendingJobProcess());
    testing_support::waitFor([&] { return typeQueries() == 1; });
    // Each job's wait starts once the server's answer before it has come: the clock moves only
    // after the wait is set, however slow that answer. Another timer (a monitor's poll) may be
    // set first: the job's own wait is the one that falls due in 3 s.
    testing_support::waitFor([&] { return clock.hasTimerDueIn(std::chrono::seconds(3)); });
    // At 2999 ms the first job is still untouched, and the single millisecond after it sets off
    // its handling. The wait therefore comes before the work, not after it.
    clock.advance(std::chrono::milliseconds(2999));
    testing_support::processPendingEvents();
    EXPECT_FALSE(store().get(running).has_value());
    clock.advance(std::chrono::milliseconds(1));
    testing_support::waitFor([&] { return store().get(running).has_value(); });
    EXPECT_EQ(calls("OfflineDataService/GetDownloadedData"), 0) << "the second job waits its own 3 s";
    // Other timers (a monitor's poll) may be pending by now: the second job's own wait is the
    // one that falls due in 3 s.
    testing_support::waitFor([&] { return clock.hasTimerDueIn(std::chrono::seconds(3)); });
    clock.advance(std::chrono::seconds(3));
    waitForFetchOf(ready.job_id());
    // The pass is done only after its last job was handled, so it is still running through the
    // second wait.
    testing_support::waitFor([&] { return pass.isDone(); });
    EXPECT_TRUE(pass.value());

    meta::ConsoleCapture console;
    // When the server cannot be asked, the pass returns false and writes the reason to the console
    // instead of throwing.
    server.injectFault(QJsonObject{{"method", "JobsService/GetJobState"}, {"kind", "status"}, {"code", "unavailable"}});
    EXPECT_FALSE(testing_support::runTask(jobs::getSyncPendingJobProcess()));
    EXPECT_TRUE(console.contains("getSyncPendingJobProcess Error: ")) << console.text();
}

TEST_F(DownloadTrackerTest, AJobsErrorListIsFetchedAsCsvAndWrittenInsideTheErrorFolder)
{
    const miravolt_api::JobKey job = addDownload(QJsonArray{step("JobStatus_CompletedWithError", 0.5)}, 1709300000);
    meta::ConsoleCapture console;
    const meta::Result<QString> csv = testing_support::runTask(jobs::downloadCsvErrorsFileCommand(job.job_id()));
    // The error text is added to the message only if there is one, since a result may lack both a
    // value and an error.
    ASSERT_TRUE(csv.value()) << (csv.error() ? csv.error()->toString() : "");
    EXPECT_TRUE(csv.value()->startsWith("Row,Object,Error\r\n1,Asset 9,"));
    // The log prints whether the request succeeded as true or false, not the HTTP number. The
    // unknown job below logs false.
    EXPECT_TRUE(console.contains("Status code: true"));
    const QJsonObject call =
        server.journal("POST /api/import/download/error_csv/" + QString::fromStdString(job.job_id())).last().toObject();
    const QJsonObject headers = call["metadata"].toObject();
    // The fallback "none" matters: a request without the header reads as an empty string, so a
    // session without authorization cannot pass by matching it.
    EXPECT_EQ(headers["authorization"].toString(),
        api::sessionStore().model().apiSession()->httpClientOptions().authorizationHeader().value_or("none"));
    EXPECT_TRUE(headers["authorization"].toString().startsWith("Bearer "));
    EXPECT_EQ(headers["accept"].toString(), "text/csv");
    // Accepts a missing content length as well as an explicit 0. Either way the POST carries no
    // body.
    EXPECT_EQ(headers["content-length"].toString("0"), "0");

    console.clear();
    // For a job the server does not know, the error takes the HTTP reason phrase as its message.
    const meta::Result<QString> missing = testing_support::runTask(jobs::downloadCsvErrorsFileCommand("job-none"));
    ASSERT_TRUE(missing.isFailure());
    const auto *err = dynamic_cast<const meta::Err *>(missing.error().get());
    ASSERT_TRUE(err);
    EXPECT_EQ(err->status(), meta::ErrStatusCode::invalid_argument);
    EXPECT_EQ(err->message(), "Not Found");
    EXPECT_TRUE(console.contains("Status code: false"));

    // Status 0 stands for a request that got no answer. It becomes a cancelled error, distinct
    // from the invalid argument of a refusal.
    const meta::Result<QString> none = jobs::csvErrorsFromAnswer(0, {}, {});
    const auto *cancelled = dynamic_cast<const meta::Err *>(none.error().get());
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(cancelled->status(), meta::ErrStatusCode::cancelled);
    EXPECT_EQ(cancelled->message(), "no response");
    // The bytes FF and FE never occur in UTF-8, so the answer fails despite its status 200 instead
    // of yielding replacement characters.
    EXPECT_TRUE(jobs::csvErrorsFromAnswer(200, "OK", QByteArray("\xff\xfe", 2)).isFailure()) << "not UTF-8 text";
    // The literal is split after \x9f because the following "e" is a hex digit and would be read
    // as part of the escape.
    const QByteArray marked("\xef\xbb\xbfRow,Object\r\n1,\"Gr\xc3\xb6\xc3\x9f" "e, \"\"north\"\"\"\r\n");
    EXPECT_EQ(jobs::csvErrorsFromAnswer(200, "OK", marked).value()->toUtf8(), marked) << "the byte order mark is kept";
    // The address is not trimmed; the job id stays one path segment.
    EXPECT_EQ(jobs::errorCsvAddress(QUrl("https://api.example.test/"), "job 7/../x?y").toEncoded().toStdString(),
        "https://api.example.test//api/import/download/error_csv/job%207%2F..%2Fx%3Fy");

    // Written as the job's own file inside the folder; a path outside it is refused.
    const QString written = *testing_support::runTask(tracker().downloadErrorFile(job.job_id(), "field.errors.csv")).value();
    // A bare name is resolved against the error folder, and the result is the full path that was
    // written.
    EXPECT_EQ(written, QDir(jobs::offlineDownloadErrorSummaryDirectory()).filePath("field.errors.csv"));
    QFile file(written);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), *csv.value());
    // The folder lies in the system's shared temporary directory, so the test removes its file
    // itself.
    file.remove();
    QTemporaryDir elsewhere;
    // An absolute path is refused just like the relative one that climbs out, and nothing may be
    // written there.
    const QString outside = elsewhere.filePath("evil.csv");
    EXPECT_TRUE(testing_support::runTask(tracker().downloadErrorFile(job.job_id(), outside)).isFailure());
    EXPECT_TRUE(testing_support::runTask(tracker().downloadErrorFile(job.job_id(), "../escaped.csv")).isFailure());
    EXPECT_FALSE(QFile::exists(outside));
    const meta::Result<QString> nothing = testing_support::runTask(tracker().downloadErrorFile("job-none", "none.csv"));
    ASSERT_TRUE(nothing.isFailure()) << "nothing fetched";
    EXPECT_EQ(nothing.error()->message(), "Not Found") << "the server's reason is kept";
}

} // namespace download_offline_jobs_test
