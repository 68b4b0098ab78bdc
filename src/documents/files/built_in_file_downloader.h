#pragma once

// The client's own downloader: queued documents are fetched one at a time, in queue order,
// straight into their file (nothing of a failed or cut-off answer stays on disk).

#include "documents/files/file_transfer_engines.h"

#include "api/http/to_document_url.h"

#include <QObject>

#include <QCoroTask>

#include <optional>
#include <vector>

namespace documents {

class BuiltInFileDownloader final : public QObject, public FileDownloader {
    Q_OBJECT

public:
    // The downloads trust what the API session `session` answers trusts (the current session
    // store's by default).
    explicit BuiltInFileDownloader(api::ApiSessionOptionsProvider session = {});

    std::string enqueue(const miravolt_api::Document &document, const std::string &filename,
                        const std::string &savedDir, const std::string &url) override;
    void remove(bool deleteFile, const std::string &taskId) override;
    std::vector<FileDownloadTask> loadTasks() const override { return m_tasks; }

    bool busy() const { return m_currentTask.has_value(); }

    // The progress written while the answer announces no length.
    static constexpr int kIndeterminateProgress = -1;

private:
    QCoro::Task<void> schedule();
    QCoro::Task<void> perform(FileDownloadTask task);
    void setStatus(const FileDownloadTask &task, DownloadTaskStatus status, std::optional<int> progress = {});

    api::ApiSessionOptionsProvider m_session;
    std::vector<FileDownloadTask> m_tasks;
    std::optional<std::string> m_currentTask;
};

// The address provider of the current session store's API session.
api::ApiSessionOptionsProvider currentSessionOptions();

} // namespace documents
