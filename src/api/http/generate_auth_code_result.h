#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace api {

// A one-time authorization code for the API server; read only.
struct GenerateAuthCodeResult {
    std::string authCode;
    std::string redirectUri;

    // Reads the record from a JSON object; throws json::FieldError naming the key at fault.
    static GenerateAuthCodeResult fromJson(const nlohmann::ordered_json &json);
    static GenerateAuthCodeResult decodeResponseBody(const QString &text);

    bool operator==(const GenerateAuthCodeResult &) const = default;
};

} // namespace api
