/*
 * Describes the form POST that exchanges a user name and password for an OAuth token. The class
 * has no state of its own: its constructor hands the base request the form fields, the endpoint
 * and the functions that encode the form and decode the answer.
 */
#pragma once

#include "api/http/http_endpoint.h"
#include "api/http/oauth_token_result.h"

#include <QString>

namespace api {

// The password grant of the services tier's token endpoint. The client secret is the deployment's configured one.
class LoginRequest : public HttpEndpointRequest<FormBody, OAuthTokenResult> {
public:
    // Grant type, client id and scope are fixed here; only the credentials, the redirect URI and
    // the client secret vary.
    LoginRequest(const QString &username, const QString &password, const QString &redirectUri, const QString &clientSecret)
        : HttpEndpointRequest(FormBody{{QStringLiteral("grant_type"), QStringLiteral("password")},
                 {QStringLiteral("username"), username},
                 {QStringLiteral("password"), password},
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
