/*
 * Sends queued documents one at a time: as one multipart form for POST, or for PUT as numbered
 * blocks followed by a block list, in the manner of Azure Blob Storage. schedule runs the loop and
 * perform handles one task: it picks the HTTP client, sends, and turns the answer into a final
 * status. setTaskStatus writes changes into the task list, posts a first failure and calls the
 * callback. m_currentTask marks the running upload, and m_currentRemoved silences it after remove
 * or retry. Sending carries the progress function and the running MD5 through the block requests
 * to the commit.
 */
#include "documents/files/built_in_file_uploader.h"

#include "documents/files/built_in_file_downloader.h"
#include "documents/files/upload_errors.h"

#include "api/http/transfer_http_client.h"
#include "meta/log/console.h"
#include "meta/log/logging_client.h"
#include "meta/results/err.h"
#include "meta/results/http_service_error.h"
#include "meta/runtime/async.h"
#include "meta/runtime/workers.h"
#include "meta/settings/unknown_error_notification.h"
#include "wire/forms/numbered_json.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QNetworkRequest>
#include <QPointer>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace documents {

namespace {

const QByteArray kStorageVersion = QByteArrayLiteral("2020-10-02");

meta::FailurePtr uploadFailure(const std::string &text)
{
    return std::make_shared<meta::Err>(meta::Err::coerce(std::make_exception_ptr(DocumentUploadException(text))));
}

// Only names are joined, as in Accept,Authorization; the values stay out of the log line that
// perform prints.
std::string joinedNames(const FileUploadTask::Headers &headers)
{
    std::string names;
    for (const auto &[name, value] : headers)
        names += (names.empty() ? "" : ",") + name;
    return names;
}

QNetworkRequest requestWith(const QUrl &url, const std::vector<std::pair<QByteArray, QByteArray>> &headers)
{
    QNetworkRequest request(url);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    return request;
}

} // namespace

// What one upload keeps while it runs: its progress shown last and the digest of the bytes
// sent so far. The digest is taken on a worker thread, a piece at a time in file order, while
// the next piece goes out: the sending never waits for it unless the hashing falls behind.
struct BuiltInFileUploader::Sending {
    // Takes counts for the whole file; sendBlock adds its block's offset before calling it.
    std::function<void(qint64 sent, qint64 total)> progress;
    qint64 length = 0;

    // The hashing job uses this object's members, so it has to end before they are destroyed.
    ~Sending() { settle(); }

    // Takes in the bytes of [offset, offset + size) that the digest does not hold yet; bytes
    // read again for a new attempt are not counted twice.
    void digest(qint64 offset, QByteArrayView bytes)
    {
        // With 100 bytes digested, a piece covering 50 to 150 adds only its last 50 bytes, one
        // ending at 100 adds nothing, and one starting at 120 is ignored, because a gap would
        // spoil the digest.
        const qint64 end = offset + bytes.size();
        if (offset > m_digested || end <= m_digested)
            return;
        // The worker may still be reading m_piece, so it must finish before the buffer is
        // replaced.
        settle();
        m_piece = bytes.sliced(m_digested - offset).toByteArray();
        m_digested = end;
        m_hashing = std::make_unique<meta::ParallelJob>(1, [this](std::size_t) { m_md5.addData(m_piece); }, 1);
    }
    // The file's bytes before this offset are in the digest.
    qint64 digested() const { return m_digested; }
    // The MD5 of the bytes taken in, once the last piece is hashed.
    QByteArray result()
    {
        settle();
        return m_md5.result();
    }

private:
    // Waits for the running job, if there is one. Afterwards m_md5 and m_piece can be used from
    // the calling thread until digest starts the next job.
    void settle()
    {
        if (m_hashing)
            m_hashing->finish();
        m_hashing.reset();
    }

    QCryptographicHash m_md5{QCryptographicHash::Md5};
    qint64 m_digested = 0;
    QByteArray m_piece;
    std::unique_ptr<meta::ParallelJob> m_hashing;
};

