#pragma once

// The client's own uploader: queued files go up one at a time, in queue order. A POST sends
// the file as a multipart form; a PUT sends it to a blob store in blocks of 4 MiB, each tried
// up to three times, and commits them with a block list carrying the file's MD5. Every change
// of a task is reported through the progress callback; a task is complete only once the
// server has taken the whole file (the POST's answer, the committed block list).

#include "documents/files/file_transfer_engines.h"

#include "api/http/to_document_url.h"
#include "meta/results/failure.h"
#include "meta/results/result.h"
#include "meta/runtime/clock.h"

#include <QObject>

#include <QCoroTask>

#include <chrono>
#include <optional>
#include <vector>

namespace api {
struct TransferResponse;
class TransferHttpClient;
}

namespace documents {

class BuiltInFileUploader final : public QObject, public FileUploader {
    Q_OBJECT

public:
    static constexpr qint64 kBlockSize = 4 * 1024 * 1024;
    static constexpr int kBlockAttempts = 3;
    // The wait before attempt n + 1 is n times this.
    static constexpr meta::Duration kBlockRetryStep = std::chrono::seconds(2);
    static constexpr std::chrono::milliseconds kBlockTimeout = std::chrono::minutes(30);

    // The API session `session` answers (the current session store's by default) decides
    // which addresses are the API server's, whose stored certificate chain they trust.
    explicit BuiltInFileUploader(api::ApiSessionOptionsProvider session = {});

    // Fails (std::invalid_argument) for a url that does not parse or a document of an
    // unsupported content type.
    std::string enqueue(const miravolt_api::Document &document, const std::string &filename,
                        const FileUploadTask::Headers &headers, const std::string &method,
                        const std::string &savedDir, const std::string &url) override;
    // Fails (std::invalid_argument "no task with id <id> found") for a task not listed.
    std::string retry(const std::string &taskId) override;
    void remove(bool deleteFile, const std::string &taskId) override;
    std::vector<FileUploadTask> loadTasks() const override { return m_tasks; }
    void setProgressCallback(UploadProgressCallback callback) override { m_callback = std::move(callback); }

    bool busy() const { return m_currentTask.has_value(); }

    // The block id of the block at `index`: its index as ten decimal digits (the raw id), in
    // Base64.
    static QByteArray rawBlockId(int index);
    static QByteArray blockId(int index);

private:
    struct Sending;

    QCoro::Task<void> schedule(std::string taskId);
    QCoro::Task<void> perform(FileUploadTask task);
    QCoro::Task<meta::Result<api::TransferResponse>> sendMultipart(const api::TransferHttpClient &client,
                                                                   const FileUploadTask &task, Sending &sending);
    QCoro::Task<meta::Result<api::TransferResponse>> sendBlocks(const api::TransferHttpClient &client,
                                                                const FileUploadTask &task, Sending &sending);
    QCoro::Task<meta::Result<api::TransferResponse>> sendBlock(const api::TransferHttpClient &client,
                                                               const FileUploadTask &task, Sending &sending,
                                                               int index, qint64 offset, qint64 end, int attempt);
    QCoro::Task<meta::Result<api::TransferResponse>> commitBlockList(const api::TransferHttpClient &client,
                                                                     const FileUploadTask &task, Sending &sending,
                                                                     int blocks);

    void setTaskStatus(const FileUploadTask &task, const meta::FailurePtr &error = {});
    void report(const FileUploadTask &task) const;

    api::ApiSessionOptionsProvider m_session;
    std::vector<FileUploadTask> m_tasks;
    UploadProgressCallback m_callback;
    std::optional<std::string> m_currentTask;
    // The running task once it was removed or replaced by a retry: its later changes are no
    // longer listed or reported.
    bool m_currentRemoved = false;
};

} // namespace documents
