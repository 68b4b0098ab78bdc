/*
 * Builds the text forms, ids and identity tests of document transfers, and the task values that
 * wrap an upload or download record together with its document. An upload's document is parsed
 * from the record's JSON by the public constructor of FileUploadTask; the updates then hand the
 * parsed document on through the private one, so they neither parse again nor throw for bad JSON.
 * A download is given its document from outside. Updates copy the wrapped record, change the copy
 * and build a new task around it.
 */
#include "documents/files/transfer_tasks.h"

#include "meta/json/supported_content_type.h"
#include "meta/keys/object_key.h"
#include "meta/log/logging_client.h"
#include "meta/results/err.h"
#include "meta/results/errors.h"
#include "meta/runtime/clock.h"
#include "wire/forms/numbered_json.h"

#include <QDateTime>

#include <stdexcept>

namespace documents {

std::string uploadTaskStatusName(UploadTaskStatus status)
{
    // No default branch, so a compiler can warn when an enumerator is added without a name. The
    // return after the switch serves values outside the enumerators.
    switch (status) {
    case UploadTaskStatus::undefined:
        return "undefined";
    case UploadTaskStatus::enqueued:
        return "enqueued";
    case UploadTaskStatus::running:
        return "running";
    case UploadTaskStatus::complete:
        return "complete";
    case UploadTaskStatus::failed:
        return "failed";
    case UploadTaskStatus::canceled:
        return "canceled";
    case UploadTaskStatus::paused:
        return "paused";
    }
    return "undefined";
}

std::string toString(UploadTaskStatus status)
{
    return "UploadTaskStatus." + uploadTaskStatusName(status);
}

std::string downloadTaskStatusString(DownloadTaskStatus status)
{
    // The status holds a plain int, so the default branch is needed: it takes 0, the value of a
    // fresh record, and whatever number has no constant.
    switch (status.value) {
    case DownloadTaskStatus::enqueued:
        return "enqueued";
    case DownloadTaskStatus::running:
        return "running";
    case DownloadTaskStatus::complete:
        return "complete";
    case DownloadTaskStatus::failed:
        return "failed";
    case DownloadTaskStatus::canceled:
        return "canceled";
    case DownloadTaskStatus::paused:
        return "paused";
    default:
        return "undefined";
    }
}

std::string toString(DownloadTaskStatus status)
{
    return "DownloadTaskStatus(" + std::to_string(status.value) + ")";
}

std::string urlWithoutQuery(const QString &url)
{
    return QUrl(url).adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment).toString().toStdString();
}

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    // QUrl reports a port only when one is written, so the scheme's default is filled in before
    // comparing: an https address without a port equals the same host with :443. Schemes other
    // than https fall back to 80.
    const auto port = [](const QUrl &url) { return url.port(url.scheme() == QLatin1String("https") ? 443 : 80); };
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && port(a) == port(b);
}

// Ids stay apart within one millisecond through the two statics, which live across calls. Three
// calls at millisecond 5000 give "5000", "5000-1" and "5000-2"; the first call at 5001 resets the
// sequence and gives "5001".
std::string newTaskId()
{
    static std::int64_t lastMillisecond = -1;
    static int sequence = 0;
    const std::int64_t now = meta::clock().now().toMSecsSinceEpoch();
    std::string id = std::to_string(now);
    if (now == lastMillisecond) {
        // Incremented before use, so the first repeat gets 1 and the bare number stays with the
        // first id.
        id += "-" + std::to_string(++sequence);
    } else {
        lastMillisecond = now;
        sequence = 0;
    }
    return id;
}

std::string UploadTask::toString() const
{
    // The namespace is spelled out because the member toString hides the free functions of that
    // name.
    std::string text = "UploadTask(taskId: " + taskId + ", status: " + documents::toString(status)
        + ", progress: " + std::to_string(progress) + ", url: " + urlWithoutQuery(url.toString())
        + ", filename: " + filename + ", savedDir: " + savedDir;
    if (!error.empty())
        text += ", error: " + error;
    return text + ")";
}

std::string DownloadTask::toString() const
{
    return "DownloadTask(taskId: " + taskId + ", status: " + documents::toString(status)
        + ", progress: " + std::to_string(progress) + ", url: " + urlWithoutQuery(QString::fromStdString(url))
        + ", filename: " + filename + ", savedDir: " + savedDir + ", timeCreated: " + std::to_string(timeCreated)
        + ")";
}

bool documentsAreEqual(const miravolt_api::Document &a, const miravolt_api::Document &b)
{
    if (!meta::sameObjectKey(a.objectkey(), b.objectkey()))
        return false;
    // Two unset ids are both 0 and must not count as a match, hence the test above 0. Ids that
    // differ do not settle the matter; the create time below still decides.
    if (a.documentid() > 0 && a.documentid() == b.documentid())
        return true;
    // Whole seconds only, so 10.2 s and 10.9 s are the same document for one owner. This also lets
    // a document that has no id yet match its stored counterpart.
    return a.createtime().seconds() == b.createtime().seconds();
}

