/*
 * Builds the HTTP requests for administering an organisation's users and picture. Each constructor
 * hands its base class a JSON body and an endpoint that holds the method, path, encoder and
 * response decoder. The POST requests share the postJson helpers, while the user list spells out
 * its own GET endpoint. Answers come back through the decoder stored in the endpoint: empty, a
 * User, a list of users or the plain text.
 */
#include "api/http/organisation_admin_requests.h"

#include "api/http/json_fields.h"

namespace api {

namespace {

template <typename Response>
HttpEndpoint<JsonBody, Response> postJson(const char *path, std::function<Response(const QString &)> decoder)
{
    return {"POST", QString::fromLatin1(path), {}, &HttpEndpointRequestEncoding::encodeJson, std::move(decoder)};
}

// For answers without content. The explicit template argument in the body selects the
// two-parameter template above, so this overload does not call itself.
HttpEndpoint<JsonBody, EmptyResponse> postJson(const char *path)
{
    return postJson<EmptyResponse>(path, &EmptyResponse::decodeResponseBody);
}

// The index as decimal text, not as a number: Role::Customer is index 5 and gives "5".
std::string roleText(Role role)
{
    return std::to_string(roleIndex(role));
}

} // namespace

UpdateOrganisationImageRequest::UpdateOrganisationImageRequest(const QString &avatar)
    : HttpEndpointRequest(JsonBody{{"Avatar", avatar.toStdString()}}, {},
                          postJson("/api/accounts/update-organisation-image"))
{
}

// Agents are always asked for; the caller chooses only the organisation.
GetUsersRequest::GetUsersRequest(const QString &organisationId)
    : HttpEndpointRequest(JsonBody::object(),
                          {{QStringLiteral("OrganisationID"), organisationId},
                           {QStringLiteral("IncludeAgents"), QStringLiteral("true")}},
                          HttpEndpoint<JsonBody, std::vector<User>>{
                              "GET", QStringLiteral("/api/accounts/users"), {}, &encodeJson, &decodeResponseBody})
{
}

std::vector<User> GetUsersRequest::decodeResponseBody(const QString &text)
{
    const json::Json list = json::parse(text.toStdString());
    // Needed before the loop: iterating a JSON null yields nothing and would pass for an empty
    // list, and iterating an object would visit its values.
    if (!list.is_array())
        throw json::FieldError("GetUsersRequest: expected an array");
    std::vector<User> users;
    users.reserve(list.size());
    // An exception for one item leaves the function, so callers get the full list or none.
    for (const auto &item : list)
        users.push_back(User::fromJson(item));
    return users;
}

SetIfDisabledUserRequest::SetIfDisabledUserRequest(const QString &userId, bool disabled)
    : HttpEndpointRequest(JsonBody{{"ID", userId.toStdString()}, {"Disabled", disabled ? "true" : "false"}}, {},
                          postJson("/api/accounts/disable-user"))
{
}

// Takes the role first, the reverse of SetAgentRoleRequest; Role is a scoped enum, so mixed-up
// arguments do not compile.
SetUserRoleRequest::SetUserRoleRequest(Role role, const QString &userId)
    : HttpEndpointRequest(JsonBody{{"Role", roleText(role)}, {"UserID", userId.toStdString()}}, {},
                          postJson("/api/accounts/set-user-role"))
{
}

SetAgentRoleRequest::SetAgentRoleRequest(const QString &userId, Role role)
    : HttpEndpointRequest(JsonBody{{"UserID", userId.toStdString()}, {"Role", roleText(role)}}, {},
                          postJson("/api/accounts/set-agent-role"))
{
}

AddUserRequest::AddUserRequest(const QString &userName, const QString &firstName, const QString &lastName)
    : HttpEndpointRequest(JsonBody{{"UserName", userName.toStdString()},
                                        {"FirstName", firstName.toStdString()},
                                        {"LastName", lastName.toStdString()}},
                          {}, postJson<User>("/api/accounts/add-user", &decodeResponseBody))
{
}

// Parses into a non-const object because the name may have to be added before User::fromJson reads
// it.
User AddUserRequest::decodeResponseBody(const QString &text)
{
    json::Json object = json::parse(text.toStdString());
    // Called for its check alone, so that the key access below works on an object.
    json::requireObject(object, "User");
    // Only a missing key is filled in: "Ann" and "Lee" give "Ann Lee". A "DisplayName" that is
    // present but null stays as it is.
    if (!object.contains("DisplayName"))
        object["DisplayName"] =
            json::requireText(object, "FirstName") + " " + json::requireText(object, "LastName");
    return User::fromJson(object);
}

GrantUserAccessToOrganisationRequest::GrantUserAccessToOrganisationRequest(const QString &user,
                                                                           const QString &organisationId,
                                                                           Role role)
    : HttpEndpointRequest(JsonBody{{"User", user.toStdString()},
                                        {"OrganisationID", organisationId.toStdString()},
                                        {"UserRole", roleText(role)}},
                          {},
                          postJson<QString>("/api/accounts/grant-access-to-organisation",
                                            [](const QString &text) { return text; }))
{
}

} // namespace api
