#pragma once

// How the document commands hand a new document to the transfer manager: the new upload
// (checks the selected file and the description, registers the document with
// DocumentService.AddDocument and queues its content) and the existing upload (removes an
// earlier server document of the same owner and creation time, then registers it again). Both
// are the upload requests of documents/files/upload_requests.h unless installed otherwise;
// tests install fakes with ScopedDocumentUploads.

#include "meta/results/result.h"

#include <QCoroTask>

#include <functional>
#include <memory>

namespace miravolt_api {
class AddDocumentCommand;
class AddDocumentResult;
}

namespace commands {

struct DocumentUploads {
    using Enqueue = std::function<QCoro::Task<meta::Result<miravolt_api::AddDocumentResult>>(
        miravolt_api::AddDocumentCommand command)>;

    Enqueue enqueueUpload;
    Enqueue enqueueExistingUpload;

    static const DocumentUploads &current();
    // Replaces the whole set; unset members take their defaults.
    static void install(DocumentUploads uploads);
};

class ScopedDocumentUploads {
public:
    explicit ScopedDocumentUploads(DocumentUploads uploads);
    ~ScopedDocumentUploads();
    ScopedDocumentUploads(const ScopedDocumentUploads &) = delete;
    ScopedDocumentUploads &operator=(const ScopedDocumentUploads &) = delete;

private:
    std::unique_ptr<DocumentUploads> m_previous;
};

} // namespace commands
