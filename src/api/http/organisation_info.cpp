/*
 * Converts an organisation record between JSON and its struct; response text is parsed first and
 * then takes the same path as fromJson.
 */
#include "api/http/organisation_info.h"

#include "api/http/json_fields.h"

namespace api {

OrganisationInfo OrganisationInfo::fromJson(const nlohmann::ordered_json &value)
{
    const json::Json &object = json::requireObject(value, "OrganisationInfo");
    OrganisationInfo record;
    record.id = json::requireText(object, "ID");
    record.name = json::requireText(object, "Name");
    record.avatar = json::optionalText(object, "Avatar");
    return record;
}

OrganisationInfo OrganisationInfo::decodeResponseBody(const QString &text)
{
    return fromJson(json::parse(text.toStdString()));
}

nlohmann::ordered_json OrganisationInfo::toJson() const
{
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["ID"] = id;
    out["Name"] = name;
    // The key is written even without a picture, unlike the optional keys of Parameter, which are
    // left out.
    out["Avatar"] = json::orNull(avatar);
    return out;
}

} // namespace api
