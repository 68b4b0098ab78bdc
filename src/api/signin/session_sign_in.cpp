/*
 * Signs a user in to the services and connects a session model to one application on one database.
 * performAuthenticationFlow drives the work as a loop over the model's flow state: a refresh or
 * password grant gives tokens, handleTokenResult turns them into a services session with a
 * profile, and the application step looks up the chosen environment, obtains a code and exchanges
 * it for an API session. Results have three outcomes that are told apart throughout: a failure, an
 * empty success and a value. Models are passed by value and answered anew; the one piece of shared
 * state is the installed SignInDependencies. A missing precondition in the model mostly throws
 * ProgrammingError, while what the server refuses comes back as a failed result.
 */
#include "api/signin/session_sign_in.h"

#include "api/http/generate_auth_code_command.h"
#include "api/http/get_profile_request.h"
#include "api/http/oauth_token_result.h"
#include "api/http/select_environment_view_model_request.h"
#include "api/session/miravolt_api_session.h"
#include "api/session/miravolt_api_session_management.h"
#include "api/session/miravolt_services_client.h"
#include "api/session/miravolt_services_sign_in_result.h"
#include "api/session/package_info.h"
#include "api/session/programming_error.h"
#include "meta/log/console.h"
#include "meta/results/err.h"

#include <algorithm>
#include <utility>

