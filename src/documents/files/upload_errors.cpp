/*
 * Turns a failure of the transfer client into the one text shown to the user. mapUploadError first
 * asks for a transport kind such as a time-out, then for the HTTP status of an answer, and falls
 * back to the generic text; it returns the exception and leaves throwing to the caller.
 */
#include "documents/files/upload_errors.h"

#include "api/http/transfer_http_client.h"
#include "meta/results/http_service_error.h"

namespace documents {

namespace {

std::string textForStatus(int status)
{
    // Only these four codes have their own text; 401 or 503, for example, gets the generic one.
    switch (status) {
    case 403:
        return "Upload failed. You don\u2019t have permission to upload this file. Please contact your Miravolt "
               "Administrator.";
    case 404:
        return "Upload service is not available. Please try again or contact your Miravolt Administrator if the issue "
               "persists.";
    case 413:
        return "Upload failed. File content is too large, or the server has insufficient resources. Please try again "
               "or contact your Miravolt Administrator if the issue persists.";
    case 500:
        return "An internal server error occurred. Please try again or contact your Miravolt Administrator if the "
               "issue persists.";
    default:
        return kGenericUploadErrorText;
    }
}

} // namespace

DocumentUploadException mapUploadError(const meta::Failure &failure)
{
    if (const std::optional<api::TransferFailureKind> kind = api::transferFailureKind(failure)) {
        // Each listed kind returns, so a failure with one of them never reaches the status test
        // below.
        switch (*kind) {
        case api::TransferFailureKind::connectionTimeout:
        case api::TransferFailureKind::transferTimeout:
            return DocumentUploadException("Upload timed out. Please check your internet connection and try again.");
        case api::TransferFailureKind::cancelled:
            return DocumentUploadException("Upload was cancelled.");
        case api::TransferFailureKind::connectionError:
            return DocumentUploadException("Upload failed. Please check your internet connection and try again.");
        case api::TransferFailureKind::badCertificate:
        case api::TransferFailureKind::other:
            return DocumentUploadException(kGenericUploadErrorText);
        }
    }
    // An answer the client refused, by its status.
    if (const auto *answer = dynamic_cast<const meta::HttpServiceError *>(&failure); answer && answer->httpStatus() > 0)
        return DocumentUploadException(textForStatus(answer->httpStatus()));
    // Reached by failures of another type and by service errors whose status is 0 or below,
    // meaning no usable HTTP status.
    return DocumentUploadException(kGenericUploadErrorText);
}

} // namespace documents
