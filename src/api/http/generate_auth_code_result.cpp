/*
 * Decodes the authorization code answer: the text is parsed, then checked field by field, and a
 * fault ends in an exception instead of a partly filled record.
 */
#include "api/http/generate_auth_code_result.h"

#include "api/http/json_fields.h"

namespace api {

GenerateAuthCodeResult GenerateAuthCodeResult::fromJson(const nlohmann::ordered_json &value)
{
    const json::Json &object = json::requireObject(value, "GenerateAuthCodeResult");
    GenerateAuthCodeResult record;
    record.authCode = json::requireText(object, "AuthCode");
    // Checked but not kept: an answer without this text is refused.
    json::requireText(object, "ResourceServer");
    record.redirectUri = json::requireText(object, "RedirectURI");
    return record;
}

GenerateAuthCodeResult GenerateAuthCodeResult::decodeResponseBody(const QString &text)
{
    return fromJson(json::parse(text.toStdString()));
}

} // namespace api
