#pragma once

#include "api/http/parameter.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace api {

// An integration flow configured in Azure.
struct AzureFlow {
    bool isEnabled = false;
    std::string flowId;
    // Parameter name to parameter, in the order read.
    std::vector<std::pair<std::string, Parameter>> parameters;
    std::optional<std::string> templateName;
    std::optional<std::string> templateId;
    std::optional<std::string> flowName;

    static AzureFlow fromJson(const nlohmann::ordered_json &json);
    static AzureFlow decodeResponseBody(const QString &text);
    // The optional texts are left out when none.
    nlohmann::ordered_json toJson() const;

    bool operator==(const AzureFlow &) const = default;
};

} // namespace api
