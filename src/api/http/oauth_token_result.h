#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace api {

// The answer of the token grants and of the API "/auth" exchange; read only.
struct OAuthTokenResult {
    std::string accessToken;
    std::optional<std::string> refreshToken;
    std::optional<std::string> idToken;

    // Reads the record from a JSON object; throws json::FieldError naming the key at fault.
    static OAuthTokenResult fromJson(const nlohmann::ordered_json &json);
    static OAuthTokenResult decodeResponseBody(const QString &text);

    bool operator==(const OAuthTokenResult &) const = default;
};

} // namespace api
