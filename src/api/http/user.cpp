/*
 * Converts a user account between JSON and the User record. decodeResponseBody() parses a text and
 * hands it to fromJson(), while toJson() writes the same ten keys that fromJson() reads.
 */
#include "api/http/user.h"

#include "api/http/json_fields.h"

namespace api {

User User::fromJson(const nlohmann::ordered_json &value)
{
    const json::Json &object = json::requireObject(value, "User");
    User record;
    record.id = json::requireText(object, "ID");
    record.firstName = json::requireText(object, "FirstName");
    record.lastName = json::requireText(object, "LastName");
    record.displayName = json::requireText(object, "DisplayName");
    record.username = json::requireText(object, "Username");
    record.organisationId = json::requireText(object, "OrganisationID");
    record.organisationName = json::requireText(object, "OrganisationName");
    // The role travels as an integer; roleIndex() in toJson() turns it back into a number, so the
    // two must agree.
    record.role = parseRole(json::requireInt(object, "Role"));
    record.disabled = json::requireBool(object, "Disabled");
    // The one field read as optional. toJson() still writes its key, through orNull().
    record.supportUser = json::optionalBool(object, "SupportUser");
    return record;
}

User User::decodeResponseBody(const QString &text)
{
    return fromJson(json::parse(text.toStdString()));
}

nlohmann::ordered_json User::toJson() const
{
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["ID"] = id;
    out["FirstName"] = firstName;
    out["LastName"] = lastName;
    out["DisplayName"] = displayName;
    out["Username"] = username;
    out["OrganisationID"] = organisationId;
    out["OrganisationName"] = organisationName;
    out["Role"] = roleIndex(role);
    out["Disabled"] = disabled;
    out["SupportUser"] = json::orNull(supportUser);
    return out;
}

} // namespace api
