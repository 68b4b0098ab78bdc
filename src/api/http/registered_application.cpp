/*
 * Converts one application entry between JSON and RegisteredApplication. An answer's text is
 * parsed and passed to fromJson, which SelectEnvironmentViewModelResponse also calls directly for
 * each entry of its list. Both directions use the same keys, so a key renamed in one must be
 * renamed in the other.
 */
#include "api/http/registered_application.h"

#include "api/http/json_fields.h"

namespace api {

// The version and the owner may be missing; a failure on any other key throws, which also ends the
// reading of a surrounding list.
RegisteredApplication RegisteredApplication::fromJson(const nlohmann::ordered_json &value)
{
    const json::Json &object = json::requireObject(value, "RegisteredApplication");
    RegisteredApplication record;
    record.id = json::requireText(object, "ID");
    record.clientId = json::requireText(object, "ClientID");
    record.resourceServer = json::requireText(object, "ResourceServer");
    record.name = json::requireText(object, "Name");
    record.versionNo = json::optionalText(object, "VersionNo");
    record.owner = json::optionalText(object, "Owner");
    record.availableByGrant = json::requireBool(object, "AvailableByGrant");
    record.organisationId = json::requireText(object, "OrganisationID");
    record.organisationName = json::requireText(object, "OrganisationName");
    record.isPreferredInstance = json::requireBool(object, "IsPreferredInstance");
    return record;
}

RegisteredApplication RegisteredApplication::decodeResponseBody(const QString &text)
{
    return fromJson(json::parse(text.toStdString()));
}

nlohmann::ordered_json RegisteredApplication::toJson() const
{
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["ID"] = id;
    out["ClientID"] = clientId;
    out["ResourceServer"] = resourceServer;
    out["Name"] = name;
    // An entry without a version or owner still carries both keys, so the written object has the
    // same ten keys each time.
    out["VersionNo"] = json::orNull(versionNo);
    out["Owner"] = json::orNull(owner);
    out["AvailableByGrant"] = availableByGrant;
    out["OrganisationID"] = organisationId;
    out["OrganisationName"] = organisationName;
    out["IsPreferredInstance"] = isPreferredInstance;
    return out;
}

} // namespace api
