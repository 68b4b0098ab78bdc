/*
 * Turns a chosen report format into a PDF preview in two stages: a job on the server, then an
 * export of what the job prepared. getWorkOrderReport requests the job and hands it to the job
 * monitor; store changes come back through onJobStoreUpdate, which records progress and results,
 * and a result without a file leads to exportReport. Messages, errors, loading flags and files are
 * kept in separate maps under the report key. Work can outlast the form, so resumed code checks
 * that the model still exists, and after dispose nothing is emitted.
 */
#include "actions/work_order_report.h"

#include "actions/report_export_service.h"
#include "api/client/miravolt_api_client.h"
#include "api/signin/current_api_client.h"
#include "lists/job_monitor_store.h"
#include "meta/runtime/async.h"
#include "meta/runtime/clock.h"
#include "record/controller_seams.h"

#include "api/action_service_client.h"
#include "api/api.h"

#include "miravolt_software/api_v4/actions.pb.h"
#include "miravolt_software/api_v4/jobs.pb.h"

#include <QPointer>
#include <QRegularExpression>

#include <algorithm>
#include <chrono>

namespace actions {

using namespace std::chrono_literals;

namespace {

const miravolt_api::IssueWorkOrderCommand *issueCommand(const record::CommandRecordFormState &state)
{
    return dynamic_cast<const miravolt_api::IssueWorkOrderCommand *>(state.command().get());
}

bool isPreviewOf(const miravolt_api::JobState &job, int actionId)
{
    return job.creation_details().has_preview_work_order() && job.creation_details().preview_work_order().actionid() == actionId;
}

// Reads the same field as reportKey, so that a job from the store finds the entries made when its
// format was chosen.
QString keyOf(const miravolt_api::JobState &job)
{
    return QString::fromStdString(job.creation_details().preview_work_order().report().reportdefinition());
}

QDateTime timeOf(const google::protobuf::Timestamp &stamp)
{
    return QDateTime::fromSecsSinceEpoch(stamp.seconds(), Qt::UTC).addMSecs(stamp.nanos() / 1000000);
}

} // namespace

QString reportKey(const std::optional<miravolt_api::Report> &report)
{
    return report ? QString::fromStdString(report->reportdefinition()) : QString();
}

WorkOrderReport::WorkOrderReport(record::CommandRecordFormState formState, lists::JobMonitorStore &jobMonitorStore,
                                 QObject *parent, std::unique_ptr<ReportExportService> exportService)
    : QObject(parent), m_formState(std::move(formState)), m_jobMonitorStore(&jobMonitorStore),
      m_exportService(exportService ? std::move(exportService) : std::make_unique<ReportExportService>())
{
    // The unique_ptr is the only owner; a QObject parent would delete the service as well.
    m_exportService->setParent(nullptr);
    connect(m_jobMonitorStore, &lists::JobMonitorStore::changed, this, &WorkOrderReport::onJobStoreUpdate);
}

// Defined here, where ReportExportService is a complete type, as the unique_ptr member needs it to
// delete the service.
WorkOrderReport::~WorkOrderReport() = default;

QString WorkOrderReport::selectFormatText()
{
    return QStringLiteral("Please select a work order format to preview");
}

QString WorkOrderReport::failExportText()
{
    return QStringLiteral("The report couldn\u2019t be generated at the moment. Please try again later or contact Miravolt "
                          "Administrator.");
}

QString WorkOrderReport::contactSuffix()
{
    return QStringLiteral("\n\nContact Miravolt Administrator.");
}

QString WorkOrderReport::getTextMessage(int percent)
{
    return QStringLiteral("Report is getting generated... (%1%)").arg(percent);
}

// With the defaults, 6 seconds give 6 / 15 * 40 + 10 = 26, and 20 seconds give 63, which is
// clamped to 50. A start later than `now`, as with clocks that differ, gives `min`.
// `expectedSeconds` must be above 0, as it is a divisor.
int WorkOrderReport::timeBasedPercent(const QDateTime &start, const QDateTime &now, int expectedSeconds, int min, int max)
{
    const qint64 seconds = start.secsTo(now);
    if (seconds < 1)
        return min;
    const double share = double(seconds) / double(expectedSeconds) * double(max - min) + double(min);
    return std::clamp(int(share), min, max);
}

int WorkOrderReport::actionId() const
{
    const miravolt_api::IssueWorkOrderCommand *command = issueCommand(m_formState);
    return command ? command->actionid() : 0;
}

void WorkOrderReport::notify()
{
    if (!m_disposed)
        Q_EMIT changed();
}

QString WorkOrderReport::messageFor(const QString &key) const
{
    const auto it = m_messages.find(key);
    return it == m_messages.end() ? selectFormatText() : it->second;
}

// A missing entry and an empty text both mean no error; a success stores an empty text instead of
// erasing the entry.
QString WorkOrderReport::errorFor(const QString &key) const
{
    const auto it = m_errors.find(key);
    return it == m_errors.end() ? QString() : it->second;
}

bool WorkOrderReport::isLoading(const QString &key) const
{
    const auto it = m_loading.find(key);
    return it != m_loading.end() && it->second;
}

bool WorkOrderReport::anyLoading() const
{
    return std::any_of(m_loading.begin(), m_loading.end(), [](const auto &entry) { return entry.second; });
}

bool WorkOrderReport::isBusy(const QString &key) const
{
    return isLoading(key) || m_jobReportKeys.contains(key);
}

bool WorkOrderReport::shouldShowMessage(bool isFromPreviewTab) const
{
    if (isFromPreviewTab) {
        const auto it = m_jobStates.find(m_currentReportKey);
        return it == m_jobStates.end() || !it->second.file;
    }
    if (m_jobReportKeys.contains(m_currentReportKey))
        return true;
    return isLoading(m_currentReportKey);
}

std::optional<QString> WorkOrderReport::pdfFile(const QString &key) const
{
    const auto it = m_pdfFiles.find(key);
    if (it == m_pdfFiles.end())
        return std::nullopt;
    return it->second;
}

// The object stays alive after this, so an export under way can still finish; the flag keeps it
// silent and ends the ticks, and the disconnect cuts off the store.
void WorkOrderReport::dispose()
{
    m_disposed = true;
    disconnect(m_jobMonitorStore, nullptr, this, nullptr);
}

QCoro::Task<> WorkOrderReport::getWorkOrderReport(std::optional<miravolt_api::Report> report)
{
    if (!report)
        co_return;
    const QString key = reportKey(report);
    // A second tap during loading ends here. The flag is set below before the first co_await, so
    // two calls can't both get past this test.
    if (isLoading(key))
        co_return;
    m_messages[key] = getTextMessage(0);
    m_errors.erase(key);
    setLoading(key, true);
    notify();

    QPointer<WorkOrderReport> self(this);
    // The job has already delivered, so the server isn't asked again: with a file the loading mark
    // just comes off, and without one, as after a failed export, the export is repeated.
    if (const auto entry = m_jobStates.find(key); entry != m_jobStates.end()) {
        if (!entry->second.file)
            co_await exportReport(key);
        if (!self)
            co_return;
        setLoading(key, false);
        notify();
        co_return;
    }

    miravolt_api::PreviewWorkOrderCommand command;
    command.set_actionid(actionId());
    *command.mutable_report() = *report;
    const auto send = [&command](const api::Api &api) { return api.action().previewWorkOrder(command); };
    const api::MiravoltApiClient client = api::currentApiClient();
    const meta::Result<miravolt_api::PreviewWorkOrderResult> answer = co_await client.call(send);
    // `self` must be tested first: if the model was deleted during the wait, reading m_disposed
    // would touch freed memory.
    if (!self || m_disposed)
        co_return;
    if (answer.isFailure()) {
        setLoading(key, false);
        notify();
        const std::optional<std::string> message = answer.error()->message();
        Q_EMIT errorRaised(QString::fromStdString(message.value_or(std::string())));
        co_return;
    }
    if (!answer.value() || answer.value()->job_key().job_id().empty()) {
        // No job to follow: the report would stay loading for ever.
        failExport(key);
        co_return;
    }
    const meta::RecordKey &form = m_formState.recordKey();
    const meta::RecordKey jobRecord(form.type(), form.objectKey(), std::nullopt, form.parentObjectKey(),
                                    form.typeParameter() + key.toStdString());
    // The loading mark stays on after this. onJobStoreUpdate takes it off if the job fails, and
    // the export does so after a completed one.
    record::monitorJob(answer.value()->job_key(), jobRecord);
}

void WorkOrderReport::failExport(const QString &key)
{
    setLoading(key, false);
    m_errors[key] = failExportText();
    notify();
}

// Works in two passes over the held jobs: the first turns each status into texts and marks, the
// second looks for a finished result to export. Listeners are told in between, before an export
// starts.
void WorkOrderReport::onJobStoreUpdate()
{
    if (m_disposed)
        return;
    const std::vector<miravolt_api::JobState> jobs = m_jobMonitorStore->forType(miravolt_api::JobType_PreviewWorkOrder);
    std::set<QString> keys;
    for (const miravolt_api::JobState &job : jobs)
        if (job.creation_details().has_preview_work_order())
            keys.insert(keyOf(job));
    // The busy marks and the wait bar follow the held jobs, so a changed set is told too.
    bool matched = keys != m_jobReportKeys;
    m_jobReportKeys = std::move(keys);

    const int action = actionId();
    for (const miravolt_api::JobState &job : jobs) {
        if (!isPreviewOf(job, action))
            continue;
        const QString key = keyOf(job);
        switch (job.progress().status()) {
        case miravolt_api::JobStatus_Queued:
            m_messages[key] = getTextMessage(0);
            matched = true;
            break;
        case miravolt_api::JobStatus_Processing:
            m_messages[key] = getTextMessage(timeBasedPercent(timeOf(job.creation_details().created()), meta::clock().now()));
            matched = true;
            break;
        case miravolt_api::JobStatus_CompletedWithError: {
            const QString text = QString::fromStdString(job.result().error().error().value()) + contactSuffix();
            m_errors[key] = text;
            setLoading(key, false);
            matched = true;
            // The store tells of the job on every poll: its error is shown once.
            if (m_reportedFailures.insert(job.job_key().job_id()).second)
                Q_EMIT errorRaised(text);
            break;
        }
        case miravolt_api::JobStatus_Completed:
            m_messages[key] = getTextMessage(50);
            m_errors[key] = QString();
            matched = true;
            break;
        default:
            break;
        }
    }
    if (matched)
        notify();

    for (const miravolt_api::JobState &job : jobs) {
        if (!job.has_result() || !isPreviewOf(job, action) ||
            !job.creation_details().preview_work_order().has_previewworkorderembededresult())
            continue;
        // The first time a finished job is seen is its time, however often the store repeats it.
        const auto seen = m_finishedJobTimes.try_emplace(job.job_key().job_id(), meta::clock().now());
        // The new entry has no file, even for a job seen before; onJobStateMapChanged puts a known
        // one back from m_pdfFiles. Keeping the first time matters because the form's five-minute
        // check counts from it, and a fresh time on each poll would keep the preview young for
        // ever.
        std::map<QString, JobStateWithTime> states = m_jobStates;
        states[keyOf(job)] = JobStateWithTime{job.creation_details().preview_work_order().previewworkorderembededresult(),
                                              seen.first->second, std::nullopt};
        setJobStates(std::move(states));
        break;
    }
}

void WorkOrderReport::setJobStates(std::map<QString, JobStateWithTime> states)
{
    m_jobStates = std::move(states);
    onJobStateMapChanged();
}

void WorkOrderReport::onJobStateMapChanged()
{
    // For a key exported before, the file comes from m_pdfFiles and no second export starts.
    // Others are exported without being awaited, so the loop goes on at the export's first wait;
    // `self` covers a model deleted in the meantime.
    QPointer<WorkOrderReport> self(this);
    for (auto &[key, state] : m_jobStates) {
        if (state.file)
            continue;
        if (const auto file = m_pdfFiles.find(key); file != m_pdfFiles.end()) {
            state.file = file->second;
            notify();
        } else {
            setLoading(key, true);
            notify();
            exportReport(key);
            if (!self)
                return;
        }
    }
}

// Shared by the timer callback and both export callbacks. The flag covers a tick that still fires
// after stop, which would otherwise arm the next one.
struct WorkOrderReport::Ticker {
    bool stopped = false;
    meta::Timer timer;

