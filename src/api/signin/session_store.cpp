#include "api/signin/session_store.h"

#include "api/http/device_info.h"
#include "api/http/end_session.h"
#include "api/http/update_profile_info_request.h"
#include "api/session/http_request_runner.h"
#include "api/session/miravolt_api_session_management.h"
#include "api/session/miravolt_services_endpoint_configuration.h"
#include "api/session/programming_error.h"
#include "api/session/session_dependencies.h"
#include "api/session/session_document.h"
#include "api/signin/session_actions.h"
#include "api/signin/session_sign_in.h"
#include "api/signin/session_store_access.h"
#include "meta/results/err.h"
#include "meta/results/exception_text.h"
#include "meta/future/clear_session_cache.h"
#include "meta/log/logging_client.h"
#include "meta/settings/settings_store.h"
#include "meta/settings/session_access.h"
#include "meta/settings/unknown_error_notification.h"
#include "meta/results/stack_trace.h"

#include <stdexcept>
#include <type_traits>
#include <utility>

namespace api {

namespace {

SessionStore *g_installed = nullptr;

std::string textOrNullWord(const std::optional<QString> &text)
{
    return text ? text->toStdString() : std::string("null");
}

QString thisDeviceId()
{
    if (const auto &hook = SessionDependencies::current().deviceId)
        return hook();
    try {
        return deviceInfo().deviceId;
    } catch (const std::logic_error &) {
        return QString();
    }
}

// The API session's connection with the session header, for the end-session requests.
const MiravoltApiSession &requireApiSession(const SessionModel &model, const char *operation)
{
    if (!model.apiSession())
        throw ProgrammingError(std::string("SessionStore.") + operation + " needs an API session");
    return *model.apiSession();
}

std::optional<SessionInfo> infoOf(const auto &session)
{
    if (!session)
        return std::nullopt;
    return session->sessionInfo();
}

void printSessionInfos(const SessionModel &model)
{
    printSessionInfoDiff(infoOf(model.servicesSession()), infoOf(model.apiSession()));
}

// Whether the model asks for the environment choice as a choice: the user's switch, or the one
// the last exit left, and after it a renewal that renewed nothing. A switch that a failed flow
// set (its state carries the error) or that waits for a reconnection (a sign-in, a disconnect)
// is no such choice.
bool asksForTheChoice(const SessionModel &model)
{
    if (!model.switchEnvironmentRequested())
        return false;
    const std::optional<AuthenticationFlowState> &state = model.authenticationState();
    return !state || (!state->error() && state->status() != AuthenticationFlowStatus::application_selection_required);
}

// The model with the choice of environment asked for, everything else as it is.
SessionModel withSwitchRequested(SessionModel model)
{
    if (model.switchEnvironmentRequested())
        return model;
    SessionModel::Fields fields = model.fields();
    fields.switchEnvironmentRequested = true;
    return SessionModel(std::move(fields));
}

} // namespace

SessionStore::SessionStore() : SessionStore(nullptr) {}

SessionStore::SessionStore(meta::PreferenceStore &preferences) : SessionStore(&preferences) {}

SessionStore::SessionStore(meta::PreferenceStore *preferences) : m_preferences(preferences), m_model(noSession())
{
    m_lastSave.complete();
    registerHandlers();
}

SessionStore::~SessionStore()
{
    if (g_installed == this)
        g_installed = nullptr;
}

SessionStore &SessionStore::instance()
{
    // The store of the run lives until the process ends.
    if (!g_installed) {
        g_installed = new SessionStore();
        meta::setSessionAccess(&sessionStoreAccess());
    }
    return *g_installed;
}

bool SessionStore::isInstalled() const
{
    return g_installed == this;
}

SessionModel SessionStore::noSession() const
{
    const std::vector<MiravoltServicesEndpointConfiguration> environments =
        MiravoltServicesEndpointConfiguration::alternatives();
    QUrl servicesAddress;
    QUrl signInAddress;
    if (!environments.empty()) {
        servicesAddress = environments.front().servicesAddress();
        signInAddress = environments.front().signInAddress();
    }
    return SessionModel::noSession(SessionParameters(SessionInfo(servicesAddress, signInAddress, thisDeviceId())));
}

template <typename P, typename Step>
void SessionStore::handle(const meta::Action<P> &action, Step step)
{
    // The store in force alone handles the actions: a test's store may stand in for the one of
    // the run, whose handlers stay registered.
    const auto run = [this, step](const auto &...payload) -> QCoro::Task<bool> {
        if (!isInstalled())
            co_return false;
        if constexpr (std::is_void_v<std::invoke_result_t<const Step &, decltype(payload)...>>)
            step(payload...);
        else
            co_await step(payload...);
        co_return true;
    };
    if constexpr (std::is_void_v<P>)
        onConditional(action, [run] { return run(); });
    else
        onConditional(action, [run](const P &payload) { return run(payload); });
}

void SessionStore::registerHandlers()
{
    handle(setSession, [this](const SessionModel &model) { return applySession(model); });
    handle(signIn, [this](const MiravoltServicesSignInResult &result) { setSession.dispatch(m_model.signIn(result)); });
    handle(signOut, [this] { return runSignOut(); });
    handle(endApiSession, [this](const std::optional<QString> &sessionId) { return runEndApiSession(sessionId); });
    handle(meta::clearSessionCache, [this] { return clearCache(); });
    handle(switchEnvironment, [this](const bool &requested) { return runSwitchEnvironment(requested); });
    handle(selectEnvironment, [this](const SelectedEnvironment &environment) { runSelectEnvironment(environment); });
    handle(disconnectFromEnvironment, [this] { setSession.dispatch(m_model.disconnect()); });
    handle(restoreSession, [this] {
        restore(); // runs to its end by itself
    });
    handle(authenticationFlowStateChanged, [this](const AuthenticationFlowState &state) { keepFlowState(state); });
    // Tells the listeners only when the profile was changed.
    onConditional(updateProfile, [this](const UpdateProfileParameters &parameters) -> QCoro::Task<bool> {
        if (!isInstalled())
            co_return false;
        co_return co_await runUpdateProfile(parameters);
    });
}

QCoro::Task<void> SessionStore::applySession(SessionModel model)
{
    setModel(std::move(model));
    m_flowState = m_model.status() == SessionStatus::no_session ? std::nullopt : m_model.authenticationState();

    std::string line = "SESSION " + toString(m_model.status()).toStdString() + ": ";
    const std::optional<MiravoltApiSession> &api = m_model.apiSession();
    line += api && api->application() ? api->application()->resourceServer : std::string("null");
    line += " -> " + (api ? textOrNullWord(api->sessionInfo().databaseID()) : std::string("null"));
    if (m_model.switchEnvironmentRequested())
        line += " (switching)";
    meta::consolePrint(line);
    printSessionInfos(m_model);

    m_restored.complete();
    if (!m_flowState)
        save(); // not awaited
    else
        co_await performAuthenticationFlow();
}

void SessionStore::keepFlowState(const AuthenticationFlowState &state)
{
    meta::consolePrint(m_flowState ? m_flowState->toString().toStdString() : std::string("null"));
    m_flowState = state;
}

QCoro::Task<SessionModel> SessionStore::performAuthenticationFlow()
{
    if (m_flow) {
        const meta::Completion<SessionModel> running = *m_flow;
        co_return co_await running;
    }
    if (m_model.userSignedOut())
        co_return SessionModel(m_model);

    meta::Completion<SessionModel> flow;
    m_flow = flow;
    // A settled model that asks for the environment choice (the user's switch, or the one the
    // last exit left) keeps asking through a renewal that a refused call started: the renewed
    // or old API session waits behind the choice rather than bringing back the main layout
    // (with a session the last exit ended, every call of it refused).
    const bool keepSwitch = asksForTheChoice(m_model);
    setModel(keepSwitch ? withSwitchRequested(m_model.reAuthenticate()) : m_model.reAuthenticate());
    const SessionModel started = m_model;
    notify();

    // The listener's reports are handled later, in dispatch order; the flow waits for the
    // last one before it clears the flow state, so a late report cannot bring it back.
    auto lastReport = std::make_shared<meta::Completion<>>();
    lastReport->complete();
    const auto listener = [lastReport](const AuthenticationFlowState &state) {
        *lastReport = authenticationFlowStateChanged.dispatch(state);
    };

    std::exception_ptr error;
    try {
        SessionModel result = co_await ::api::performAuthenticationFlow(started, listener);
        // A sign-out while the flow ran wins: its model stays, and the renewed tokens are
        // dropped rather than bringing the session back.
        const bool signedOutMeanwhile =
            !m_model.sharesSessionsWith(started) && m_model.status() == SessionStatus::no_session;
        // So does a choice asked for while the flow ran (the start's switch of a restored
        // session): the flow's end does not take it back.
        const bool switchedMeanwhile = !m_model.authenticationState() && asksForTheChoice(m_model);
        if (!signedOutMeanwhile)
            setModel(keepSwitch || switchedMeanwhile ? withSwitchRequested(std::move(result)) : std::move(result));
    } catch (...) {
        error = std::current_exception();
    }
    const SessionModel settled = m_model;

    const meta::Completion<> reported = *lastReport;
    co_await reported;
    m_flow.reset();
    m_flowState.reset();
    flow.complete(settled);
    co_await save();
    notify();
    if (error)
        std::rethrow_exception(error);

    if (settled.authenticationState() && settled.authenticationState()->error())
        meta::consolePrint(settled.authenticationState()->error()->toString());
    co_return settled;
}

void SessionStore::enableHttp2(bool enabled)
{
    // The device settings are applied at start, before the saved session is read: settling the
    // signed-out model then would stand in for the restore, and the saved session (which keeps
    // both flags) would be lost, the user sent to sign in again.
    if (!restored())
        return;
    const std::optional<MiravoltApiSession> &api = m_model.apiSession();
    if (!api || api->http2Enabled() == enabled)
        return;
    setModel(m_model.toggleHttp2(enabled));
    setSession.dispatch(m_model);
}

void SessionStore::enableFeaturesInDevelopment(bool enabled)
{
    if (!restored()) // as for HTTP/2 above
        return;
    if (m_model.enableFeaturesInDevelopment() == enabled)
        return;
    setModel(m_model.toggleFeaturesInDevelopment(enabled));
    setSession.dispatch(m_model);
}

void SessionStore::setAvailableFeatures(const miravolt_api::AvailableFeatures &features)
{
    if (!m_model.apiSession())
        return;
    SessionModel::Fields fields = m_model.fields();
    MiravoltApiSession::Fields api = fields.apiSession->fields();
    api.availableFeatures = std::make_shared<const miravolt_api::AvailableFeatures>(features);
    fields.apiSession = MiravoltApiSession(std::move(api));
    setModel(SessionModel(std::move(fields)));
}

QCoro::Task<void> SessionStore::save()
{
    return write(m_model);
}

QCoro::Task<void> SessionStore::write(SessionModel snapshot)
{
    const meta::Completion<> previous = m_lastSave;
    const meta::Completion<> landed;
    m_lastSave = landed;
    co_await previous;
    if (snapshot.isValid()) {
        try {
            co_await preferences().write(sessionPreferenceKey, sessionModelToJson(snapshot));
        } catch (const std::exception &e) {
            meta::consolePrint(std::string("SessionStore: failed to save session, err: ") + e.what());
        }
    }
    meta::Completion<> done = landed;
    done.complete();
}

QCoro::Task<void> SessionStore::restore()
{
    if (m_restored.isCompleted() || m_restoring)
        co_return;
    m_restoring = true;

    std::optional<SessionModel> model;
    for (int attempt = 0; attempt < 3 && !model; ++attempt) {
        const std::optional<nlohmann::ordered_json> stored = co_await preferences().read(sessionPreferenceKey);
        if (!stored || stored->is_null())
            continue;
        const meta::Result<SessionModel> decoded = sessionModelFromJson(*stored);
        if (decoded.isFailure()) {
            meta::consolePrint("SessionStore: failed to load session, err: " + decoded.error()->toString());
            break;
        }
        if (!decoded.value())
            break;
        model = *decoded.value();
        meta::consolePrint("SessionStore: restored session");
    }
    if (!model) {
        meta::consolePrint("SessionStore: creating a session");
        model = noSession();
    } else if (!model->isValid()) {
        meta::consolePrint("SessionStore: no valid session could be restored");
        meta::consolePrint("SessionStore: creating a session");
        printSessionInfos(*model);
        model = noSession();
    }
    setSession.dispatch(*model);

    // A connected session online goes back to the environment choice. Only then is the
    // network asked: at start-up its answer may mean loading the system's backend.
    if (model->status() != SessionStatus::connected || SessionDependencies::current().offlineModeActive())
        co_return;
    const std::function<QCoro::Task<bool>()> isNetworkAvailable = SessionDependencies::current().isNetworkAvailable;
    const bool available = co_await isNetworkAvailable();
    if (available && !SessionDependencies::current().offlineModeActive())
        switchEnvironment.dispatch(true);
}

QCoro::Task<void> SessionStore::runSwitchEnvironment(bool requested)
{
    const SessionModel switched = m_model.switchEnvironment(requested);
    setSession.dispatch(switched);
    clearHierarchies.dispatch();
    // The switch completes once its model is written, which it is at once unless an earlier
    // save is still landing: the exit asks for the choice right before the program ends, before
    // the model is set (and saved again) there, and the next start would otherwise restore the
    // session the exit has just ended on the server.
    co_await write(switched);
}

QCoro::Task<void> SessionStore::runSignOut()
{
    try {
        meta::consolePrint("1 Inside signOut");
        const MiravoltApiSession &api = requireApiSession(m_model, "signOut");
        HttpClientOptions options = MiravoltApiSessionManagement::endSessionOptions(api);
        meta::consolePrint("2 Created cli");
        const EndSession request;
        meta::consolePrint("3 created EndSessionrequest");
        meta::clearSessionCache.dispatch();
        meta::consolePrint("4 Cleared session cache");
        clearHierarchies.dispatch();
        meta::consolePrint("5 Cleared Hierarchies");
        setSession.dispatch(m_model.signOut());
        meta::consolePrint("6 Set session");
        const HttpEndpointClient::ErrorCallback noRequestLogging;
        const meta::Result<EmptyResponse> result =
            co_await HttpRequestRunner::execute(std::move(options), request, noRequestLogging);
        meta::consolePrint("7 Called EndSession: " +
                           (result.isSuccess() ? std::string("success") : result.error()->toString()));
        if (result.isFailure())
            meta::consolePrint("8 EndSession error: " + result.error()->toString());
    } catch (...) {
        const std::optional<meta::StackTrace> stack = meta::StackTrace::current();
        const meta::Err error = meta::Err::coerce(std::current_exception(), stack);
        meta::consolePrint(error.toString() + "\n" + (stack ? stack->text() : std::string()));
        meta::UnknownErrorNotification notification =
            meta::UnknownErrorNotification::of(std::make_shared<const meta::Err>(error));
        notification.signedOut = true;
        meta::sendNotification(notification);
    }
    meta::consolePrint("9 Completed SignOut");
}

QCoro::Task<void> SessionStore::runEndApiSession(std::optional<QString> sessionId)
{
    const bool clearedAlready = std::exchange(m_endedSessionCleared, false);
    // Read now: a setSession dispatched after this action does not change the server asked.
    HttpClientOptions options = MiravoltApiSessionManagement::endSessionOptions(requireApiSession(m_model, "endApiSession"));
    const EndSession request(std::move(sessionId));
    if (!clearedAlready) {
        meta::clearSessionCache.dispatch();
        clearHierarchies.dispatch();
    }
    const HttpEndpointClient::ErrorCallback noRequestLogging;
    co_await HttpRequestRunner::execute(std::move(options), request, noRequestLogging);
}

QCoro::Task<void> SessionStore::clearCache()
{
    meta::consolePrint("clearing cache");
    const std::function<QCoro::Task<void>()> deleteQueries = SessionDependencies::current().deleteStoredContextQueries;
    // Stored queries that cannot be deleted leave the rest of the cache to clear.
    try {
        co_await deleteQueries();
    } catch (...) {
        meta::consolePrint("clearing cache: the stored queries were not deleted: " +
                           meta::exceptionText(std::current_exception()));
    }
    meta::clearSystemSettings.dispatch();
}

void SessionStore::runSelectEnvironment(const SelectedEnvironment &environment)
{
    const auto profileId = [](const std::optional<MiravoltServicesSession> &session) -> std::optional<std::string> {
        if (!session || !session->profile())
            return std::nullopt;
        return session->profile()->id;
    };
    const MiravoltApiSession &current = requireApiSession(m_model, "selectEnvironment");
    const bool userChanged = profileId(m_model.servicesSession()) != profileId(environment.servicesSession);
    const bool databaseChanged =
        current.sessionInfo().databaseID() != environment.apiSession.sessionInfo().databaseID();
    if (userChanged || databaseChanged) {
        meta::clearSessionCache.dispatch();
        clearHierarchies.dispatch();
        std::optional<QString> sessionId;
        if (current.summary())
            sessionId = QString::fromStdString(current.summary()->sessionid());
        m_endedSessionCleared = true;
        endApiSession.dispatch(sessionId);
    }
    setSession.dispatch(m_model.selectEnvironment(environment));
}

QCoro::Task<bool> SessionStore::runUpdateProfile(UpdateProfileParameters parameters)
{
    const SessionModel model = m_model;
    if (!model.isValid() || !model.servicesSession() || !model.servicesSession()->profile())
        co_return false;
    const ProfileInfo profile = *model.servicesSession()->profile();
    const QString picture = QString::fromStdString(parameters.profilePicture);
    // Named first: a temporary with a destructor inside co_await is destroyed twice by some
    // compilers.
    const auto makeRequest = [profile, picture](const MiravoltServicesSession &) {
        return UpdateProfileInfoRequest(QString::fromStdString(profile.firstName),
                                        QString::fromStdString(profile.lastName), picture);
    };
    const meta::Result<EmptyResponse> result = co_await model.servicesClient()->call(makeRequest);
    if (parameters.onResult)
        parameters.onResult(result);
    if (result.isFailure()) {
        meta::debugLog().debug(result.error()->toString());
        co_return false;
    }
    setSession.dispatch(m_model.withProfilePicture(parameters.profilePicture));
    co_return true;
}

ScopedSessionStore::ScopedSessionStore(meta::PreferenceStore &preferences)
    : m_store(std::make_unique<SessionStore>(preferences)), m_previous(g_installed)
{
    g_installed = m_store.get();
    m_previousAccess = meta::setSessionAccess(&sessionStoreAccess());
}

ScopedSessionStore::~ScopedSessionStore()
{
    meta::setSessionAccess(m_previousAccess);
    m_store.reset();
    g_installed = m_previous;
}

} // namespace api

#include "moc_session_store.cpp"
