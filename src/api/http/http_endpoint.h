#pragma once

#include "api/http/build_uri.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <utility>

namespace api {

// A body already encoded as text: its content type, the text and the UTF-8 bytes sent.
class StringRequestBody {
public:
    StringRequestBody(std::optional<QString> contentType, QString text)
        : m_contentType(std::move(contentType)), m_text(std::move(text)), m_bytes(m_text.toUtf8())
    {
    }

    const std::optional<QString> &contentType() const { return m_contentType; }
    const QString &text() const { return m_text; }
    // The number of bytes of the text's UTF-8 encoding.
    qsizetype contentLength() const { return m_bytes.size(); }
    const QByteArray &bytes() const { return m_bytes; }

private:
    std::optional<QString> m_contentType;
    QString m_text;
    QByteArray m_bytes;
};

// The body of a form request: keys in the order written, a value possibly absent.
using FormBody = QueryParameters;
using JsonBody = nlohmann::ordered_json;

// What a request class fixes: method, path, fixed query parameters, the body encoder and the
// response decoder (which throws when the text does not decode).
template <typename Body, typename Response>
struct HttpEndpoint {
    QByteArray method;
    QString path;
    QueryParameters query;
    std::function<StringRequestBody(const Body &)> encoder;
    std::function<Response(const QString &)> decoder;
};

// The shared encoders of request bodies.
struct HttpEndpointRequestEncoding {
    // "application/x-www-form-urlencoded": key=value pairs joined by "&".
    static StringRequestBody encodeForm(const FormBody &body);
    // "application/json": the standard JSON text.
    static StringRequestBody encodeJson(const JsonBody &body);
};

// One REST request: its body, its query parameters and its endpoint.
template <typename Body, typename Response>
class HttpEndpointRequest : public HttpEndpointRequestEncoding {
public:
    using BodyType = Body;
    using ResponseType = Response;

    HttpEndpointRequest(Body body, QueryParameters query, HttpEndpoint<Body, Response> endpoint)
        : m_body(std::move(body)), m_query(std::move(query)), m_endpoint(std::move(endpoint))
    {
    }

    const Body &body() const { return m_body; }
    const QueryParameters &query() const { return m_query; }
    const HttpEndpoint<Body, Response> &endpoint() const { return m_endpoint; }

    // The request's address under `base`: the endpoint's query followed by the request's own
    // (the request's entry wins).
    QUrl createUri(const QUrl &base) const
    {
        return buildUri(m_endpoint.path, base, mergeQueryParameters(m_endpoint.query, m_query));
    }

private:
    Body m_body;
    QueryParameters m_query;
    HttpEndpoint<Body, Response> m_endpoint;
};

} // namespace api
