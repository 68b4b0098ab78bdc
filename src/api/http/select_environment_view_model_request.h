#pragma once

#include "api/http/http_endpoint.h"
#include "api/http/select_environment_view_model_response.h"

#include <QString>

namespace api {

// The applications and databases of the signed-in user. The path depends on whether the
// services session's services address differs from its sign-in address.
class SelectEnvironmentViewModelRequest : public HttpEndpointRequest<JsonBody, SelectEnvironmentViewModelResponse> {
public:
    SelectEnvironmentViewModelRequest(const QString &signInAddress, const QString &servicesAddress)
        : HttpEndpointRequest(JsonBody{{"ImplementationName", "miravolt_api"}}, {},
                              HttpEndpoint<JsonBody, SelectEnvironmentViewModelResponse>{
                                  "POST",
                                  servicesAddress != signInAddress
                                      ? QStringLiteral("/sessions/select-environment-model")
                                      : QStringLiteral("/api/accounts/select-environment-model"),
                                  {}, &encodeJson, &SelectEnvironmentViewModelResponse::decodeResponseBody})
    {
    }
};

} // namespace api
