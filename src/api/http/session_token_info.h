#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace api {

// One issued session.
struct SessionTokenInfo {
    std::string id;
    std::string productId;
    std::string productName;
    std::string userId;
    std::string username;
    std::string userDisplayName;
    std::string organisationId;
    std::string organisationName;
    std::string clientId;
    std::string applicationDescription;
    std::string expiry;
    std::string deviceId;
    bool expired;
    long long timeRemainingInMinutes;
    std::optional<std::string> databaseConnection;
    bool databaseConnectionIsPreferred;

    // Reads the record from a JSON object; throws json::FieldError naming the key at fault.
    static SessionTokenInfo fromJson(const nlohmann::ordered_json &json);
    static SessionTokenInfo decodeResponseBody(const QString &text);
    nlohmann::ordered_json toJson() const;

    bool operator==(const SessionTokenInfo &) const = default;
};

} // namespace api
