/*
 * Describes the form POST to /auth that trades an authorization code for tokens. The class only
 * fills in its base: the two form fields, encodeForm for the body and
 * OAuthTokenResult::decodeResponseBody for the reply.
 */
#pragma once

#include "api/http/http_endpoint.h"
#include "api/http/oauth_token_result.h"

#include <QString>

namespace api {

// The API server's exchange of an authorization code for tokens.
class ApiLoginRequest : public HttpEndpointRequest<FormBody, OAuthTokenResult> {
public:
    ApiLoginRequest(const QString &code, const QString &redirectUri)
        : HttpEndpointRequest(FormBody{{QStringLiteral("code"), code},
                 {QStringLiteral("redirect_uri"), redirectUri}},
                              {},
                              HttpEndpoint<FormBody, OAuthTokenResult>{"POST", QStringLiteral("/auth"), {}, &encodeForm,
                                                                      &OAuthTokenResult::decodeResponseBody})
    {
    }
};

} // namespace api