BuiltInFileUploader::BuiltInFileUploader(api::ApiSessionOptionsProvider session)
    : m_session(session ? std::move(session) : currentSessionOptions())
{
}

// Pads to ten digits, so 7 becomes 0000000007. Blob storage wants block ids of one length within a
// blob, and ten digits hold even the largest int.
QByteArray BuiltInFileUploader::rawBlockId(int index)
{
    return QByteArray::number(index).rightJustified(10, '0');
}

// Index 0 gives MDAwMDAwMDAwMA==. Encoded digits contain neither a plus nor a slash, so the id can
// go into a query as it is.
QByteArray BuiltInFileUploader::blockId(int index)
{
    return rawBlockId(index).toBase64();
}

std::string BuiltInFileUploader::enqueue(const miravolt_api::Document &document, const std::string &filename,
                                         const FileUploadTask::Headers &headers, const std::string &method,
                                         const std::string &savedDir, const std::string &url)
{
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    // A strict parse still accepts a relative address, hence the separate test for a scheme. The
    // message leaves out the query, which may hold the access signature.
    if (!parsed.isValid() || parsed.scheme().isEmpty())
        throw std::invalid_argument("The upload address " + urlWithoutQuery(QString::fromStdString(url))
                                    + " is not a valid URL");
    UploadTask task;
    task.taskId = newTaskId();
    task.status = UploadTaskStatus::enqueued;
    task.method = method;
    task.url = parsed;
    task.filename = filename;
    task.savedDir = savedDir;
    task.description = document.documentdescription();
    task.documentJson = wire::toNumberedJson(document);
    task.contentType = document.contenttype();
    const std::string id = task.taskId;
    m_tasks.emplace_back(std::move(task), headers);
    // schedule reports the enqueued status before its first wait, so the callback can see this id
    // before enqueue has returned it.
    schedule(id);
    return id;
}

// The task gets a new id, progress 0 and a place at the end of the list, with the same headers. An
// unknown id throws, unlike in remove, which ignores it.
std::string BuiltInFileUploader::retry(const std::string &taskId)
{
    const auto found = std::find_if(m_tasks.begin(), m_tasks.end(),
                                    [&](const FileUploadTask &task) { return task.taskId() == taskId; });
    if (found == m_tasks.end())
        throw std::invalid_argument("no task with id " + taskId + " found");
    UploadTask next = found->uploadTask();
    next.taskId = newTaskId();
    next.status = UploadTaskStatus::enqueued;
    next.progress = 0;
    // Built before the erase, which invalidates the iterator that the headers come from.
    FileUploadTask fresh(std::move(next), found->headers());
    m_tasks.erase(found);
    // A copy of the running task replaces it: what the running one still reports goes nowhere.
    if (m_currentTask == taskId)
        m_currentRemoved = true;
    const std::string id = fresh.taskId();
    m_tasks.push_back(std::move(fresh));
    schedule(id);
    return id;
}

// Does not abort a request already under way: the flag makes setTaskStatus drop its later reports,
// and schedule takes the next task only when that request has ended.
void BuiltInFileUploader::remove(bool deleteFile, const std::string &taskId)
{
    const auto found = std::find_if(m_tasks.begin(), m_tasks.end(),
                                    [&](const FileUploadTask &task) { return task.taskId() == taskId; });
    if (found == m_tasks.end())
        return;
    const FileUploadTask cancelled = found->markAsCancelled();
    if (deleteFile && QFileInfo::exists(QString::fromStdString(found->fullPath())))
        QFile::remove(QString::fromStdString(found->fullPath()));
    m_tasks.erase(found);
    if (m_currentTask == taskId)
        m_currentRemoved = true;
    report(cancelled);
}

void BuiltInFileUploader::report(const FileUploadTask &task) const
{
    if (m_callback)
        m_callback(task.taskId(), task.status(), task.progress());
}

