#pragma once

#include "api/http/connection_options.h"
#include "api/http/registered_application.h"
#include "api/http/registered_database.h"
#include "api/http/select_environment_view_model_response.h"
#include "api/session/authentication_flow_state.h"
#include "api/session/miravolt_services_session.h"
#include "api/session/session_info.h"
#include "api/session/session_model.h"
#include "meta/results/result.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace api {

// Hears every flow state the authentication flow passes, progress reports included.
using AuthenticationFlowListener = std::function<void(const AuthenticationFlowState &state)>;

// What the sign-in operations need from outside the session layer. Tests install fakes.
struct SignInDependencies {
    // The application version of the build information; none when unknown (default: the
    // installed package information's, as the API calls send it).
    std::function<std::optional<QString>()> applicationVersion;

    static const SignInDependencies &current();
    // Replaces the whole set; unset members take their defaults.
    static void install(SignInDependencies dependencies);
};

// The sign-in operations on a session model. Each reads the model it is given and answers a
// new model or a session; server failures are answered, never thrown.

// Runs the flow from the model's flow state (which must be present) until it connects or
// has to stop, and answers the model it ends with.
QCoro::Task<SessionModel> performAuthenticationFlow(SessionModel model, AuthenticationFlowListener listener);

// The identity server's password grant, then the profile.
QCoro::Task<meta::Result<MiravoltServicesSession>> loginToServices(SessionModel model, QUrl servicesAddress,
                                                                   QUrl signInAddress, QString username,
                                                                   QString password,
                                                                   std::optional<ConnectionOptions> connectionOptions);

// The authorization-code grant of the external sign-in, then the profile.
QCoro::Task<meta::Result<MiravoltServicesSession>> loginToServicesWithAuthCode(SessionModel model,
                                                                               QUrl servicesAddress,
                                                                               QUrl signInAddress, QString code);

// New services tokens from the model's refresh token, then the profile.
QCoro::Task<meta::Result<MiravoltServicesSession>> refreshServicesSession(SessionModel model);

// The applications and databases the signed-in user may choose from.
QCoro::Task<meta::Result<SelectEnvironmentViewModelResponse>> getSelectEnvironmentViewModel(SessionModel model);

// Connects again to the application and database `info` names, when the server still offers
// them.
QCoro::Task<meta::Result<SessionModel>> lookupAndConnectToApplication(SessionModel model, SessionInfo info);

// A one-time code for `application` on `database`: the model waits with an API session that
// carries the code (and the current API session's HTTP/2 flag).
QCoro::Task<meta::Result<SessionModel>> obtainApplicationAuthorizationCode(SessionModel model,
                                                                           RegisteredDatabase database,
                                                                           RegisteredApplication application,
                                                                           bool forNewDevice,
                                                                           std::optional<int> expiryInMinutes);

// The code, then its exchange at the API server: the model connected to `application`.
QCoro::Task<meta::Result<SessionModel>> authenticateWithAndConnectToApplication(SessionModel model,
                                                                                RegisteredDatabase database,
                                                                                RegisteredApplication application,
                                                                                bool forNewDevice,
                                                                                std::optional<int> expiryInMinutes);

} // namespace api
