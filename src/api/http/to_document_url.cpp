/*
 * Combines a document's keys with the current session's connection options into a download.
 */
#include "api/http/to_document_url.h"

#include <stdexcept>

namespace api {

DocumentDownload toDocumentUrl(const miravolt_api::Document &document, const ApiSessionOptionsProvider &session)
{
    // An empty provider is treated like a missing session, since calling it would throw
    // std::bad_function_call.
    std::optional<HttpClientOptions> options = session ? session() : std::nullopt;
    if (!options)
        throw std::logic_error("a document address needs an API session");
    return DocumentDownload{document.objectkey(), document.documentid(), std::move(*options)};
}

} // namespace api