// Updates the list before it reports, so a callback that reads the tasks sees the new state.
void BuiltInFileUploader::setTaskStatus(const FileUploadTask &task, const meta::FailurePtr &error)
{
    // Without this, a late report of a removed upload would put it back into the list through the
    // append below.
    if (m_currentTask == task.taskId() && m_currentRemoved)
        return;
    const auto found = std::find_if(m_tasks.begin(), m_tasks.end(),
                                    [&](const FileUploadTask &listed) { return listed.taskId() == task.taskId(); });
    const bool failedBefore = found != m_tasks.end() && found->status() == UploadTaskStatus::failed;
    if (found != m_tasks.end())
        *found = task;
    else
        m_tasks.push_back(task);
    // Only the change into the failed status notifies, and only with an error, so a repeated
    // failure does not show twice.
    if (!failedBefore && task.status() == UploadTaskStatus::failed && error) {
        meta::UnknownErrorNotification notification = meta::UnknownErrorNotification::of(error);
        notification.alwaysShow = true;
        meta::sendNotification(notification);
    }
    report(task);
}

// A new task is reported even when another upload is running; the loop of that upload then picks
// it up later.
QCoro::Task<void> BuiltInFileUploader::schedule(std::string taskId)
{
    const auto listed = std::find_if(m_tasks.begin(), m_tasks.end(),
                                     [&](const FileUploadTask &task) { return task.taskId() == taskId; });
    if (listed == m_tasks.end())
        co_return;
    report(*listed);
    if (m_currentTask)
        co_return;
    const QPointer<BuiltInFileUploader> self(this);
    std::optional<FileUploadTask> next = *listed;
    while (next) {
        m_currentTask = next->taskId();
        m_currentRemoved = false;
        QCoro::Task<void> performing = perform(*next);
        co_await std::move(performing);
        if (!self)
            co_return;
        next.reset();
        // The search starts again at the front, so waiting tasks go in list order, including those
        // added or retried meanwhile.
        const auto waiting = std::find_if(m_tasks.begin(), m_tasks.end(), [](const FileUploadTask &task) {
            return task.status() == UploadTaskStatus::enqueued;
        });
        if (waiting != m_tasks.end())
            next = *waiting;
    }
    m_currentTask.reset();
    m_currentRemoved = false;
}

