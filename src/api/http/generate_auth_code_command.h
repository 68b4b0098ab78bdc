/*
 * Describes the POST that obtains an authorization code, as data only: the constructor hands the
 * JSON body, the path and the two codec functions to the base class, and sending happens
 * elsewhere. Nothing changes after construction.
 */
#pragma once

#include "api/http/generate_auth_code_result.h"
#include "api/http/http_endpoint.h"

#include <QString>

#include <optional>

namespace api {

// Asks the services tier for a one-time authorization code for the chosen application and
// database. The path depends on the services session's two addresses.
class GenerateAuthCodeCommand : public HttpEndpointRequest<JsonBody, GenerateAuthCodeResult> {
public:
    // Equal addresses select "/api/accounts/auth-code", differing ones "/sessions/get-auth-code".
    // The texts are compared as they are, so a trailing slash on one of them is enough to make
    // them differ.
    GenerateAuthCodeCommand(const QString &appId, const QString &databaseId, const QString &deviceId,
                            std::optional<int> expiryInMinutes, bool forNewDevice, const QString &userId,
                            const QString &signInAddress, const QString &servicesAddress)
        : HttpEndpointRequest(makeBody(appId, databaseId, deviceId, expiryInMinutes, forNewDevice, userId), {},
                              HttpEndpoint<JsonBody, GenerateAuthCodeResult>{
                                  "POST",
                                  servicesAddress != signInAddress ? QStringLiteral("/sessions/get-auth-code")
                                                                   : QStringLiteral("/api/accounts/auth-code"),
                                  {}, &encodeJson, &GenerateAuthCodeResult::decodeResponseBody})
    {
    }

private:
    // Static because it runs while the base class is being initialized, before this object's own
    // part exists.
    static JsonBody makeBody(const QString &appId, const QString &databaseId, const QString &deviceId,
                         std::optional<int> expiryInMinutes, bool forNewDevice, const QString &userId)
    {
        JsonBody json = JsonBody::object();
        json["AppID"] = appId.toStdString();
        json["DeviceID"] = deviceId.toStdString();
        json["DatabaseID"] = databaseId.toStdString();
        json["UserID"] = userId.toStdString();
        json["ForNewDevice"] = forNewDevice;
        // Without an expiry the key is still sent, with null, so the body has the same six keys in
        // the same order either way.
        json["ExpiryInMinutes"] = expiryInMinutes ? JsonBody(*expiryInMinutes) : JsonBody(nullptr);
        return json;
    }
};

} // namespace api