    void stop()
    {
        stopped = true;
        if (timer)
            timer->cancel();
    }
};

// Each tick arms the next one a second later. `start` stays fixed, so 4 seconds into the export
// give 4 / 10 * 45 + 50 = 68; from 10 seconds on the text stands at 95 until the export ends.
void WorkOrderReport::tick(const QString &key, const QDateTime &start, std::shared_ptr<Ticker> ticker)
{
    ticker->timer = meta::runAfter(1s, this, [this, key, start, ticker] {
        if (ticker->stopped || m_disposed)
            return;
        m_messages[key] = getTextMessage(timeBasedPercent(start, meta::clock().now(), 10, 50, 95));
        notify();
        tick(key, start, ticker);
    });
}

// The key is taken by value because the coroutine can outlive the call, and the map that holds the
// caller's key may be replaced meanwhile.
QCoro::Task<> WorkOrderReport::exportReport(QString key)
{
    const auto entry = m_jobStates.find(key);
    if (entry == m_jobStates.end() || entry->second.result.accesstoken().empty() ||
        entry->second.result.workspaceid().empty() || entry->second.result.reportid().empty()) {
        failExport(key);
        co_return;
    }
    const miravolt_api::PreviewWorkOrderEmbededResult result = entry->second.result;
    const auto stopped = std::make_shared<Ticker>();
    tick(key, meta::clock().now(), stopped);

    QPointer<WorkOrderReport> self(this);
    ReportExportService *service = m_exportService.get();
    const ReportExportRequest request{QString::fromStdString(result.accesstoken()), key,
                                      QString::fromStdString(result.workspaceid()),
                                      QString::fromStdString(result.reportid())};
    const ReportExportService::ErrorCallback onError = [this, self, key, stopped](const QString &text) {
        // The ticker is a shared object of its own, so it can be stopped before the `self` test;
        // the model's members may be touched only after it.
        stopped->stop();
        if (!self)
            return;
        m_errors[key] = text;
        setLoading(key, false);
        notify();
        if (!m_disposed)
            Q_EMIT errorRaised(text);
    };
    const ReportExportService::SuccessCallback onSuccess = [this, self, key, stopped](const QString &file) {
        stopped->stop();
        if (!self)
            return;
        // Stored in both places: a later store update may replace the entry in m_jobStates, and
        // m_pdfFiles then gives the file back.
        m_pdfFiles[key] = file;
        if (const auto state = m_jobStates.find(key); state != m_jobStates.end())
            state->second.file = file;
        m_messages[key] = QStringLiteral("Report generated... (100%)");
        m_errors[key] = QString();
        setLoading(key, false);
        notify();
    };
    const ReportExportService::SaveFile save = [service, key](QByteArray bytes) {
        return service->savePdf(std::move(bytes), key);
    };
    co_await service->exportPdf(request, onError, onSuccess, save);
    // Covers an export that ends without calling either callback.
    stopped->stop();
}

// The space before the bracket goes too: "Report generated... (100%)" becomes "Report
// generated...". Text without a bracketed percentage comes back unchanged.
QString cleanMessage(const QString &message)
{
    static const QRegularExpression percentage(QStringLiteral("\\s*\\(\\d+%\\)"));
    return QString(message).remove(percentage);
}

// The order of the tests decides: the prompt if no format is chosen, then an error, which hides
// even an existing file, then the message while there is no file, and last the PDF.
PreviewContent previewContent(const WorkOrderReport &model, const std::optional<miravolt_api::Report> &report)
{
    if (!report)
        return {PreviewContent::Kind::Message, model.messageFor(QString()), {}};
    const QString key = reportKey(report);
    if (const QString error = model.errorFor(key); !error.isEmpty())
        return {PreviewContent::Kind::Error, error, {}};
    const auto entry = model.jobStates().find(key);
    if (entry == model.jobStates().end() || !entry->second.file)
        return {PreviewContent::Kind::Message, cleanMessage(model.messageFor(key)), {}};
    return {PreviewContent::Kind::Pdf, {}, *entry->second.file};
}

} // namespace actions

#include "moc_work_order_report.cpp"
