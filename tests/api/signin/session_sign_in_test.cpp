/*
 * Exercises signing in end to end against scripted REST answers: renewing the services session,
 * falling back to the password, and connecting to an application on a database. A test queues
 * answers in the order the requests will go out, runs a coroutine to its end with runTask, then
 * inspects the resulting model, the recorded requests and the statuses passed on the way. The
 * signedInModel() arguments choose the starting point: authentication state, password, refresh
 * token and, last, the application. Leaving one out steers the flow onto another branch.
 */
#include "sign_in_test_data.h"
#include "wire/json_text.h"

#include "api/session/package_info.h"
#include "api/session/programming_error.h"
#include "api/signin/session_sign_in.h"
#include "meta/log/console.h"
#include "run_task.h"

#include <gtest/gtest.h>

using namespace api;
using namespace session_testing;
using namespace sign_in_testing;
using testing_support::runTask;

namespace {

// Fixture for the sign-in flow. The runner member installs itself when the fixture is constructed,
// and gtest builds a new fixture for each test, so no answers, requests or statuses carry over
// between tests. Within one test they do, which is why several tests clear them between runs.
class SignInTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        installConfiguration();
        PackageInfoSource::install(&package);
        // The features lookup succeeds at once with an empty message and never reaches the runner,
        // so it uses up no scripted answer and does not show in the request counts.
        SessionDependencies::install({
            .getAvailableFeatures = [](const MiravoltApiSession &)
                -> QCoro::Task<meta::Result<miravolt_api::AvailableFeatures>> {
                co_return meta::Result<miravolt_api::AvailableFeatures>::success({});
            },
        });
        // Reads `version` at call time, which lets a test change or clear it after SetUp.
        SignInDependencies::install({.applicationVersion = [this] { return version; }});
    }
    void TearDown() override
    {
        // The installed callbacks and the package pointer refer to members of this fixture, so
        // they are withdrawn before it is destroyed.
        SessionDependencies::install({});
        SignInDependencies::install({});
        PackageInfoSource::install(nullptr);
    }

    // Runs the whole flow and appends each reported status to `seen`. Nothing resets `seen` here,
    // so a second run in the same test needs a clear() first.
    SessionModel flow(const SessionModel &model)
    {
        return runTask(performAuthenticationFlow(model, [this](const AuthenticationFlowState &state) {
            seen.push_back(state.status());
        }));
    }

    std::vector<QString> paths() const
    {
        std::vector<QString> result;
        for (const SentHttpRequest &request : runner.requests)
            result.push_back(request.path);
        return result;
    }

    RecordingRunner runner;
    FakePackage package;
    std::optional<QString> version = QStringLiteral("4.5.12.3");
    std::vector<AuthenticationFlowStatus> seen;
};

using S = AuthenticationFlowStatus;

TEST_F(SignInTest, FlowRefreshesAndReconnects)
{
    // One answer per request, in sending order: token refresh, profile, environments,
    // authorization code, API tokens. The indices used on runner.requests below follow from this,
    // 1 being the profile and 3 the authorization code.
    runner.answers = {tokens("S2", "R2"), profileAnswer(), environments(), authCode(), apiTokens()};
    const SessionModel result = flow(signedInModel());

    // password_required is absent because the refresh token was accepted.
    EXPECT_EQ(seen, (std::vector<S>{S::authentication_expected, S::refresh_required, S::creating_services_session,
                                    S::application_selection_required, S::creating_application_session}));
    EXPECT_EQ(result.status(), SessionStatus::connected);
    EXPECT_FALSE(result.authenticationState());
    EXPECT_EQ(result.apiSession()->accessToken(), QStringLiteral("API1"));
    EXPECT_EQ(result.servicesSession()->accessToken(), QStringLiteral("S2"));
    // R2 was received with S2, yet the connected model no longer holds a refresh token.
    // ServicesTokens shows that the renewal step by itself still keeps it, so it is dropped on
    // connecting.
    EXPECT_FALSE(result.servicesSession()->refreshToken());
    EXPECT_EQ(result.sessionParameters().password(), QStringLiteral("pw"));
    EXPECT_EQ(result.sessionParameters().sessionInfo().username(), QStringLiteral("bob@example.org"));
    EXPECT_EQ(result.sessionParameters().sessionInfo().databaseID(), QStringLiteral("D1"));
    ASSERT_EQ(runner.requests.size(), 5u);
    // The profile and the later services requests carry the renewed token.
    EXPECT_EQ(header(runner.requests[1].options, QStringLiteral("authorization")), QStringLiteral("Bearer S2"));
    EXPECT_EQ(header(runner.requests[3].options, QStringLiteral("authorization")), QStringLiteral("Bearer S2"));
}

