#pragma once

#include "api/http/registered_application.h"
#include "api/http/registered_database.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <vector>

namespace api {

// The applications and databases the user may choose from.
struct SelectEnvironmentViewModelResponse {
    std::vector<RegisteredApplication> registeredApplications;
    std::vector<RegisteredDatabase> registeredDatabases;

    // Absent or null arrays read as empty lists.
    static SelectEnvironmentViewModelResponse fromJson(const nlohmann::ordered_json &json);
    static SelectEnvironmentViewModelResponse decodeResponseBody(const QString &text);
    nlohmann::ordered_json toJson() const;

    bool operator==(const SelectEnvironmentViewModelResponse &) const = default;
};

} // namespace api
