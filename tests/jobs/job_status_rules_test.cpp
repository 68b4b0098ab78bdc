// The banner's rules: which job it shows, when it hides, its texts; and the running job a
// record's monitor shows.

#include "jobs/job_monitor.h"
#include "jobs/job_status_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace status_rules {

using namespace miravolt_api;

// Checks the rules that turn job states into what the banner, an object's monitor and the
// recalculation strip show. The rules are plain functions of the states passed in, so no server,
// clock or store is needed. Each state is built by one helper from a type, a status, the work done
// and in total, an id and a creation time in seconds. The tests choose values where competing
// rules would give different answers, so a change in precedence shows as a failure.
JobState job(JobType type, JobStatus status, double workDone = 0, double totalWork = 0, std::string id = "j",
             std::int64_t created = 0)
{
    JobState state;
    state.mutable_job_key()->set_job_id(id);
    state.mutable_job_key()->set_job_type(type);
    state.mutable_progress()->set_status(status);
    state.mutable_progress()->set_work_done(workDone);
    state.mutable_progress()->set_total_work(totalWork);
    state.mutable_creation_details()->mutable_created()->set_seconds(created);
    return state;
}

// Holds the whole state and not just type and status, because the text can also depend on the
// status description, the work figures and the report command.
struct TextCase {
    JobState state;
    std::string text;
};

// A running job's text depends on its type, and a completed one has its own wording. SendEmail and
// SendReportEmail read the same while they run, yet end as Emailed and Completed. Types without an
// entry of their own fall back to a general text, as ConditionRecalculation does.
TEST(JobStatusTextTest, OneTableByTypeAndState)
{
    // 3 of 8 is 37.5 percent and the expected text says 37.0: the percentage is cut to a whole
    // number, not rounded, and then written with one decimal.
    JobState master = job(JobType_CompleteMasterAction, JobStatus_Processing, 3, 8);
    master.mutable_progress()->set_status_description("Completing sub actions");
    JobState masterWithoutTotal = master;
    // A total of zero must give 0.0 percent and not a division by zero. The copy is independent,
    // so the first state keeps its total of 8.
    masterWithoutTotal.mutable_progress()->set_total_work(0);
    JobState emailReport = job(JobType_RunReport, JobStatus_Processing);
    // The type is RunReport either way. Only this flag in the creation details selects the text
    // for a report sent by email.
    emailReport.mutable_creation_details()->mutable_load_report_command()->set_reportforemail(true);
    const std::vector<TextCase> cases{
        {job(JobType_IssueWorkOrder, JobStatus_Processing), "Issuing ..."},
        {job(JobType_LogBookAction, JobStatus_Queued), "Creating Log book Action..."},
        {job(JobType_SendEmail, JobStatus_Processing), "Sending Email ..."},
        {job(JobType_SendReportEmail, JobStatus_Scheduled), "Sending Email ..."},
        {job(JobType_UpdateMasterAction, JobStatus_Processing), "Updating master action. Please wait..."},
        {job(JobType_DownloadOfflineData, JobStatus_Processing), "Downloading Data ..."},
        {job(JobType_CompleteMasterAction, JobStatus_Processing, 0, 8), "Completing master action ..."},
        {master, "Completing sub actions (37.0)%"},
        {masterWithoutTotal, "Completing sub actions (0.0)%"},
        {job(JobType_AssetTransactionRollback, JobStatus_Processing), "Rollback Transactions..."},
        {job(JobType_DepreciationRecalculation, JobStatus_Processing), "Processing..."},
        {job(JobType_IndexationUpdate, JobStatus_Processing), "Processing..."},
        {job(JobType_Revaluation, JobStatus_Processing), "Processing..."},
        {job(JobType_ReplacementCostModification, JobStatus_Processing), "Processing..."},
        {job(JobType_TransactionRollback, JobStatus_Processing), "Processing..."},
        {job(JobType_ExpiryDateRecalculation, JobStatus_Processing), "Processing..."},
        {job(JobType_PostTransactions, JobStatus_Processing), "Processing..."},
        {job(JobType_RunReport, JobStatus_Processing), "Generating report... Please wait."},
        {emailReport, "Generating report for Email... Please wait."},
        {job(JobType_ConditionRecalculation, JobStatus_Processing), "Completing ..."},
        {job(JobType_IssueWorkOrder, JobStatus_Completed), "Issued"},
        {job(JobType_SendEmail, JobStatus_Completed), "Emailed"},
        {job(JobType_SendReportEmail, JobStatus_Completed), "Completed"},
        {job(JobType_ConditionRecalculation, JobStatus_Completed), "Completed"},
    };
    // The state is printed with a failure because all rows share this one check.
    for (const TextCase &c : cases)
        EXPECT_EQ(jobs::jobStatusText(c.state), c.text) << c.state.ShortDebugString();
}