TEST_F(SignInTest, FlowFallsBackToThePassword)
{
    // A rejected refresh token without a password: waiting for one, old sessions kept.
    runner.answers = {failure(400, R"({"error":"invalid_grant","error_description":"invalid refresh token"})")};
    SessionModel result = flow(signedInModel(S::authentication_expected, std::nullopt));
    // A refused refresh token is not reported as an error, since the password is simply the next
    // way in. The user is asked without a message.
    EXPECT_EQ(result.authenticationState()->status(), S::password_required);
    EXPECT_FALSE(result.authenticationState()->error());
    EXPECT_EQ(result.servicesSession()->accessToken(), QStringLiteral("S"));
    EXPECT_EQ(result.apiSession()->accessToken(), QStringLiteral("T"));

    // No refresh token: straight to the password grant, then the reconnection.
    seen.clear();
    // Without this, requests[0] below would still be the refresh attempt of the first run.
    runner.requests.clear();
    runner.answers = {tokens("S3"), profileAnswer(), environments(), authCode(), apiTokens()};
    result = flow(signedInModel(S::authentication_expected, QStringLiteral("pw"), std::nullopt));
    // The flow still passes through refresh_required, but with no token to send it moves on
    // without a request; the first one recorded is the password grant.
    EXPECT_EQ(seen, (std::vector<S>{S::authentication_expected, S::refresh_required, S::password_required,
                                    S::creating_services_session, S::application_selection_required,
                                    S::creating_application_session}));
    EXPECT_EQ(result.status(), SessionStatus::connected);
    EXPECT_EQ(runner.requests[0].body.text().contains(QStringLiteral("grant_type=password")), true);
}

// Tells a wrong password from a server that cannot answer. The 400 invalid_grant discards the
// stored password, so it is not tried again, while the 503 says nothing about the password and
// keeps it. In both cases the flow stops in password_required with the error attached.
TEST_F(SignInTest, FlowPasswordFailures)
{
    const struct {
        meta::Result<QString> answer;
        bool passwordKept;
    } cases[] = {
        {failure(400, R"({"error":"invalid_grant","error_description":"invalid credentials"})"), false},
        {failure(503, R"({"message":"down"})"), true},
    };
    for (const auto &c : cases) {
        runner.answers = {c.answer};
        // The missing refresh token takes the flow directly to the password grant, so the single
        // scripted answer belongs to that request.
        const SessionModel result = flow(signedInModel(S::authentication_expected, QStringLiteral("pw"), std::nullopt));
        ASSERT_EQ(result.authenticationState()->status(), S::password_required);
        ASSERT_TRUE(result.authenticationState()->error());
        EXPECT_EQ(result.sessionParameters().password().has_value(), c.passwordKept);
        EXPECT_TRUE(result.switchEnvironmentRequested());
        EXPECT_EQ(result.status(), SessionStatus::logged_in);
    }

    // A state that already carries an error stops at once.
    seen.clear();
    const SessionModel stopped =
        signedInModel().withAuthenticationState(AuthenticationFlowState(
            S::password_required, std::make_shared<const meta::Err>(meta::ErrStatusCode::unhandled, "earlier")));
    // Cleared so that the emptiness check covers this run alone. The earlier error must come back
    // unchanged, without a new attempt replacing it.
    runner.requests.clear();
    EXPECT_EQ(flow(stopped).authenticationState()->error()->message(), "earlier");
    EXPECT_TRUE(runner.requests.empty());
}

TEST_F(SignInTest, FlowApplicationSelection)
{
    // No application chosen: the flow waits for the user.
    runner.answers = {tokens("S2", "R2"), profileAnswer()};
    // The last argument leaves the application out. After the token and the profile the flow
    // stops, so two answers are enough and the count of 2 shows that no environments were
    // requested. Waiting for a choice is not an error.
    SessionModel result = flow(signedInModel(S::authentication_expected, QStringLiteral("pw"), QStringLiteral("R"),
                                             std::nullopt));
    EXPECT_EQ(result.authenticationState()->status(), S::application_selection_required);
    EXPECT_FALSE(result.authenticationState()->error());
    EXPECT_EQ(runner.requests.size(), 2u);

    // The chosen database or application is no longer offered; the database is checked first.
    const struct {
        // The model asks for A1 on D1. In the first case D1 is offered and only the application is
        // missing; in the second both are missing, so the message naming D1 shows which check
        // comes first.
        std::string databaseID, applicationID, message;
    } cases[] = {
        {"D1", "A2", "application with id 'A1' not found"},
        {"D2", "A2", "database with id 'D1' not found"},
    };
    for (const auto &c : cases) {
        runner.answers = {tokens("S2", "R2"), profileAnswer(), environments(c.databaseID, c.applicationID)};
        result = flow(signedInModel());
        ASSERT_EQ(result.authenticationState()->status(), S::application_selection_required);
        ASSERT_TRUE(result.authenticationState()->error());
        EXPECT_EQ(result.authenticationState()->error()->message(), c.message);
        // The state holds its error through a more general type, so the status needs a downcast.
        // The pointer form gives null for another type, and the assertion then ends the test
        // before the dereference.
        const auto *err = dynamic_cast<const meta::Err *>(result.authenticationState()->error().get());
        ASSERT_TRUE(err);
        EXPECT_EQ(err->status(), meta::ErrStatusCode::not_found);
        EXPECT_EQ(result.status(), SessionStatus::logged_in);
    }
}

