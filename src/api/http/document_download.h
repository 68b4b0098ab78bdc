#pragma once

#include "api/http/http_client_options.h"

#include "miravolt_software/api_v4/value.pb.h"

namespace api {

// What a document download needs: the document's object key and id and the connection
// settings of the API session it is fetched with.
struct DocumentDownload {
    miravolt_api::ObjectKey objectKey;
    int documentId = 0;
    HttpClientOptions httpClientOptions;
};

} // namespace api