FileTransferTask::FileTransferTask(std::string taskId, miravolt_api::Document document, std::string method,
                                   std::string url, std::string savedDir, std::string filename)
    : m_taskId(std::move(taskId))
    , m_document(std::move(document))
    , m_method(std::move(method))
    , m_url(std::move(url))
    , m_savedDir(std::move(savedDir))
    , m_filename(std::move(filename))
{
}

std::string FileTransferTask::fullPath() const
{
    return m_savedDir + "/" + m_filename;
}

std::string FileTransferTask::key() const
{
    // Seconds and nanos are two integers joined by a dot, without padding: 12 s and 7 ns read
    // "12.7". The key is finer than sameTransferAs, which ignores the nanos.
    return "DocumentTransfer(" + meta::objectKeyString(m_document.objectkey()) + ","
        + std::to_string(m_document.documentid()) + "," + std::to_string(m_document.createtime().seconds()) + "."
        + std::to_string(m_document.createtime().nanos()) + ")";
}

bool FileTransferTask::sameTransferAs(const FileTransferTask &other) const
{
    return m_taskId == other.m_taskId || documentsAreEqual(m_document, other.m_document);
}

// Empty text and an unsupported content type yield nothing silently; only text that does not parse
// is logged.
std::optional<miravolt_api::Document> tryParseDocument(const std::string &documentJson)
{
    if (documentJson.empty())
        return std::nullopt;
    std::optional<miravolt_api::Document> document = wire::fromJson<miravolt_api::Document>(documentJson);
    if (!document) {
        meta::debugLog()(meta::Result<>(
            meta::Err(meta::ErrStatusCode::not_found, "Cached document data could not be used. Please reset storage")));
        return std::nullopt;
    }
    if (!meta::SupportedContentType::isMimeTypeSupported(document->contenttype()))
        return std::nullopt;
    return document;
}

namespace {

// Turns the missing document into an exception, because a constructor's initializer has no other
// way to refuse the task.
miravolt_api::Document requireDocument(const UploadTask &task)
{
    std::optional<miravolt_api::Document> document = tryParseDocument(task.documentJson);
    if (!document)
        throw std::invalid_argument("The upload task " + task.taskId + " carries no document of a supported type");
    return std::move(*document);
}

} // namespace

// The record is copied into the delegated call instead of moved: arguments are evaluated in no
// fixed order, and requireDocument still has to read the record.
FileUploadTask::FileUploadTask(UploadTask uploadTask, Headers headers)
    : FileUploadTask(uploadTask, std::move(headers), requireDocument(uploadTask))
{
}

// The base class is initialized before the members, so it reads the record's fields while they are
// intact; the record is moved into m_uploadTask only afterwards.
FileUploadTask::FileUploadTask(UploadTask uploadTask, Headers headers, miravolt_api::Document document)
    : FileTransferTask(uploadTask.taskId, std::move(document), uploadTask.method, uploadTask.url.toString().toStdString(),
                       uploadTask.savedDir, uploadTask.filename)
    , m_uploadTask(std::move(uploadTask))
    , m_headers(std::move(headers))
{
}

FileUploadTask FileUploadTask::updateStatus(UploadTaskStatus status, int progress) const
{
    // Starts from the whole record, so the task id, address and error text carry over and only the
    // status and progress change.
    UploadTask next = m_uploadTask;
    next.status = status;
    next.progress = progress;
    return FileUploadTask(std::move(next), m_headers, document());
}

FileUploadTask FileUploadTask::markAsCancelled() const
{
    return updateStatus(UploadTaskStatus::canceled, 0);
}

FileUploadTask FileUploadTask::markAsFailed(const meta::Failure &failure) const
{
    // Does not go through updateStatus, since the error text has to be set as well and the
    // progress reached so far stays.
    UploadTask next = m_uploadTask;
    next.status = UploadTaskStatus::failed;
    next.error = meta::Errors::displayValue(failure);
    return FileUploadTask(std::move(next), m_headers, document());
}

std::string FileUploadTask::toString() const
{
    return "FileUploadTask(" + uploadTaskStatusName(status()) + "," + std::to_string(progress()) + ","
        + urlWithoutQuery(QString::fromStdString(url())) + " -> " + fullPath() + ")";
}

// The method is fixed to "GET" as the download record has none. As with uploads, the base reads
// the record before the member takes it over.
FileDownloadTask::FileDownloadTask(miravolt_api::Document document, DownloadTask downloadTask)
    : FileTransferTask(downloadTask.taskId, std::move(document), "GET", downloadTask.url, downloadTask.savedDir,
                       downloadTask.filename)
    , m_downloadTask(std::move(downloadTask))
{
}

FileDownloadTask FileDownloadTask::updateStatus(DownloadTaskStatus status, int progress) const
{
    DownloadTask next = m_downloadTask;
    next.status = status;
    next.progress = progress;
    next.timeCreated = document().createtime().seconds();
    return FileDownloadTask(document(), std::move(next));
}

std::string FileDownloadTask::toString() const
{
    return "FileDownloadTask(" + downloadTaskStatusString(status()) + "," + std::to_string(progress()) + ","
        + fullPath() + " -> " + urlWithoutQuery(QString::fromStdString(url())) + ")";
}

} // namespace documents
