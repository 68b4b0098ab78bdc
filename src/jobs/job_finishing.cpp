#include "jobs/job_finishing.h"

#include "jobs/downloaded_data_fetch.h"
#include "jobs/job_monitor_store.h"
#include "jobs/work_order_mail.h"

#include "api/helpers/financial_utilities.h"
#include "api/helpers/info_notification.h"
#include "meta/log/console.h"
#include "meta/records/record_error_sender.h"
#include "meta/results/err.h"
#include "meta/results/exception_text.h"
#include "meta/settings/unknown_error_notification.h"
#include "store/record_repository.h"
#include "store/record_store.h"

#include <QString>

#include <memory>

namespace jobs::detail {

namespace {

// "the job" named by its title.
std::string jobName(const record::MonitoredJob &job)
{
    const std::string &title = job.state.progress().title();
    return title.empty() ? std::string("The job") : "The job \"" + title + "\"";
}

// A job that ended without success and without a result: what its progress says of it.
meta::FailurePtr unsuccessfulEnd(const record::MonitoredJob &job)
{
    const miravolt_api::JobProgressInfo &progress = job.state.progress();
    std::string statusName = miravolt_api::JobStatus_Name(progress.status());
    if (statusName.rfind("JobStatus_", 0) == 0)
        statusName = statusName.substr(10);
    std::string text = jobName(job) + " ended without success (" + statusName + ")";
    if (!progress.status_description().empty())
        text += ": " + progress.status_description();
    return std::make_shared<const meta::Err>(meta::ErrStatusCode::unhandled, text);
}

// Whether the end of a job without success and without a result is told by someone else, or
// is no failure: a job synced already, and a download whose data is fetched (the fetch tells
// what it missed).
bool toldElsewhere(const record::MonitoredJob &job)
{
    return job.state.progress().status() == miravolt_api::JobStatus_SyncFinished
        || (isDownLoadOfflineDataProcess(job) && isSyncRequired(job.state));
}

QCoro::Task<void> fetchDownload(const record::MonitoredJob &job)
{
    try {
        QCoro::Task<void> fetching = startToFetchDownloadedData(job.state);
        co_await std::move(fetching);
    } catch (...) {
        meta::consolePrint("Error : " + meta::exceptionText(std::current_exception()));
    }
    co_await store::clearRecordState.dispatch(job.recordKey);
}

QCoro::Task<void> finish(record::MonitoredJob job)
{
    const meta::RecordKey &key = job.recordKey;
    if (isDownLoadOfflineDataProcess(job))
        co_await fetchDownload(job);
    meta::RecordStatePtr active = store::recordStore().get(key);
    if (!active) {
        // The user is told all the same: the record's page is gone, the job's end is not.
        if (!job.ok() && job.state.has_result())
            meta::sendNotification(meta::UnknownErrorNotification::of(
                std::make_shared<const meta::Err>(meta::validationFailed(job.state.result().error().error().value()))));
        else if (!job.ok() && !toldElsewhere(job)) {
            meta::UnknownErrorNotification told = meta::UnknownErrorNotification::of(unsuccessfulEnd(job));
            told.alwaysShow = true;
            meta::sendNotification(told);
        }
        co_await store::clearRecordState.dispatch(key);
        co_return;
    }
    if (job.ok()) {
        if (job.state.has_result()) {
            if (isOpenDefaultMailingApp(job)) {
                QCoro::Task<void> mailing = issueWorkOrderSendEmailData(job);
                co_await std::move(mailing);
                // The mail took its time: the record's newest copy takes the result.
                active = store::recordStore().get(key);
            }
            if (api::isTypeFinancialUtility(key.objectKey().objecttype()))
                api::sendInfoNotification(
                    { .message = QString::fromStdString(job.state.progress().title() + " completed"),
                        .isError = false,
                        .recordKey = std::nullopt });
            if (active)
                co_await store::setRecordState.dispatch(
                    active->withResultValue(std::make_shared<const miravolt_api::JobResult>(job.state.result())));
        }
        if (co_await meta::delay(kClearDelay))
            co_await store::clearRecordState.dispatch(key);
        co_return;
    }
    if (job.state.has_result()) {
        const meta::FailurePtr error
            = std::make_shared<const meta::Err>(meta::validationFailed(job.state.result().error().error().value()));
        meta::sendRecordError(key, error);
        co_await store::setRecordState.dispatch(active->businessRuleViolation(error));
        co_return;
    }
    // Ended without success and without a result: the record is left as it is, and the user
    // is told.
    if (!toldElsewhere(job))
        meta::sendRecordErrorAlwaysShown(key, unsuccessfulEnd(job));
}

} // namespace

QCoro::Task<void> finishJob(record::MonitoredJob job)
{
    try {
        QCoro::Task<void> finishing = finish(std::move(job));
        co_await std::move(finishing);
    } catch (...) {
        meta::consolePrint("Finishing a job failed: " + meta::exceptionText(std::current_exception()));
        meta::sendNotification(meta::UnknownErrorNotification::of(store::failureOf(std::current_exception())));
    }
}

} // namespace jobs::detail
