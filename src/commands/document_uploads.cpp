#include "commands/document_uploads.h"

#include "documents/files/file_transfer_store.h"

#include "api/document_service_client.h"
#include "api/signin/current_api_client.h"
#include "meta/results/err.h"

#include "miravolt_software/api_v4/documents.pb.h"

namespace commands {

namespace {

using miravolt_api::AddDocumentCommand;
using miravolt_api::AddDocumentResult;

QCoro::Task<meta::Result<AddDocumentResult>> registerDocument(AddDocumentCommand command)
{
    QCoro::Task<meta::Result<AddDocumentResult>> calling =
        api::currentApiClient().call([command](const api::Api &api) { return api.documents().addDocument(command); });
    co_return co_await std::move(calling);
}

DocumentUploads uploadsWithDefaults(DocumentUploads d)
{
    if (!d.enqueueUpload)
        d.enqueueUpload = [](AddDocumentCommand) -> QCoro::Task<meta::Result<AddDocumentResult>> {
            // No uploader yet: nothing is registered that could never get its content.
            co_return meta::Result<AddDocumentResult>(
                meta::Err(meta::ErrStatusCode::unimplemented, "Uploading documents is not available in this version"));
        };
    if (!d.enqueueExistingUpload)
        d.enqueueExistingUpload = [](AddDocumentCommand command) -> QCoro::Task<meta::Result<AddDocumentResult>> {
            miravolt_api::Document earlier;
            *earlier.mutable_objectkey() = command.objectkey();
            *earlier.mutable_createtime() = command.createtime();
            documents::removeTransferForDocument.dispatch(std::optional<miravolt_api::Document>(earlier));
            QCoro::Task<meta::Result<AddDocumentResult>> adding = registerDocument(std::move(command));
            co_return co_await std::move(adding);
        };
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
    DocumentUploads::install(std::move(uploads));
}

ScopedDocumentUploads::~ScopedDocumentUploads()
{
    installedUploads() = *m_previous;
}

} // namespace commands
