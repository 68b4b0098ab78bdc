/*
 * Describes each organisation request as a JSON body, a set of named parameters and an endpoint
 * that pairs the HTTP method and path with an encoder and a decoder. The constructors only
 * assemble these parts; sending is left to whoever holds the request. Most go through postJson(),
 * while the user list is a GET with its own endpoint. Decoders get the response as text and turn
 * it into users, an empty response or the unchanged text.
 */
#include "admin/organisation_admin_requests.h"

#include "api/http/json_fields.h"

namespace admin {

namespace {

// The path is read as Latin-1, so it has to stay plain ASCII to arrive unchanged. The decoder
// decides the response type and must be given explicitly for anything but an empty response.
template <typename Response>
api::HttpEndpoint<api::JsonBody, Response> postJson(const char *path, std::function<Response(const QString &)> decoder)
{
    return {"POST", QString::fromLatin1(path), {}, &api::HttpEndpointRequestEncoding::encodeJson, std::move(decoder)};
}

api::HttpEndpoint<api::JsonBody, api::EmptyResponse> postJson(const char *path)
{
    return postJson<api::EmptyResponse>(path, &api::EmptyResponse::decodeResponseBody);
}

// The role's index as decimal text, so index 2 becomes the JSON string "2" and not the number 2.
std::string roleText(api::Role role)
{
    return std::to_string(api::roleIndex(role));
}

} // namespace

UpdateOrganisationImageRequest::UpdateOrganisationImageRequest(const QString &avatar)
    : HttpEndpointRequest(api::JsonBody{{"Avatar", avatar.toStdString()}}, {},
                          postJson("/api/accounts/update-organisation-image"))
{
}

// The organisation travels in the named parameters, not in the body; the body is an empty object
// rather than null.
GetUsersRequest::GetUsersRequest(const QString &organisationId)
    : HttpEndpointRequest(api::JsonBody::object(),
                          {{QStringLiteral("OrganisationID"), organisationId},
                           {QStringLiteral("IncludeAgents"), QStringLiteral("true")}},
                          api::HttpEndpoint<api::JsonBody, std::vector<api::User>>{
                              "GET", QStringLiteral("/api/accounts/users"), {}, &encodeJson, &decodeResponseBody})
{
}

std::vector<api::User> GetUsersRequest::decodeResponseBody(const QString &text)
{
    const api::json::Json list = api::json::parse(text.toStdString());
    // An empty array is a valid answer and gives an empty list; an object or null is refused here.
    if (!list.is_array())
        throw api::json::FieldError("GetUsersRequest: expected an array");
    std::vector<api::User> users;
    users.reserve(list.size());
    // Nothing is caught here, so an exception from a single entry discards the whole list.
    for (const auto &item : list)
        users.push_back(api::User::fromJson(item));
    return users;
}

// The flag states "disabled", the opposite of an enabled check box, so callers have to invert
// theirs.
SetIfDisabledUserRequest::SetIfDisabledUserRequest(const QString &userId, bool disabled)
    : HttpEndpointRequest(api::JsonBody{{"ID", userId.toStdString()}, {"Disabled", disabled ? "true" : "false"}}, {},
                          postJson("/api/accounts/disable-user"))
{
}

SetUserRoleRequest::SetUserRoleRequest(api::Role role, const QString &userId)
    : HttpEndpointRequest(api::JsonBody{{"Role", roleText(role)}, {"UserID", userId.toStdString()}}, {},
                          postJson("/api/accounts/set-user-role"))
{
}

SetAgentRoleRequest::SetAgentRoleRequest(const QString &userId, api::Role role)
    : HttpEndpointRequest(api::JsonBody{{"UserID", userId.toStdString()}, {"Role", roleText(role)}}, {},
                          postJson("/api/accounts/set-agent-role"))
{
}

AddUserRequest::AddUserRequest(const QString &userName, const QString &firstName, const QString &lastName)
    : HttpEndpointRequest(api::JsonBody{{"UserName", userName.toStdString()},
                                        {"FirstName", firstName.toStdString()},
                                        {"LastName", lastName.toStdString()}},
                          {}, postJson<api::User>("/api/accounts/add-user", &decodeResponseBody))
{
}

api::User AddUserRequest::decodeResponseBody(const QString &text)
{
    api::json::Json object = api::json::parse(text.toStdString());
    api::json::requireObject(object, "User");
    // Only a missing key is filled in: "Ada" and "Berg" become "Ada Berg". A "DisplayName" that is
    // present but empty or null goes on to fromJson() as it came.
    if (!object.contains("DisplayName"))
        object["DisplayName"] =
            api::json::requireText(object, "FirstName") + " " + api::json::requireText(object, "LastName");
    return api::User::fromJson(object);
}

// The role's key is "UserRole" here, unlike the "Role" of the two requests that set a role. The
// answer is not parsed as JSON, so quotation marks around it would stay in the text.
GrantUserAccessToOrganisationRequest::GrantUserAccessToOrganisationRequest(const QString &user,
                                                                           const QString &organisationId,
                                                                           api::Role role)
    : HttpEndpointRequest(api::JsonBody{{"User", user.toStdString()},
                                        {"OrganisationID", organisationId.toStdString()},
                                        {"UserRole", roleText(role)}},
                          {},
                          postJson<QString>("/api/accounts/grant-access-to-organisation",
                                            [](const QString &text) { return text; }))
{
}

} // namespace admin
