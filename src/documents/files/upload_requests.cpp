/*
 * Takes a new document from its add command to a queued upload, and removes documents from the
 * server. enqueueUpload finds the file on the device, then either retries the upload task the
 * store already has or goes through startUpload. That one clears the server's document of the same
 * owner and create time, adds the new one, turns the answer into request parameters and hands them
 * to the uploader. The clearing has to precede the adding, or it would find the document just
 * added. Failures travel back as results, and exceptions from enqueue and retry are caught here.
 */
#include "documents/files/upload_requests.h"

#include "documents/files/document_queues.h"
#include "documents/files/file_transfer_store.h"
#include "documents/files/local_document_files.h"

#include "api/client/miravolt_api_client.h"
#include "api/document_service_client.h"
#include "api/http/build_uri.h"
#include "api/session/miravolt_api_session.h"
#include "api/signin/current_api_client.h"
#include "api/signin/session_store.h"
#include "meta/json/supported_content_type.h"
#include "meta/log/console.h"
#include "meta/log/logging_client.h"
#include "meta/results/err.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace documents {

namespace {

using miravolt_api::AddDocumentCommand;
using miravolt_api::AddDocumentResult;

// The session source used when the caller of enqueueUpload gives none. It reads the store on each
// call, so it yields the session as it is at that moment.
std::optional<api::MiravoltApiSession> currentApiSession()
{
    return api::sessionStore().model().apiSession();
}

bool sameKey(const miravolt_api::ObjectKey &a, const miravolt_api::ObjectKey &b)
{
    // Compares the serialized bytes, so a difference in any set field makes two keys different.
    return a.SerializeAsString() == b.SerializeAsString();
}

// Sets `name` to `value`, replacing a header of the same name in any letter case.
void putHeader(FileUploadTask::Headers &headers, const std::string &name, const std::string &value)
{
    const QString wanted = QString::fromStdString(name);
    // The map's own keys are case-sensitive: without this, "content-type" and "Content-Type" would
    // both stay and be sent as two headers.
    std::erase_if(headers, [&](const auto &entry) {
        return QString::fromStdString(entry.first).compare(wanted, Qt::CaseInsensitive) == 0;
    });
    headers[name] = value;
}

QCoro::Task<meta::Result<AddDocumentResult>> addDocument(AddDocumentCommand command)
{
    // The lambda holds its own copy of the command, so it does not depend on this function's
    // parameter.
    QCoro::Task<meta::Result<AddDocumentResult>> calling =
        api::currentApiClient().call([command](const api::Api &api) { return api.documents().addDocument(command); });
    co_return co_await std::move(calling);
}

// The error text of enqueueUpload when no task id came about, for instance after a refused retry
// with retryUpload false.
std::string queued()
{
    return "Failed to queue upload task. There was a problem initialising the upload data on this device.";
}

// The id of the task the uploader queued for the new document, or the failure before it.
QCoro::Task<meta::Result<std::string>> startUpload(AddDocumentCommand command, QFileInfo file, std::string address,
                                                   UploadSessionSource session)
{
    using Answer = meta::Result<std::string>;
    // Removes what an earlier attempt left on the server. Nothing to remove counts as success, so
    // a first upload passes straight through.
    QCoro::Task<meta::Result<>> cancelling = cancelUpload(command.objectkey(), command.createtime());
    const meta::Result<> cancelled = co_await std::move(cancelling);
    if (cancelled.isFailure())
        co_return Answer(cancelled.error());
    // The address and the size are filled in here, from the file as it is now, so callers need not
    // set them.
    command.set_address(address);
    command.set_contentlength(file.size());
    QCoro::Task<meta::Result<AddDocumentResult>> adding = addDocument(command);
    const meta::Result<AddDocumentResult> added = co_await std::move(adding);
    if (added.isFailure())
        co_return Answer(added.error());
    meta::consolePrint("Adding new document with create time:"
                       + std::to_string(added.value()->document().createtime().seconds()));
    // Asked for only after the add call, so the headers come from the current session. The server
    // already holds the document at this point; after a failure from here on, the next start for
    // the same owner and create time looks for it and removes it first.
    const std::optional<api::MiravoltApiSession> apiSession = session();
    if (!apiSession)
        co_return Answer(std::make_shared<meta::Err>(meta::ErrStatusCode::must_authenticate, "session expired"));
    const UploadRequestParameters parameters = fromAddDocumentResult(*apiSession, *added.value(), command.contenttype());
    const std::string directory = file.absolutePath().toStdString();
    const std::string name = file.fileName().toStdString();
    const std::string uri = parameters.uri.toString(QUrl::FullyEncoded).toStdString();
    std::string id;
    // The uploader reports refusal by throwing; the catch turns that into a failure result, the
    // form callers check.
    try {
        id = fileTransfers().uploader().enqueue(parameters.document, name, parameters.headers, parameters.method,
                                                directory, uri);
    } catch (const std::exception &e) {
        // An address that does not parse, or a document of a type the client cannot keep.
        co_return Answer(std::make_shared<meta::Err>(meta::ErrStatusCode::unhandled, e.what()));
    }
    meta::consolePrint("added upload " + id + " " + directory + "/" + name + " -> "
                       + urlWithoutQuery(QString::fromStdString(uri)));
    co_return Answer::success(id);
}

} // namespace