QCoro::Task<void> BuiltInFileUploader::perform(FileUploadTask task)
{
    const QPointer<BuiltInFileUploader> self(this);
    const QUrl url = task.uploadTask().url;
    const std::optional<api::HttpClientOptions> options = m_session ? m_session() : std::nullopt;
    // Only the API server's own addresses trust the chain stored for it.
    const bool apiServer = options && sameOrigin(url, options->baseAddress);
    api::TransferHttpClient client;
    if (apiServer) {
        QCoro::Task<api::TransferHttpClient> making = api::makeTransferHttpClient(m_session);
        client = co_await std::move(making);
    }
    if (!self)
        co_return;
    // Uppercased for the comparison only, so put is treated as PUT; the log and the errors keep
    // the task's own spelling.
    const std::string method = QString::fromStdString(task.method()).toUpper().toStdString();
    const std::string shownUrl = urlWithoutQuery(url.toString());
    meta::consolePrint("upload(via qt-network): " + task.method() + " " + shownUrl + " headers: ["
                       + joinedNames(task.headers()) + "]");
    setTaskStatus(task.updateStatus(UploadTaskStatus::running, 0));

    // Lives in this frame until the sender has been awaited, which the references held by
    // sendBlocks and the body observer rely on.
    Sending sending;
    auto shown = std::make_shared<int>(0);
    // While the bytes go out, even all of them, the task is running: it completes on the
    // server's answer.
    sending.progress = [self, task, shown](qint64 sent, qint64 total) {
        // 3 of 8 bytes give 37. An unchanged percentage is not reported, which spares the list and
        // the callback an update for each piece sent.
        const int percent = total != 0 ? int(sent * 100 / total) : 0;
        if (!self || percent == *shown)
            return;
        *shown = percent;
        self->setTaskStatus(task.updateStatus(UploadTaskStatus::running, percent));
    };

    // This failure stands when the method is neither POST nor PUT.
    meta::Result<api::TransferResponse> answer = meta::Result<api::TransferResponse>(uploadFailure(kGenericUploadErrorText));
    QFile file(QString::fromStdString(task.fullPath()));
    // Opened just to find an unreadable file before a request goes out; the senders work from the
    // path.
    if (!file.open(QIODevice::ReadOnly)) {
        answer = meta::Result<api::TransferResponse>(std::make_shared<meta::Err>(
            meta::ErrStatusCode::unhandled, "Cannot read " + task.fullPath() + ": " + file.errorString().toStdString()));
    } else if (method == "POST") {
        file.close();
        QCoro::Task<meta::Result<api::TransferResponse>> sendingForm = sendMultipart(client, task, sending);
        answer = co_await std::move(sendingForm);
    } else if (method == "PUT") {
        file.close();
        QCoro::Task<meta::Result<api::TransferResponse>> sendingBlocks = sendBlocks(client, task, sending);
        answer = co_await std::move(sendingBlocks);
    } else {
        meta::debugLog().info("upload: the method " + task.method() + " is neither POST nor PUT");
    }
    if (!self)
        co_return;

    if (answer.isFailure()) {
        meta::FailurePtr failure = answer.error();
        // Transfer failures are mapped to upload errors; other failures, such as a block refused
        // by its status, keep the text they carry.
        if (api::transferFailureKind(*failure))
            failure = std::make_shared<meta::Err>(
                meta::Err::coerce(std::make_exception_ptr(mapUploadError(*failure))));
        setTaskStatus(task.markAsFailed(*failure), failure);
        co_return;
    }
    const api::TransferResponse &response = *answer.value();
    if (response.status == 200 || response.status == 201) {
        // 100 and then 1: the store ends the upload on the repeated complete.
        setTaskStatus(task.updateStatus(UploadTaskStatus::complete, 100));
        setTaskStatus(task.updateStatus(UploadTaskStatus::complete, 1));
        co_return;
    }
    meta::consolePrint("upload: " + std::to_string(response.status) + " " + shownUrl);
    const QByteArray type = response.header("Content-Type");
    // A status other than 200 or 201 fails the task with the answer's details, including the 400
    // that sendBlocks makes up for an empty file. A missing content type is passed as no value.
    const auto failure = std::make_shared<meta::HttpServiceError>(
        "", task.method(), shownUrl, response.status, std::nullopt, response.reason.toStdString(),
        type.isEmpty() ? std::nullopt : std::optional<std::string>(type.toStdString()), response.body.toStdString());
    setTaskStatus(task.markAsFailed(*failure), failure);
}

// Sends the whole file in one request, without retries or an MD5. Only here do the task's own
// headers go out; block uploads set their own.
QCoro::Task<meta::Result<api::TransferResponse>> BuiltInFileUploader::sendMultipart(const api::TransferHttpClient &client,
                                                                                    const FileUploadTask &task,
                                                                                    Sending &sending)
{
    QNetworkRequest request(task.uploadTask().url);
    for (const auto &[name, value] : task.headers())
        request.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
    const QByteArray field = QByteArrayLiteral("document");
    const QString path = QString::fromStdString(task.fullPath());
    const QString filename = QString::fromStdString(task.filename());
    const QString contentType = QString::fromStdString(task.uploadTask().contentType);
    QCoro::Task<meta::Result<api::TransferResponse>> posting
        = client.sendMultipartFile(request, field, path, filename, contentType, sending.progress);
    co_return co_await std::move(posting);
}

