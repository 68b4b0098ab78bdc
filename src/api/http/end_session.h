#pragma once

#include "api/http/empty_response.h"
#include "api/http/http_endpoint.h"

#include <QString>

#include <optional>

namespace api {

// Ends an API session: the current one without an id, another one by its id. Sent on the API
// session's connection.
class EndSession : public HttpEndpointRequest<FormBody, EmptyResponse> {
public:
    explicit EndSession(std::optional<QString> sessionId = std::nullopt)
        : HttpEndpointRequest(sessionId ? FormBody{{QStringLiteral("session_id"), *sessionId}} : FormBody{}, {},
                              HttpEndpoint<FormBody, EmptyResponse>{"POST", QStringLiteral("/end_session"), {},
                                                                    &encodeForm, &EmptyResponse::decodeResponseBody})
    {
    }
};

} // namespace api
