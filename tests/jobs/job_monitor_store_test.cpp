// The job monitor's poll, the ends of jobs and its bookkeeping, against the fixture server's
// scripted jobs on the fake clock.

#include "job_test_support.h"

#include "meta/log/logging_client.h"
#include "wire/forms/numbered_json.h"

namespace job_monitor_store_test {

using namespace jobs_testing;
using Ids = std::vector<std::vector<std::string>>;

// Drives the job monitor store on a fake clock against scripted server jobs, and checks the
// isEndState and ok rules on hand-built states. A job enters through monitorJob, its key waits in
// a queue, and a timer tick sends the waiting keys in one GetJobState call. The answer updates the
// stored state and either queues the key again or ends the job. Because the clock moves only when
// a test moves it, each test states exactly which calls it expects through polls(). A test must
// settle after starting a call before it reads the answer's effects.
QJsonArray steps(std::initializer_list<QJsonObject> list)
{
    QJsonArray array;
    for (const QJsonObject &s : list)
        array.append(s);
    return array;
}

const char *recalculation = "JobType_ConditionRecalculation";

// The scripts fix the course of the calls. Job a runs for three answers and completes on the
// fourth, while b runs for one and completes on its second. The two therefore share the second and
// third calls, and the fourth asks for a alone.
TEST_F(JobMonitorTest, PollsAtOnceThenEveryTwoSecondsOneCallAtATimeUntilNothingWaits)
{
    const auto a = addJob(recalculation,
        steps({step("JobStatus_Processing"), step("JobStatus_Processing"), step("JobStatus_Processing"),
            step("JobStatus_Completed", 1)}));
    const auto b = addJob(recalculation, steps({step("JobStatus_Processing"), step("JobStatus_Completed", 1)}));
    // follow must come before the polls, because a completed job may already be dropped from the
    // store when the test looks. The reached map keeps the last status told.
    follow(b);
    monitorAndSettle(a, assetRecord(3));
    EXPECT_TRUE(store().timerRunning());
    EXPECT_EQ(polls(), (Ids{{a.job_id()}})) << "the first job is asked for at once";

    // a queued twice (after its answer and once more) and b: one call, each key once.
    testing_support::runTask(jobs::monitorJob(a, assetRecord(3)).wait());
    testing_support::runTask(jobs::monitorJob(b, assetRecord(4)).wait());
    EXPECT_EQ(polls().size(), 1u) << "a running timer is not restarted";
    // The queue now holds a twice and b once, yet the expected call lists a.job_id() a single
    // time. Order follows the first time a key was queued.
    tick();
    EXPECT_EQ(polls().back(), (std::vector<std::string>{a.job_id(), b.job_id()}));

    // The next answer is slow: the tick that falls while it is out is skipped.
    server.injectFault({{"method", "JobsService/GetJobState"}, {"kind", "delay"}, {"delayMs", 400}});
    // The first advance sends the delayed call and the second falls while it is still out.
    // Advancing without settle() in between is what creates the overlap; tick() would wait for the
    // answer first.
    clock.advance(jobs::kPollInterval);
    ASSERT_TRUE(store().polling());
    clock.advance(jobs::kPollInterval);
    settle();
    // Three calls and not four: the skipped tick neither sends a call nor leaves one owed for when
    // the answer arrives.
    EXPECT_EQ(polls().size(), 3u);
    EXPECT_EQ(reached[b.job_id()], miravolt_api::JobStatus_Completed);

    tick();
    EXPECT_EQ(
        polls(), (Ids{{a.job_id()}, {a.job_id(), b.job_id()}, {a.job_id(), b.job_id()}, {a.job_id()}}));
    EXPECT_FALSE(store().timerRunning()) << "nothing waits";
    // Several poll intervals pass here, so a timer that was still running would add a fifth call.
    clock.advance(std::chrono::seconds(10));
    settle();
    EXPECT_EQ(polls().size(), 4u);
}

// A failed call must lose nothing: the keys taken from the queue return to it, the stored state
// stays as it was, and the timer goes on. Listeners hear only of answers, so the change counter is
// read before the fault and compared after it.
TEST_F(JobMonitorTest, AFailedPollQueuesItsKeysAgainTellsNoListenerAndAsksAtTheNextTick)
{
    const auto a = addJob(recalculation, steps({step("JobStatus_Processing", 0.25), step("JobStatus_Completed", 1)}));
    const auto b = addJob(recalculation, steps({step("JobStatus_Processing"), step("JobStatus_Completed", 1)}));
    follow(a);
    monitorAndSettle(a, assetRecord(3));
    // This second key waits in the queue beside a's, so the failing call carries two keys and
    // their order on return can be checked.
    testing_support::runTask(jobs::monitorJob(b, assetRecord(4)).wait());
    const int before = changes;
    server.injectFault({{"method", "JobsService/GetJobState"}, {"kind", "status"}, {"code", "internal"},
        {"message", "the job service is down"}});
    tick();
    EXPECT_EQ(changes, before) << "no listener is told of a failed poll";
    ASSERT_EQ(store().queue().size(), 2u);
    EXPECT_EQ(store().queue()[0].job_id(), a.job_id()) << "the batch goes back in its order";
    EXPECT_EQ(store().queue()[1].job_id(), b.job_id());
    EXPECT_EQ(store().get(a)->progress().work_done(), 0.25) << "the last state received stays";
    EXPECT_TRUE(store().timerRunning());
    EXPECT_TRUE(told.unknown.empty()) << "a poll that failed is asked again, not shown";

    tick();
    EXPECT_EQ(polls().back(), (std::vector<std::string>{a.job_id(), b.job_id()}));
    // The fault struck one call only. This answer brings a from 0.25 straight to its second
    // scripted step.
    EXPECT_EQ(reached[a.job_id()], miravolt_api::JobStatus_Completed);
    EXPECT_GT(changes, before);
}

// What ends a job, and what ends it with success.
TEST(JobEndsTest, EveryStatusButScheduledQueuedAndProcessingEndsAJobAndOnlyCompletedAndSyncPendingAreOk)
{
    struct Row {
        miravolt_api::JobStatus status;
        bool withResult;
        bool ended;
        bool ok;
    };
    using namespace miravolt_api;
    const std::vector<Row> table {
        {JobStatus_Unknown, false, true, false},
        {JobStatus_Scheduled, false, false, false},
        {JobStatus_Queued, false, false, false},
        {JobStatus_Processing, false, false, false},
        {JobStatus_Processing, true, true, false},
        {JobStatus_Completed, false, true, true},
        {JobStatus_Completed, true, true, true},
        {JobStatus_CompletedWithError, false, true, false},
        {JobStatus_CompletedWithError, true, true, false},
        {JobStatus_Removed, false, true, false},
        {JobStatus_Paused, false, true, false},
        {JobStatus_Interrupted, false, true, false},
        {JobStatus_SyncPending, false, true, true},
        {JobStatus_SyncProcessing, false, true, false},
        {JobStatus_SyncFinished, false, true, false},
        {JobStatus_Scheduled, true, true, false},
    };
    for (const Row &row : table) {
        SCOPED_TRACE(JobStatus_Name(row.status) + (row.withResult ? " with result" : ""));
        JobState state;
        state.mutable_progress()->set_status(row.status);
        // Choosing the empty member is enough to make the result present, although it holds no
        // data. Presence is what isEndState looks at.
        if (row.withResult)
            state.mutable_result()->mutable_empty();
        EXPECT_EQ(record::isEndState(state), row.ended);
        const auto job = record::MonitoredJob::started(JobKey(), assetRecord(3)).withState(state);
        EXPECT_EQ(job.ok(), row.ok);
    }
    // Code that must tell a job still waiting for its first answer from one that is over cannot
    // rely on isEndState alone.
    const auto fresh = record::MonitoredJob::started(JobKey(), assetRecord(3));
    EXPECT_TRUE(record::isEndState(fresh.state)) << "a job no answer has reached yet reads as ended";
    EXPECT_FALSE(fresh.ok());
}

// These statuses end a job without success, so each posts one notification naming the title given
// to addJob and the status. The test monitors them one after another to show that the store takes
// up polling again after it has run out of work.
TEST_F(JobMonitorTest, RemovedPausedAndInterruptedJobsAreFinishedOnceAndNotAskedForAgain)
{
    const auto removed = addJob(recalculation, steps({step("JobStatus_Removed")}), QStringLiteral("Recalculating"));
    const auto paused = addJob(recalculation, steps({step("JobStatus_Paused")}), QStringLiteral("Recalculating"));
    const auto interrupted
        = addJob(recalculation, steps({step("JobStatus_Interrupted")}), QStringLiteral("Recalculating"));
    monitorAndSettle(removed, assetRecord(3));
    testing_support::runTask(jobs::monitorJob(paused, assetRecord(4)).wait());
    testing_support::runTask(jobs::monitorJob(interrupted, assetRecord(5)).wait());
    tick();
    // The long wait gives a key wrongly queued again the chance to show up as an extra call, or a
    // job finished twice as an extra text.
    clock.advance(std::chrono::seconds(10));
    settle();
    EXPECT_EQ(polls(), (Ids{{removed.job_id()}, {paused.job_id()}, {interrupted.job_id()}}))
        << "monitored after the first had ended: the timer starts again and polls at once";
    EXPECT_FALSE(store().timerRunning());
    std::vector<std::string> texts;
    for (const auto &n : told.unknown)
        texts.push_back(n.text);
    EXPECT_EQ(texts,
        (std::vector<std::string>{"The job \"Recalculating\" ended without success (Removed)",
            "The job \"Recalculating\" ended without success (Paused)",
            "The job \"Recalculating\" ended without success (Interrupted)"}))
        << "each finished once";
}

// A record holds one job at a time. Monitoring the second job drops the first from the store, but
// the first one's key is already queued, so it is still asked for once and its answer finds no job
// to update.
TEST_F(JobMonitorTest, ASecondJobOfARecordReplacesTheFirstWhoseLateStateIsIgnored)
{
    const auto first = addJob(recalculation, steps({step("JobStatus_Processing"), step("JobStatus_Completed", 1)}));
    const auto second
        = addJob(recalculation, steps({step("JobStatus_Processing"), step("JobStatus_Processing", 0.5)}));
    monitorAndSettle(first, assetRecord(3));
    testing_support::runTask(jobs::monitorJob(second, assetRecord(3)).wait());
    tick();
    EXPECT_EQ(polls().back(), (std::vector<std::string>{first.job_id(), second.job_id()}));
    EXPECT_FALSE(store().get(first)) << "the first job's Completed is ignored";
    // The replaced job ended on the server, but its end must not be announced on behalf of the
    // record.
    EXPECT_TRUE(told.count() == 0);
    const auto states = store().forObject(assetRecord(3));
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].job_key().job_id(), second.job_id());
    EXPECT_EQ(store().recordKeyForJob(second)->storageKey(), assetRecord(3).storageKey());
    // Only the second key was queued again after the shared call, which shows that an ignored
    // answer does not keep its key alive.
    tick();
    EXPECT_EQ(polls().back(), (std::vector<std::string>{second.job_id()}));
}

