/*
 * Keeps one program-wide set of the two upload functions that document commands call through
 * DocumentUploads::current(). Installing a set first fills its unset members with the default
 * upload requests, so readers find both callable. ScopedDocumentUploads swaps a set in for its
 * lifetime and puts the earlier one back.
 */
#include "commands/document_uploads.h"

#include "documents/files/upload_requests.h"

#include "miravolt_software/api_v4/documents.pb.h"

namespace commands {

namespace {

using miravolt_api::AddDocumentCommand;
using miravolt_api::AddDocumentResult;

DocumentUploads uploadsWithDefaults(DocumentUploads d)
{
    // Calling an empty std::function throws, so each unset member gets its default here.
    if (!d.enqueueUpload)
        d.enqueueUpload = [](AddDocumentCommand command) -> QCoro::Task<meta::Result<AddDocumentResult>> {
            QCoro::Task<meta::Result<documents::EnqueueFileTransferResult>> queuing
                = documents::enqueueUpload(std::move(command));
            const meta::Result<documents::EnqueueFileTransferResult> queued = co_await std::move(queuing);
            // Success answers an empty AddDocumentResult; nothing of the queue's own result is
            // passed on.
            if (queued.isFailure())
                co_return queued.castError<AddDocumentResult>();
            // The document reaches the lists once its file is up.
            co_return meta::Result<AddDocumentResult>::success(AddDocumentResult());
        };
    if (!d.enqueueExistingUpload)
        d.enqueueExistingUpload = &documents::enqueueExistingUpload;
    return d;
}

DocumentUploads &installedUploads()
{
    static DocumentUploads uploads = uploadsWithDefaults({});
    return uploads;
}

} // namespace

const DocumentUploads &DocumentUploads::current()
{
    return installedUploads();
}

void DocumentUploads::install(DocumentUploads uploads)
{
    installedUploads() = uploadsWithDefaults(std::move(uploads));
}

ScopedDocumentUploads::ScopedDocumentUploads(DocumentUploads uploads)
    : m_previous(std::make_unique<DocumentUploads>(installedUploads()))
{
    // m_previous has already copied the earlier set; nested scopes must end in reverse order.
    DocumentUploads::install(std::move(uploads));
}

ScopedDocumentUploads::~ScopedDocumentUploads()
{
    installedUploads() = *m_previous;
}

} // namespace commands