// A flow can start only from a state that waits for something. The two creating states exist just
// while the flow itself is at work, so being handed one, or no state at all, is a caller's mistake
// and raises ProgrammingError instead of returning a model.
TEST_F(SignInTest, FlowRejectsProgressAndMissingStates)
{
    for (const S status : {S::creating_services_session, S::creating_application_session}) {
        try {
            flow(signedInModel(status));
            // Reached only if flow() returned normally; otherwise a missing exception would let
            // the test pass unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const ProgrammingError &error) {
            EXPECT_STREQ(error.what(), "unreachable");
        }
    }
    EXPECT_THROW(flow(signedInModel(std::nullopt)), ProgrammingError);
}

TEST_F(SignInTest, ServicesTokens)
{
    // Without a refresh token the renewal is refused locally with must_authenticate, which the
    // empty request list confirms. Unlike the flow, this function does not fall back to the
    // password.
    const meta::Result<MiravoltServicesSession> missing =
        runTask(refreshServicesSession(signedInModel(S::authentication_expected, QStringLiteral("pw"), std::nullopt)));
    ASSERT_TRUE(missing.isFailure());
    EXPECT_EQ(missing.error()->message(), "You must be logged in to do that");
    // The reference form of dynamic_cast throws std::bad_cast on a mismatch, so an error of
    // another type also fails the test.
    EXPECT_EQ(dynamic_cast<const meta::Err &>(*missing.error()).status(), meta::ErrStatusCode::must_authenticate);
    EXPECT_TRUE(runner.requests.empty());

    runner.answers = {tokens("S2", "R2"), profileAnswer()};
    const meta::Result<MiravoltServicesSession> renewed = runTask(refreshServicesSession(signedInModel()));
    ASSERT_TRUE(renewed.isSuccess());
    const MiravoltServicesSession &session = *renewed.value();
    EXPECT_EQ(session.accessToken(), QStringLiteral("S2"));
    EXPECT_EQ(session.refreshToken(), QStringLiteral("R2"));
    EXPECT_EQ(session.profile()->id, "U1");
    EXPECT_EQ(session.sessionInfo().username(), QStringLiteral("bob@example.org"));
    EXPECT_EQ(session.sessionInfo().deviceID(), QStringLiteral("dev1"));
    EXPECT_EQ(session.sessionInfo().signInAddress(), signIn);
    // The renewed session keeps the device and the sign-in address but has no database or
    // application: it stands for the user, and the choice of application is made afterwards.
    EXPECT_FALSE(session.sessionInfo().databaseID());
    EXPECT_FALSE(session.sessionInfo().applicationID());
    // The token request itself carries no bearer token; the profile request after it already uses
    // the new one.
    EXPECT_FALSE(header(runner.requests[0].options, QStringLiteral("authorization")));
    EXPECT_EQ(header(runner.requests[1].options, QStringLiteral("authorization")), QStringLiteral("Bearer S2"));

    // The bound client sends once: a 401 of the profile comes straight back.
    runner.requests.clear();
    runner.answers = {tokens("S2"), failure(401, R"({"message":"expired"})")};
    const meta::Result<MiravoltServicesSession> rejected = runTask(loginToServicesWithAuthCode(
        signedInModel(), services, signIn, QStringLiteral("code")));
    ASSERT_TRUE(rejected.isFailure());
    EXPECT_EQ(dynamic_cast<const meta::HttpServiceError &>(*rejected.error()).httpStatus(), 401);
    EXPECT_EQ(runner.requests.size(), 2u);
}