// Cancelling removes the state at once but leaves the queue alone. The key goes out with the next
// call, the answer is ignored because no job matches, and the key is not queued again. Cancelling
// a key that the store does not hold tells no listener and starts no timer.
TEST_F(JobMonitorTest, CancellingAnUnknownJobTriggersNothingAndCancellingAJobStopsItsPoll)
{
    const auto job = addJob(recalculation, steps({step("JobStatus_Processing")}));
    miravolt_api::JobKey unknown;
    unknown.set_job_id("unknown");
    unknown.set_job_type(miravolt_api::JobType_ConditionRecalculation);
    testing_support::runTask(jobs::cancelJob(unknown).wait());
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(store().timerRunning());

    monitorAndSettle(job, assetRecord(3));
    const int before = changes;
    testing_support::runTask(jobs::cancelJob(job).wait());
    // Exactly one notice for the cancel, counted from after the first poll so that the notices of
    // monitoring are left out.
    EXPECT_EQ(changes, before + 1);
    EXPECT_FALSE(store().get(job));
    tick();
    EXPECT_EQ(polls().size(), 2u) << "the key queued before the cancel is asked for once more";
    EXPECT_FALSE(store().get(job)) << "and its answer ignored";
    tick();
    EXPECT_EQ(polls().size(), 2u);
}

