#pragma once

#include "api/http/document_download.h"
#include "api/http/http_client_options.h"

#include "miravolt_software/api_v4/documents.pb.h"

#include <functional>
#include <optional>

namespace api {

// Answers the HTTP client options of the current API session, or none without one.
using ApiSessionOptionsProvider = std::function<std::optional<HttpClientOptions>()>;

// The download of `document` (its object key and document id) with the current API session's
// connection settings. Called only while an API session exists; throws std::logic_error
// otherwise.
DocumentDownload toDocumentUrl(const miravolt_api::Document &document, const ApiSessionOptionsProvider &session);

} // namespace api
