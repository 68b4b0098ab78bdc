/*
 * Follows one document through its file transfers and server jobs, turns them into a status, text,
 * progress and error, and opens the document on request. viewDocument() stores the open options,
 * and while they are set an opening is pending. A records-management document first needs a
 * generated link: either the answer brings it, or a download job is followed and its completion
 * asks again. Transfer and job signals write the same fields, so the latest one wins, and
 * resetState() returns to idle and drops any pending opening.
 */
#include "documents/document_model.h"

#include "documents/document_actions.h"
#include "documents/files/document_records.h"
#include "documents/files/file_transfer_store.h"

#include "record/controller_seams.h"
#include "record/job_monitor.h"

#include "api/client/miravolt_api_client.h"
#include "api/document_service_client.h"
#include "api/signin/current_api_client.h"
#include "meta/results/err.h"

#include "miravolt_software/api_v4/jobs.pb.h"

namespace documents {

namespace {

using miravolt_api::JobState;

// Unset protobuf messages read as defaults, so a state without a result gives empty text here.
std::string jobErrorText(const JobState &state)
{
    return state.result().error().error().value();
}

// No value means the total is unknown, which also avoids dividing by zero. With 3 of 12 units done
// the result is 0.25.
std::optional<double> jobProgress(const JobState &state)
{
    const double total = state.progress().total_work();
    if (total <= 0)
        return std::nullopt;
    return state.progress().work_done() / total;
}

// Tells a real state from one that holds just a job key, which onJobsUpdated() must not take for a
// failure.
bool carriesMoreThanItsKey(const JobState &state)
{
    return state.has_creation_details() || state.has_progress() || state.has_result();
}

} // namespace

std::string toString(DocumentModelStatus status)
{
    switch (status) {
    case DocumentModelStatus::Queued:
        return "DocumentModelStatus.Queued";
    case DocumentModelStatus::Downloading:
        return "DocumentModelStatus.Downloading";
    case DocumentModelStatus::Uploading:
        return "DocumentModelStatus.Uploading";
    case DocumentModelStatus::Idle:
        // Idle leaves the switch and shares the final return with values outside the enum.
        break;
    }
    return "DocumentModelStatus.Idle";
}

bool isRecordsManagementLink(const std::string &link)
{
    return QString::fromStdString(link).toLower().startsWith(QStringLiteral("trim://"));
}

DocumentModel::DocumentModel(QWidget *context, miravolt_api::Document document, QObject *parent)
    : QObject(parent), m_context(context), m_document(std::move(document))
{
    // A document without a record key (no id, no create time) has no jobs to follow.
    if (const std::optional<meta::RecordKey> key = documentToRecordKey(m_document)) {
        m_monitor = record::makeJobMonitor(*key);
        connect(m_monitor.get(), &record::JobMonitor::changed, this, &DocumentModel::onJobsUpdated);
        // The monitor may already hold states, and no signal would announce those. Transfers are
        // not read here; they count from the store's next change.
        onJobsUpdated();
    }
    m_transfers = connect(&fileTransfers(), &meta::StoreBase::changed, this, &DocumentModel::onFileTransferTaskUpdated);
}

DocumentModel::~DocumentModel()
{
    dispose();
}

// May be called early and again by the destructor; the flag makes the second call do nothing. A
// request still being awaited checks the same flag before it touches the model.
void DocumentModel::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    if (m_monitor) {
        m_monitor->dispose();
        disconnect(m_monitor.get(), nullptr, this, nullptr);
    }
    disconnect(m_transfers);
}

QCoro::Task<void> DocumentModel::viewDocument(DocumentModelOpenOptions options)
{
    // A view request during a transfer or job is ignored, so the options of a pending opening are
    // not overwritten.
    if (m_status != DocumentModelStatus::Idle)
        co_return;
    // Set before either path, because openNow() reads allowDelete from it and the link path treats
    // an empty value as a cancelled opening.
    m_openOptions = options;
    if (shouldWaitForDocumentLink()) {
        co_await openOrMonitorDocument();
        co_return;
    }
    openNow(m_document);
    // For a container's document or an empty link the options stay set, so a download task that
    // completes later can still open it.
    if (m_document.objectkey().objecttype() != miravolt_api::ObjectType_DocumentContainer && !m_document.link().empty())
        resetState();
}

