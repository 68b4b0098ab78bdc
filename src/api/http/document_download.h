#pragma once

#include "api/http/build_uri.h"
#include "api/http/http_client_options.h"

#include "miravolt_software/api_v4/value.pb.h"

#include <QUrl>

namespace api {

// What a document download needs: the document's object key and id and the connection
// settings of the API session it is fetched with.
struct DocumentDownload {
    miravolt_api::ObjectKey objectKey;
    int documentId = 0;
    HttpClientOptions httpClientOptions;

    // The query of both addresses, in this order: "object_type" (the owner's type name),
    // "document_id", "access_token" (the authorization header from its eighth character, so
    // without "Bearer ") when there is one, and "object_id" when the owner key has an id text.
    QueryParameters params() const;
    // GET "download/document" on the base address with params().
    QUrl uri() const;
    // GET "download/thumbnail" on the base address with params().
    QUrl thumbnailUri() const;
};

} // namespace api
