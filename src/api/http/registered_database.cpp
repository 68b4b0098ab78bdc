/*
 * Converts one database entry between JSON and RegisteredDatabase.
 * SelectEnvironmentViewModelResponse calls fromJson and toJson for each entry of its list, while
 * decodeResponseBody serves an answer that is a single object.
 */
#include "api/http/registered_database.h"

#include "api/http/json_fields.h"

namespace api {

RegisteredDatabase RegisteredDatabase::fromJson(const nlohmann::ordered_json &value)
{
    const json::Json &object = json::requireObject(value, "RegisteredDatabase");
    RegisteredDatabase record;
    record.id = json::requireText(object, "ID");
    record.connectionName = json::requireText(object, "ConnectionName");
    record.organisationId = json::requireText(object, "OrganisationID");
    record.organisationName = json::requireText(object, "OrganisationName");
    // Optional here, while the matching "IsPreferredInstance" of an application is required; none
    // stays distinct from false.
    record.isPreferredDatabase = json::optionalBool(object, "IsPreferredDatabase");
    return record;
}

RegisteredDatabase RegisteredDatabase::decodeResponseBody(const QString &text)
{
    return fromJson(json::parse(text.toStdString()));
}

nlohmann::ordered_json RegisteredDatabase::toJson() const
{
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["ID"] = id;
    out["ConnectionName"] = connectionName;
    out["OrganisationID"] = organisationId;
    out["OrganisationName"] = organisationName;
    // Keeps that difference on writing, as the key is present even when the flag is none.
    out["IsPreferredDatabase"] = json::orNull(isPreferredDatabase);
    return out;
}

} // namespace api
