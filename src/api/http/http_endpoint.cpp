/*
 * Encodes form and JSON bodies as text with their content type.
 */
#include "api/http/http_endpoint.h"

namespace api {

StringRequestBody HttpEndpointRequestEncoding::encodeForm(const FormBody &body)
{
    return StringRequestBody(QStringLiteral("application/x-www-form-urlencoded"), mapToQueryParameterString(body));
}

StringRequestBody HttpEndpointRequestEncoding::encodeJson(const JsonBody &body)
{
    // Compact text in insertion order; dump() throws on strings that are not valid UTF-8.
    return StringRequestBody(QStringLiteral("application/json"), QString::fromStdString(body.dump()));
}

} // namespace api
