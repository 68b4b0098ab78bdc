#pragma once

#include "api/session/authentication_flow_state.h"
#include "api/session/miravolt_api_session.h"
#include "api/session/miravolt_services_client.h"
#include "api/session/miravolt_services_session.h"
#include "api/session/miravolt_services_sign_in_result.h"
#include "api/session/selected_environment.h"
#include "api/session/session_parameters.h"
#include "api/session/session_status.h"

#include <QString>

#include <optional>
#include <string>
#include <utility>

namespace api {

// Everything the client knows about the user's connection to both server tiers. Immutable:
// every operation answers a new model. An operation that needs a session the model lacks
// throws ProgrammingError.
class SessionModel {
public:
    struct Fields {
        SessionParameters sessionParameters;
        std::optional<MiravoltServicesSession> servicesSession = {};
        std::optional<MiravoltApiSession> apiSession = {};
        bool switchEnvironmentRequested = false;
        std::optional<AuthenticationFlowState> authenticationState = {};
        bool enableFeaturesInDevelopment = false;
    };

    explicit SessionModel(Fields fields) : m(std::move(fields)) {}

    // Signed out on `parameters`: a services session on its info only, a fresh API session,
    // a switch requested and the password required.
    static SessionModel noSession(SessionParameters parameters);

    const SessionParameters &sessionParameters() const { return m.sessionParameters; }
    const std::optional<MiravoltServicesSession> &servicesSession() const { return m.servicesSession; }
    const std::optional<MiravoltApiSession> &apiSession() const { return m.apiSession; }
    const std::optional<AuthenticationFlowState> &authenticationState() const { return m.authenticationState; }
    bool enableFeaturesInDevelopment() const { return m.enableFeaturesInDevelopment; }
    const Fields &fields() const { return m; }

    // The stored flag, never while offline mode is active.
    bool switchEnvironmentRequested() const;
    SessionStatus status() const;
    bool isValid() const;
    bool userSignedOut() const;
    bool readyToNavigate() const { return status() == SessionStatus::connected; }
    // A client whose provider is this model's services-session provider; none without a
    // services session.
    std::optional<MiravoltServicesClient> servicesClient() const;
    bool isMiravoltStaff() const;
    bool showFeaturesInDevelopment() const { return m.enableFeaturesInDevelopment && isMiravoltStaff(); }
    // The services address differs from the default environment's.
    bool isDeveloperEnvironment() const;
    // The API server's base address as text; none without an API session.
    std::optional<QString> apiHost() const;

    SessionModel signIn(const MiravoltServicesSignInResult &result) const;
    SessionModel withApiSession(const MiravoltApiSession &apiSession) const;
    SessionModel selectEnvironment(const SelectedEnvironment &environment) const;
    SessionModel switchEnvironment(bool requested) const;
    SessionModel disconnect() const;
    SessionModel signOut() const;
    SessionModel reAuthenticate() const;
    SessionModel toggleHttp2(bool enabled) const;
    SessionModel toggleFeaturesInDevelopment(bool enabled) const;
    SessionModel withProfilePicture(const std::optional<std::string> &picture) const;
    // The model at flow position `state`: an invalid-credentials failure drops the password,
    // and a switch is requested exactly when the state carries an error.
    SessionModel withAuthenticationState(std::optional<AuthenticationFlowState> state) const;

private:
    const MiravoltServicesSession &requireServices(const char *operation) const;
    const MiravoltApiSession &requireApi(const char *operation) const;

    Fields m;
};

// The identity server rejected the password: error code "invalid_grant" with the message
// "invalid credentials".
bool invalidCredentials(const meta::Failure &failure);

} // namespace api
