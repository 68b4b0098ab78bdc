/*
 * Keeps a list of uploads and downloads in step with the two transfer engines and acts when a
 * transfer ends. Tasks come in from the uploader's reports, a poll timer and the monitorTransfer
 * action; addOrUpdate stores a task and, when it replaces an entry of the same kind, hands both to
 * a status handler. An ended upload clears or fails its document's command record, while an ended
 * download is taken off its engine. The state is two lists, by task id and by key, edited in a
 * copy and set together. Upload reports arrive only after initialize() has run.
 */
#include "documents/files/file_transfer_store.h"

#include "documents/files/built_in_file_downloader.h"
#include "documents/files/built_in_file_uploader.h"
#include "documents/files/document_queues.h"
#include "documents/files/document_records.h"

#include "api/client/miravolt_api_client.h"
#include "api/document_service_client.h"
#include "api/signin/current_api_client.h"
#include "meta/log/console.h"
#include "meta/log/logging_client.h"
#include "meta/results/err.h"
#include "meta/records/record_state.h"
#include "store/record_store.h"

#include <QPointer>

#include <algorithm>
#include <stdexcept>

namespace documents {

const meta::Action<FileTransferTaskPtr> monitorTransfer("monitorTransfer");
const meta::Action<std::optional<std::string>> removeTransferForTaskId("removeTransferForTaskId");
const meta::Action<std::optional<miravolt_api::Document>> removeTransferForDocument("removeTransferForDocument");
const meta::Action<std::optional<miravolt_api::ObjectKey>> removeTransfersForObject("removeTransfersForObject");

namespace {

// The store that instance() answers. A scoped store takes this place for its lifetime; the pointer
// itself owns nothing.
FileTransferManager *g_installed = nullptr;

std::shared_ptr<FileUploader> &installedUploader()
{
    static std::shared_ptr<FileUploader> uploader;
    return uploader;
}

std::shared_ptr<FileDownloader> &installedDownloader()
{
    static std::shared_ptr<FileDownloader> downloader;
    return downloader;
}

void eraseId(TaskEntries &entries, const std::string &id)
{
    std::erase_if(entries, [&](const auto &entry) { return entry.first == id; });
}

// Replaces the task of an existing id in place, so the entry keeps its position; an unknown id
// goes to the end.
void put(TaskEntries &entries, const std::string &id, FileTransferTaskPtr task)
{
    for (auto &entry : entries) {
        if (entry.first == id) {
            entry.second = std::move(task);
            return;
        }
    }
    entries.emplace_back(id, std::move(task));
}

} // namespace

// Takes effect only if it comes before instance() creates the store, which keeps the engines it
// was built with. The same holds for the downloader.
void installFileUploader(std::shared_ptr<FileUploader> uploader)
{
    installedUploader() = std::move(uploader);
}

void installFileDownloader(std::shared_ptr<FileDownloader> downloader)
{
    installedDownloader() = std::move(downloader);
}

FileTransferManager::FileTransferManager(std::shared_ptr<FileUploader> uploader,
                                         std::shared_ptr<FileDownloader> downloader)
    : meta::Store<FileTransferState>(FileTransferState{})
    , m_uploader(std::move(uploader))
    , m_downloader(std::move(downloader))
{
    onConditional(monitorTransfer, [this](const FileTransferTaskPtr &task) { return onMonitorTransfer(task); });
    onConditional(removeTransferForTaskId, [this](const std::optional<std::string> &id) { return onRemoveForTaskId(id); });
    onConditional(removeTransferForDocument,
                  [this](const std::optional<miravolt_api::Document> &document) { return onRemoveForDocument(document); });
    onConditional(removeTransfersForObject,
                  [this](const std::optional<miravolt_api::ObjectKey> &key) { return onRemoveForObject(key); });
}

FileTransferManager::~FileTransferManager()
{
    // The timer's callback holds a plain this pointer, so it must not fire after this point.
    if (m_pollTimer)
        m_pollTimer->cancel();
    // The uploader is shared and may outlive the store, so it gives up the callback. A store that
    // was never initialized set none and leaves the uploader's callback alone.
    if (m_initialized)
        m_uploader->setProgressCallback({});
    if (g_installed == this)
        g_installed = nullptr;
}

// Creates the store on first use, with the built-in engine for whichever kind was not installed.
// It does not call initialize(), so a caller that needs the upload reports has to.
FileTransferManager &FileTransferManager::instance()
{
    if (!g_installed) {
        if (!installedUploader())
            installedUploader() = std::make_shared<BuiltInFileUploader>();
        if (!installedDownloader())
            installedDownloader() = std::make_shared<BuiltInFileDownloader>();
        g_installed = new FileTransferManager(installedUploader(), installedDownloader());
    }
    return *g_installed;
}

// Compares the serialized bytes, so two keys match only when the same fields are set to the same
// values.
bool FileTransferManager::sameKey(const miravolt_api::ObjectKey &a, const miravolt_api::ObjectKey &b)
{
    return a.SerializeAsString() == b.SerializeAsString();
}

QCoro::Task<void> FileTransferManager::initialize()
{
    // The callback is set before the first load, so a change during loading is reported too. The
    // guarded pointer turns a report that comes after the store's end into a no-op.
    const QPointer<FileTransferManager> self(this);
    m_uploader->setProgressCallback([self](const std::string &taskId, UploadTaskStatus status, int progress) {
        if (self)
            self->trackUploadProgress(taskId, status, progress);
    });
    m_initialized = true;
    loadDownloadTasks();
    loadUploadTasks();
    co_return;
}

// Nothing here suspends and a QCoro task starts at once, so both loads are done when the call
// returns and the caller may drop the task.
QCoro::Task<void> FileTransferManager::update()
{
    loadDownloadTasks();
    loadUploadTasks();
    co_return;
}

// Stores the task under its id and its key. Two tasks with different ids but one key leave two
// entries by id and a single one by key, which holds the task stored last. An updated task moves
// to the end of the list by id but keeps its place in the list by key.
void FileTransferManager::addOrUpdate(const FileTransferTaskPtr &task)
{
    FileTransferState next = state();
    FileTransferTaskPtr previous;
    for (const auto &[id, entry] : next.tasksById)
        if (id == task->taskId())
            previous = entry;
    eraseId(next.tasksById, task->taskId());
    next.tasksById.emplace_back(task->taskId(), task);
    put(next.tasksByKey, task->key(), task);
    // Set before the handlers run, because they look the task up in the state and may remove it
    // again.
    setState(std::move(next));

    // A task seen for the first time has no previous entry; the cast of null gives null, and no
    // handler runs.
    const auto previousUpload = std::dynamic_pointer_cast<const FileUploadTask>(previous);
    const auto nextUpload = std::dynamic_pointer_cast<const FileUploadTask>(task);
    if (previousUpload && nextUpload) {
        handleUploadTaskStatus(previousUpload, nextUpload);
        return;
    }
    const auto previousDownload = std::dynamic_pointer_cast<const FileDownloadTask>(previous);
    const auto nextDownload = std::dynamic_pointer_cast<const FileDownloadTask>(task);
    if (previousDownload && nextDownload)
        handleDownloadTaskStatus(previousDownload, nextDownload);
}

// Replaces the stored uploads with the engine's list, so an upload the engine has dropped
// disappears here as well. Downloads in the state are left as they are.
void FileTransferManager::loadUploadTasks()
{
    const std::vector<FileUploadTask> loaded = m_uploader->loadTasks();
    FileTransferState next = state();
    // Kept because the uploads are erased from the state below: addOrUpdate then finds no previous
    // entry and runs no handler, so status changes have to be found against this list.
    std::vector<std::shared_ptr<const FileUploadTask>> before;
    for (const auto &[id, task] : next.tasksById)
        if (auto upload = std::dynamic_pointer_cast<const FileUploadTask>(task))
            before.push_back(std::move(upload));
    const auto isUpload = [](const auto &entry) { return bool(std::dynamic_pointer_cast<const FileUploadTask>(entry.second)); };
    std::erase_if(next.tasksById, isUpload);
    std::erase_if(next.tasksByKey, isUpload);
    setState(std::move(next));
    std::vector<std::pair<std::shared_ptr<const FileUploadTask>, std::shared_ptr<const FileUploadTask>>> ended;
    for (const FileUploadTask &task : loaded) {
        auto shared = std::make_shared<const FileUploadTask>(task);
        addOrUpdate(shared);
        // A reload is how a new status reaches the store, so an upload that failed or was
        // cancelled since the last one is ended here; a completion waits for the report that
        // repeats it (the server's answer).
        const auto previous = std::find_if(before.begin(), before.end(),
                                           [&](const auto &p) { return p->taskId() == task.taskId(); });
        const bool ends = task.status() == UploadTaskStatus::failed || task.status() == UploadTaskStatus::canceled;
        // An upload that had already failed when it was first loaded has no earlier status to
        // compare with and is not ended again.
        if (ends && previous != before.end() && (*previous)->status() != task.status())
            ended.emplace_back(*previous, shared);
    }
    // Run after the whole list is stored. A cancellation removes its transfer from the state, and
    // a later turn of the loop above could otherwise put an entry of that transfer back.
    for (const auto &[previous, task] : ended)
        handleUploadTaskStatus(previous, task);
    startPollTimer();
}

// Unlike uploads, stored downloads are not erased first. A finished one is removed from the engine
// but stays listed here with its last status until it is removed explicitly. The loop runs over
// the engine's copy, so handlers may remove tasks from the engine meanwhile.
void FileTransferManager::loadDownloadTasks()
{
    for (const FileDownloadTask &task : m_downloader->loadTasks())
        addOrUpdate(std::make_shared<const FileDownloadTask>(task));
    startPollTimer();
}

// At most one timer is pending, so repeated loads do not add ticks. Since every load starts it,
// one poll follows even when nothing is being transferred; that poll then lets the timer rest.
void FileTransferManager::startPollTimer()
{
    if (m_pollTimer)
        return;
    m_pollTimer = meta::runAfter(kTransferPollInterval, this, [this] {
        // Cleared before polling, otherwise startPollTimer would take the fired timer for a
        // pending one and polling would stop after one tick.
        m_pollTimer.reset();
        pollTasks();
    });
}

void FileTransferManager::pollTasks()
{
    // Both flags are settled before either load, since the loads replace the state that this loop
    // walks through.
    bool uploading = false;
    bool downloading = false;
    for (const auto &[id, task] : state().tasksById) {
        if (auto upload = std::dynamic_pointer_cast<const FileUploadTask>(task))
            uploading = uploading || upload->status() == UploadTaskStatus::running
                || upload->status() == UploadTaskStatus::enqueued;
        if (auto download = std::dynamic_pointer_cast<const FileDownloadTask>(task))
            downloading = downloading || download->status().value == DownloadTaskStatus::running
                || download->status().value == DownloadTaskStatus::enqueued;
    }
    // The next tick is due 500 ms after this one while a transfer waits or runs.
    if (uploading || downloading)
        startPollTimer();
    if (uploading)
        loadUploadTasks();
    if (downloading)
        loadDownloadTasks();
    Q_EMIT changed();
}

// A report for a task that is not listed is dropped. With an unchanged status only the progress is
// stored; a new status reloads the uploads, because the report carries no error text. A running
// upload that reports complete twice is thus stored as complete by the first report and finished
// by the second, through addOrUpdate.
void FileTransferManager::trackUploadProgress(const std::string &taskId, UploadTaskStatus status, int progress)
{
    const std::shared_ptr<const FileUploadTask> stored = get<FileUploadTask>(taskId);
    if (!stored)
        return;
    if (stored->status() == status)
        addOrUpdate(std::make_shared<const FileUploadTask>(stored->updateStatus(status, progress)));
    else
        loadUploadTasks();
}

QCoro::Task<void> FileTransferManager::handleUploadTaskStatus(std::shared_ptr<const FileUploadTask> previous,
                                                              std::shared_ptr<const FileUploadTask> next)
{
    // The completed case may wait for the server, and the store can be destroyed meanwhile, so the
    // change flag is computed beforehand and the signal is sent only if the store still lives.
    const QPointer<FileTransferManager> self(this);
    const bool changed = previous->status() != next->status() || previous->progress() != next->progress();
    switch (next->status()) {
    case UploadTaskStatus::complete:
        co_await markAsCompleted(next);
        break;
    case UploadTaskStatus::failed:
        // Without a command record to carry the error, the handler stops here and sends no signal;
        // the failed task stays listed.
        if (!markCommandFailed(*next))
            co_return;
        break;
    case UploadTaskStatus::canceled:
        if (const std::optional<meta::RecordKey> key = documentToRecordKey(next->document()))
            store::clearRecordState.dispatch(*key);
        // A cancelled upload takes its local file along, whereas a completed one keeps it.
        clearTaskForDocument(next, true);
        break;
    default:
        break;
    }
    if (changed && self)
        Q_EMIT self->changed();
}

// Puts the upload's error on the document's command record. Answers false, changing nothing, when
// the task is no longer listed, the document yields no key, or the record is absent or not a
// command.
bool FileTransferManager::markCommandFailed(const FileUploadTask &task)
{
    if (!get<FileTransferTask>(task.taskId()))
        return false;
    const std::optional<meta::RecordKey> key = documentToRecordKey(task.document());
    if (!key)
        return false;
    const meta::RecordStatePtr command = store::RecordStore::instance().get(*key);
    if (!command || command->kind() != meta::RecordState::Kind::Command)
        return false;
    const std::string text = task.uploadTask().error.empty() ? std::string("upload failed") : task.uploadTask().error;
    // Shown to the user on the command's form, so not as a cancellation, which error dialogs
    // leave out.
    const meta::Err failure(meta::ErrStatusCode::unhandled, text);
    // The active operation is cleared in the same step, so the record does not show the failure
    // and a running operation together.
    store::setRecordState.dispatch(
        command->setActiveOpState(std::nullopt)->businessRuleViolation(std::make_shared<const meta::Err>(failure)));
    meta::debugLog()(meta::Result<>(failure));
    return true;
}

QCoro::Task<void> FileTransferManager::handleDownloadTaskStatus(std::shared_ptr<const FileDownloadTask> previous,
                                                                std::shared_ptr<const FileDownloadTask> next)
{
    const QPointer<FileTransferManager> self(this);
    const bool changed = previous->status() != next->status() || previous->progress() != next->progress();
    meta::consolePrint("Updating file transfer task: ID: " + std::to_string(next->document().documentid())
                       + " createTime: " + std::to_string(next->document().createtime().seconds())
                       + " progress: " + std::to_string(next->progress()));
    co_await completeDownload(next);
    if (changed && self)
        Q_EMIT self->changed();
}

// Acts on the three final statuses and ignores the others. Failed and cancelled downloads lose
// their file; a complete one leaves only the engine's list.
QCoro::Task<void> FileTransferManager::completeDownload(std::shared_ptr<const FileDownloadTask> task)
{
    const int value = task->status().value;
    const bool deleteFile = value == DownloadTaskStatus::failed || value == DownloadTaskStatus::canceled;
    if (value == DownloadTaskStatus::complete || deleteFile) {
        meta::consolePrint(task->toString());
        m_downloader->remove(deleteFile, task->taskId());
    }
    co_return;
}

// Ends a completed upload: the command record goes first, then the task, and only then do
// listeners hear of the document. As the task is off the list by then, a further report of the
// same completion is dropped and the document is announced once.
QCoro::Task<void> FileTransferManager::markAsCompleted(std::shared_ptr<const FileUploadTask> task)
{
    if (const std::optional<meta::RecordKey> key = documentToRecordKey(task->document()))
        store::clearRecordState.dispatch(*key);
    clearTaskForDocument(task, false);
    miravolt_api::Document added = task->document();
    // Listeners get the document without its upload status; the record key above was taken from
    // the task's own copy, which still has it.
    added.clear_uploadstatus();
    documentAddedQueue().add(added);
    if (!QString::fromStdString(added.link()).toLower().startsWith(QLatin1String("trim://")))
        co_return;
    miravolt_api::GetDocumentsQuery query;
    *query.mutable_objectkey() = added.objectkey();
    const auto call = [query](const api::Api &api) { return api.documents().getDocuments(query); };
    QCoro::Task<meta::Result<miravolt_api::GetDocumentsResult>> asking = api::currentApiClient().call(call);
    // From here on no member is used, since the store may be gone when the answer comes. The
    // answer is only logged, and a failure does not undo the completion.
    const meta::Result<miravolt_api::GetDocumentsResult> answer = co_await std::move(asking);
    if (answer.isSuccess())
        meta::debugLog().info("Refreshed document list after TRIM upload, found "
                              + std::to_string(answer.value() ? answer.value()->documents_size() : 0) + " documents");
    else
        meta::debugLog().info("Failed to refresh documents after TRIM upload: " + answer.error()->toString());
}

// Removes every entry of the same transfer, not just the given task, so several tasks for one
// transfer go together.
void FileTransferManager::clearTaskForDocument(const FileTransferTaskPtr &task, bool deleteFile)
{
    FileTransferState next = state();
    std::vector<std::string> ids;
    const auto collect = [&](TaskEntries &entries) {
        std::erase_if(entries, [&](const auto &entry) {
            if (!entry.second->sameTransferAs(*task))
                return false;
            // A task usually stands in both lists; its id is collected once so that the engine is
            // asked once.
            if (std::find(ids.begin(), ids.end(), entry.second->taskId()) == ids.end())
                ids.push_back(entry.second->taskId());
            return true;
        });
    };
    collect(next.tasksById);
    collect(next.tasksByKey);
    // Set before the engine is called: the uploader reports a removed task as cancelled, and
    // trackUploadProgress ignores that report only because the task is no longer listed.
    setState(std::move(next));
    cleanUpTask(*task, ids, deleteFile);
}

void FileTransferManager::cleanUpTask(const FileTransferTask &task, const std::vector<std::string> &ids,
                                      bool deleteFile)
{
    const bool download = dynamic_cast<const FileDownloadTask *>(&task) != nullptr;
    for (const std::string &id : ids) {
        if (download)
            m_downloader->remove(deleteFile, id);
        else
            m_uploader->remove(deleteFile, id);
    }
}

void FileTransferManager::removeEntry(const FileTransferTaskPtr &task)
{
    // The engine goes first, and the state is copied afterwards. The cancellation report can
    // reload the uploads during this call, and a copy taken earlier would overwrite the result.
    cleanUpTask(*task, {task->taskId()}, false);
    FileTransferState next = state();
    eraseId(next.tasksById, task->taskId());
    eraseId(next.tasksByKey, task->key());
    setState(std::move(next));
}

// Goes through the action, so it takes the same path as a removal asked for elsewhere.
void FileTransferManager::removeTask(const FileTransferTask &task)
{
    removeTransferForTaskId.dispatch(std::optional<std::string>(task.taskId()));
}

bool FileTransferManager::onMonitorTransfer(const FileTransferTaskPtr &task)
{
    if (task)
        addOrUpdate(task);
    return true;
}

bool FileTransferManager::onRemoveForTaskId(const std::optional<std::string> &taskId)
{
    return taskId && removeFound(get<FileTransferTask>(*taskId));
}

bool FileTransferManager::onRemoveForDocument(const std::optional<miravolt_api::Document> &document)
{
    return document && removeFound(forDocument<FileTransferTask>(*document));
}

// The removals by task id and by document end here; the result tells whether there was a task to
// remove.
bool FileTransferManager::removeFound(const FileTransferTaskPtr &task)
{
    if (!task)
        return false;
    removeEntry(task);
    return true;
}

bool FileTransferManager::onRemoveForObject(const std::optional<miravolt_api::ObjectKey> &key)
{
    if (!key)
        return false;
    // Collected before the first removal, because removeEntry replaces the state; the shared
    // pointers keep the tasks alive meanwhile.
    const std::vector<std::shared_ptr<const FileTransferTask>> tasks = forObject<FileTransferTask>(*key);
    for (const auto &task : tasks)
        removeEntry(task);
    return !tasks.empty();
}

// Remembers the store it displaces and puts it back at the end, so nested scopes must end in
// reverse order of their creation.
ScopedFileTransferManager::ScopedFileTransferManager(std::shared_ptr<FileUploader> uploader,
                                                     std::shared_ptr<FileDownloader> downloader)
    : m_store(std::make_unique<FileTransferManager>(std::move(uploader), std::move(downloader)))
    , m_previous(g_installed)
{
    g_installed = m_store.get();
}

ScopedFileTransferManager::~ScopedFileTransferManager()
{
    // Done before the member store is destroyed: its destructor then finds another pointer
    // installed and does not reset it to null.
    g_installed = m_previous;
}

} // namespace documents

#include "moc_file_transfer_store.cpp"
