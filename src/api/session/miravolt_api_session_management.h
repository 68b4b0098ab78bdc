#pragma once

#include "api/http/api_login_request.h"
#include "api/session/miravolt_api_session.h"
#include "api/session/package_info.h"
#include "meta/results/http_service_error.h"
#include "meta/results/result.h"

#include <QCoroTask>
#include <QString>

#include <nlohmann/json.hpp>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace api {

// Signing in on the API server: exchanging the services tier's one-time code at "/auth" and
// reading the answer into a connected session.
inline constexpr std::chrono::milliseconds endSessionTimeout{3000};

class MiravoltApiSessionManagement {
public:
    // Exchanges the session's code (it must carry a code and its redirect address) and
    // answers the connected session, or the failure. Prints nothing and never throws on a
    // server's failure.
    static QCoro::Task<meta::Result<MiravoltApiSession>> authenticateWithAuthCode(MiravoltApiSession session);

    // "X-DeviceID" with this device's id.
    static std::vector<std::pair<QString, QString>> createSessionHeaderParameters(const MiravoltApiSession &session);
    // The connection of the end-session request: the session's HTTP options, the session
    // headers and a limit of endSessionTimeout, so that signing out or quitting never waits
    // long for a server that is gone or silent (its failure is ignored).
    static HttpClientOptions endSessionOptions(const MiravoltApiSession &session);
    // The 503 failure of the "/auth" exchange with `message`.
    static meta::HttpServiceError couldNotCreateSession(const ApiLoginRequest &request, std::string message,
                                                        std::string host);
    // The summary the id token's claims describe; throws std::runtime_error for a missing
    // required claim or a "contractor_id" that is no integer.
    static miravolt_api::SessionSummary idTokenToSessionSummary(const MiravoltApiSession &session,
                                                                 const nlohmann::json &claims);
    // The server's features: defaults by version, replaced by the server's answer from 4.1.5.
    static QCoro::Task<miravolt_api::AvailableFeatures> getAvailableFeatures(MiravoltApiSession session,
                                                                             MiravoltApiSession newSession,
                                                                             PackageInfo packageInfo);
    // The package information, or "Unknown" values (printed) when it cannot be read.
    static PackageInfo loadPackageInfo();
};

} // namespace api
