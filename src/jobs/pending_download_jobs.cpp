/*
 * Asks the server once for its download jobs and passes the states one by one to handleJobState(),
 * awaiting each before the next begins. The pauses therefore add up: three states take at least 9
 * s, unless a delay reports false.
 */
#include "jobs/pending_download_jobs.h"

#include "jobs/downloaded_data_fetch.h"

#include "api/client/miravolt_api_client.h"
#include "api/jobs_service_client.h"
#include "api/signin/current_api_client.h"
#include "meta/log/console.h"
#include "meta/runtime/async.h"
#include "record/offline_data.h"

#include <exception>

namespace jobs {

QCoro::Task<void> handleJobState(miravolt_api::JobState state)
{
    const bool waited = co_await meta::delay(kPendingJobDelay);
    // A delay that reports false ends the handling normally: nothing is started and no exception
    // reaches the caller.
    if (!waited)
        co_return;
    // Read before the state is moved into one of the two calls below.
    const bool running = state.progress().status() == miravolt_api::JobStatus_Processing;
    QCoro::Task<void> handling =
        running ? startJobMonitor(std::move(state)) : startToFetchDownloadedData(std::move(state), false);
    co_await std::move(handling);
}

QCoro::Task<bool> getSyncPendingJobProcess()
{
    if (record::offlineModeActive())
        co_return true;
    miravolt_api::GetJobStateQuery query;
    query.add_job_types(miravolt_api::JobType_DownloadOfflineData);
    QCoro::Task<meta::Result<miravolt_api::GetJobStateResponse>> calling =
        api::currentApiClient().call([query](const api::Api &api) { return api.jobs().getJobState(query); });
    const meta::Result<miravolt_api::GetJobStateResponse> answer = co_await std::move(calling);
    // An answer without a value counts as a failure too, and then there may be no error to print,
    // hence the fallback text.
    if (answer.isFailure() || !answer.value()) {
        meta::consolePrint("getSyncPendingJobProcess Error: " +
                           (answer.error() ? answer.error()->toString() : std::string("no answer")));
        co_return false;
    }
    for (const miravolt_api::JobState &state : answer.value()->states()) {
        QCoro::Task<void> handling = handleJobState(state);
        try {
            co_await std::move(handling);
        } catch (const std::exception &e) {
            meta::consolePrint(std::string("Error handling job state: ") + e.what());
        }
    }
    co_return true;
}

} // namespace jobs
