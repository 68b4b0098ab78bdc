#pragma once

#include "api/http/role.h"
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace api {

// A user account of the organisation.
struct User {
    std::string id;
    std::string firstName;
    std::string lastName;
    std::string displayName;
    std::string username;
    std::string organisationId;
    std::string organisationName;
    Role role;
    bool disabled;
    std::optional<bool> supportUser;

    // Reads the record from a JSON object; throws json::FieldError naming the key at fault.
    static User fromJson(const nlohmann::ordered_json &json);
    static User decodeResponseBody(const QString &text);
    nlohmann::ordered_json toJson() const;

    bool operator==(const User &) const = default;
};

} // namespace api
