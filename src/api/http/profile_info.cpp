/*
 * Converts a user profile between JSON and ProfileInfo. Response text is parsed and handed to
 * fromJson, which stops at the first required key that fails, so no half-read profile is returned.
 * Writing uses the same keys, with the role as its integer index.
 */
#include "api/http/profile_info.h"

#include "api/http/json_fields.h"

namespace api {

ProfileInfo ProfileInfo::fromJson(const nlohmann::ordered_json &value)
{
    const json::Json &object = json::requireObject(value, "ProfileInfo");
    ProfileInfo record;
    record.id = json::requireText(object, "ID");
    record.username = json::requireText(object, "Username");
    record.firstName = json::requireText(object, "FirstName");
    record.lastName = json::requireText(object, "LastName");
    record.organisationId = json::requireText(object, "OrganisationID");
    record.organisationName = json::requireText(object, "OrganisationName");
    record.profilePicture = json::optionalText(object, "ProfilePicture");
    record.displayName = json::optionalText(object, "DisplayName");
    // An integer outside the known roles is not an error: 9 becomes Role::Unknown, and toJson then
    // writes 0 instead of 9. The struct gives role no initial value, so this assignment must stay.
    record.role = parseRole(json::requireInt(object, "Role"));
    record.supportUser = json::optionalBool(object, "SupportUser");
    return record;
}

ProfileInfo ProfileInfo::decodeResponseBody(const QString &text)
{
    return fromJson(json::parse(text.toStdString()));
}

nlohmann::ordered_json ProfileInfo::toJson() const
{
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["ID"] = id;
    out["Username"] = username;
    out["FirstName"] = firstName;
    out["LastName"] = lastName;
    out["OrganisationID"] = organisationId;
    out["OrganisationName"] = organisationName;
    out["ProfilePicture"] = json::orNull(profilePicture);
    out["DisplayName"] = json::orNull(displayName);
    out["Role"] = roleIndex(role);
    // Written in all three states: true, false or none.
    out["SupportUser"] = json::orNull(supportUser);
    return out;
}

} // namespace api