TEST_F(SignInTest, ApplicationAuthorization)
{
    SessionModel::Fields noProfile = signedInModel().fields();
    // A services session built from the session info alone has no profile. The message checked
    // below tells this refusal from the runner's own "no scripted answer" failure.
    noProfile.servicesSession = MiravoltServicesSession(info());
    const auto environment = runTask(getSelectEnvironmentViewModel(SessionModel(noProfile)));
    ASSERT_TRUE(environment.isFailure());
    EXPECT_EQ(environment.error()->message(), "cannot fetch environment: profile information not available");
    EXPECT_EQ(dynamic_cast<const meta::Err &>(*environment.error()).status(), meta::ErrStatusCode::invalid_argument);

    // The code request's body, with and without a known version.
    const SessionModel model = signedInModel(std::nullopt, QStringLiteral("pw"), QStringLiteral("R"), std::nullopt);
    RegisteredApplication app = application();
    RegisteredDatabase db = database();
    for (const auto &[known, device] : {std::pair{true, "dev1/4.5.12.3"}, std::pair{false, "dev1/na"}}) {
        version = known ? std::optional(QStringLiteral("4.5.12.3")) : std::nullopt;
        runner.requests.clear();
        runner.answers = {authCode()};
        const auto pending = runTask(obtainApplicationAuthorizationCode(model, db, app, true, std::nullopt));
        ASSERT_TRUE(pending.isSuccess());
        ASSERT_EQ(runner.requests.size(), 1u);
        // Both sides are compared as text and the expected one keeps its insertion order, so the
        // order of the keys matters too. An expiry that was not given is sent as an explicit null,
        // not left out.
        EXPECT_EQ(wire::parseJsonText(runner.requests[0].body.text().toStdString()).dump(),
                  nlohmann::ordered_json({{"AppID", "A1"},
                                          {"DeviceID", device},
                                          {"DatabaseID", "D1"},
                                          {"UserID", "u1"},
                                          {"ForNewDevice", true},
                                          {"ExpiryInMinutes", nullptr}})
                      .dump());
        // Obtaining the code is only half of the connection. The model now holds the code and the
        // chosen application, but stays in application_selection_required until the code is
        // exchanged for tokens.
        const SessionModel &waiting = *pending.value();
        EXPECT_EQ(waiting.apiSession()->authCode(), QStringLiteral("code-1"));
        EXPECT_EQ(waiting.sessionParameters().sessionInfo().applicationID(), QStringLiteral("A1"));
        EXPECT_EQ(waiting.authenticationState()->status(), S::application_selection_required);
    }

    // Each failing step prints its line and answers the failure.
    const struct {
        // The answers up to and including the failing one: the first case fails on the code
        // request, the second gets its code and fails on the exchange.
        std::vector<meta::Result<QString>> answers;
        const char *line;
    } failures[] = {
        {{failure(500, R"({"message":"boom"})")}, ": Could not obtain authorization code, reason: "},
        {{authCode(), failure(500, R"({"message":"boom"})")}, ": Could not exchange authorization code, reason: "},
    };
    for (const auto &f : failures) {
        // Created anew in each round, so a line printed by the previous case cannot satisfy this
        // one.
        meta::ConsoleCapture console;
        runner.answers = {f.answers.begin(), f.answers.end()};
        const auto result = runTask(authenticateWithAndConnectToApplication(model, db, app, true, 30));
        EXPECT_TRUE(result.isFailure());
        EXPECT_TRUE(console.contains(f.line)) << console.text();
    }

    runner.answers = {authCode(), apiTokens()};
    const auto connected = runTask(authenticateWithAndConnectToApplication(model, db, app, true, std::nullopt));
    ASSERT_TRUE(connected.isSuccess());
    EXPECT_EQ(connected.value()->apiSession()->accessToken(), QStringLiteral("API1"));
    // As in the full flow, connecting drops the refresh token; the model started with "R".
    EXPECT_FALSE(connected.value()->servicesSession()->refreshToken());
    EXPECT_FALSE(connected.value()->authenticationState());
}

// Both ways of connecting build a new API session, so the HTTP/2 setting has to be carried over
// from the old model. Running with true and false rules out a fixed default passing by chance.
TEST_F(SignInTest, ReAuthenticationAndEnvironmentSelectionKeepTheHttp2Flag)
{
    for (const bool http2 : {true, false}) {
        const SessionModel model =
            signedInModel(S::authentication_expected, QStringLiteral("pw"), std::nullopt).toggleHttp2(http2);
        // Without a refresh token the flow signs in by password, so the first token answer serves
        // the password grant and the other four complete the reconnection.
        runner.answers = {tokens("S2"), profileAnswer(), environments(), authCode(), apiTokens()};
        const SessionModel renewed = flow(model);
        ASSERT_EQ(renewed.status(), SessionStatus::connected);
        EXPECT_EQ(renewed.apiSession()->http2Enabled(), http2);

        // The second route starts again from the original model, not from `renewed`. Its services
        // session is used as it stands, so only the code and the API tokens are requested.
        runner.answers = {authCode(), apiTokens()};
        const auto chosen =
            runTask(authenticateWithAndConnectToApplication(model, database(), application(), true, std::nullopt));
        ASSERT_TRUE(chosen.isSuccess());
        EXPECT_EQ(chosen.value()->apiSession()->http2Enabled(), http2);
    }
}

} // namespace
