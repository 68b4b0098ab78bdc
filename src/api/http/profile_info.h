#pragma once

#include "api/http/role.h"
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace api {

// The signed-in user's profile.
struct ProfileInfo {
    std::string id;
    std::string username;
    std::string firstName;
    std::string lastName;
    std::string organisationId;
    std::string organisationName;
    std::optional<std::string> profilePicture;
    std::optional<std::string> displayName;
    Role role;
    std::optional<bool> supportUser;

    // Reads the record from a JSON object; throws json::FieldError naming the key at fault.
    static ProfileInfo fromJson(const nlohmann::ordered_json &json);
    static ProfileInfo decodeResponseBody(const QString &text);
    nlohmann::ordered_json toJson() const;

    bool operator==(const ProfileInfo &) const = default;
};

} // namespace api
