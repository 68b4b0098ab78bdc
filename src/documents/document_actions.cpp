/*
 * Decides what happens when a document is opened or deleted. openDocument chooses by content type:
 * a failed or unstarted upload may lead back to its add-document form, an image goes to the
 * viewer, and other content is launched as a link or downloaded and handed to the platform.
 * Viewers, dialogs, downloads and commands are reached through one process-wide table of services,
 * which ScopedDocumentActionServices changes for its lifetime. performDeleteDocument works on the
 * stash when offline; otherwise it cancels the upload, asks the server and then clears the local
 * traces.
 */
#include "documents/document_actions.h"

#include "documents/document_viewers.h"
#include "documents/files/document_queues.h"
#include "documents/files/document_records.h"
#include "documents/files/enqueue_download.h"
#include "documents/files/file_transfer_store.h"
#include "documents/files/upload_requests.h"

#include "commands/add_document_record_command.h"
#include "shell/models/routes.h"
#include "widgets/dialogs/common_dialog.h"

#include "api/client/miravolt_api_client.h"
#include "api/document_service_client.h"
#include "widgets/widget_hooks.h"
#include "api/helpers/offline_mode.h"
#include "api/signin/current_api_client.h"
#include "meta/log/console.h"
#include "meta/results/err.h"
#include "platform/file_opener.h"
#include "platform/url_launcher.h"
#include "store/record_store.h"

#include <google/protobuf/empty.pb.h>

#include <QFileInfo>
#include <QPointer>
#include <QUrl>
#include <QWidget>

