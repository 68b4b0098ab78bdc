#pragma once

// What the client does with one document: how it is opened (the add-document form again for
// an upload that failed or waits, the image viewer, the system's program for a downloaded
// file, the browser for a web link) and how it is deleted. The steps that reach screens or the
// system go through DocumentActionServices, whose defaults are the real ones; tests install
// recorders with ScopedDocumentActionServices.

#include "documents/files/transfer_tasks.h"

#include "meta/results/result.h"
#include "store/stash_entry.h"

#include "miravolt_software/api_v4/documents.pb.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <string>

class QObject;
class QWidget;

namespace documents {

enum class DocumentViewType { unknown, image, diaryNote };
// "DocumentViewType.image".
std::string toString(DocumentViewType type);

inline constexpr const char *kDiaryNoteContentType = "application/vnd.miravolt.diarynote+markdown";
inline constexpr const char *kWorkOrderPdfContentType = "application/vnd.miravolt.workorder+pdf";
inline constexpr const char *kNoAppFoundAdvice = "No App that can open this file was found. Try sharing instead.";

// image for "image/…", diaryNote for the diary note type, else unknown.
DocumentViewType documentViewTypeForContentType(const std::string &contentType);
// No ContentType, a Link, and the Link in lower case begins with "https://".
bool documentIsHyperlink(const miravolt_api::Document &document);
// An image ContentType, a Link, and the Link in lower case begins with "https://".
bool documentIsNetworkImage(const miravolt_api::Document &document);
// A document added while offline: its DocumentID's decimal text begins with "-110011".
bool documentAddedOffline(const miravolt_api::Document &document);
// The type the file is opened as: a work-order PDF as "application/pdf".
QString fixContentTypeForOpenFile(const std::string &contentType);

struct DocumentActionServices {
    // How a document model opens its document: openDocument, started, not awaited.
    std::function<void(QWidget *context, const miravolt_api::Document &document, bool allowDelete)> open;
    // Rebuilds and opens the document's add-document form (commands::showAddDocumentRecordCommand).
    std::function<QCoro::Task<void>(QObject *context, miravolt_api::Document document)> showAddDocumentRecordCommand;
    // Shows the image viewer over the page of `context`.
    std::function<void(QWidget *context, const miravolt_api::Document &document, bool allowDelete)> viewImage;
    std::function<QCoro::Task<meta::Result<EnqueueFileTransferResult>>(miravolt_api::Document document)> enqueueDownload;
    // The error dialog (widgets::showError); started, not awaited.
    std::function<void(QWidget *context, meta::FailurePtr failure)> showError;
    // A snack bar in place of the current one.
    std::function<void(QWidget *context, const QString &text)> showSnackBar;
    std::function<bool()> offlineModeActive;
    std::function<QCoro::Task<std::optional<store::StashEntryInfo>>(miravolt_api::Document document)> findStashedDocument;
    // Drops the stored add-document command of the document (commands::clearAddDocumentRecordCommand).
    std::function<QCoro::Task<void>(miravolt_api::Document document)> clearAddDocumentRecordCommand;
    // Opens the stored command of a stash entry (Routes::showRestoredCommand).
    std::function<void(QWidget *context, const meta::RecordKey &key)> showRestoredCommand;
};

// The services in force: the defaults, with what a test installed in their place.
DocumentActionServices &documentActionServices();

// Installs services for the lifetime of the object; empty members keep the defaults.
class ScopedDocumentActionServices {
public:
    explicit ScopedDocumentActionServices(DocumentActionServices services);
    ~ScopedDocumentActionServices();
    ScopedDocumentActionServices(const ScopedDocumentActionServices &) = delete;
    ScopedDocumentActionServices &operator=(const ScopedDocumentActionServices &) = delete;

private:
    DocumentActionServices m_previous;
};

// Opens the document the way its content type asks; a diary note opens nothing.
QCoro::Task<void> openDocument(QWidget *context, miravolt_api::Document document, bool allowDelete);

// Deletes the document. Online: cancels its upload, sends RemoveDocument, and on success or
// not-found drops its add-document command, announces it on documentDeletedQueue and ends its
// transfer; another failure changes nothing here. Offline: a document added offline leaves the
// stash; a server document cannot be deleted (invalid_argument); a document without an id
// (never sent) is a success.
QCoro::Task<meta::Result<>> performDeleteDocument(miravolt_api::Document document);

} // namespace documents