// Three separate reasons hide the banner: no job, a failed job, and a work order preview, which
// stays hidden even while it runs. Removed counts as failed just as CompletedWithError does.
TEST(JobBannerTest, HiddenWithoutAJobForAFailedJobAndForAWorkOrderPreview)
{
    EXPECT_FALSE(jobs::bannerVisible(std::nullopt));
    EXPECT_FALSE(jobs::bannerVisible(job(JobType_IssueWorkOrder, JobStatus_CompletedWithError)));
    EXPECT_FALSE(jobs::bannerVisible(job(JobType_IssueWorkOrder, JobStatus_Removed)));
    // A download succeeds with SyncPending: one that ends Completed has failed.
    EXPECT_FALSE(jobs::bannerVisible(job(JobType_DownloadOfflineData, JobStatus_Completed)));
    EXPECT_TRUE(jobs::bannerVisible(job(JobType_DownloadOfflineData, JobStatus_SyncPending)));
    EXPECT_FALSE(jobs::bannerVisible(job(JobType_PreviewWorkOrder, JobStatus_Processing)));
    EXPECT_TRUE(jobs::bannerVisible(job(JobType_IssueWorkOrder, JobStatus_Processing)));
    // Whether the banner offers a view depends on the type here: both jobs are Processing, and
    // only the download offers one.
    EXPECT_TRUE(jobs::bannerOffersView(job(JobType_DownloadOfflineData, JobStatus_Processing)));
    EXPECT_FALSE(jobs::bannerOffersView(job(JobType_IssueWorkOrder, JobStatus_Processing)));
}

// The creation times are 50 for the failed job, 100 for the completed one and 200 for the running
// one. Choosing by age alone would give the failed job, and preferring a running job would give
// the newer one. Only putting failed jobs last and then taking the older gives the completed job.
TEST(JobBannerTest, ChoosesNotFailedFirstThenTheOlderCreation)
{
    const JobState olderDone = job(JobType_ConditionRecalculation, JobStatus_Completed, 1, 1, "older", 100);
    const JobState newerRunning = job(JobType_ConditionRecalculation, JobStatus_Processing, 0, 1, "newer", 200);
    const JobState oldestFailed = job(JobType_ConditionRecalculation, JobStatus_CompletedWithError, 0, 1, "failed", 50);
    const std::optional<JobState> chosen = jobs::chooseBannerJob({newerRunning, oldestFailed, olderDone});
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->job_key().job_id(), "older");
    EXPECT_EQ(jobs::jobStatusText(*chosen), "Completed");
    // A failed job is still chosen when there is no other. Hiding it is left to bannerVisible, so
    // the choice must not be read as a decision to show.
    EXPECT_EQ(jobs::chooseBannerJob({oldestFailed})->job_key().job_id(), "failed");
    EXPECT_FALSE(jobs::chooseBannerJob({}));
}

// Queued counts as running, as Processing does. The job shown before is matched by its id and
// judged by its state in the new list, not by the older copy passed in.
TEST(JobMonitorChoiceTest, KeepsTheShownJobWhileItRunsElseTheFirstRunningElseNone)
{
    const JobState a = job(JobType_ConditionRecalculation, JobStatus_Processing, 0, 1, "a");
    const JobState b = job(JobType_ConditionRecalculation, JobStatus_Queued, 0, 1, "b");
    const JobState bDone = job(JobType_ConditionRecalculation, JobStatus_Completed, 1, 1, "b");
    // Only the id is set, like a job that has had no answer yet. Its default status must not pass
    // for running.
    JobState justMonitored;
    justMonitored.mutable_job_key()->set_job_id("c");
    EXPECT_EQ(jobs::chooseRunningJob({a, b}, b)->job_key().job_id(), "b");
    // The copy passed as shown still says Queued, but the list has the same id as Completed, so
    // the choice moves on to a.
    EXPECT_EQ(jobs::chooseRunningJob({a, bDone}, b)->job_key().job_id(), "a");
    EXPECT_EQ(jobs::chooseRunningJob({a, b}, std::nullopt)->job_key().job_id(), "a");
    EXPECT_FALSE(jobs::chooseRunningJob({bDone, justMonitored}, std::nullopt));
}

// Queued jobs are passed over even when they carry work figures. Of several Processing jobs the
// first in the list counts, so the result is 1 / 4 = 0.25 and not the 0.5 that either neighbour
// would give.
TEST(ConditionRecalculationTest, TheFirstProcessingJobGivesTheFractionAndAZeroTotalGivesZero)
{
    EXPECT_FALSE(jobs::conditionRecalculationOf({job(JobType_ConditionRecalculation, JobStatus_Queued, 1, 2)})
                     .recalculating);
    const jobs::ConditionRecalculation first = jobs::conditionRecalculationOf(
        {job(JobType_ConditionRecalculation, JobStatus_Queued, 1, 2),
         job(JobType_ConditionRecalculation, JobStatus_Processing, 1, 4),
         job(JobType_ConditionRecalculation, JobStatus_Processing, 1, 2)});
    EXPECT_TRUE(first.recalculating);
    EXPECT_DOUBLE_EQ(first.fraction, 0.25);
    // Work done without a total still counts as recalculating. Only the fraction falls back to
    // zero, which avoids dividing 5 by 0.
    const jobs::ConditionRecalculation zero =
        jobs::conditionRecalculationOf({job(JobType_ConditionRecalculation, JobStatus_Processing, 5, 0)});
    EXPECT_TRUE(zero.recalculating);
    EXPECT_EQ(zero.fraction, 0);
}

} // namespace status_rules
