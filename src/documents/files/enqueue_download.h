#pragma once

// Brings a stored document's file onto the device: the copy made before its upload or an
// earlier download when there is one, else a download queued with the file transfer store's
// downloader into the local document directory.

#include "documents/files/transfer_tasks.h"

#include "api/http/to_document_url.h"
#include "meta/results/result.h"

#include <QCoroTask>

namespace documents {

// FileTransferComplete with the file already on the device, or FileTransferEnqueued; fails
// without an API session and for a content type the client does not support.
QCoro::Task<meta::Result<EnqueueFileTransferResult>> enqueueDownload(miravolt_api::Document document,
                                                                     api::ApiSessionOptionsProvider session = {});

} // namespace documents
