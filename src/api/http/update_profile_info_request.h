/*
 * Defines a request that POSTs a first name, a last name and a profile picture as one JSON object
 * to /profile/info and decodes the answer as an EmptyResponse.
 */
#pragma once

#include "api/http/empty_response.h"
#include "api/http/http_endpoint.h"

#include <QString>

namespace api {

// Changes the user's names and profile picture (a data URL text).
class UpdateProfileInfoRequest : public HttpEndpointRequest<JsonBody, EmptyResponse> {
public:
    // The body is built with all three keys whatever the arguments, so an empty picture becomes an
    // empty string and not a missing key.
    UpdateProfileInfoRequest(const QString &firstName, const QString &lastName, const QString &profilePicture)
        : HttpEndpointRequest(JsonBody{{"FirstName", firstName.toStdString()},
                                       {"LastName", lastName.toStdString()},
                                       {"ProfilePicture", profilePicture.toStdString()}},
                              {},
                              HttpEndpoint<JsonBody, EmptyResponse>{"POST", QStringLiteral("/profile/info"), {},
                                                                    &encodeJson, &EmptyResponse::decodeResponseBody})
    {
    }
};

} // namespace api
