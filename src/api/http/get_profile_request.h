#pragma once

#include "api/http/http_endpoint.h"
#include "api/http/profile_info.h"

#include <QString>

namespace api {

// The signed-in user's profile: a GET whose body is "{}". The path depends on the services
// session's two addresses.
class GetProfileRequest : public HttpEndpointRequest<JsonBody, ProfileInfo> {
public:
    GetProfileRequest(const QString &signInAddress, const QString &servicesAddress)
        : HttpEndpointRequest(JsonBody::object(), {},
                              HttpEndpoint<JsonBody, ProfileInfo>{
                                  "GET",
                                  servicesAddress != signInAddress ? QStringLiteral("/sessions/profile-info")
                                                                   : QStringLiteral("/profile/info"),
                                  {}, &encodeJson, &ProfileInfo::decodeResponseBody})
    {
    }
};

} // namespace api
