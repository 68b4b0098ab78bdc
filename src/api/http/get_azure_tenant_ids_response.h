/*
 * Holds tenant ids in the order the answer lists them, with conversions from and to JSON.
 */
#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace api {

// The Azure tenant ids of the organisation.
struct GetAzureTenantIDsResponse {
    std::vector<std::string> tenantIds;

    static GetAzureTenantIDsResponse fromJson(const nlohmann::ordered_json &json);
    static GetAzureTenantIDsResponse decodeResponseBody(const QString &text);
    // An empty list is written as "TenantIDs": [], not left out.
    nlohmann::ordered_json toJson() const;

    bool operator==(const GetAzureTenantIDsResponse &) const = default;
};

} // namespace api
