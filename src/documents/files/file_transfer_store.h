#pragma once

// The file transfer store: the mirror of both transfer engines' tasks, by task id and by
// document, for the document screens. It polls the engines every 500 ms while a transfer is
// queued or running, tells its listeners (changed()) on every poll, after its actions and
// after a change of a task, and ends transfers: a completed upload clears its add-document
// command and announces the document on documentAddedQueue, a failed one marks the command
// failed, a cancelled one clears both; a finished download leaves the downloader (a failed
// one with its file) while the store keeps its final entry.

#include "documents/files/file_transfer_engines.h"
#include "documents/files/transfer_tasks.h"

#include "meta/runtime/clock.h"
#include "meta/runtime/store.h"

#include <QCoroTask>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace documents {

inline constexpr meta::Duration kTransferPollInterval = std::chrono::milliseconds(500);

// Task ids and keys to tasks, in insertion order.
using TaskEntries = std::vector<std::pair<std::string, FileTransferTaskPtr>>;

struct FileTransferState {
    TaskEntries tasksById;
    TaskEntries tasksByKey;
};

// The store's actions; an empty argument handles nothing.
extern const meta::Action<FileTransferTaskPtr> monitorTransfer;
extern const meta::Action<std::optional<std::string>> removeTransferForTaskId;
extern const meta::Action<std::optional<miravolt_api::Document>> removeTransferForDocument;
extern const meta::Action<std::optional<miravolt_api::ObjectKey>> removeTransfersForObject;

class FileTransferManager final : public meta::Store<FileTransferState> {
    Q_OBJECT

public:
    FileTransferManager(std::shared_ptr<FileUploader> uploader, std::shared_ptr<FileDownloader> downloader);
    ~FileTransferManager() override;

    // The store in force: the run's (made at first use over the installed engines), or the one
    // a test installed.
    static FileTransferManager &instance();

    // Once at start-up: takes the uploader's reports, then reloads downloads and uploads.
    QCoro::Task<void> initialize();
    bool initialized() const { return m_initialized; }
    // Reloads downloads, then uploads (the poll starts again when it stopped).
    QCoro::Task<void> update();

    template <typename T>
    std::shared_ptr<const T> get(const std::string &taskId) const
    {
        for (const auto &[id, task] : state().tasksById)
            if (id == taskId)
                return std::dynamic_pointer_cast<const T>(task);
        return nullptr;
    }
    // The tasks of kind T on the object, in task-id order.
    template <typename T>
    std::vector<std::shared_ptr<const T>> forObject(const miravolt_api::ObjectKey &key) const
    {
        std::vector<std::shared_ptr<const T>> found;
        for (const auto &[id, task] : state().tasksById)
            if (auto typed = std::dynamic_pointer_cast<const T>(task); typed && sameKey(task->document().objectkey(), key))
                found.push_back(std::move(typed));
        return found;
    }
    // The first task of kind T, in key order, of a document that documentsAreEqual.
    template <typename T>
    std::shared_ptr<const T> forDocument(const miravolt_api::Document &document) const
    {
        for (const auto &[key, task] : state().tasksByKey)
            if (auto typed = std::dynamic_pointer_cast<const T>(task); typed && documentsAreEqual(task->document(), document))
                return typed;
        return nullptr;
    }

    void removeTask(const FileTransferTask &task);
    QCoro::Task<void> completeDownload(std::shared_ptr<const FileDownloadTask> task);
    QCoro::Task<void> markAsCompleted(std::shared_ptr<const FileUploadTask> task);

    // The uploader's report of a task.
    void trackUploadProgress(const std::string &taskId, UploadTaskStatus status, int progress);

    bool pollTimerRunning() const { return m_pollTimer != nullptr; }
    FileUploader &uploader() { return *m_uploader; }
    FileDownloader &downloader() { return *m_downloader; }

private:
    static bool sameKey(const miravolt_api::ObjectKey &a, const miravolt_api::ObjectKey &b);

    bool onMonitorTransfer(const FileTransferTaskPtr &task);
    bool onRemoveForTaskId(const std::optional<std::string> &taskId);
    bool onRemoveForDocument(const std::optional<miravolt_api::Document> &document);
    bool onRemoveForObject(const std::optional<miravolt_api::ObjectKey> &key);
    // The engine of the task's kind drops it, then the store.
    void removeEntry(const FileTransferTaskPtr &task);
    // removeEntry of a task found; false for none.
    bool removeFound(const FileTransferTaskPtr &task);

    void addOrUpdate(const FileTransferTaskPtr &task);
    void loadUploadTasks();
    void loadDownloadTasks();
    void startPollTimer();
    void pollTasks();
    QCoro::Task<void> handleUploadTaskStatus(std::shared_ptr<const FileUploadTask> previous,
                                             std::shared_ptr<const FileUploadTask> next);
    // Whether the command's state was marked failed.
    bool markCommandFailed(const FileUploadTask &task);
    QCoro::Task<void> handleDownloadTaskStatus(std::shared_ptr<const FileDownloadTask> previous,
                                               std::shared_ptr<const FileDownloadTask> next);
    void clearTaskForDocument(const FileTransferTaskPtr &task, bool deleteFile);
    void cleanUpTask(const FileTransferTask &task, const std::vector<std::string> &ids, bool deleteFile);

    std::shared_ptr<FileUploader> m_uploader;
    std::shared_ptr<FileDownloader> m_downloader;
    meta::Timer m_pollTimer;
    bool m_initialized = false;

    friend class ScopedFileTransferManager;
};

inline FileTransferManager &fileTransfers()
{
    return FileTransferManager::instance();
}

inline constexpr meta::StoreToken<FileTransferManager> fileTransferManagerToken{&fileTransfers};

// The engines the run's store is made over; the built-in downloader and uploader unless
// installed before the store's first use.
void installFileUploader(std::shared_ptr<FileUploader> uploader);
void installFileDownloader(std::shared_ptr<FileDownloader> downloader);

// Installs a fresh store over the given engines for the lifetime of the object (tests).
class ScopedFileTransferManager {
public:
    ScopedFileTransferManager(std::shared_ptr<FileUploader> uploader, std::shared_ptr<FileDownloader> downloader);
    ~ScopedFileTransferManager();
    ScopedFileTransferManager(const ScopedFileTransferManager &) = delete;
    ScopedFileTransferManager &operator=(const ScopedFileTransferManager &) = delete;

    FileTransferManager &store() { return *m_store; }

private:
    std::unique_ptr<FileTransferManager> m_store;
    FileTransferManager *m_previous;
};

} // namespace documents
