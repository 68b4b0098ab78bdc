/*
 * Converts the two lists a user chooses from, applications and databases, between JSON and
 * vectors. Each element is read and written by its own record type, and the order of the elements
 * is kept.
 */
#include "api/http/select_environment_view_model_response.h"

#include "api/http/json_fields.h"

namespace api {

SelectEnvironmentViewModelResponse SelectEnvironmentViewModelResponse::fromJson(const nlohmann::ordered_json &value)
{
    const json::Json &object = json::requireObject(value, "SelectEnvironmentViewModelResponse");
    SelectEnvironmentViewModelResponse response;
    // One faulty entry throws out of the loop and the whole answer is lost, not just that entry.
    for (const auto &item : json::arrayOf(object, "RegisteredApplications", true))
        response.registeredApplications.push_back(RegisteredApplication::fromJson(item));
    for (const auto &item : json::arrayOf(object, "RegisteredDatabases", true))
        response.registeredDatabases.push_back(RegisteredDatabase::fromJson(item));
    return response;
}

SelectEnvironmentViewModelResponse SelectEnvironmentViewModelResponse::decodeResponseBody(const QString &text)
{
    return fromJson(json::parse(text.toStdString()));
}

nlohmann::ordered_json SelectEnvironmentViewModelResponse::toJson() const
{
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    // Set before the loop so that an empty list is written as []; without it the key would be
    // missing when there are no applications.
    out["RegisteredApplications"] = nlohmann::ordered_json::array();
    for (const auto &application : registeredApplications)
        out["RegisteredApplications"].push_back(application.toJson());
    out["RegisteredDatabases"] = nlohmann::ordered_json::array();
    for (const auto &database : registeredDatabases)
        out["RegisteredDatabases"].push_back(database.toJson());
    return out;
}

} // namespace api
