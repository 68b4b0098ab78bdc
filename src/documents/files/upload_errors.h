#pragma once

// The user texts of failed uploads.

#include <stdexcept>
#include <string>

namespace meta {
class Failure;
}

namespace documents {

// A failed upload, carrying the one text the user reads; what() is that text.
class DocumentUploadException final : public std::runtime_error {
public:
    explicit DocumentUploadException(const std::string &text)
        : std::runtime_error(text)
    {
    }
};

// The user text of a failure of the transfer client: time-outs, a cancellation, a lost
// connection, and the answers 403, 404, 413 and 500 have their own; anything else (a bad
// certificate, another status, a failure that is not the client's) the generic one.
DocumentUploadException mapUploadError(const meta::Failure &failure);

// The text for anything without a text of its own.
inline constexpr const char *kGenericUploadErrorText
    = "Upload failed. Please check your internet connection and try again or contact your Miravolt Administrator if the "
      "issue persists.";
inline constexpr const char *kBlockFailedText = "Failed to upload file chunk.";
inline constexpr const char *kBlockListFailedText = "Failed to finalize file upload.";

} // namespace documents