// The checks on file, path and description all come before the store or the server is touched, so
// a rejected command changes nothing there. retryUpload permits one fresh start when the uploader
// refuses to retry a task it should know.
QCoro::Task<meta::Result<EnqueueFileTransferResult>> enqueueUpload(AddDocumentCommand command, bool retryUpload,
                                                                   UploadSessionSource session)
{
    using Answer = meta::Result<EnqueueFileTransferResult>;
    // An empty source would throw when called in startUpload, so the default is put in first.
    if (!session)
        session = currentApiSession;
    // The table the file's extension comes from.
    QCoro::Task<std::vector<meta::SupportedContentType>> loading = meta::supportedContentTypes();
    co_await std::move(loading);
    const QString directory = localDocumentBasePath();
    std::optional<FoundFile> found;
    // The file is looked up by the command's create time and by the default extension of its MIME
    // type; a type without an entry leaves nothing to search for.
    const std::optional<meta::SupportedContentType> type
        = meta::SupportedContentType::selectContentTypeForMimeType(command.contenttype());
    if (QDir(directory).exists() && type)
        found = findFileWithTimestampPattern(directory, formatTimestampForFilename(command.createtime()),
                                             QString::fromStdString(type->defaultFileExtension()));
    // A missing directory, an unknown MIME type, no matching name and a match that is not a
    // regular file all end here with the same text.
    if (!found || !QFileInfo(found->file).isFile())
        co_return Answer(std::make_shared<meta::Err>(meta::validationFailed("No file selected")));
    const meta::Result<QString> relative = relativeDocumentFilePathForNewDocument(command, found->originalFilename);
    if (relative.isFailure())
        co_return relative.castError<EnqueueFileTransferResult>();
    const std::string address = getServerAddress(command.locationprefix(), relative.value()->toStdString());
    if (command.documentdescription().empty())
        co_return Answer(std::make_shared<meta::Err>(meta::validationFailed("No document description was set")));

    FileTransferManager &transfers = fileTransfers();
    // Carries only the owner key and the create time, without a DocumentID, because the new
    // document has none yet.
    miravolt_api::Document sought;
    *sought.mutable_objectkey() = command.objectkey();
    *sought.mutable_createtime() = command.createtime();
    // Asks for the common base type so that a download of the same document is found too; the cast
    // below then tells the two apart, and a download blocks the upload.
    const FileTransferTaskPtr existing = transfers.forDocument<FileTransferTask>(sought);
    const auto upload = std::dynamic_pointer_cast<const FileUploadTask>(existing);
    if (existing && !upload)
        co_return Answer(std::make_shared<meta::Err>(meta::ErrStatusCode::unhandled,
                                                     "The document " + existing->key() + " is being downloaded"));
    // Stays empty unless the start or the retry supplies an id; the check after both branches
    // relies on that.
    std::string taskId;
    if (!upload) {
        QCoro::Task<meta::Result<std::string>> starting = startUpload(command, QFileInfo(found->file), address, session);
        const meta::Result<std::string> started = co_await std::move(starting);
        if (started.isFailure())
            co_return started.castError<EnqueueFileTransferResult>();
        taskId = *started.value();
    } else {
        // Recorded separately from the id, so that only a thrown refusal leads to the fresh start
        // below.
        bool retried = false;
        try {
            taskId = transfers.uploader().retry(upload->taskId());
            retried = true;
        } catch (const std::exception &e) {
            meta::debugLog().debug(std::string("retry of upload ") + upload->taskId() + " failed: " + e.what());
        }
        if (!retried && retryUpload) {
            // The uploader no longer lists the task: it goes, and the upload starts afresh.
            co_await removeTransferForTaskId.dispatch(std::optional<std::string>(upload->taskId()));
            // Passing false limits this to one repetition. If the store still has an upload task
            // and its retry is refused again, the second call ends with the error for an empty id.
            QCoro::Task<Answer> again = enqueueUpload(std::move(command), false, session);
            co_return co_await std::move(again);
        }
        meta::consolePrint("retrying upload " + upload->taskId() + " (newTaskId " + taskId + ") " + upload->fullPath()
                           + " -> " + upload->fullPath());
    }
    if (taskId.empty())
        co_return Answer(std::make_shared<meta::Err>(meta::ErrStatusCode::unimplemented, queued()));
    // Not awaited: the store takes the task in and polls while it runs.
    transfers.update();
    // Success means the uploader has the task, not that the upload has finished.
    co_return Answer::success(FileTransferEnqueued{});
}

