#pragma once

// How a new document reaches the server: `enqueueUpload` finds the copy made of its file,
// removes an earlier server document of the same owner and create time, announces the
// document with DocumentService.AddDocument and queues the file with the store's uploader at
// the address, method and headers the server answered; a document whose upload already has a
// task retries it instead. `enqueueExistingUpload` announces a document that needs no file,
// `cancelUpload` removes the server document of an owner and create time.

#include "documents/files/transfer_tasks.h"

#include "meta/results/result.h"

#include "miravolt_software/api_v4/documents.pb.h"

#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <optional>
#include <string>

namespace api {
class MiravoltApiSession;
}

namespace documents {

// The API session to upload with; by default the current session store's.
using UploadSessionSource = std::function<std::optional<api::MiravoltApiSession>()>;

// Where and how the file of an announced document goes.
struct UploadRequestParameters {
    std::string method;
    QUrl uri;
    FileUploadTask::Headers headers;
    miravolt_api::Document document;
};

// FileTransferEnqueued once the file is queued. Fails with "No file selected" (no copy of the
// file for the command's create time), "No document description was set", the failure of
// removing an earlier document or of AddDocument, "session expired" without an API session,
// and "Failed to queue upload task. …" when a retry yields no task.
QCoro::Task<meta::Result<EnqueueFileTransferResult>> enqueueUpload(miravolt_api::AddDocumentCommand command,
                                                                   bool retryUpload = true,
                                                                   UploadSessionSource session = {});

// Removes an earlier server document of the command's owner and create time, then announces
// the document.
QCoro::Task<meta::Result<miravolt_api::AddDocumentResult>> enqueueExistingUpload(
    miravolt_api::AddDocumentCommand command);

// Removes the server's document of `owner` created at `createTime` (seconds) and announces it
// on documentDeletedQueue; none there, or none found, is a success. `removedId`, when given,
// receives the id of the document removed.
QCoro::Task<meta::Result<>> cancelUpload(miravolt_api::ObjectKey owner, google::protobuf::Timestamp createTime,
                                         std::optional<std::int32_t> *removedId = nullptr);

// prefix + relativePath when the prefix holds a "scheme://store/" part (any case), else the
// relative path alone.
std::string getServerAddress(const std::string &prefix, const std::string &relativePath);

// The upload of the AddDocument answer: its address against the session's base address, its
// method ("POST" when none), and its headers, which start from the session's own (the bearer
// token) only for an address of the API server's scheme, host and port.
UploadRequestParameters fromAddDocumentResult(const api::MiravoltApiSession &session,
                                              const miravolt_api::AddDocumentResult &answer,
                                              const std::string &contentType);

} // namespace documents
