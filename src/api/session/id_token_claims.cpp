/*
 * Splits an id token at its dots and turns the claims part into a JSON object in three steps:
 * base64url decoding, a limit check, then the parse.
 */
#include "api/session/id_token_claims.h"
#include "wire/json_text.h"

#include "wire/json_limits.h"

#include <QByteArray>
#include <QList>

#include <stdexcept>

namespace api {

namespace {

nlohmann::json decodePart(const QByteArray &part)
{
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(part, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw std::runtime_error("Invalid JWT token: Payload not base64url!");
    const std::string text = decoded.decoded.toStdString();
    // The limits are checked before parsing, so text beyond them never reaches the parser.
    if (const std::optional<std::string> error = wire::jsonLimitError(text))
        throw std::runtime_error("Invalid JWT token: Payload has " + *error + "!");
    // A discarded parse is not an object either, so this one test rejects both malformed text and
    // valid JSON such as "[1]".
    nlohmann::json json = wire::parseSortedJsonTextOrDiscarded(text);
    if (!json.is_object())
        throw std::runtime_error("Invalid JWT token: Payload not JSON!");
    return json;
}

} // namespace

std::optional<nlohmann::json> decodeIdTokenClaims(const std::optional<std::string> &idToken)
{
    if (!idToken || idToken->empty())
        return std::nullopt;
    const QList<QByteArray> parts = QByteArray::fromStdString(*idToken).split('.');
    if (parts.size() == 1)
        return decodePart(parts.front());
    if (parts.size() == 3) {
        // Decoded only for its checks: a malformed header throws too.
        decodePart(parts.at(0));
        return decodePart(parts.at(1));
    }
    return std::nullopt;
}

} // namespace api