// Replaces the server's document only: the old one is removed, the new one added, and the server's
// answer goes back to the caller. No file is looked up and nothing is given to the uploader.
QCoro::Task<meta::Result<AddDocumentResult>> enqueueExistingUpload(AddDocumentCommand command)
{
    QCoro::Task<meta::Result<>> cancelling = cancelUpload(command.objectkey(), command.createtime());
    const meta::Result<> cancelled = co_await std::move(cancelling);
    if (cancelled.isFailure())
        co_return cancelled.castError<AddDocumentResult>();
    QCoro::Task<meta::Result<AddDocumentResult>> adding = addDocument(std::move(command));
    co_return co_await std::move(adding);
}

// Can be repeated without harm: a document that is already gone gives success at the query as well
// as at the removal. Other failures are passed on. removedId may be null; otherwise it must stay
// valid until the task has finished.
QCoro::Task<meta::Result<>> cancelUpload(miravolt_api::ObjectKey owner, google::protobuf::Timestamp createTime,
                                         std::optional<std::int32_t> *removedId)
{
    miravolt_api::GetDocumentsQuery query;
    *query.mutable_objectkey() = owner;
    *query.add_withcreatetimes() = createTime;
    QCoro::Task<meta::Result<miravolt_api::GetDocumentsResult>> asking
        = api::currentApiClient().call([query](const api::Api &api) { return api.documents().getDocuments(query); });
    const meta::Result<miravolt_api::GetDocumentsResult> answer = co_await std::move(asking);
    // "Not found" from the query means there is nothing to cancel, which is the state the caller
    // wants.
    if (answer.isFailure())
        co_return meta::notFound(answer) ? meta::Result<>::empty() : meta::Result<>(answer.error());
    // The whole owner key: a document of another object with the same create time stays.
    const miravolt_api::Document *match = nullptr;
    for (const miravolt_api::Document &document : answer.value()->documents()) {
        // Nanos are left out, as in documentsAreEqual, and the first match wins.
        if (sameKey(document.objectkey(), owner) && document.createtime().seconds() == createTime.seconds()) {
            match = &document;
            break;
        }
    }
    if (!match)
        co_return meta::Result<>::empty();
    const miravolt_api::Document removed = *match;
    miravolt_api::RemoveDocumentCommand command;
    *command.mutable_objectkey() = removed.objectkey();
    // The removal goes by the id the server gave, which the caller's owner key and create time do
    // not contain.
    command.set_documentid(removed.documentid());
    QCoro::Task<meta::Result<google::protobuf::Empty>> removing = api::currentApiClient().call(
        [command](const api::Api &api) { return api.documents().removeDocument(command); });
    const meta::Result<google::protobuf::Empty> gone = co_await std::move(removing);
    // Someone else may have removed the document between the query and this call; that counts as
    // done and continues below.
    if (gone.isFailure() && !meta::notFound(gone))
        co_return meta::Result<>(gone.error());
    meta::consolePrint("deleted document " + std::to_string(removed.documentid()));
    // Written only when this call did the removing. After "not found" the caller's value stays
    // untouched.
    if (removedId && !gone.isFailure())
        *removedId = removed.documentid();
    // Listeners are told in both cases, since the document no longer exists either way.
    documentDeletedQueue().add(removed);
    co_return meta::Result<>::empty();
}

std::string getServerAddress(const std::string &prefix, const std::string &relativePath)
{
    static const QRegularExpression store(QStringLiteral("[a-z]+:\\/\\/[a-z]+\\/"),
                                          QRegularExpression::CaseInsensitiveOption);
    if (store.match(QString::fromStdString(prefix)).hasMatch())
        return prefix + relativePath;
    return relativePath;
}

// Combines the server's answer with the session's options into what the uploader needs: document,
// address, headers and method.
UploadRequestParameters fromAddDocumentResult(const api::MiravoltApiSession &session, const AddDocumentResult &answer,
                                              const std::string &contentType)
{
    UploadRequestParameters parameters;
    parameters.document = answer.document();
    // The command's type stands in for a missing one, since an upload task accepts only a document
    // of a supported type.
    if (parameters.document.contenttype().empty()) {
        parameters.document.set_contenttype(contentType);
        meta::debugLog().debug("API is reporting an incomplete document object upon adding a document.");
    }
    const api::HttpClientOptions options = session.httpClientOptions();
    parameters.uri = api::buildUri(QString::fromStdString(answer.uploaduri()), options.baseAddress, {});
    // The session's token goes only to the API server itself, never over another scheme.
    if (sameOrigin(parameters.uri, options.baseAddress))
        for (const auto &[name, value] : options.headers)
            putHeader(parameters.headers, name.toStdString(), value.toStdString());
    // Applied after the session's headers, so on a shared name, in any letter case, the answer's
    // value wins. For an upload address of another origin these are the only headers.
    for (const auto &[name, value] : answer.uploadheaders())
        putHeader(parameters.headers, name, value);
    // The answer may leave the method open; POST is then used.
    parameters.method = answer.uploadmethod().empty() ? std::string("POST") : answer.uploadmethod();
    return parameters;
}

} // namespace documents
