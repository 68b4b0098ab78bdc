/*
 * Converts the tenant id list between JSON and its record. Decoding parses the text and passes it
 * to fromJson, and toJson writes the same single key that fromJson reads.
 */
#include "api/http/get_azure_tenant_ids_response.h"

#include "api/http/json_fields.h"

namespace api {

GetAzureTenantIDsResponse GetAzureTenantIDsResponse::fromJson(const nlohmann::ordered_json &value)
{
    const json::Json &object = json::requireObject(value, "GetAzureTenantIDsResponse");
    GetAzureTenantIDsResponse response;
    for (const auto &item : json::arrayOf(object, "TenantIDs", false)) {
        // One item of another type, such as the 7 in ["a", 7], rejects the whole answer, so no
        // shortened list is returned.
        if (!item.is_string())
            throw json::FieldError("\"TenantIDs\": expected an array of texts");
        response.tenantIds.push_back(item.get<std::string>());
    }
    return response;
}

GetAzureTenantIDsResponse GetAzureTenantIDsResponse::decodeResponseBody(const QString &text)
{
    return fromJson(json::parse(text.toStdString()));
}

nlohmann::ordered_json GetAzureTenantIDsResponse::toJson() const
{
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["TenantIDs"] = tenantIds;
    return out;
}

} // namespace api
