#pragma once

// The services requests of organisation administration: the organisation's picture, its user
// list, a user's enabled state and role, a new account and an agent's access. Every value of a
// body is sent as a JSON text (the role as its index, the disabled flag as "true"/"false").

#include "api/http/empty_response.h"
#include "api/http/http_endpoint.h"
#include "api/http/role.h"
#include "api/http/user.h"

#include <QString>

#include <vector>

namespace api {

class UpdateOrganisationImageRequest : public HttpEndpointRequest<JsonBody, EmptyResponse> {
public:
    // `avatar`: a data URL, or the empty text to remove the picture.
    explicit UpdateOrganisationImageRequest(const QString &avatar);
};

// The users of an organisation with its agents, as a GET with the body "{}".
class GetUsersRequest : public HttpEndpointRequest<JsonBody, std::vector<User>> {
public:
    explicit GetUsersRequest(const QString &organisationId);
    // The top level is an array of user objects.
    static std::vector<User> decodeResponseBody(const QString &text);
};

class SetIfDisabledUserRequest : public HttpEndpointRequest<JsonBody, EmptyResponse> {
public:
    SetIfDisabledUserRequest(const QString &userId, bool disabled);
};

class SetUserRoleRequest : public HttpEndpointRequest<JsonBody, EmptyResponse> {
public:
    SetUserRoleRequest(Role role, const QString &userId);
};

class SetAgentRoleRequest : public HttpEndpointRequest<JsonBody, EmptyResponse> {
public:
    SetAgentRoleRequest(const QString &userId, Role role);
};

class AddUserRequest : public HttpEndpointRequest<JsonBody, User> {
public:
    AddUserRequest(const QString &userName, const QString &firstName, const QString &lastName);
    // The created user; an answer without "DisplayName" is read with "First Last" as its name.
    static User decodeResponseBody(const QString &text);
};

// Answers the response text unchanged.
class GrantUserAccessToOrganisationRequest : public HttpEndpointRequest<JsonBody, QString> {
public:
    GrantUserAccessToOrganisationRequest(const QString &user, const QString &organisationId, Role role);
};

} // namespace api
