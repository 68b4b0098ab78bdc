#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace api {

// One database the user may select.
struct RegisteredDatabase {
    std::string id;
    std::string connectionName;
    std::string organisationId;
    std::string organisationName;
    std::optional<bool> isPreferredDatabase;

    // Reads the record from a JSON object; throws json::FieldError naming the key at fault.
    static RegisteredDatabase fromJson(const nlohmann::ordered_json &json);
    static RegisteredDatabase decodeResponseBody(const QString &text);
    nlohmann::ordered_json toJson() const;

    bool operator==(const RegisteredDatabase &) const = default;
};

} // namespace api
