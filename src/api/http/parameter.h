#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace api {

// One parameter of an integration flow (AzureFlow).
struct Parameter {
    // Any JSON value, null when absent; always written.
    nlohmann::ordered_json value;
    std::optional<std::string> description;
    // A JSON object, or none.
    std::optional<nlohmann::ordered_json> metadata;

    static Parameter fromJson(const nlohmann::ordered_json &json);
    // "description" and "metadata" are left out when none.
    nlohmann::ordered_json toJson() const;

    bool operator==(const Parameter &) const = default;
};

} // namespace api
