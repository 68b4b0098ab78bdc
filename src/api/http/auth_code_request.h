/*
 * Describes the form POST to /identity/connect/token that trades an authorization code for tokens,
 * as a filled-in HttpEndpointRequest with its body encoder and reply decoder.
 */
#pragma once

#include "api/http/http_endpoint.h"
#include "api/http/oauth_token_result.h"

#include <QString>

namespace api {

// The authorization-code grant of the services tier's token endpoint (no scope).
class AuthCodeRequest : public HttpEndpointRequest<FormBody, OAuthTokenResult> {
public:
    // OAuth 2.0 requires the redirect URI to be the one the code was requested with. The client
    // secret travels in the form body beside the fixed client id.
    AuthCodeRequest(const QString &code, const QString &redirectUri, const QString &clientSecret)
        : HttpEndpointRequest(FormBody{{QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                 {QStringLiteral("code"), code},
                 {QStringLiteral("client_id"), QStringLiteral("miravolt_app")},
                 {QStringLiteral("client_secret"), clientSecret},
                 {QStringLiteral("redirect_uri"), redirectUri}},
                              {},
                              HttpEndpoint<FormBody, OAuthTokenResult>{"POST", QStringLiteral("/identity/connect/token"), {}, &encodeForm,
                                                                      &OAuthTokenResult::decodeResponseBody})
    {
    }
};

} // namespace api
