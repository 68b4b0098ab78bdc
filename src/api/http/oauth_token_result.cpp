/*
 * Turns a token answer's text into an OAuthTokenResult, the access token being required and the
 * refresh and id tokens optional.
 */
#include "api/http/oauth_token_result.h"

#include "api/http/json_fields.h"

namespace api {

OAuthTokenResult OAuthTokenResult::fromJson(const nlohmann::ordered_json &value)
{
    const json::Json &object = json::requireObject(value, "OAuthTokenResult");
    OAuthTokenResult record;
    record.accessToken = json::requireText(object, "access_token");
    record.refreshToken = json::optionalText(object, "refresh_token");
    // Checked but not stored: an answer without a valid "expires_in" is rejected as a whole.
    json::requireInt(object, "expires_in");
    record.idToken = json::optionalText(object, "id_token");
    return record;
}

OAuthTokenResult OAuthTokenResult::decodeResponseBody(const QString &text)
{
    return fromJson(json::parse(text.toStdString()));
}

} // namespace api
