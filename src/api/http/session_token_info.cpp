/*
 * Converts one issued session between JSON and SessionTokenInfo. SessionQuery calls fromJson for
 * each element of its answer, so an entry that fails a check here fails that whole query. The
 * values are taken over as sent: nothing is computed from another field, and the reader does not
 * compare them with each other. Writing uses the same keys as reading.
 */
#include "api/http/session_token_info.h"

#include "api/http/json_fields.h"

namespace api {

SessionTokenInfo SessionTokenInfo::fromJson(const nlohmann::ordered_json &value)
{
    const json::Json &object = json::requireObject(value, "SessionTokenInfo");
    SessionTokenInfo record;
    record.id = json::requireText(object, "ID");
    record.productId = json::requireText(object, "ProductID");
    record.productName = json::requireText(object, "ProductName");
    record.userId = json::requireText(object, "UserID");
    record.username = json::requireText(object, "Username");
    record.userDisplayName = json::requireText(object, "UserDisplayName");
    record.organisationId = json::requireText(object, "OrganisationID");
    record.organisationName = json::requireText(object, "OrganisationName");
    record.clientId = json::requireText(object, "ClientID");
    record.applicationDescription = json::requireText(object, "ApplicationDescription");
    // Kept as text and not parsed as a date, so a malformed time is not noticed here.
    record.expiry = json::requireText(object, "Expiry");
    record.deviceId = json::requireText(object, "DeviceID");
    // Read from its own key, as is the remaining time below; neither is worked out from the expiry
    // text or the local clock.
    record.expired = json::requireBool(object, "Expired");
    record.timeRemainingInMinutes = json::requireInt(object, "TimeRemainingInMinutes");
    // The one key that may be missing; the preferred flag after it is required even when there is
    // no connection.
    record.databaseConnection = json::optionalText(object, "DatabaseConnection");
    record.databaseConnectionIsPreferred = json::requireBool(object, "DatabaseConnectionIsPreferred");
    return record;
}

// Expects a single object at the top level. A list of sessions goes through
// SessionQuery::decodeResponseBody instead.
SessionTokenInfo SessionTokenInfo::decodeResponseBody(const QString &text)
{
    return fromJson(json::parse(text.toStdString()));
}

nlohmann::ordered_json SessionTokenInfo::toJson() const
{
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["ID"] = id;
    out["ProductID"] = productId;
    out["ProductName"] = productName;
    out["UserID"] = userId;
    out["Username"] = username;
    out["UserDisplayName"] = userDisplayName;
    out["OrganisationID"] = organisationId;
    out["OrganisationName"] = organisationName;
    out["ClientID"] = clientId;
    out["ApplicationDescription"] = applicationDescription;
    out["Expiry"] = expiry;
    out["DeviceID"] = deviceId;
    out["Expired"] = expired;
    out["TimeRemainingInMinutes"] = timeRemainingInMinutes;
    // Written even when there is no connection, so the key is present in each written session.
    out["DatabaseConnection"] = json::orNull(databaseConnection);
    out["DatabaseConnectionIsPreferred"] = databaseConnectionIsPreferred;
    return out;
}

} // namespace api
