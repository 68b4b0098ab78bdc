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

namespace admin {

class UpdateOrganisationImageRequest : public api::HttpEndpointRequest<api::JsonBody, api::EmptyResponse> {
public:
    // `avatar`: a data URL, or the empty text to remove the picture.
    explicit UpdateOrganisationImageRequest(const QString &avatar);
};

// The users of an organisation with its agents, as a GET with the body "{}".
class GetUsersRequest : public api::HttpEndpointRequest<api::JsonBody, std::vector<api::User>> {
public:
    explicit GetUsersRequest(const QString &organisationId);
    // The top level is an array of user objects.
    static std::vector<api::User> decodeResponseBody(const QString &text);
};

class SetIfDisabledUserRequest : public api::HttpEndpointRequest<api::JsonBody, api::EmptyResponse> {
public:
    SetIfDisabledUserRequest(const QString &userId, bool disabled);
};

class SetUserRoleRequest : public api::HttpEndpointRequest<api::JsonBody, api::EmptyResponse> {
public:
    SetUserRoleRequest(api::Role role, const QString &userId);
};

class SetAgentRoleRequest : public api::HttpEndpointRequest<api::JsonBody, api::EmptyResponse> {
public:
    SetAgentRoleRequest(const QString &userId, api::Role role);
};

class AddUserRequest : public api::HttpEndpointRequest<api::JsonBody, api::User> {
public:
    AddUserRequest(const QString &userName, const QString &firstName, const QString &lastName);
    // The created user; an answer without "DisplayName" is read with "First Last" as its name.
    static api::User decodeResponseBody(const QString &text);
};

// Answers the response text unchanged.
class GrantUserAccessToOrganisationRequest : public api::HttpEndpointRequest<api::JsonBody, QString> {
public:
    GrantUserAccessToOrganisationRequest(const QString &user, const QString &organisationId, api::Role role);
};

} // namespace admin