void DocumentModel::openNow(const miravolt_api::Document &document)
{
    documentActionServices().open(m_context, document, m_openOptions ? m_openOptions->allowDelete : false);
}

QCoro::Task<void> DocumentModel::openOrMonitorDocument()
{
    QPointer<DocumentModel> self(this);
    miravolt_api::GenerateDocumentLinkCommand command;
    *command.mutable_objectkey() = m_document.objectkey();
    command.set_documentid(m_document.documentid());
    QCoro::Task<meta::Result<miravolt_api::GenerateDocumentLinkResult>> asking = api::currentApiClient().call(
        [command](const api::Api &api) { return api.documents().generateDocumentLink(command); });
    const meta::Result<miravolt_api::GenerateDocumentLinkResult> answer = co_await std::move(asking);
    // The model may have been destroyed or disposed of during the request, so this check has to
    // come before any member is used.
    if (!self || m_disposed)
        co_return;
    if (answer.isFailure()) {
        resetState(answer.error());
        co_return;
    }
    const miravolt_api::GenerateDocumentLinkResult &result = *answer.value();
    if (!result.link().empty()) {
        // The options may have been dropped by resetState() while the answer was on its way; then
        // nobody is waiting for the document any more.
        if (!m_openOptions)
            co_return;
        // The generated link goes into the copy only. The model keeps its records-management link,
        // so the next view asks for a fresh one, while a newly learned content type is kept in
        // both.
        miravolt_api::Document copy = m_document;
        copy.set_link(result.link());
        if (const std::string &type = result.contenttype().value(); !type.empty()) {
            copy.set_contenttype(type);
            if (type != m_document.contenttype())
                m_document.set_contenttype(type);
        }
        openNow(copy);
        // A hyperlink is finished once opened. For other documents the options stay, and a
        // completed download task uses them to open the document.
        if (documentIsHyperlink(copy))
            resetState();
        co_return;
    }
    // No link yet, so the job named in the answer is followed. When the monitor reports a download
    // job as completed, onJobsUpdated() calls this method again.
    if (const std::optional<meta::RecordKey> key = documentToRecordKey(m_document))
        record::monitorJob(result.jobkey(), *key);
}

// Called without an argument it also clears an earlier error. Since it drops the open options,
// callers that still want to open must do so first.
void DocumentModel::resetState(meta::FailurePtr error)
{
    m_status = DocumentModelStatus::Idle;
    m_statusText.clear();
    m_progress = 0.0;
    m_error = std::move(error);
    m_openOptions.reset();
    Q_EMIT changed();
}

void DocumentModel::onFileTransferTaskUpdated()
{
    if (m_disposed)
        return;
    const FileTransferManager &transfers = fileTransfers();
    // An upload task takes precedence: while one exists for the document, its download task is not
    // looked at.
    if (const auto upload = transfers.forDocument<FileUploadTask>(m_document)) {
        switch (upload->status()) {
        case UploadTaskStatus::running:
            m_status = DocumentModelStatus::Uploading;
            m_statusText = "Uploading ...";
            // Tasks report percent and the model holds a fraction, so 45 becomes 0.45.
            m_progress = upload->progress() / 100.0;
            Q_EMIT changed();
            return;
        case UploadTaskStatus::complete:
            // No field changes, but listeners must ask again because uploadTaskStatus() stops
            // reporting a completed task and statusIcon() moves on to the job or the document.
            Q_EMIT changed();
            return;
        case UploadTaskStatus::failed: {
            const std::string &text = upload->uploadTask().error;
            resetState(std::make_shared<meta::Err>(meta::ErrStatusCode::unhandled, text.empty() ? "upload failed" : text));
            return;
        }
        default:
            resetState();
            return;
        }
    }
    if (const auto download = transfers.forDocument<FileDownloadTask>(m_document)) {
        switch (download->status().value) {
        case DownloadTaskStatus::complete:
            m_status = DocumentModelStatus::Idle;
            m_progress = 1.0;
            if (m_openOptions) {
                // Opening comes before the reset, which clears the options openNow() needs. The
                // reset in turn keeps the next store signal from opening the document again.
                openNow(m_document);
                resetState();
                return;
            }
            Q_EMIT changed();
            return;
        case DownloadTaskStatus::running:
            m_status = DocumentModelStatus::Downloading;
            m_statusText = "Downloading ...";
            m_progress = download->progress() / 100.0;
            Q_EMIT changed();
            return;
        default:
            resetState();
            return;
        }
    }
}

