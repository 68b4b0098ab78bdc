#pragma once

#include "api/http/http_endpoint.h"
#include "api/http/organisation_info.h"

#include <QString>

namespace api {

// An organisation by id, sent as a GET with a JSON body; an empty id sends "{}".
class GetOrganisationRequest : public HttpEndpointRequest<JsonBody, OrganisationInfo> {
public:
    explicit GetOrganisationRequest(const QString &organisationId)
        : HttpEndpointRequest(organisationId.isEmpty() ? JsonBody::object()
                                                       : JsonBody{{"ID", organisationId.toStdString()}},
                              {},
                              HttpEndpoint<JsonBody, OrganisationInfo>{"GET",
                                                                       QStringLiteral("/api/accounts/organisation"),
                                                                       {}, &encodeJson,
                                                                       &OrganisationInfo::decodeResponseBody})
    {
    }
};

} // namespace api
