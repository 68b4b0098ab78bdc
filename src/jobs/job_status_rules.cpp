/*
 * Answers the banner's and the recalculation strip's questions as plain functions over job
 * messages; nothing is kept between calls. Being busy is the negation of the end-state test, and
 * failure combines that with the success status of the job's type. The choice and visibility of
 * the banner rest on failure, its text on being busy. The recalculation strip looks at the
 * Processing status alone.
 */
#include "jobs/job_status_rules.h"

#include "jobs/job_monitor_store.h"

#include <algorithm>
#include <cmath>

namespace jobs {

bool jobIsBusy(const miravolt_api::JobState &job)
{
    return !isEndState(job);
}

miravolt_api::JobStatus successStatusOf(miravolt_api::JobType type)
{
    return type == miravolt_api::JobType_DownloadOfflineData ? miravolt_api::JobStatus_SyncPending
                                                             : miravolt_api::JobStatus_Completed;
}

bool jobHasFailed(const miravolt_api::JobState &job)
{
    // The busy test comes first: a job still running does not have its success status yet and
    // would otherwise count as failed.
    return !jobIsBusy(job) && job.progress().status() != successStatusOf(job.job_key().job_type());
}

std::optional<miravolt_api::JobState> chooseBannerJob(std::vector<miravolt_api::JobState> candidates)
{
    if (candidates.empty())
        return std::nullopt;
    // The sort is stable, so jobs created in the same second keep the order in which the caller
    // passed them.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const miravolt_api::JobState &a, const miravolt_api::JobState &b) {
                         const bool aFailed = jobHasFailed(a);
                         const bool bFailed = jobHasFailed(b);
                         // Failure outranks age: a failed job created at second 100 comes after a
                         // sound one created at second 200.
                         if (aFailed != bFailed)
                             return !aFailed;
                         return a.creation_details().created().seconds() < b.creation_details().created().seconds();
                     });
    return candidates.front();
}

bool bannerVisible(const std::optional<miravolt_api::JobState> &shown)
{
    return shown && !jobHasFailed(*shown) && shown->job_key().job_type() != miravolt_api::JobType_PreviewWorkOrder;
}

double workFraction(const miravolt_api::JobProgressInfo &progress)
{
    const double total = progress.total_work();
    // A total of 0 would divide by zero, and an infinite or NaN total says nothing about progress;
    // all of them read as no progress.
    if (total == 0 || !std::isfinite(total))
        return 0;
    const double fraction = progress.work_done() / total;
    return std::isfinite(fraction) ? fraction : 0;
}

namespace {

std::string busyText(const miravolt_api::JobState &job)
{
    using namespace miravolt_api;
    switch (job.job_key().job_type()) {
    case JobType_IssueWorkOrder:
        return "Issuing ...";
    case JobType_LogBookAction:
        return "Creating Log book Action...";
    case JobType_SendEmail:
    case JobType_SendReportEmail:
        return "Sending Email ...";
    case JobType_UpdateMasterAction:
        return "Updating master action. Please wait...";
    case JobType_DownloadOfflineData:
        return "Downloading Data ...";
    case JobType_CompleteMasterAction: {
        if (job.progress().work_done() == 0)
            return "Completing master action ...";
        // Rounded down, so 2 of 3 units read as 66 and 100 is not reached before the work is done.
        const double percent = std::floor(workFraction(job.progress()) * 100);
        return job.progress().status_description() + " (" + realNumberText(percent) + ")%";
    }
    case JobType_AssetTransactionRollback:
        return "Rollback Transactions...";
    case JobType_ExpiryDateRecalculation:
    case JobType_ReplacementCostModification:
    case JobType_IndexationUpdate:
    case JobType_DepreciationRecalculation:
    case JobType_Revaluation:
    case JobType_PostTransactions:
    case JobType_TransactionRollback:
        return "Processing...";
    case JobType_RunReport:
        return job.creation_details().load_report_command().reportforemail()
                   ? "Generating report for Email... Please wait."
                   : "Generating report... Please wait.";
    default:
        return "Completing ...";
    }
}

} // namespace

std::string jobStatusText(const miravolt_api::JobState &job)
{
    if (jobIsBusy(job))
        return busyText(job);
    // An ended job gets its text from its type alone, so a failed one reads as done here too;
    // bannerVisible is what keeps it off the screen.
    switch (job.job_key().job_type()) {
    case miravolt_api::JobType_IssueWorkOrder:
        return "Issued";
    case miravolt_api::JobType_SendEmail:
        return "Emailed";
    default:
        return "Completed";
    }
}

bool bannerOffersView(const miravolt_api::JobState &job)
{
    return job.job_key().job_type() == miravolt_api::JobType_DownloadOfflineData;
}

ConditionRecalculation conditionRecalculationOf(const std::vector<miravolt_api::JobState> &jobs)
{
    for (const miravolt_api::JobState &job : jobs) {
        // The first processing job in the given order decides; later ones are neither compared nor
        // added up.
        if (job.progress().status() == miravolt_api::JobStatus_Processing)
            return {true, workFraction(job.progress())};
    }
    return {};
}

} // namespace jobs
