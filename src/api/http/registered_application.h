#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace api {

// One application instance the user may connect to.
struct RegisteredApplication {
    std::string id;
    std::string clientId;
    std::string resourceServer;
    std::string name;
    std::optional<std::string> versionNo;
    std::optional<std::string> owner;
    bool availableByGrant;
    std::string organisationId;
    std::string organisationName;
    bool isPreferredInstance;

    // Reads the record from a JSON object; throws json::FieldError naming the key at fault.
    static RegisteredApplication fromJson(const nlohmann::ordered_json &json);
    static RegisteredApplication decodeResponseBody(const QString &text);
    nlohmann::ordered_json toJson() const;

    bool operator==(const RegisteredApplication &) const = default;
};

} // namespace api
