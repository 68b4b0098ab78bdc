/*
 * Implements the session model: the user's parameters, a services session, an API session and the
 * state of the sign-in flow. Transitions such as signIn, selectEnvironment and disconnect leave
 * the model alone and return a new one with its own sessions. The exception is renewal: copies of
 * a model share one sessions holder, and reAuthenticateSessions writes renewed sessions into it,
 * so clients holding a copy go on with the new tokens. status() is derived from the sessions and
 * the switch flag on each call, and offline mode overrides that flag.
 */
#include "api/session/session_model.h"

#include "api/session/deployment_configuration.h"
#include "api/session/miravolt_services_endpoint_configuration.h"
#include "api/session/programming_error.h"
#include "api/session/session_dependencies.h"
#include "api/signin/session_store.h"

namespace api {

namespace {

// An empty id counts as missing.
bool present(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

// `services` on the identity `info`, with its token and profile but no refresh token or code.
MiravoltServicesSession servicesOn(const MiravoltServicesSession &services, const SessionInfo &info)
{
    return MiravoltServicesSession(MiravoltServicesSession::Fields{
        .sessionInfo = info,
        .connectionOptions = services.connectionOptions(),
        .accessToken = services.accessToken(),
        .profile = services.profile(),
    });
}

} // namespace

// Both code and message must match exactly. Another "invalid_grant" failure does not count, so
// withAuthenticationState keeps the password for it.
bool invalidCredentials(const meta::Failure &failure)
{
    return failure.errorCode() == "invalid_grant" && failure.message() == "invalid credentials";
}

// Creates a new sessions holder, so a model built from fields is cut off from the one it came
// from, while a plain copy of a model shares the holder.
SessionModel::SessionModel(Fields fields)
    : m_sessionParameters(std::move(fields.sessionParameters)),
      m_sessions(std::make_shared<Sessions>(
          Sessions{std::move(fields.servicesSession), std::move(fields.apiSession)})),
      m_switchEnvironmentRequested(fields.switchEnvironmentRequested),
      m_authenticationState(std::move(fields.authenticationState)),
      m_enableFeaturesInDevelopment(fields.enableFeaturesInDevelopment)
{
}

// Copies the sessions out of the shared holder, so editing the result does not touch this model.
// The switch flag is the raw one; callers here replace it before building the new model.
SessionModel::Fields SessionModel::fields() const
{
    return Fields{
        .sessionParameters = m_sessionParameters,
        .servicesSession = m_sessions->servicesSession,
        .apiSession = m_sessions->apiSession,
        .switchEnvironmentRequested = m_switchEnvironmentRequested,
        .authenticationState = m_authenticationState,
        .enableFeaturesInDevelopment = m_enableFeaturesInDevelopment,
    };
}

SessionModel SessionModel::noSession(SessionParameters parameters)
{
    // Copied out first, because `parameters` is moved into the first field before the sessions are
    // built from the identity.
    const SessionInfo info = parameters.sessionInfo();
    return SessionModel(Fields{
        .sessionParameters = std::move(parameters),
        .servicesSession = MiravoltServicesSession(info),
        .apiSession = MiravoltApiSession::fresh(info),
        .switchEnvironmentRequested = true,
        .authenticationState = AuthenticationFlowState(AuthenticationFlowStatus::password_required),
        .enableFeaturesInDevelopment = false,
    });
}

// Turns a missing session into a ProgrammingError that names the operation. The reference points
// into the shared holder, so a renewal changes what it refers to; the callers copy from it at
// once.
const MiravoltServicesSession &SessionModel::requireServices(const char *operation) const
{
    if (!m_sessions->servicesSession)
        throw ProgrammingError(std::string("SessionModel.") + operation + " needs a services session");
    return *m_sessions->servicesSession;
}

const MiravoltApiSession &SessionModel::requireApi(const char *operation) const
{
    if (!m_sessions->apiSession)
        throw ProgrammingError(std::string("SessionModel.") + operation + " needs an API session");
    return *m_sessions->apiSession;
}

// Offline mode hides a pending switch without clearing the stored flag. Transitions that pass this
// value on, such as withApiSession, do store the hidden result.
bool SessionModel::switchEnvironmentRequested() const
{
    return m_switchEnvironmentRequested && !SessionDependencies::current().offlineModeActive();
}

// The tests go from weakest to strongest. A services session lacking a profile or token is
// no_session whatever the API session holds. With both present, a selected database and an API
// token still give only logged_in while a switch is requested; once the flag is false, or offline
// mode hides it, the same sessions give connected.
SessionStatus SessionModel::status() const
{
    if (!m_sessions->servicesSession || !m_sessions->servicesSession->profile() || !m_sessions->servicesSession->accessToken())
        return SessionStatus::no_session;
    if (!m_sessions->apiSession || switchEnvironmentRequested())
        return SessionStatus::logged_in;
    if (m_sessions->apiSession->databaseSelected() && m_sessions->apiSession->accessToken())
        return SessionStatus::connected;
    return SessionStatus::logged_in;
}

// Without an API session there is nothing to contradict, so the model is valid. Otherwise both of
// its addresses must come from the same configured entry: the sign-in address of one and the
// services address of another do not pass. A services session, if there is one, must then have the
// same identity.
bool SessionModel::isValid() const
{
    if (m_sessions->apiSession) {
        const SessionInfo &info = m_sessions->apiSession->sessionInfo();
        bool known = false;
        for (const MiravoltServicesEndpointConfiguration &entry : MiravoltServicesEndpointConfiguration::alternatives())
            known = known || (entry.signInAddress() == info.signInAddress() &&
                              entry.servicesAddress() == info.servicesAddress());
        if (!known)
            return false;
        if (m_sessions->servicesSession)
            return m_sessions->servicesSession->sessionInfo() == info;
    }
    return true;
}

// Being without a session is not enough: the switch must be requested too. While a
// re-authentication runs without an error, withAuthenticationState has set the flag to false, so
// the user does not count as signed out.
bool SessionModel::userSignedOut() const
{
    return status() == SessionStatus::no_session && m_switchEnvironmentRequested &&
           !SessionDependencies::current().offlineModeActive();
}

std::optional<MiravoltServicesClient> SessionModel::servicesClient() const
{
    if (!m_sessions->servicesSession)
        return std::nullopt;
    // The lambda holds a copy of the model, which keeps the shared sessions alive and lets the
    // client see renewed ones. The provider is looked up on each call, so one installed later
    // takes effect for existing clients.
    return MiravoltServicesClient([model = *this](meta::FailurePtr failure) {
        return SessionDependencies::current().servicesSessionProvider(model, std::move(failure));
    });
}

// Either a mail domain or the organisation name qualifies, both compared without regard to case.
// An empty username answers false before the organisation is considered.
bool SessionModel::isMiravoltStaff() const
{
    if (!m_sessions->servicesSession || !m_sessions->servicesSession->profile())
        return false;
    const ProfileInfo &profile = *m_sessions->servicesSession->profile();
    const QString username = QString::fromStdString(profile.username).toLower();
    if (username.isEmpty())
        return false;
    const DeploymentConfiguration &configuration = DeploymentConfiguration::current();
    for (const QString &domain : configuration.staffMailDomains())
        if (username.endsWith(u'@' + domain.toLower()))
            return true;
    const std::optional<QString> &maker = configuration.makerOrganisationName();
    return maker && QString::fromStdString(profile.organisationName).toLower() == maker->toLower();
}

bool SessionModel::isDeveloperEnvironment() const
{
    if (!m_sessions->servicesSession)
        return false;
    const std::vector<MiravoltServicesEndpointConfiguration> environments =
        MiravoltServicesEndpointConfiguration::alternatives();
    // The first entry is the default environment. With no entries the comparison is against an
    // empty address, so any session with a real services address counts as a developer one.
    const QUrl defaultAddress = environments.empty() ? QUrl() : environments.front().servicesAddress();
    return m_sessions->servicesSession->sessionInfo().servicesAddress() != defaultAddress;
}

std::optional<QString> SessionModel::apiHost() const
{
    if (!m_sessions->apiSession)
        return std::nullopt;
    // The whole base address as text, scheme included, not the bare host.
    return m_sessions->apiSession->httpClientOptions().baseAddress.toString();
}

SessionModel SessionModel::signIn(const MiravoltServicesSignInResult &result) const
{
    const MiravoltServicesSession &signedIn = result.servicesSession;
    const SessionInfo &current = m_sessionParameters.sessionInfo();
    // The ids are carried over as a pair or not at all: a database "db1" without an application id
    // is dropped, as one is of no use to the new identity without the other.
    const bool carryIds = present(current.databaseID()) && present(current.applicationID());
    std::optional<QString> username;
    if (signedIn.profile())
        username = QString::fromStdString(signedIn.profile()->username);
    // The addresses come from the sign-in itself, the device id from this model, and the username
    // from the profile, so it is absent when there is no profile.
    const SessionInfo info(signedIn.sessionInfo().servicesAddress(), signedIn.sessionInfo().signInAddress(),
                           current.deviceID(), username, carryIds ? current.databaseID() : std::nullopt,
                           carryIds ? current.applicationID() : std::nullopt);
    if (!signedIn.accessToken())
        throw ProgrammingError("SessionModel.signIn needs a services session with an access token");
    const bool http2 = m_sessions->apiSession && m_sessions->apiSession->http2Enabled();
    // Even with carried ids the result is not connected yet: the flag asks for an environment and
    // the state expects an application to be selected. The sign-in's authorization code and
    // redirect address are not taken over.
    return SessionModel(Fields{
        .sessionParameters = SessionParameters(info, result.password),
        .servicesSession = MiravoltServicesSession(MiravoltServicesSession::Fields{
            .sessionInfo = info,
            .connectionOptions = signedIn.connectionOptions(),
            .accessToken = signedIn.accessToken(),
            .refreshToken = signedIn.refreshToken(),
            .profile = signedIn.profile(),
        }),
        // A re-authentication keeps the user's HTTP/2 choice.
        .apiSession = MiravoltApiSession::fresh(info).enableHttp2(http2),
        .switchEnvironmentRequested = true,
        .authenticationState = AuthenticationFlowState(AuthenticationFlowStatus::application_selection_required),
        .enableFeaturesInDevelopment = m_enableFeaturesInDevelopment,
    });
}

// The identity of the API session becomes that of the parameters and the services session too,
// which keeps the comparison in isValid() true. The flow state is cleared, and the password is
// kept for a later renewal.
SessionModel SessionModel::withApiSession(const MiravoltApiSession &apiSession) const
{
    const MiravoltServicesSession &services = requireServices("withApiSession");
    const SessionInfo &info = apiSession.sessionInfo();
    return SessionModel(Fields{
        .sessionParameters = SessionParameters(info, m_sessionParameters.password()),
        .servicesSession = servicesOn(services, info),
        .apiSession = apiSession,
        .switchEnvironmentRequested = switchEnvironmentRequested(),
        .authenticationState = std::nullopt,
        .enableFeaturesInDevelopment = m_enableFeaturesInDevelopment,
    });
}

SessionModel SessionModel::selectEnvironment(const SelectedEnvironment &environment) const
{
    const SessionInfo &current = m_sessionParameters.sessionInfo();
    const MiravoltApiSession &api = environment.apiSession;
    std::optional<QString> databaseID;
    if (api.database())
        databaseID = QString::fromStdString(api.database()->id);
    std::optional<QString> applicationID;
    if (api.application())
        applicationID = QString::fromStdString(api.application()->id);
    // User, device and addresses stay as they were; only the two ids follow the chosen session,
    // and each becomes absent when that session has no such object.
    const SessionInfo info(current.servicesAddress(), current.signInAddress(), current.deviceID(), current.username(),
                           databaseID, applicationID);
    // The sessions are taken as given, without servicesOn. Clearing the flag is what allows
    // status() to answer connected.
    return SessionModel(Fields{
        .sessionParameters = SessionParameters(info, m_sessionParameters.password()),
        .servicesSession = environment.servicesSession,
        .apiSession = environment.apiSession,
        .switchEnvironmentRequested = false,
        .authenticationState = std::nullopt,
        .enableFeaturesInDevelopment = m_enableFeaturesInDevelopment,
    });
}

// Needs both sessions and throws when either is missing. They stay in place, so switching the
// request off again can bring the earlier connection back.
SessionModel SessionModel::switchEnvironment(bool requested) const
{
    return SessionModel(Fields{
        .sessionParameters = m_sessionParameters,
        .servicesSession = requireServices("switchEnvironment"),
        .apiSession = requireApi("switchEnvironment"),
        .switchEnvironmentRequested = requested,
        .authenticationState = std::nullopt,
        .enableFeaturesInDevelopment = m_enableFeaturesInDevelopment,
    });
}

SessionModel SessionModel::disconnect() const
{
    // The API session is required first, so it is the one reported when both are missing. Its
    // identity after disconnecting is then used for all three parts, as in withApiSession.
    const MiravoltApiSession disconnected = requireApi("disconnect").disconnect();
    const MiravoltServicesSession &services = requireServices("disconnect");
    const SessionInfo &info = disconnected.sessionInfo();
    return SessionModel(Fields{
        .sessionParameters = SessionParameters(info, m_sessionParameters.password()),
        .servicesSession = servicesOn(services, info),
        .apiSession = disconnected,
        .switchEnvironmentRequested = true,
        .authenticationState = AuthenticationFlowState(AuthenticationFlowStatus::application_selection_required),
        .enableFeaturesInDevelopment = m_enableFeaturesInDevelopment,
    });
}

SessionModel SessionModel::signOut() const
{
    // The password goes with the session: kept, it would let a renewal sign the user back in.
    return noSession(m_sessionParameters.withoutPassword());
}

// Records only that authentication is expected; the flow itself runs in reAuthenticateSessions.
SessionModel SessionModel::reAuthenticate() const
{
    return withAuthenticationState(AuthenticationFlowState(AuthenticationFlowStatus::authentication_expected));
}

// Starts from fields() so that the flow state survives, unlike in toggleFeaturesInDevelopment,
// which clears it.
SessionModel SessionModel::toggleHttp2(bool enabled) const
{
    Fields fields = this->fields();
    fields.apiSession = requireApi("toggleHttp2").enableHttp2(enabled);
    fields.switchEnvironmentRequested = switchEnvironmentRequested();
    return SessionModel(std::move(fields));
}

SessionModel SessionModel::toggleFeaturesInDevelopment(bool enabled) const
{
    return SessionModel(Fields{
        .sessionParameters = m_sessionParameters,
        .servicesSession = requireServices("toggleFeaturesInDevelopment"),
        .apiSession = requireApi("toggleFeaturesInDevelopment"),
        .switchEnvironmentRequested = switchEnvironmentRequested(),
        .authenticationState = std::nullopt,
        .enableFeaturesInDevelopment = enabled,
    });
}

SessionModel SessionModel::withProfilePicture(const std::optional<std::string> &picture) const
{
    Fields fields = this->fields();
    fields.servicesSession = requireServices("withProfilePicture").withProfilePicture(picture);
    fields.switchEnvironmentRequested = switchEnvironmentRequested();
    return SessionModel(std::move(fields));
}

SessionModel SessionModel::withAuthenticationState(std::optional<AuthenticationFlowState> state) const
{
    // Taken before `state` is moved from below, as it decides two of the fields. A null error
    // covers both an absent state and one that carries no failure.
    const meta::FailurePtr error = state ? state->error() : nullptr;
    Fields fields = this->fields();
    // A refused password is dropped so that the next attempt does not send it again; other
    // failures, such as a lost connection, keep it.
    if (error && invalidCredentials(*error))
        fields.sessionParameters = m_sessionParameters.withoutPassword();
    // Set from the error alone, whatever the flag was before: an error requests a switch, and
    // progress without one withdraws it.
    fields.switchEnvironmentRequested = bool(error);
    fields.authenticationState = std::move(state);
    return SessionModel(std::move(fields));
}

namespace {

// A failure the provider hands back as it is, without re-authenticating.
bool answeredWithoutFlow(const meta::Failure &failure)
{
    return meta::noSession(failure) || !meta::notAuthenticatedWithService(failure);
}

template <typename Session>
meta::Result<Session> sessionResult(const std::optional<Session> &session)
{
    // A missing session is an empty result, not a failure, so callers have to tell the two apart.
    return session ? meta::Result<Session>::success(*session) : meta::Result<Session>::empty();
}

} // namespace

// Runs the store's authentication flow and answers its failure, or null on success. The model is
// taken by value because the coroutine may be suspended longer than the caller's object lives; the
// copy still shares the sessions holder.
QCoro::Task<meta::FailurePtr> SessionModel::reAuthenticateSessions(SessionModel model)
{
    const SessionModel renewed = co_await SessionStore::instance().performAuthenticationFlow();
    if (renewed.authenticationState() && renewed.authenticationState()->error())
        co_return renewed.authenticationState()->error();
    // Writes through the shared holder, so every copy of this model sees the new sessions, while
    // its parameters, flag and flow state stay as they were. When the renewed model already uses
    // the same holder there is nothing to copy.
    if (renewed.m_sessions != model.m_sessions)
        *model.m_sessions = *renewed.m_sessions;
    co_return meta::FailurePtr();
}

// Common path of both getters. Without a failure it answers the session at hand and no flow runs.
// A failure that re-authentication cannot cure is handed back unchanged; for the rest the flow
// runs first, and its own failure replaces the original one.
template <typename Session>
QCoro::Task<meta::Result<Session>> SessionModel::provide(SessionModel model, meta::FailurePtr lastError,
                                                          const std::optional<Session> &(SessionModel::*session)() const)
{
    using Answer = meta::Result<Session>;
    if (lastError) {
        if (answeredWithoutFlow(*lastError))
            co_return Answer(lastError->castError());
        if (const meta::FailurePtr failure = co_await reAuthenticateSessions(model))
            co_return Answer(failure->castError());
    }
    // Read only after the flow, so that the getter finds the renewed session in the shared holder.
    co_return sessionResult((model.*session)());
}

// Passes a copy of this model, so the task does not depend on this object staying alive. It is
// also the default servicesSessionProvider, and so what servicesClient() reaches unless another is
// installed.
QCoro::Task<meta::Result<MiravoltServicesSession>> SessionModel::getServicesSession(meta::FailurePtr lastError) const
{
    return provide(*this, std::move(lastError), &SessionModel::servicesSession);
}

QCoro::Task<meta::Result<MiravoltApiSession>> SessionModel::getApiSession(meta::FailurePtr lastError) const
{
    return provide(*this, std::move(lastError), &SessionModel::apiSession);
}

} // namespace api