// Clearing works on the object and not on the exact record key. The command record and the object
// record of asset 3 share an object key, so both their jobs go, while the job on asset 4 stays.
TEST_F(JobMonitorTest, ClearingAnObjectRecordsJobsDropsTheCommandJobsOnThatObject)
{
    const auto onCommand = addJob("JobType_IssueWorkOrder", steps({step("JobStatus_Processing")}));
    const auto onObject = addJob(recalculation, steps({step("JobStatus_Processing")}));
    const auto elsewhere = addJob(recalculation, steps({step("JobStatus_Processing")}));
    const meta::RecordKey command(
        meta::RecordType::Command, assetRecord(3).objectKey(), std::nullopt, std::nullopt, "issue_work_order");
    monitorAndSettle(onCommand, command);
    monitorAndSettle(onObject, assetRecord(3));
    monitorAndSettle(elsewhere, assetRecord(4));
    EXPECT_EQ(store().forObject(assetRecord(3)).size(), 2u) << "an empty type parameter matches every form";
    testing_support::runTask(store::clearJobsForRecord.dispatch(assetRecord(3)).wait());
    EXPECT_FALSE(store().get(onCommand));
    EXPECT_FALSE(store().get(onObject));
    EXPECT_TRUE(store().get(elsewhere));
}

