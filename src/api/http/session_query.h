#pragma once

#include "api/http/http_endpoint.h"
#include "api/http/json_fields.h"
#include "api/http/session_token_info.h"

#include <QString>

#include <vector>

namespace api {

// The sessions issued for one application of an organisation, listed at the path the caller
// gives; expired ones are left out.
class SessionQuery : public HttpEndpointRequest<JsonBody, std::vector<SessionTokenInfo>> {
public:
    SessionQuery(const QString &clientId, const QString &path, const QString &organisationId)
        : HttpEndpointRequest(JsonBody{{"ClientID", clientId.toStdString()},
                                       {"OrganisationID", organisationId.toStdString()},
                                       {"ReturnExpired", false}},
                              {},
                              HttpEndpoint<JsonBody, std::vector<SessionTokenInfo>>{"POST", path, {}, &encodeJson,
                                                                                    &decodeResponseBody})
    {
    }

    // The top level is an array of SessionTokenInfo objects.
    static std::vector<SessionTokenInfo> decodeResponseBody(const QString &text)
    {
        const json::Json list = json::parse(text.toStdString());
        if (!list.is_array())
            throw json::FieldError("SessionQuery: expected an array");
        std::vector<SessionTokenInfo> sessions;
        for (const auto &item : list)
            sessions.push_back(SessionTokenInfo::fromJson(item));
        return sessions;
    }
};

} // namespace api
