/*
 * Builds the download address first, then looks for the file in two places on the device, and
 * queues a transfer only when neither holds it. A queued download is answered as enqueued at once;
 * its progress and its end show in the file transfer store, not in this result.
 */
#include "documents/files/enqueue_download.h"

#include "documents/files/built_in_file_downloader.h"
#include "documents/files/file_transfer_store.h"
#include "documents/files/local_document_files.h"

#include "meta/log/logging_client.h"
#include "meta/results/err.h"

#include <QFileInfo>

namespace documents {

QCoro::Task<meta::Result<EnqueueFileTransferResult>> enqueueDownload(miravolt_api::Document document,
                                                                     api::ApiSessionOptionsProvider session)
{
    using Answer = meta::Result<EnqueueFileTransferResult>;
    // Built even when a local copy would do, so a missing session is answered before the disk is
    // looked at.
    std::optional<api::DocumentDownload> address;
    try {
        address = api::toDocumentUrl(document, session ? session : currentSessionOptions());
    } catch (const std::exception &e) {
        co_return meta::Err(meta::ErrStatusCode::must_authenticate,
                            std::string("The document cannot be downloaded without a server session: ") + e.what());
    }
    if (const std::optional<QString> original = findOriginalUploadedFile(document)) {
        const QFileInfo file(*original);
        // A remembered path whose file is gone is no error: the search goes on with the download
        // directory.
        if (file.isFile()) {
            meta::debugLog().debug("found original uploaded file: " + original->toStdString() + " ("
                                   + std::to_string(file.size()) + " bytes)");
            co_return Answer::success(FileTransferComplete{*original});
        }
    }
    const meta::Result<QString> target = localFileForTargetDocument(document);
    if (target.isFailure())
        co_return target.castError<EnqueueFileTransferResult>();
    if (QFileInfo(*target.value()).isFile())
        co_return Answer::success(FileTransferComplete{*target.value()});
    // The engine takes directory and name apart, so /a/b.pdf is passed as b.pdf and /a.
    const QFileInfo file(*target.value());
    FileTransferManager &transfers = fileTransfers();
    transfers.downloader().enqueue(document, file.fileName().toStdString(), file.absolutePath().toStdString(),
                                   address->uri().toString().toStdString());
    // Not awaited: the store takes the task in and polls while it runs.
    transfers.update();
    co_return Answer::success(FileTransferEnqueued{});
}

} // namespace documents