// A job missing from an answer is normally dropped as unknown to the server. The exception is a
// key in the queue: it was added after the call left, so the answer says nothing about it. Without
// that exception, a job monitored during a slow call would vanish before it was ever asked for.
TEST_F(JobMonitorTest, AnAnswerWithoutAJobDropsItUnlessItsKeyWaitsInTheQueue)
{
    miravolt_api::JobKey gone;
    gone.set_job_id("not-on-the-server");
    gone.set_job_type(miravolt_api::JobType_ConditionRecalculation);
    const auto known = addJob(recalculation, steps({step("JobStatus_Processing")}));
    monitorAndSettle(gone, assetRecord(3));
    EXPECT_FALSE(store().get(gone)) << "the server does not know it";

    monitorAndSettle(known, assetRecord(4));
    miravolt_api::JobKey late = gone;
    late.set_job_id("monitored-meanwhile");
    server.injectFault({{"method", "JobsService/GetJobState"}, {"kind", "delay"}, {"delayMs", 400}});
    // The clock is advanced without settling so that the call stays out while the late job is
    // monitored.
    clock.advance(jobs::kPollInterval);
    ASSERT_TRUE(store().polling());
    testing_support::runTask(jobs::monitorJob(late, assetRecord(5)).wait());
    ASSERT_TRUE(store().polling()) << "monitored while the call is out";
    settle();
    EXPECT_TRUE(store().get(late)) << "its key waits in the queue";
    EXPECT_TRUE(store().get(known));
    // This call does include the late key, so its absence from the answer now counts and the job
    // is dropped.
    tick();
    EXPECT_FALSE(store().get(late));
}

// Order belongs to the record and not to the job. The records arrive as asset 4, asset 3, the
// command on asset 3, then asset 6; replacing asset 4's job leaves it first, so the type list
// reads keys 3, 1, 2.
TEST_F(JobMonitorTest, ForObjectAndForTypeKeepTheOrderTheRecordsWereFirstMonitoredIn)
{
    std::vector<miravolt_api::JobKey> keys;
    for (int i = 0; i < 4; ++i)
        keys.push_back(addJob(recalculation, steps({step("JobStatus_Processing")})));
    const auto mail = addJob("JobType_IssueWorkOrder", steps({step("JobStatus_Processing")}));
    monitorAndSettle(keys[0], assetRecord(4));
    monitorAndSettle(keys[1], assetRecord(3));
    monitorAndSettle(mail,
        meta::RecordKey(
            meta::RecordType::Command, assetRecord(3).objectKey(), std::nullopt, std::nullopt, "issue_work_order"));
    monitorAndSettle(keys[2], assetRecord(6));
    // Asset 4's newer job keeps the place of its first.
    monitorAndSettle(keys[3], assetRecord(4));
    const auto ids = [](const std::vector<miravolt_api::JobState> &states) {
        std::vector<std::string> out;
        for (const auto &s : states)
            out.push_back(s.job_key().job_id());
        return out;
    };
    EXPECT_EQ(ids(store().forType(miravolt_api::JobType_ConditionRecalculation)),
        (std::vector<std::string>{keys[3].job_id(), keys[1].job_id(), keys[2].job_id()}));
    EXPECT_EQ(ids(store().forObject(assetRecord(3))), (std::vector<std::string>{keys[1].job_id(), mail.job_id()}));
}

// Each answer writes one Info line made of the key as JSON with field numbers for names, the
// status name, the work done and, if there is one, the result. The first answer has no result, so
// its line ends after 0.0.
TEST_F(JobMonitorTest, EachStateReceivedIsLoggedWithItsKeyStatusWorkAndResult)
{
    const auto job
        = addJob(recalculation, steps({step("JobStatus_Processing"), step("JobStatus_Completed", 1, succeeded())}));
    // Lines left by earlier work would otherwise be counted among this job's.
    meta::loggingClient().clear();
    monitorAndSettle(job, assetRecord(3));
    tick();
    std::vector<std::string> lines;
    for (const meta::LogEntry &entry : meta::loggingClient().view()) {
        if (entry.message() && entry.message()->rfind("JOB ", 0) == 0) {
            EXPECT_EQ(entry.level(), meta::LogLevel::Info);
            // Inserting at the front turns the view's order round, so that the lines compare
            // oldest first.
            lines.insert(lines.begin(), *entry.message());
        }
    }
    const std::string key = "{\"1\":\"" + job.job_id()
        + "\",\"2\":" + std::to_string(int(miravolt_api::JobType_ConditionRecalculation)) + "}";
    EXPECT_EQ(lines,
        (std::vector<std::string>{"JOB " + key + " -> JobStatus_Processing , 0.0",
            "JOB " + key + " -> JobStatus_Completed , 1.0 {\"2\":{}}"}));
    // Whole numbers keep a decimal, as the 0.0 and 1.0 above show, and very small ones switch to
    // an exponent of two digits.
    EXPECT_EQ(jobs::realNumberText(0.5), "0.5");
    EXPECT_EQ(jobs::realNumberText(1e-7), "1e-07");
}

} // namespace job_monitor_store_test
