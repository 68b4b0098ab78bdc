#pragma once

// The records of document transfers: the uploader's and the downloader's own task records,
// and the transfer tasks the file transfer store keeps for the document screens. All are
// immutable values; an update answers a new one. Every text form writes an address without
// its query, so access tokens and blob-store signatures never reach a log or the console.

#include "miravolt_software/api_v4/documents.pb.h"

#include <QUrl>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace meta {
class Failure;
}

namespace documents {

enum class UploadTaskStatus { undefined, enqueued, running, complete, failed, canceled, paused };

// "undefined", "enqueued", …
std::string uploadTaskStatusName(UploadTaskStatus status);
// "UploadTaskStatus.complete".
std::string toString(UploadTaskStatus status);

// The downloader's status: a value over one integer. 1 enqueued, 2 running, 3 complete,
// 4 failed, 5 canceled, 6 paused; the downloader produces 1 to 4.
struct DownloadTaskStatus {
    int value = 0;

    static constexpr int enqueued = 1;
    static constexpr int running = 2;
    static constexpr int complete = 3;
    static constexpr int failed = 4;
    static constexpr int canceled = 5;
    static constexpr int paused = 6;

    friend bool operator==(const DownloadTaskStatus &, const DownloadTaskStatus &) = default;
};

// The name of a status value: "enqueued" … "paused", "undefined" for any other.
std::string downloadTaskStatusString(DownloadTaskStatus status);
// "DownloadTaskStatus(3)".
std::string toString(DownloadTaskStatus status);

// The address as text without its query and fragment.
std::string urlWithoutQuery(const QString &url);

// The same scheme, host and port (the scheme's default port when none is written).
bool sameOrigin(const QUrl &a, const QUrl &b);

// A new task id: the clock's milliseconds since the epoch in decimal, followed by "-" and a
// sequence number when an id of the same millisecond was handed out before.
std::string newTaskId();

// The uploader's record of one upload.
struct UploadTask {
    std::string taskId;
    UploadTaskStatus status = UploadTaskStatus::undefined;
    std::string error;
    int progress = 0;
    std::string method;
    QUrl url;
    std::string filename;
    std::string savedDir;
    std::string description;
    // The Document message in the protobuf runtime's JSON form keyed by field numbers.
    std::string documentJson;
    std::string contentType;

    // "UploadTask(taskId: …, status: …, progress: …, url: …, filename: …, savedDir: …"
    // then ", error: …" for an error, then ")".
    std::string toString() const;
};

// The downloader's record of one download.
struct DownloadTask {
    std::string taskId;
    DownloadTaskStatus status;
    int progress = 0;
    std::string url;
    std::string filename;
    std::string savedDir;
    // The document's CreateTime in whole seconds.
    std::int64_t timeCreated = 0;

    std::string toString() const;
};

// The one test of document identity: the same owner key, and either the same DocumentID
// above 0 or the same CreateTime seconds.
bool documentsAreEqual(const miravolt_api::Document &a, const miravolt_api::Document &b);

// What both task kinds share.
class FileTransferTask {
public:
    virtual ~FileTransferTask() = default;

    const std::string &taskId() const { return m_taskId; }
    const miravolt_api::Document &document() const { return m_document; }
    const std::string &method() const { return m_method; }
    const std::string &url() const { return m_url; }
    const std::string &savedDir() const { return m_savedDir; }
    const std::string &filename() const { return m_filename; }

    // savedDir + "/" + filename.
    std::string fullPath() const;
    // "DocumentTransfer(<owner key text>,<DocumentID>,<CreateTime seconds>.<nanos>)": the
    // whole create time, so two documents of one day keep their own entries.
    std::string key() const;

    // The same task id, or documents that documentsAreEqual.
    bool sameTransferAs(const FileTransferTask &other) const;

    virtual std::string toString() const = 0;

protected:
    FileTransferTask(std::string taskId, miravolt_api::Document document, std::string method, std::string url,
                     std::string savedDir, std::string filename);

private:
    std::string m_taskId;
    miravolt_api::Document m_document;
    std::string m_method;
    std::string m_url;
    std::string m_savedDir;
    std::string m_filename;
};

using FileTransferTaskPtr = std::shared_ptr<const FileTransferTask>;

class FileUploadTask final : public FileTransferTask {
public:
    using Headers = std::map<std::string, std::string>;

    // Throws std::invalid_argument when the task's documentJson yields no document of a
    // supported content type (an unreadable one is logged first).
    FileUploadTask(UploadTask uploadTask, Headers headers);

    const UploadTask &uploadTask() const { return m_uploadTask; }
    const Headers &headers() const { return m_headers; }
    UploadTaskStatus status() const { return m_uploadTask.status; }
    int progress() const { return m_uploadTask.progress; }

    FileUploadTask updateStatus(UploadTaskStatus status, int progress) const;
    FileUploadTask markAsCancelled() const;
    // Failed, with the failure's display text as error; the progress is kept.
    FileUploadTask markAsFailed(const meta::Failure &failure) const;

    // "FileUploadTask(<status name>,<progress>,<url> -> <savedDir>/<filename>)".
    std::string toString() const override;

private:
    FileUploadTask(UploadTask uploadTask, Headers headers, miravolt_api::Document document);

    UploadTask m_uploadTask;
    Headers m_headers;
};

class FileDownloadTask final : public FileTransferTask {
public:
    FileDownloadTask(miravolt_api::Document document, DownloadTask downloadTask);

    const DownloadTask &downloadTask() const { return m_downloadTask; }
    DownloadTaskStatus status() const { return m_downloadTask.status; }
    int progress() const { return m_downloadTask.progress; }

    // A copy with the status and progress; timeCreated read again from the document.
    FileDownloadTask updateStatus(DownloadTaskStatus status, int progress) const;

    // "FileDownloadTask(<status string>,<progress>,<savedDir>/<filename> -> <url>)".
    std::string toString() const override;

private:
    DownloadTask m_downloadTask;
};

// The document a task's documentJson describes, when it parses and its content type is
// supported; an unreadable text is logged as "Cached document data could not be used. Please
// reset storage".
std::optional<miravolt_api::Document> tryParseDocument(const std::string &documentJson);

// The success of an enqueue: queued, or already on the device at `path`.
struct FileTransferEnqueued {
    friend bool operator==(const FileTransferEnqueued &, const FileTransferEnqueued &) = default;
};
struct FileTransferComplete {
    QString path;
    friend bool operator==(const FileTransferComplete &, const FileTransferComplete &) = default;
};
using EnqueueFileTransferResult = std::variant<FileTransferEnqueued, FileTransferComplete>;

} // namespace documents
