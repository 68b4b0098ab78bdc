#pragma once

#include "api/session/authentication_flow_state.h"
#include "api/session/miravolt_api_session.h"
#include "api/session/miravolt_services_client.h"
#include "api/session/miravolt_services_session.h"
#include "api/session/miravolt_services_sign_in_result.h"
#include "api/session/selected_environment.h"
#include "api/session/session_parameters.h"
#include "api/session/session_status.h"

#include "meta/results/result.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace api {

// Everything the client knows about the user's connection to both server tiers. Immutable:
// every operation answers a new model. An operation that needs a session the model lacks
// throws ProgrammingError.
//
// The one exception is the pair of sessions: they sit in a slot that copies of a model share
// and that every model-to-model operation makes anew. When a session provider re-authenticates
// it writes the renewed sessions into that slot, so a client built on this model (or on a copy
// of it) uses the new tokens from its next call on, although the session store has moved on to
// a newer model.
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

    explicit SessionModel(Fields fields);
    // Copied, never moved: a model left behind by a move would have no slot, and QCoro moves
    // from an lvalue handed to co_return (a store's member, say). Copies are cheap.
    SessionModel(const SessionModel &) = default;
    SessionModel &operator=(const SessionModel &) = default;

    // Signed out on `parameters`: a services session on its info only, a fresh API session,
    // a switch requested and the password required.
    static SessionModel noSession(SessionParameters parameters);

    const SessionParameters &sessionParameters() const { return m_sessionParameters; }
    // The sessions as they stand in the shared slot: a provider may have renewed them since.
    const std::optional<MiravoltServicesSession> &servicesSession() const { return m_sessions->servicesSession; }
    const std::optional<MiravoltApiSession> &apiSession() const { return m_sessions->apiSession; }
    const std::optional<AuthenticationFlowState> &authenticationState() const { return m_authenticationState; }
    bool enableFeaturesInDevelopment() const { return m_enableFeaturesInDevelopment; }
    // A copy of every field; a model made from it has a slot of its own.
    Fields fields() const;
    // Whether the two models share their sessions' slot (one is a copy of the other).
    bool sharesSessionsWith(const SessionModel &other) const { return m_sessions == other.m_sessions; }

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
    bool showFeaturesInDevelopment() const { return m_enableFeaturesInDevelopment && isMiravoltStaff(); }
    // The services address differs from the default environment's.
    bool isDeveloperEnvironment() const;
    // The API server's base address as text; none without an API session.
    std::optional<QString> apiHost() const;

    // The model of a freshly signed-in user; its new API session keeps the HTTP/2 flag of the
    // current one.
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

    // The session providers of the two tiers, handed to the services and API clients built on
    // this model. Without `lastError` they answer this model's session. A no-session failure,
    // and any failure that is not a not-authenticated one, comes back as the answer. A
    // not-authenticated failure runs the session store's authentication flow (or waits for the
    // running one): a flow that stopped with an error answers that error; otherwise the flow's
    // sessions replace this model's two sessions in their slot and the renewed session is the
    // answer.
    QCoro::Task<meta::Result<MiravoltServicesSession>> getServicesSession(meta::FailurePtr lastError) const;
    QCoro::Task<meta::Result<MiravoltApiSession>> getApiSession(meta::FailurePtr lastError) const;

private:
    struct Sessions {
        std::optional<MiravoltServicesSession> servicesSession;
        std::optional<MiravoltApiSession> apiSession;
    };

    const MiravoltServicesSession &requireServices(const char *operation) const;
    const MiravoltApiSession &requireApi(const char *operation) const;

    // Re-authenticates through the session store and writes the outcome into `model`'s slot;
    // answers the error the flow stopped with, null when the sessions were renewed.
    static QCoro::Task<meta::FailurePtr> reAuthenticateSessions(SessionModel model);
    // The provider of the session `session` reads.
    template <typename Session>
    static QCoro::Task<meta::Result<Session>> provide(SessionModel model, meta::FailurePtr lastError,
                                                      const std::optional<Session> &(SessionModel::*session)() const);

    SessionParameters m_sessionParameters;
    std::shared_ptr<Sessions> m_sessions;
    bool m_switchEnvironmentRequested = false;
    std::optional<AuthenticationFlowState> m_authenticationState;
    bool m_enableFeaturesInDevelopment = false;
};

// The identity server rejected the password: error code "invalid_grant" with the message
// "invalid credentials".
bool invalidCredentials(const meta::Failure &failure);

} // namespace api