// Cuts the file into blocks of kBlockSize, the last one possibly shorter: a file of two and a half
// blocks gives three, with indexes 0 to 2. Blocks go out one after another, so the MD5 can be
// taken in file order. The first block that fails all its attempts ends the upload before the
// commit.
QCoro::Task<meta::Result<api::TransferResponse>> BuiltInFileUploader::sendBlocks(const api::TransferHttpClient &client,
                                                                                 const FileUploadTask &task,
                                                                                 Sending &sending)
{
    using Answer = meta::Result<api::TransferResponse>;
    // The block requests add their parameters to the address's own query (its signature).
    if (!task.uploadTask().url.hasQuery())
        co_return Answer(uploadFailure("Upload failed. The server gave an upload address without its access "
                                       "parameters. Please contact your Miravolt Administrator."));
    sending.length = QFileInfo(QString::fromStdString(task.fullPath())).size();
    if (sending.length == 0) {
        // An empty file has no block to send, so an answer is made up that perform treats like a
        // refusal by the server.
        api::TransferResponse empty;
        empty.status = 400;
        empty.reason = QByteArrayLiteral("Bad Request: File size is 0 bytes");
        empty.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
        empty.body = QByteArrayLiteral(
            R"({"error":"File is empty","code":400,"message":"Attempting to upload a 0-byte file."})");
        co_return Answer::success(std::move(empty));
    }
    const QPointer<BuiltInFileUploader> self(this);
    int blocks = 0;
    for (qint64 offset = 0; offset < sending.length; offset += kBlockSize, ++blocks) {
        const qint64 end = std::min(offset + kBlockSize, sending.length);
        Answer sent = Answer(uploadFailure(kBlockFailedText));
        for (int attempt = 1; attempt <= kBlockAttempts; ++attempt) {
            QCoro::Task<meta::Result<api::TransferResponse>> putting
                = sendBlock(client, task, sending, blocks, offset, end, attempt);
            sent = co_await std::move(putting);
            if (!self)
                co_return sent;
            if (sent.isSuccess())
                break;
            if (attempt == kBlockAttempts)
                break;
            // The wait grows with the attempt: one step after the first failure, two after the
            // second. If it reports false, the last failure is returned.
            const bool waited = co_await meta::delay(attempt * kBlockRetryStep, this);
            if (!waited)
                co_return sent;
        }
        if (sent.isFailure())
            co_return sent;
    }
    QCoro::Task<meta::Result<api::TransferResponse>> committing = commitBlockList(client, task, sending, blocks);
    co_return co_await std::move(committing);
}

// Puts one block and accepts only a 201 answer. A repeated attempt uses the same id, so the
// storage replaces the earlier upload of that block instead of adding a second one.
QCoro::Task<meta::Result<api::TransferResponse>> BuiltInFileUploader::sendBlock(const api::TransferHttpClient &client,
                                                                                const FileUploadTask &task,
                                                                                Sending &sending, int index,
                                                                                qint64 offset, qint64 end, int attempt)
{
    using Answer = meta::Result<api::TransferResponse>;
    const QByteArray id = blockId(index);
    // The address already has a query, which sendBlocks checked, so the parameters are added with
    // an ampersand. The fully encoded form keeps escapes in the signature from being decoded.
    const QUrl url(task.uploadTask().url.toString(QUrl::FullyEncoded) + "&comp=block&blockid=" + QString::fromLatin1(id));
    meta::consolePrint("Uploading block: ID '" + id.toStdString() + "' (raw '" + rawBlockId(index).toStdString() + "')");
    meta::consolePrint("  URL: " + urlWithoutQuery(url.toString()));
    meta::consolePrint("  Bytes: " + std::to_string(offset) + "-" + std::to_string(end) + " (Size: "
                       + std::to_string(end - offset) + ")");
    meta::consolePrint("  Attempt: " + std::to_string(attempt) + "/" + std::to_string(kBlockAttempts));
    QNetworkRequest request = requestWith(url, {{"x-ms-blob-type", "BlockBlob"},
                                                {"x-ms-version", kStorageVersion},
                                                {"Content-Length", QByteArray::number(end - offset)},
                                                {"Content-Type", "application/octet-stream"}});
    // Qt takes milliseconds here and counts the time without any bytes moving, not the length of
    // the whole request.
    request.setTransferTimeout(int(kBlockTimeout.count()));
    const qint64 length = sending.length;
    const auto progress = sending.progress;
    // Turns block counts into file counts: at offset 800 of 1000 bytes, 100 sent give 900, so 90
    // percent.
    const api::TransferHttpClient::UploadProgress blockProgress
        = [progress, offset, length](qint64 sent, qint64) { progress(offset + sent, length); };
    // The position has to be a file offset, as digest compares it with the bytes taken in so far.
    const api::TransferHttpClient::BodyObserver digesting
        = [&sending](qint64 at, QByteArrayView bytes) { sending.digest(at, bytes); };
    const QString path = QString::fromStdString(task.fullPath());
    QCoro::Task<Answer> putting
        = client.sendFileRange(request, QByteArrayLiteral("PUT"), path, offset, end, blockProgress, digesting);
    Answer answer = co_await std::move(putting);
    if (answer.isFailure())
        co_return answer;
    if (answer.value()->status != 201) {
        meta::debugLog().debug("upload: block " + id.toStdString() + " answered "
                               + std::to_string(answer.value()->status) + ": " + answer.value()->body.toStdString());
        co_return Answer(uploadFailure(kBlockFailedText));
    }
    // A server that answered before reading the whole block: the rest is digested here.
    if (sending.digested() < end) {
        // Without this, the next block would start past the digested bytes, digest would ignore it
        // as a gap, and the MD5 would be wrong.
        QFile file(QString::fromStdString(task.fullPath()));
        if (!file.open(QIODevice::ReadOnly) || !file.seek(sending.digested()))
            co_return Answer(uploadFailure(kBlockFailedText));
        const QByteArray rest = file.read(end - sending.digested());
        sending.digest(sending.digested(), rest);
    }
    progress(end, length);
    co_return answer;
}

