#pragma once

// What the work-order tests share: the form state the issue-work-order command hands its form
// (action 4, IssueBy_None, issued now, empty e-mail details), preview job states as the job
// monitor reports them, and a recorder of monitorJob.

#include "actions/work_order_report.h"
#include "lists/job_monitor_store.h"
#include "meta/runtime/clock.h"
#include "record/command_form_state.h"
#include "record/controller_seams.h"

#include "miravolt_software/api_v4/jobs.pb.h"
#include "miravolt_software/api_v4/work_orders.pb.h"

#include <google/protobuf/util/time_util.h>

#include <memory>
#include <string>
#include <vector>

namespace work_order_testing {

inline miravolt_api::Report report(const std::string &name, const std::string &definition)
{
    miravolt_api::Report r;
    r.set_reportname(name);
    r.set_reportdefinition(definition);
    return r;
}
inline miravolt_api::Report standardReport() { return report("Standard work order", "WorkOrders/Standard"); }
inline miravolt_api::Report contractorReport() { return report("Contractor work order", "WorkOrders/Contractor"); }

inline meta::RecordKey formKey(int actionId = 4)
{
    miravolt_api::ObjectKey action;
    action.set_objecttype(miravolt_api::ObjectType_Action);
    action.set_int32value(actionId);
    return meta::RecordKey(meta::RecordType::Command, action, std::nullopt, std::nullopt, "issue_work_order");
}

// The form state as the issue-work-order command makes it.
inline record::CommandRecordFormState newFormState(int actionId = 4)
{
    auto command = std::make_shared<miravolt_api::IssueWorkOrderCommand>();
    command->set_actionid(actionId);
    command->set_issueby(miravolt_api::IssueBy_None);
    *command->mutable_issuedate() = google::protobuf::util::TimeUtil::MillisecondsToTimestamp(
        meta::clock().now().toMSecsSinceEpoch());
    command->mutable_contractoremailmetadata();
    return record::CommandRecordFormState(formKey(actionId), command);
}

// The fixture's embedded result (testserver/lib/work_order_handlers.mjs).
inline miravolt_api::PreviewWorkOrderEmbededResult fixtureExport()
{
    miravolt_api::PreviewWorkOrderEmbededResult result;
    result.set_accesstoken("bi-access-token-4");
    result.set_workspaceid("workspace/west 4");
    result.set_reportid("report?4#a");
    return result;
}

// A preview job of `report` for `actionId` in `status`, created at `created`; a finished one
// carries a result and, unless told otherwise, the embedded result.
inline miravolt_api::JobState previewJob(const std::string &jobId, const miravolt_api::Report &report,
                                         miravolt_api::JobStatus status, const QDateTime &created, int actionId = 4,
                                         std::optional<miravolt_api::PreviewWorkOrderEmbededResult> embedded = fixtureExport())
{
    miravolt_api::JobState job;
    job.mutable_job_key()->set_job_id(jobId);
    job.mutable_job_key()->set_job_type(miravolt_api::JobType_PreviewWorkOrder);
    *job.mutable_creation_details()->mutable_created() =
        google::protobuf::util::TimeUtil::MillisecondsToTimestamp(created.toMSecsSinceEpoch());
    auto *command = job.mutable_creation_details()->mutable_preview_work_order();
    command->set_actionid(actionId);
    *command->mutable_report() = report;
    job.mutable_progress()->set_status(status);
    if (status == miravolt_api::JobStatus_Completed || status == miravolt_api::JobStatus_CompletedWithError) {
        job.mutable_result()->mutable_empty();
        if (embedded && status == miravolt_api::JobStatus_Completed)
            *command->mutable_previewworkorderembededresult() = *embedded;
    }
    return job;
}

struct MonitoredCall {
    miravolt_api::JobKey job;
    meta::RecordKey recordKey;
};

// Records monitorJob while it lives.
class MonitorJobRecorder {
public:
    MonitorJobRecorder()
    {
        m_previous = record::installMonitorJob(
            [this](const miravolt_api::JobKey &job, const meta::RecordKey &key, record::JobCompletion) {
                calls.push_back({job, key});
            });
    }
    ~MonitorJobRecorder() { record::installMonitorJob(m_previous); }

    std::vector<MonitoredCall> calls;

private:
    record::JobStarter m_previous;
};

} // namespace work_order_testing
