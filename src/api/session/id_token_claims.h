#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace api {

// The claims of an id token: none for an absent or empty token or one of neither one nor
// three parts. A one-part token is the base64url claims object itself; of a three-part token
// (a JWT) the middle part is. The token comes straight from the API server's "/auth" answer
// over the verified TLS connection, which stands in for a signature check. Throws
// std::runtime_error when the part does not decode to a JSON object.
std::optional<nlohmann::json> decodeIdTokenClaims(const std::optional<std::string> &idToken);

} // namespace api