namespace api {

namespace {

using ServicesResult = meta::Result<MiravoltServicesSession>;
using ModelResult = meta::Result<SessionModel>;

// Fills in what the caller left unset. The first use and each install both pass through here,
// which lets obtainApplicationAuthorizationCode call applicationVersion without checking it;
// calling an empty std::function would throw.
SignInDependencies withSignInDefaults(SignInDependencies d)
{
    if (!d.applicationVersion)
        d.applicationVersion = &installedApplicationVersion;
    return d;
}

// Built with the defaults on the first call and kept until the process ends. It is handed out as a
// mutable reference because install assigns over the same object, so a reference taken earlier
// through current() shows the new set afterwards.
SignInDependencies &installedSignIn()
{
    static SignInDependencies dependencies = withSignInDefaults({});
    return dependencies;
}

// Absent and empty count alike, so an application id that is present but empty does not start a
// reconnection in performAuthenticationFlow.
bool hasText(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

QString addressText(const QUrl &address)
{
    return address.toString();
}

// For callers that cannot work without a services session: its absence is a mistake in the calling
// code, hence a throw and not a failed result. The reference points into the model, which has to
// outlive it.
const MiravoltServicesSession &requireServices(const SessionModel &model, const char *operation)
{
    if (!model.servicesSession())
        throw ProgrammingError(std::string(operation) + " needs a services session");
    return *model.servicesSession();
}

// A copy of the model's services session on `info`, for a client bound to it.
MiravoltServicesSession boundSession(const SessionModel &model, const SessionInfo &info, const char *operation)
{
    const MiravoltServicesSession &services = requireServices(model, operation);
    if (!services.accessToken())
        throw ProgrammingError(std::string(operation) + " needs a services access token");
    // The profile is copied along even when it is absent. lookupAndConnectToApplication can do
    // without one; obtainApplicationAuthorizationCode checks for it itself.
    return MiravoltServicesSession(MiravoltServicesSession::Fields{
        .sessionInfo = info,
        .connectionOptions = services.connectionOptions(),
        .accessToken = services.accessToken(),
        .refreshToken = services.refreshToken(),
        .profile = services.profile(),
    });
}

// The session of a token grant: its tokens and the profile they open.
QCoro::Task<ServicesResult> handleTokenResult(MiravoltServicesSession bound, meta::Result<OAuthTokenResult> tokens)
{
    // The result type changes from tokens to a session, so a failure has to be recast to keep its
    // error, and an empty grant is passed on as an empty result and not as an error.
    if (tokens.isFailure())
        co_return tokens.castError<MiravoltServicesSession>();
    if (!tokens.value())
        co_return ServicesResult::empty();
    const OAuthTokenResult &grant = *tokens.value();
    const QString accessToken = QString::fromStdString(grant.accessToken);
    // Taken from the new grant alone. When a refresh answers without a refresh token, the old one
    // is not carried over, and a later refresh_required step on that session falls through to
    // password_required.
    std::optional<QString> refreshToken;
    if (grant.refreshToken)
        refreshToken = QString::fromStdString(*grant.refreshToken);
    // An interim session with the tokens but no profile yet. The profile request has to be made
    // with the new access token, so it cannot go out on `bound`, which was made before the grant.
    const MiravoltServicesSession withTokens(MiravoltServicesSession::Fields{
        .sessionInfo = bound.sessionInfo(),
        .connectionOptions = bound.connectionOptions(),
        .accessToken = accessToken,
        .refreshToken = refreshToken,
    });
    const meta::Result<ProfileInfo> profile =
        co_await MiravoltServicesClient::fixed(withTokens).call([](const MiravoltServicesSession &session) {
            return GetProfileRequest(addressText(session.sessionInfo().signInAddress()),
                                     addressText(session.sessionInfo().servicesAddress()));
        });
    // Without a profile the whole sign-in counts as failed and the tokens just granted are
    // dropped, so callers do not receive a session that has tokens but no user.
    if (profile.isFailure())
        co_return profile.castError<MiravoltServicesSession>();
    if (!profile.value())
        co_return ServicesResult::empty();
    // The user name comes from the profile and replaces whatever was typed. For the
    // authorization-code sign-in, which starts without a name, this is where the session info gets
    // one.
    co_return ServicesResult::success(MiravoltServicesSession(MiravoltServicesSession::Fields{
        .sessionInfo = bound.sessionInfo().withUser(QString::fromStdString(profile.value()->username)),
        .connectionOptions = bound.connectionOptions(),
        .accessToken = accessToken,
        .refreshToken = refreshToken,
        .profile = *profile.value(),
    }));
}

// The new state replaces the old one whole, so leaving out `error` also clears an earlier error.
// The password step relies on this, as it stops when its state carries one.
SessionModel withState(const SessionModel &model, AuthenticationFlowStatus status, meta::FailurePtr error = {})
{
    return model.withAuthenticationState(AuthenticationFlowState(status, std::move(error)));
}

} // namespace

const SignInDependencies &SignInDependencies::current()
{
    return installedSignIn();
}

void SignInDependencies::install(SignInDependencies dependencies)
{
    installedSignIn() = withSignInDefaults(std::move(dependencies));
}

// Each turn of the loop handles one state and either moves the model to the next state or answers
// it. With no refresh token and no password, for example, authentication_expected becomes
// refresh_required, then password_required, and the model is answered there, waiting for the user.
// Both parameters are taken by value, so they live in the coroutine across its suspensions.
QCoro::Task<SessionModel> performAuthenticationFlow(SessionModel model, AuthenticationFlowListener listener)
{
    const auto report = [&listener](const AuthenticationFlowState &state) {
        if (listener)
            listener(state);
    };
    for (;;) {
        // Also checked after each step, so the model that signIn answers has to carry a flow state
        // or the next turn throws.
        if (!model.authenticationState())
            throw ProgrammingError("performAuthenticationFlow needs a flow state");
        // A copy, because the cases below replace `model`, and a reference into it would then
        // dangle.
        const AuthenticationFlowState state = *model.authenticationState();
        report(state);
        switch (state.status()) {
        case AuthenticationFlowStatus::authentication_expected:
            model = withState(model, AuthenticationFlowStatus::refresh_required);
            break;
        case AuthenticationFlowStatus::refresh_required: {
            // Settled here so that refreshServicesSession is called only when it has both the
            // session and the token it needs.
            if (!model.servicesSession() || !model.servicesSession()->refreshToken()) {
                model = withState(model, AuthenticationFlowStatus::password_required);
                break;
            }
            report(AuthenticationFlowState(AuthenticationFlowStatus::creating_services_session));
            const ServicesResult refreshed = co_await refreshServicesSession(model);
            // A failed or empty refresh is not an end: the flow falls back to the password. The
            // refresh error is deliberately left out of the new state, since the password step
            // would take it for a failed sign-in and stop without trying the stored password.
            if (refreshed.isSuccess() && refreshed.value())
                model = model.signIn(MiravoltServicesSignInResult{*refreshed.value(),
                                                                  model.sessionParameters().password()});
            else
                model = withState(model, AuthenticationFlowStatus::password_required);
            break;
        }
        case AuthenticationFlowStatus::password_required: {
            const std::optional<QString> password = model.sessionParameters().password();
            // An error in the state means that the password was already tried and refused.
            // Stopping here keeps a model that is passed in again from sending the same password
            // once more.
            if (!password || state.error())
                co_return model;
            report(AuthenticationFlowState(AuthenticationFlowStatus::creating_services_session));
            const SessionInfo &info = model.sessionParameters().sessionInfo();
            // The connection options of the earlier services session, if there is one, carry over
            // to the new one. Without it the login gets none.
            std::optional<ConnectionOptions> options;
            if (model.servicesSession())
                options = model.servicesSession()->connectionOptions();
            const ServicesResult signedIn =
                co_await loginToServices(model, info.servicesAddress(), info.signInAddress(),
                                         info.username().value_or(QString()), *password, std::move(options));
            // The model goes back still in password_required but with the error attached, which
            // lets the caller tell a refused password from one that was not yet given.
            if (signedIn.isFailure())
                co_return withState(model, AuthenticationFlowStatus::password_required, signedIn.error());
            // An empty result is turned into an error for the same reason: without one, the state
            // would look as if nothing had been tried.
            if (!signedIn.value())
                co_return withState(model, AuthenticationFlowStatus::password_required,
                                    std::make_shared<const meta::Err>(meta::ErrStatusCode::unhandled,
                                                                      "no services session"));
            model = model.signIn(MiravoltServicesSignInResult{*signedIn.value(), password});
            break;
        }
        case AuthenticationFlowStatus::application_selection_required: {
            // Without an application chosen before, the user has to pick one, so the model is
            // answered without an error, waiting in this state.
            if (!hasText(model.sessionParameters().sessionInfo().applicationID()))
                co_return model;
            report(AuthenticationFlowState(AuthenticationFlowStatus::creating_application_session));
            const ModelResult connected =
                co_await lookupAndConnectToApplication(model, model.sessionParameters().sessionInfo());
            // The services sign-in made earlier in the flow is kept: only the application step
            // failed, and the model stays at the selection with the reason attached.
            if (connected.isFailure())
                co_return withState(model, AuthenticationFlowStatus::application_selection_required,
                                    connected.error());
            if (!connected.value())
                co_return withState(model, AuthenticationFlowStatus::application_selection_required,
                                    std::make_shared<const meta::Err>(meta::ErrStatusCode::unhandled,
                                                                      "no connected session"));
            // Reconnected to the application chosen before: nothing is left to select.
            co_return connected.value()->withAuthenticationState(std::nullopt);
        }
        // These two are progress reports for the listener and are not stored in the model by the
        // steps above. A model that is passed in with one of them ends here.
        case AuthenticationFlowStatus::creating_services_session:
        case AuthenticationFlowStatus::creating_application_session:
            throw ProgrammingError("unreachable");
        }
    }
}

QCoro::Task<ServicesResult> loginToServices(SessionModel model, QUrl servicesAddress, QUrl signInAddress,
                                            QString username, QString password,
                                            std::optional<ConnectionOptions> connectionOptions)
{
    // Built from the addresses passed in, which may differ from the model's; only the device id
    // comes from the model. The database and application ids are not handed on, so the session
    // starts without a chosen environment.
    const SessionInfo info(servicesAddress, signInAddress, model.sessionParameters().sessionInfo().deviceID(),
                           username);
    const MiravoltServicesSession bound(
        MiravoltServicesSession::Fields{.sessionInfo = info, .connectionOptions = std::move(connectionOptions)});
    meta::Result<OAuthTokenResult> tokens =
        co_await MiravoltServicesClient::fixed(bound).loginWithPassword(username, password);
    co_return co_await handleTokenResult(bound, std::move(tokens));
}

QCoro::Task<ServicesResult> loginToServicesWithAuthCode(SessionModel model, QUrl servicesAddress,
                                                        QUrl signInAddress, QString code)
{
    // The user is not known until the code is exchanged, so no name is set here; handleTokenResult
    // adds it from the profile. Connection options of an earlier session are not taken over
    // either.
    const SessionInfo info(servicesAddress, signInAddress, model.sessionParameters().sessionInfo().deviceID());
    const MiravoltServicesSession bound(info);
    meta::Result<OAuthTokenResult> tokens = co_await MiravoltServicesClient::fixed(bound).exchangeAuthCode(code);
    co_return co_await handleTokenResult(bound, std::move(tokens));
}

QCoro::Task<ServicesResult> refreshServicesSession(SessionModel model)
{
    // The two missing pieces are treated differently: no services session throws, while a session
    // without a refresh token answers must_authenticate. The reference stays valid across the
    // awaits because `model` is the coroutine's own copy.
    const MiravoltServicesSession &services = requireServices(model, "refreshServicesSession");
    const MiravoltServicesSession bound(MiravoltServicesSession::Fields{
        .sessionInfo = services.sessionInfo(), .connectionOptions = services.connectionOptions()});
    if (!services.refreshToken())
        co_return ServicesResult(meta::Err(meta::ErrStatusCode::must_authenticate, "You must be logged in to do that"));
    meta::Result<OAuthTokenResult> tokens =
        co_await MiravoltServicesClient::fixed(bound).exchangeRefreshToken(*services.refreshToken());
    co_return co_await handleTokenResult(bound, std::move(tokens));
}

QCoro::Task<meta::Result<SelectEnvironmentViewModelResponse>> getSelectEnvironmentViewModel(SessionModel model)
{
    using Response = meta::Result<SelectEnvironmentViewModelResponse>;
    // Here a missing session is answered as a failure like a missing profile, not thrown. The
    // check also has to come before servicesClient() is used below.
    if (!model.servicesSession() || !model.servicesSession()->profile())
        co_return Response(meta::Err(meta::ErrStatusCode::invalid_argument,
                                     "cannot fetch environment: profile information not available"));
    co_return co_await model.servicesClient()->call([](const MiravoltServicesSession &session) {
        return SelectEnvironmentViewModelRequest(addressText(session.sessionInfo().signInAddress()),
                                                 addressText(session.sessionInfo().servicesAddress()));
    });
}

// Asks the server for its current list and does not trust the saved ids, since either may have
// been withdrawn. Both have to match: with database 'a' listed but application 'b' not, the answer
// is not_found naming 'b'.
QCoro::Task<ModelResult> lookupAndConnectToApplication(SessionModel model, SessionInfo info)
{
    // Bound to `info` and not to the model's own session info, so the request goes to the
    // addresses that `info` names, with the model's tokens.
    const MiravoltServicesSession bound = boundSession(model, info, "lookupAndConnectToApplication");
    const meta::Result<SelectEnvironmentViewModelResponse> environments =
        co_await MiravoltServicesClient::fixed(bound).call([](const MiravoltServicesSession &session) {
            return SelectEnvironmentViewModelRequest(addressText(session.sessionInfo().signInAddress()),
                                                     addressText(session.sessionInfo().servicesAddress()));
        });
    if (environments.isFailure())
        co_return environments.castError<SessionModel>();
    if (!environments.value())
        co_return ModelResult::empty();
    // An absent id is searched for as empty text, so it normally ends in the not_found answers
    // below.
    const std::string databaseID = info.databaseID().value_or(QString()).toStdString();
    const std::string applicationID = info.applicationID().value_or(QString()).toStdString();
    const auto &databases = environments.value()->registeredDatabases;
    const auto database = std::find_if(databases.begin(), databases.end(),
                                       [&](const RegisteredDatabase &d) { return d.id == databaseID; });
    if (database == databases.end())
        co_return ModelResult(
            meta::Err(meta::ErrStatusCode::not_found, "database with id '" + databaseID + "' not found"));
    const auto &applications = environments.value()->registeredApplications;
    const auto application = std::find_if(applications.begin(), applications.end(),
                                          [&](const RegisteredApplication &a) { return a.id == applicationID; });
    if (application == applications.end())
        co_return ModelResult(
            meta::Err(meta::ErrStatusCode::not_found, "application with id '" + applicationID + "' not found"));
    co_return co_await authenticateWithAndConnectToApplication(model, *database, *application, true, std::nullopt);
}

QCoro::Task<ModelResult> obtainApplicationAuthorizationCode(SessionModel model, RegisteredDatabase database,
                                                            RegisteredApplication application, bool forNewDevice,
                                                            std::optional<int> expiryInMinutes)
{
    const SessionInfo &current = model.sessionParameters().sessionInfo();
    const QString applicationID = QString::fromStdString(application.id);
    const QString databaseID = QString::fromStdString(database.id);
    SessionInfo info = current;
    // The current info is reused when both ids already match, and an absent id counts as
    // different. Going from application '7' on database '3' to '7' on '4' builds a new info that
    // keeps the addresses, device and user.
    if (current.applicationID() != applicationID || current.databaseID() != databaseID)
        info = SessionInfo(current.servicesAddress(), current.signInAddress(), current.deviceID(), current.username(),
                           databaseID, applicationID);
    const MiravoltServicesSession bound = boundSession(model, info, "obtainApplicationAuthorizationCode");
    // The command names the user by the profile's id, so a session without a profile cannot ask
    // for a code.
    if (!bound.profile())
        throw ProgrammingError("obtainApplicationAuthorizationCode needs a profile");
    const QString userID = QString::fromStdString(bound.profile()->id);
    // Device id 'dev' with version '4.1' is sent as 'dev/4.1', and as 'dev/na' when the version is
    // unknown. Only the command gets this form; `info`, and with it the new sessions, keep the
    // plain device id.
    const QString deviceID = info.deviceID() + u'/' + SignInDependencies::current().applicationVersion().value_or(
                                                          QStringLiteral("na"));
    const meta::Result<GenerateAuthCodeResult> code =
        co_await MiravoltServicesClient::fixed(bound).call([&](const MiravoltServicesSession &session) {
            return GenerateAuthCodeCommand(applicationID, databaseID, deviceID, expiryInMinutes, forNewDevice, userID,
                                           addressText(session.sessionInfo().signInAddress()),
                                           addressText(session.sessionInfo().servicesAddress()));
        });
    if (code.isFailure())
        co_return code.castError<SessionModel>();
    if (!code.value())
        co_return ModelResult::empty();
    // The new API session keeps the HTTP/2 choice of the current one, so re-authenticating or
    // choosing another environment does not turn HTTP/2 off behind the user's setting.
    const bool http2 = model.apiSession() && model.apiSession()->http2Enabled();
    const MiravoltApiSession apiSession = MiravoltApiSession::fresh(info).enableHttp2(http2).withOtpCredentials(
        application, QString::fromStdString(code.value()->authCode), QString::fromStdString(code.value()->redirectUri),
        database);
    // The code is not exchanged yet, so the model still stands at application selection. The
    // HTTP/2 flag, the pending switch and the development flag are copied by hand; a field added
    // to SessionModel has to be added here too, or it falls back to its default.
    co_return ModelResult::success(SessionModel(SessionModel::Fields{
        .sessionParameters = SessionParameters(info, model.sessionParameters().password()),
        .servicesSession = bound,
        .apiSession = apiSession,
        .switchEnvironmentRequested = model.switchEnvironmentRequested(),
        .authenticationState = AuthenticationFlowState(AuthenticationFlowStatus::application_selection_required),
        .enableFeaturesInDevelopment = model.enableFeaturesInDevelopment(),
    }));
}

// Runs the two halves in order: the pending model holds the API session with the code, and
// authenticateWithAuthCode trades that for a connected one. A failure of either half is logged
// with its own text, so the log tells which one it was.
QCoro::Task<ModelResult> authenticateWithAndConnectToApplication(SessionModel model, RegisteredDatabase database,
                                                                 RegisteredApplication application, bool forNewDevice,
                                                                 std::optional<int> expiryInMinutes)
{
    const ModelResult pending =
        co_await obtainApplicationAuthorizationCode(model, database, application, forNewDevice, expiryInMinutes);
    if (pending.isFailure()) {
        meta::consolePrint("SessionModel.authenticateWithAndConnectToApplication: Could not obtain authorization code, "
                           "reason: " +
                           pending.error()->toString());
        co_return pending;
    }
    if (!pending.value() || !pending.value()->apiSession())
        co_return ModelResult::empty();
    const meta::Result<MiravoltApiSession> connected =
        co_await MiravoltApiSessionManagement::authenticateWithAuthCode(*pending.value()->apiSession());
    if (connected.isFailure()) {
        meta::consolePrint("SessionModel.authenticateWithAndConnectToApplication: Could not exchange authorization "
                           "code, reason: " +
                           connected.error()->toString());
        co_return connected.castError<SessionModel>();
    }
    if (!connected.value())
        co_return ModelResult::empty();
    // Builds on the model passed in, not on the pending one. Only the connected API session is
    // taken over; the pending model's session parameters, services session and flow state are
    // dropped.
    co_return ModelResult::success(model.withApiSession(*connected.value()));
}

} // namespace api