// Returns the first download or add job in the monitor's order, or null. The pointer refers to the
// monitor's own entry, so use it before the states can change.
const miravolt_api::JobState *DocumentModel::jobState() const
{
    if (!m_monitor)
        return nullptr;
    for (const JobState &state : m_monitor->jobStates()) {
        const miravolt_api::JobType type = state.job_key().job_type();
        if (type == miravolt_api::JobType_DownloadDocument || type == miravolt_api::JobType_AddDocument)
            return &state;
    }
    return nullptr;
}

void DocumentModel::onJobsUpdated()
{
    if (m_disposed)
        return;
    const JobState *found = jobState();
    if (!found)
        return;
    // A copy, so what follows does not depend on the monitor's entry staying as it is.
    const JobState state = *found;
    const bool download = state.job_key().job_type() == miravolt_api::JobType_DownloadDocument;
    switch (state.progress().status()) {
    case miravolt_api::JobStatus_Completed:
        m_status = DocumentModelStatus::Idle;
        m_progress = 1.0;
        m_statusText.clear();
        Q_EMIT changed();
        // Only a download job leads to an opening, and only if one is pending: the link that was
        // not ready before is requested again. A finished add job just goes idle.
        if (download && m_openOptions)
            openOrMonitorDocument();
        return;
    case miravolt_api::JobStatus_Processing:
        m_status = download ? DocumentModelStatus::Downloading : DocumentModelStatus::Uploading;
        m_progress = jobProgress(state);
        m_statusText = state.progress().status_description();
        Q_EMIT changed();
        return;
    case miravolt_api::JobStatus_Queued:
        m_status = DocumentModelStatus::Queued;
        // A queued download keeps the progress and text it had; only an add job takes them from
        // the queue entry.
        if (!download) {
            m_progress = jobProgress(state);
            m_statusText = state.progress().status_description();
        }
        Q_EMIT changed();
        return;
    default:
        break;
    }
    // Any other status counts as a failure, provided the state says more than its key.
    if (!carriesMoreThanItsKey(state))
        return;
    if (!download) {
        // After a failed add, the link falls back to the address given in the add command, if
        // there is one.
        if (state.creation_details().has_add_document() && !state.creation_details().add_document().address().empty())
            m_document.set_link(state.creation_details().add_document().address());
        // The error status also makes shouldWaitForDocumentLink() false, so viewing opens the
        // document directly instead of requesting a link.
        m_document.set_uploadstatus(miravolt_api::UploadStatus_Error);
    }
    resetState(std::make_shared<meta::Err>(meta::ErrStatusCode::invalid_argument, jobErrorText(state)));
}

bool DocumentModel::shouldWaitForDocumentLink() const
{
    return isRecordsManagementLink(m_document.link()) && m_document.uploadstatus() != miravolt_api::UploadStatus_Error;
}

std::optional<UploadTaskStatus> DocumentModel::uploadTaskStatus() const
{
    const auto upload = fileTransfers().forDocument<FileUploadTask>(m_document);
    if (!upload || upload->status() == UploadTaskStatus::complete)
        return std::nullopt;
    return upload->status();
}

// The most immediate source wins: an unfinished upload task, then a job, then the document's
// stored status. No icon is given when only a completed status is left.
std::optional<StatusIcon> DocumentModel::statusIcon() const
{
    if (const std::optional<UploadTaskStatus> status = uploadTaskStatus())
        return uploadTaskStatusIcon(*status);
    if (const JobState *state = jobState())
        return processingTaskStatusIcon(state->progress().status(), state->job_key().job_type(), jobErrorText(*state));
    if (m_document.uploadstatus() == miravolt_api::UploadStatus_Completed)
        return std::nullopt;
    return uploadStatusIcon(m_document.uploadstatus());
}

} // namespace documents

#include "moc_document_model.cpp"