namespace documents {

namespace {

DocumentActionServices defaultServices()
{
    DocumentActionServices services;
    // openDocument takes its document by value, so the task, which is not awaited here, works on
    // its own copy after this call has returned.
    services.open = [](QWidget *context, const miravolt_api::Document &document, bool allowDelete) {
        openDocument(context, document, allowDelete);
    };
    services.showAddDocumentRecordCommand = [](QObject *context, miravolt_api::Document document) {
        return commands::showAddDocumentRecordCommand(context, std::move(document));
    };
    services.viewImage = [](QWidget *context, const miravolt_api::Document &document, bool allowDelete) {
        showImageViewer(context, document, allowDelete);
    };
    services.enqueueDownload = [](miravolt_api::Document document) { return documents::enqueueDownload(std::move(document)); };
    services.showError = [](QWidget *context, meta::FailurePtr failure) { widgets::showError(context, std::move(failure)); };
    services.showSnackBar = [](QWidget *context, const QString &text) { widgets::showSnackBar(context, text); };
    services.offlineModeActive = [] { return api::offlineModeActive(); };
    services.findStashedDocument = [](miravolt_api::Document document) {
        return commands::findStashedDocument(std::move(document));
    };
    services.clearAddDocumentRecordCommand = [](miravolt_api::Document document) {
        return commands::clearAddDocumentRecordCommand(std::move(document));
    };
    services.showRestoredCommand = [](QWidget *context, const meta::RecordKey &key) {
        shell::Routes::showRestoredCommand(context, key);
    };
    return services;
}

DocumentActionServices &installed()
{
    static DocumentActionServices services = defaultServices();
    return services;
}

template <typename F>
void keepOrReplace(F &target, F &replacement)
{
    // An empty function leaves the current service in place, so a caller needs to fill in only the
    // services it wants to change.
    if (replacement)
        target = std::move(replacement);
}

bool beginsWithHttps(const std::string &link)
{
    return QString::fromStdString(link).toLower().startsWith(QStringLiteral("https://"));
}

// Whether the document's own add-document form opens in its place: its upload failed, or it
// has not started and its upload task's file is still there.
bool shouldShowAddDocumentForm(const miravolt_api::Document &document)
{
    // A failed upload leads to the form without a look at the file, so the form opens even when
    // the file has gone.
    if (document.uploadstatus() == miravolt_api::UploadStatus_Error)
        return true;
    if (document.uploadstatus() != miravolt_api::UploadStatus_NotStarted)
        return false;
    const std::shared_ptr<const FileUploadTask> task = fileTransfers().forDocument<FileUploadTask>(document);
    return task && QFileInfo(QString::fromStdString(task->fullPath())).isFile();
}

// True means the form was shown and the caller has nothing left to open. The answer comes only
// after the form's task has finished, so callers must expect their widget to be gone by then.
QCoro::Task<bool> canViewDocumentRecord(QWidget *context, miravolt_api::Document document)
{
    if (!shouldShowAddDocumentForm(document))
        co_return false;
    QCoro::Task<void> showing = documentActionServices().showAddDocumentRecordCommand(context, document);
    co_await std::move(showing);
    co_return true;
}

void showMessage(QWidget *context, const QString &text)
{
    // The opener's "done" and an empty text carry no news for the user. A text that contains "No
    // APP found" is replaced as a whole by the advice.
    if (text.isEmpty() || text == QStringLiteral("done"))
        return;
    documentActionServices().showSnackBar(
        context, text.contains(QStringLiteral("No APP found")) ? QString::fromUtf8(kNoAppFoundAdvice) : text);
}

// Opens a file on the device: through the URL launcher when it takes the path, else with the
// system's program for the type. Answers the opener's message, or none when it opened.
QCoro::Task<std::optional<QString>> shareOrOpen(miravolt_api::Document document, QString path)
{
    meta::consolePrint("SHARE " + path.toStdString() + " (" + std::to_string(document.documentid()) + ")");
    platform::UrlLauncher &launcher = platform::urlLauncher();
    const QUrl asUrl(path);
    if (co_await launcher.canLaunch(asUrl)) {
        co_await launcher.launch(asUrl);
        co_return std::nullopt;
    }
    const QString answer = co_await platform::fileOpener().open(path, fixContentTypeForOpenFile(document.contenttype()));
    if (answer == QStringLiteral("done"))
        co_return std::nullopt;
    co_return answer;
}

QCoro::Task<void> shareDocument(QWidget *context, miravolt_api::Document document)
{
    QPointer<QWidget> guard(context);
    // Tested before any download is queued: a hyperlink has no content type and is opened by its
    // address alone.
    if (documentIsHyperlink(document)) {
        co_await platform::urlLauncher().launch(QUrl(QString::fromStdString(document.link())));
        co_return;
    }
    QCoro::Task<meta::Result<EnqueueFileTransferResult>> queuing = documentActionServices().enqueueDownload(document);
    const meta::Result<EnqueueFileTransferResult> queued = co_await std::move(queuing);
    if (queued.isFailure()) {
        // After the wait the guard is passed on instead of the raw pointer, so a widget destroyed
        // meanwhile arrives as null and not as a dangling address.
        documentActionServices().showError(guard, queued.error());
        co_return;
    }
    const EnqueueFileTransferResult outcome = *queued.value();
    // Only a transfer that is already complete has a path to open at once.
    if (const auto *complete = std::get_if<FileTransferComplete>(&outcome)) {
        const std::optional<QString> message = co_await shareOrOpen(document, complete->path);
        if (message)
            showMessage(guard, *message);
    }
    // Enqueued: the document's model opens it when the download completes.
}

} // namespace

std::string toString(DocumentViewType type)
{
    switch (type) {
    case DocumentViewType::image:
        return "DocumentViewType.image";
    case DocumentViewType::diaryNote:
        return "DocumentViewType.diaryNote";
    case DocumentViewType::unknown:
        break;
    }
    return "DocumentViewType.unknown";
}

DocumentViewType documentViewTypeForContentType(const std::string &contentType)
{
    // Images match by prefix, so "image/png" and "image/jpeg" both count, while the diary note
    // type has to match exactly. An empty type ends as unknown, which is how hyperlinks reach
    // shareDocument from openDocument.
    if (contentType.starts_with("image/"))
        return DocumentViewType::image;
    if (contentType == kDiaryNoteContentType)
        return DocumentViewType::diaryNote;
    return DocumentViewType::unknown;
}

bool documentIsHyperlink(const miravolt_api::Document &document)
{
    return document.contenttype().empty() && !document.link().empty() && beginsWithHttps(document.link());
}

bool documentIsNetworkImage(const miravolt_api::Document &document)
{
    // Requires a content type where documentIsHyperlink requires none, so no document satisfies
    // both.
    return !document.contenttype().empty()
           && documentViewTypeForContentType(document.contenttype()) == DocumentViewType::image
           && !document.link().empty() && beginsWithHttps(document.link());
}

bool documentAddedOffline(const miravolt_api::Document &document)
{
    // The test is on the decimal text of the id, not on a range: -110011 and -1100110042 match,
    // while -11001 and every positive id do not.
    return std::to_string(document.documentid()).starts_with("-110011");
}

QString fixContentTypeForOpenFile(const std::string &contentType)
{
    if (contentType == kWorkOrderPdfContentType)
        return QStringLiteral("application/pdf");
    return QString::fromStdString(contentType);
}

DocumentActionServices &documentActionServices()
{
    return installed();
}

ScopedDocumentActionServices::ScopedDocumentActionServices(DocumentActionServices services) : m_previous(installed())
{
    // The initialiser has already saved the table when the replacements begin, so the destructor
    // can restore it. Nested scopes have to end in reverse order, because each one puts back the
    // whole table it found.
    DocumentActionServices &target = installed();
    keepOrReplace(target.open, services.open);
    keepOrReplace(target.showAddDocumentRecordCommand, services.showAddDocumentRecordCommand);
    keepOrReplace(target.viewImage, services.viewImage);
    keepOrReplace(target.enqueueDownload, services.enqueueDownload);
    keepOrReplace(target.showError, services.showError);
    keepOrReplace(target.showSnackBar, services.showSnackBar);
    keepOrReplace(target.offlineModeActive, services.offlineModeActive);
    keepOrReplace(target.findStashedDocument, services.findStashedDocument);
    keepOrReplace(target.clearAddDocumentRecordCommand, services.clearAddDocumentRecordCommand);
    keepOrReplace(target.showRestoredCommand, services.showRestoredCommand);
}

ScopedDocumentActionServices::~ScopedDocumentActionServices()
{
    installed() = std::move(m_previous);
}

QCoro::Task<void> openDocument(QWidget *context, miravolt_api::Document document, bool allowDelete)
{
    QPointer<QWidget> guard(context);
    switch (documentViewTypeForContentType(document.contenttype())) {
    case DocumentViewType::image:
        // The raw pointer is good only up to this wait; afterwards the guard is used, since the
        // widget may have been destroyed while the form was open.
        if (!co_await canViewDocumentRecord(context, document))
            documentActionServices().viewImage(guard, document, allowDelete);
        break;
    case DocumentViewType::unknown:
        if (!co_await canViewDocumentRecord(context, document))
            co_await shareDocument(guard, document);
        break;
    case DocumentViewType::diaryNote:
        // Read in its card.
        break;
    }
}

QCoro::Task<meta::Result<>> performDeleteDocument(miravolt_api::Document document)
{
    DocumentActionServices &services = documentActionServices();
    if (services.offlineModeActive()) {
        // A document added offline exists only on the device, so removing its stash entry and its
        // saved command is the whole deletion. A positive id is refused below, since removing that
        // document needs the server.
        if (documentAddedOffline(document)) {
            co_await store::recordStore().removeStashDocument(document);
            co_await services.clearAddDocumentRecordCommand(document);
            co_return meta::Result<>::empty();
        }
        if (document.documentid() > 0)
            co_return meta::Err(meta::ErrStatusCode::invalid_argument,
                                "\"" + document.documentdescription()
                                    + "\" is kept on the server and cannot be deleted while working offline.");
        co_return meta::Result<>::empty();
    }
    std::optional<std::int32_t> cancelled;
    QCoro::Task<meta::Result<>> cancelling = cancelUpload(document.objectkey(), document.createtime(), &cancelled);
    co_await std::move(cancelling);
    // The server's document of that create time is this one once its upload has begun: removed
    // already, it is not asked for again.
    meta::Result<google::protobuf::Empty> removed = meta::Result<google::protobuf::Empty>::empty();
    // An empty optional is unequal to any id, so the server is asked whenever cancelUpload
    // reported nothing. With document 512, a reported 512 skips the call, while a different number
    // or none sends it.
    if (cancelled != document.documentid()) {
        miravolt_api::RemoveDocumentCommand command;
        *command.mutable_objectkey() = document.objectkey();
        command.set_documentid(document.documentid());
        QCoro::Task<meta::Result<google::protobuf::Empty>> removing = api::currentApiClient().call(
            [command](const api::Api &api) { return api.documents().removeDocument(command); });
        removed = co_await std::move(removing);
    }
    // Not found means the server no longer has the document, so the local clean-up may go on. Any
    // other failure stops here, before the saved command and the transfer are touched, and leaves
    // them for another try.
    if (removed.isFailure() && !meta::notFound(removed))
        co_return meta::Result<>(removed.error());
    // Local traces go only after the server step: first the saved command, then the entry in the
    // deleted queue, then the transfer. The last dispatch is awaited, so the transfer's removal
    // has been handled when the caller gets the result.
    co_await services.clearAddDocumentRecordCommand(document);
    documentDeletedQueue().add(document);
    co_await removeTransferForDocument.dispatch(std::optional<miravolt_api::Document>(document)).wait();
    co_return removed.isFailure() ? meta::Result<>(removed.error()) : meta::Result<>::empty();
}

} // namespace documents
