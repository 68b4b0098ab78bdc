/*
 * Defines the form POST that exchanges a refresh token for new tokens. The grant type, client id
 * and scope are fixed, and the answer is read by OAuthTokenResult, whose refresh token may be
 * none.
 */
#pragma once

#include "api/http/http_endpoint.h"
#include "api/http/oauth_token_result.h"

#include <QString>

namespace api {

// The refresh-token grant of the services tier's token endpoint.
class RefreshLoginRequest : public HttpEndpointRequest<FormBody, OAuthTokenResult> {
public:
    // All three parameters are QString, so swapped arguments still compile; the order is token,
    // redirect address, secret, which differs from the order of the form fields.
    RefreshLoginRequest(const QString &refreshToken, const QString &redirectUri, const QString &clientSecret)
        : HttpEndpointRequest(FormBody{{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                 {QStringLiteral("refresh_token"), refreshToken},
                 {QStringLiteral("client_id"), QStringLiteral("miravolt_app")},
                 {QStringLiteral("client_secret"), clientSecret},
                 {QStringLiteral("redirect_uri"), redirectUri},
                 {QStringLiteral("scope"), QStringLiteral("console")}},
                              {},
                              HttpEndpoint<FormBody, OAuthTokenResult>{"POST", QStringLiteral("/identity/connect/token"), {}, &encodeForm,
                                                                      &OAuthTokenResult::decodeResponseBody})
    {
    }
};

} // namespace api
