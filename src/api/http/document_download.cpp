/*
 * Builds the two download addresses of a document, which share one query and differ only in their
 * path. Both are computed anew on each call from the fields as they stand.
 */
#include "api/http/document_download.h"

#include "meta/keys/object_key.h"
#include "meta/metadata/object_type_names.h"

namespace api {

QueryParameters DocumentDownload::params() const
{
    QueryParameters query;
    query.emplace_back(QStringLiteral("object_type"),
                       QString::fromStdString(meta::objectTypeName(objectKey.objecttype())));
    query.emplace_back(QStringLiteral("document_id"), QString::number(documentId));
    // With the header "Bearer abc" the first seven characters are dropped and "abc" is sent.
    if (const std::optional<QString> authorization = httpClientOptions.authorizationHeader())
        query.emplace_back(QStringLiteral("access_token"), authorization->mid(7));
    // An owner key without an id text leaves the entry out rather than sending an empty one.
    if (const std::optional<std::string> id = meta::objectKeyIdString(objectKey))
        query.emplace_back(QStringLiteral("object_id"), QString::fromStdString(*id));
    return query;
}

QUrl DocumentDownload::uri() const
{
    return buildUri(QStringLiteral("download/document"), httpClientOptions.baseAddress, params());
}

QUrl DocumentDownload::thumbnailUri() const
{
    return buildUri(QStringLiteral("download/thumbnail"), httpClientOptions.baseAddress, params());
}

} // namespace api
