#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace api {

// An organisation of the services tier.
struct OrganisationInfo {
    std::string id;
    std::string name;
    std::optional<std::string> avatar;

    // Reads the record from a JSON object; throws json::FieldError naming the key at fault.
    static OrganisationInfo fromJson(const nlohmann::ordered_json &json);
    static OrganisationInfo decodeResponseBody(const QString &text);
    nlohmann::ordered_json toJson() const;

    bool operator==(const OrganisationInfo &) const = default;
};

} // namespace api
