/*
 * Holds the decisions behind the report inputs and the load that feeds them. A load sends the
 * chosen definition with the form record's object key, then hands the returned job to the job
 * monitor. When the job ends, its report data is taken from the job state and written into the
 * form's data field, and the caller is told why if there was none. The preview's content follows
 * from that data, the loading flag, the definition and whether the last load failed. The small
 * functions keep no state, so they can be tried without a form.
 */
#include "custom_fields/report_input_rules.h"

#include "custom_fields/message_field.h"

#include "api/report_service_client.h"
#include "api/signin/current_api_client.h"
#include "meta/records/object_field_accessor.h"
#include "meta/records/record.h"
#include "meta/records/record_controller.h"
#include "meta/records/record_state.h"
#include "meta/results/err.h"
#include "meta/settings/unknown_error_notification.h"
#include "record/job_monitor.h"

#include "miravolt_software/api_v4/report.pb.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <stdexcept>

namespace custom_fields {

using miravolt_api::ReportDataResult;

std::optional<std::size_t> reportIndexFor(const std::vector<miravolt_api::Report> &reports,
                                          const std::string &definition)
{
    if (definition.empty())
        return std::nullopt;
    // Duplicate definitions resolve to the lowest index.
    for (std::size_t i = 0; i < reports.size(); ++i)
        if (reports[i].reportdefinition() == definition)
            return i;
    return std::nullopt;
}

std::string reportDefinitionOf(const meta::Record &record)
{
    const meta::ValuePtr value = record.currentValue(report_fields::definition);
    // An absent value becomes an empty loose value, so unset and wrongly typed fields both fail
    // the string test below and give an empty text.
    const meta::LooseValue payload = value ? value->loosePayload() : meta::LooseValue();
    const auto *text = std::get_if<std::string>(&payload);
    return text ? *text : std::string();
}

ReportPreviewContent reportPreviewContent(const ReportDataResult *data, bool loading, const std::string &definition,
                                          bool loadFailed)
{
    // The order of the tests decides: a token wins over a running load, so a report already at
    // hand stays visible while another loads, and loading wins over an earlier failure.
    if (data && !data->pbiembededtoken().empty())
        return ReportPreviewContent::Viewer;
    if (loading)
        return ReportPreviewContent::Spinner;
    if (!definition.empty())
        return loadFailed ? ReportPreviewContent::Failed : ReportPreviewContent::Spinner;
    return ReportPreviewContent::Prompt;
}

std::string reportJobFailure(const record::MonitoredJob &job)
{
    // Both conditions are needed: a job that ended well but brought no result falls through and is
    // described by its status.
    if (job.ok() && job.state.has_result())
        return std::string();
    if (job.state.has_result() && !job.state.result().error().error().value().empty())
        return job.state.result().error().error().value();
    std::string status = miravolt_api::JobStatus_Name(job.state.progress().status());
    // Tests for the prefix at position 0 only, then drops its 10 characters: "JobStatus_X" becomes
    // "X", and a name without the prefix stays whole.
    if (status.rfind("JobStatus_", 0) == 0)
        status = status.substr(10);
    return "its job ended without a report (" + status + ")";
}

bool reportPreviewLoadsOnStart(const ReportDataResult *data, bool monitoringJob)
{
    return !monitoringJob && !(data && data->has_pbiembededtoken());
}

std::shared_ptr<const ReportDataResult> reportJobEnded(const record::MonitoredJob &job)
{
    // Without a result there is no error text to post, so this case stays silent here; the reason
    // still reaches the caller through reportJobFailure.
    if (!job.state.has_result())
        return nullptr;
    if (job.ok()) {
        // The report comes back inside the load command kept in the job's creation details, not in
        // its result.
        const auto &command = job.state.creation_details().load_report_command();
        return std::make_shared<const ReportDataResult>(command.reportdataresultdata());
    }
    meta::UnknownErrorNotification notification =
        meta::UnknownErrorNotification::of(std::make_shared<const meta::Err>(
            meta::validationFailed(job.state.result().error().error().value())));
    // The job's text is what the user needs, whatever kind of error carries it.
    notification.alwaysShow = true;
    meta::sendNotification(notification);
    return nullptr;
}

namespace {

// The field state of the form's "ReportDataResultData": the item holding a report's data, else
// (a field still unset holds no message) the first item of that name; null without one.
std::unique_ptr<meta::FieldState> dataField(const std::shared_ptr<meta::RecordController> &controller)
{
    if (!controller)
        return nullptr;
    // The lookup signals a missing match with invalid_argument, which here just leads on to the
    // search by name; other exceptions pass through.
    try {
        return meta::lookupObjectFieldState(controller, report_fields::data, *ReportDataResult::descriptor());
    } catch (const std::invalid_argument &) {
    }
    if (const auto items = controller->formItems())
        for (const meta::FormFieldData &item : *items)
            if (item.name == report_fields::data)
                return std::make_unique<meta::FieldState>(item.field, controller);
    return nullptr;
}

} // namespace

std::shared_ptr<const ReportDataResult> ReportLoader::currentData(const std::shared_ptr<meta::RecordController> &controller)
{
    const auto state = dataField(controller);
    return state ? currentMessage<ReportDataResult>(*state) : nullptr;
}

void ReportLoader::writeData(const std::shared_ptr<meta::RecordController> &controller,
                             std::shared_ptr<const ReportDataResult> data)
{
    if (const auto state = dataField(controller))
        writeMessage<ReportDataResult>(*state, std::move(data));
}

ReportLoader::ReportLoader(std::shared_ptr<meta::RecordController> controller) : m_controller(std::move(controller)) {}

// The text and the callback are taken by value because the coroutine outlives the caller's
// arguments. The loader itself must live until the server call has answered, as m_controller is
// read again after the await.
QCoro::Task<meta::Result<>> ReportLoader::load(std::string definition,
                                                std::function<void(const std::string &failure)> onJobEnded)
{
    if (!m_controller)
        co_return meta::Err(meta::ErrStatusCode::unhandled, "the report has no form to load into");
    // Taken before the await, so the job is followed under the record the command was made for,
    // even if the form's state changes meanwhile.
    const meta::RecordKey key = m_controller->currentState()->recordKey();
    miravolt_api::LoadReportCommand command;
    *command.mutable_objectkey() = key.objectKey();
    command.set_reportdefinition(definition);
    command.set_reportforemail(false);
    const meta::Result<miravolt_api::JobKey> answer = co_await api::currentApiClient().call(
        [&command](const api::Api &api) { return api.reports().loadReport(command); });
    // No job exists in this case, so onJobEnded never runs and the returned error is the sole
    // report of the failure.
    if (answer.isFailure())
        co_return answer.error();
    // The monitor's callback holds the form weakly, so a running job does not keep a closed form
    // alive. If the form is gone, lock() gives null, dataField finds nothing and the write is
    // dropped.
    const std::weak_ptr<meta::RecordController> form = m_controller;
    record::monitorJob(answer.value().value_or(miravolt_api::JobKey()), key,
                       [form, onJobEnded = std::move(onJobEnded)](const record::MonitoredJob &job) {
                           // The data is written before onJobEnded runs, so the callback can
                           // already read it from the form.
                           if (auto data = reportJobEnded(job))
                               writeData(form.lock(), std::move(data));
                           if (onJobEnded)
                               onJobEnded(reportJobFailure(job));
                       });
    // Success means that the job was handed to the monitor, not that the report has arrived.
    co_return meta::Result<>::empty();
}

} // namespace custom_fields