// Names the blocks in index order, which is the order in which the storage joins them into the
// file. Unlike a block, this request is tried once.
QCoro::Task<meta::Result<api::TransferResponse>> BuiltInFileUploader::commitBlockList(
    const api::TransferHttpClient &client, const FileUploadTask &task, Sending &sending, int blocks)
{
    using Answer = meta::Result<api::TransferResponse>;
    QByteArray body = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<BlockList>\n");
    for (int index = 0; index < blocks; ++index)
        body += (index > 0 ? "\n" : "") + QByteArrayLiteral("  <Latest>") + blockId(index) + "</Latest>";
    body += "\n</BlockList>";
    const QUrl url(task.uploadTask().url.toString(QUrl::FullyEncoded) + "&comp=blocklist");
    meta::consolePrint("\nCommitting block list...");
    meta::consolePrint("  URL: " + urlWithoutQuery(url.toString()));
    meta::consolePrint("  XML Payload:\n" + body.toStdString());
    // Two content types are sent: Content-Type describes the XML body, x-ms-blob-content-type the
    // stored document. Asking for the MD5 waits until the last piece is hashed.
    QNetworkRequest request
        = requestWith(url, {{"Content-Type", "application/xml"},
                            {"x-ms-version", kStorageVersion},
                            {"Content-Length", QByteArray::number(body.size())},
                            {"x-ms-blob-content-md5", sending.result().toBase64()},
                            {"x-ms-blob-content-type", QByteArray::fromStdString(task.uploadTask().contentType)}});
    request.setTransferTimeout(int(kBlockTimeout.count()));
    QCoro::Task<Answer> putting = client.sendBody(request, QByteArrayLiteral("PUT"), body);
    const Answer answer = co_await std::move(putting);
    if (answer.isFailure()) {
        meta::debugLog().debug("upload: the block list failed: " + answer.error()->toString());
        co_return Answer(std::make_shared<meta::Err>(
            meta::Err::coerce(std::make_exception_ptr(mapUploadError(*answer.error())))));
    }
    if (answer.value()->status != 201) {
        meta::debugLog().debug("upload: the block list answered " + std::to_string(answer.value()->status) + ": "
                               + answer.value()->body.toStdString());
        co_return Answer(uploadFailure(kBlockListFailedText));
    }
    sending.progress(sending.length, sending.length);
    co_return answer;
}

} // namespace documents

#include "moc_built_in_file_uploader.cpp"
