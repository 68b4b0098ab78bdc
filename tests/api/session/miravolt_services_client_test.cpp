/*
 * Checks where MiravoltServicesClient sends its requests, which authorization header they carry
 * and when a failed one is repeated. Most tests put a recording runner in place of the network: a
 * test queues answers, runs a call to its end with runTask and then reads back the recorded
 * requests. The client gets its session either as a fixed value or from a provider coroutine,
 * which receives a null failure when the current session is wanted and the failure itself when a
 * renewed one is. The last test repeats the renewal case against a fixture server.
 */
#include "session_test_data.h"

#include "api/http/get_organisation_request.h"
#include "api/session/miravolt_services_client.h"
#include "fixture_server.h"
#include "run_task.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace api;
using namespace session_testing;
using testing_support::runTask;

namespace {

class ServicesClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        installConfiguration();
        // Both hooks read the fixture through `this`, so a test can change `offline` between two
        // calls and the next query sees the new value.
        SessionDependencies::install({
            .offlineModeActive = [this] { return offline; },
            .checkNetworkForClient = [this]() -> QCoro::Task<void> { ++networkChecks; co_return; },
        });
    }
    // The installed hooks point at this fixture object, which is destroyed after its test, so they
    // are replaced before it goes.
    void TearDown() override { SessionDependencies::install({}); }

    // A provider answering `session` and, given a failure, `renewed` (or the failure).
    ServicesSessionProvider provider(std::optional<MiravoltServicesSession> renewed)
    {
        // A coroutine lambda keeps its captures in the closure object and not in the coroutine
        // frame, so the closure, and the client holding it, must live until the task has finished.
        // The failure is taken by value and is therefore part of the frame.
        return [this, renewed](meta::FailurePtr failure) -> QCoro::Task<meta::Result<MiravoltServicesSession>> {
            // Recorded before the branches, so the list also shows asks that end in a failure.
            asked.push_back(failure);
            if (!failure)
                co_return meta::Result<MiravoltServicesSession>::success(servicesSession());
            if (renewed)
                co_return meta::Result<MiravoltServicesSession>::success(*renewed);
            // Carries the same failure over into a result of the session type.
            co_return meta::Result<MiravoltServicesSession>(failure->castError());
        };
    }

    RecordingRunner runner;
    bool offline = false;
    int networkChecks = 0;
    // Holds null for an ask for the current session and the failure for an ask for a renewed one.
    std::vector<meta::FailurePtr> asked;
};

const meta::Result<QString> organisationBody =
    meta::Result<QString>::success(QStringLiteral(R"({"ID": "o1", "Name": "Harbourside"})"));
const meta::FailurePtr unauthorized = std::make_shared<const meta::HttpServiceError>(
    meta::HttpServiceError::fromResponse("https://services.example.org", "GET", "/api/accounts/organisation", 401,
                                         "application/json", R"({"message": "expired"})"));

// The calls are recorded in order: requests 0 and 1 fetch the organisation, 2 to 4 are the
// password, refresh token and code grants.
TEST_F(ServicesClientTest, AddressesHeadersAndGrants)
{
    const MiravoltServicesClient client = MiravoltServicesClient::fixed(servicesSession());
    // Answers are used up in call order, so this list must match the calls below.
    runner.answers = {organisationBody, organisationBody,
                      meta::Result<QString>::success(QStringLiteral(R"({"access_token": "a", "expires_in": 60})")),
                      meta::Result<QString>::success(QStringLiteral(R"({"access_token": "a", "expires_in": 60})")),
                      meta::Result<QString>::success(QStringLiteral(R"({"access_token": "a", "expires_in": 60})"))};
    // The builder ignores the session it is given, so the authorization header checked below must
    // be added by the client.
    const auto organisation = [](const MiravoltServicesSession &) { return GetOrganisationRequest(QStringLiteral("o1")); };
    EXPECT_TRUE(runTask(client.call(organisation)).isSuccess());
    // The false argument sends the request without the bearer header, although the session has a
    // token.
    EXPECT_TRUE(runTask(client.call(organisation, false)).isSuccess());
    EXPECT_TRUE(runTask(client.loginWithPassword(QStringLiteral("ann"), QStringLiteral("pw"))).isSuccess());
    EXPECT_TRUE(runTask(client.exchangeRefreshToken(QStringLiteral("R"))).isSuccess());
    EXPECT_TRUE(runTask(client.exchangeAuthCode(QStringLiteral("C"))).isSuccess());
    // A hard assertion, because the indexed reads below would run past the end if a request were
    // missing.
    ASSERT_EQ(runner.requests.size(), 5u);

    EXPECT_EQ(runner.requests[0].options.baseAddress, services);
    EXPECT_EQ(header(runner.requests[0].options, "authorization"), QStringLiteral("Bearer S"));
    EXPECT_FALSE(runner.requests[0].options.http2);
    EXPECT_FALSE(header(runner.requests[1].options, "authorization"));
    // The grants go to the sign-in server and carry no bearer header, even though this client's
    // session holds the token S.
    for (int i = 2; i < 5; ++i) {
        EXPECT_EQ(runner.requests[i].options.baseAddress, signIn);
        EXPECT_EQ(runner.requests[i].path, QStringLiteral("/identity/connect/token"));
        EXPECT_FALSE(header(runner.requests[i].options, "authorization"));
    }
    // The body is form-encoded, so ":" becomes %3A and "/" becomes %2F.
    const QString encodedAuth = QStringLiteral("redirect_uri=https%3A%2F%2Fid.example.org%2Fauth");
    EXPECT_TRUE(runner.requests[2].body.text().contains(encodedAuth));
    EXPECT_TRUE(runner.requests[3].body.text().contains(encodedAuth));
    // The code grant names the bare sign-in address. That text is also a prefix of the one ending
    // in /auth, so the check after this one is needed to tell the two apart.
    EXPECT_TRUE(runner.requests[4].body.text().contains(QStringLiteral("redirect_uri=https%3A%2F%2Fid.example.org")));
    EXPECT_FALSE(runner.requests[4].body.text().contains(encodedAuth));

    EXPECT_TRUE(MiravoltServicesClient::isSignInAddress(QStringLiteral("/sessions/get-auth-code")));
    EXPECT_FALSE(MiravoltServicesClient::isSignInAddress(QStringLiteral("/api/accounts/organisation")));
}

TEST_F(ServicesClientTest, LiveSendsSignInRequestsToTheServicesServer)
{
    // The session info has the services address in both places, so a sign-in request has to end up
    // there too.
    const MiravoltServicesClient client = MiravoltServicesClient::fixed(servicesSession(info({}, {}, services, services)));
    runner.answers = {meta::Result<QString>::success(QStringLiteral(R"({"access_token": "a", "expires_in": 60})"))};
    runTask(client.loginWithPassword(QStringLiteral("ann"), QStringLiteral("pw")));
    EXPECT_EQ(runner.requests.at(0).options.baseAddress, services);
}

TEST_F(ServicesClientTest, RetriesOnceWithARenewedSession)
{
    const auto organisation = [](const MiravoltServicesSession &) { return GetOrganisationRequest(QStringLiteral("o1")); };
    // The token S2 differs from the S of the first session, so the header of the second request
    // shows which session it used.
    MiravoltServicesSession renewed(MiravoltServicesSession::Fields{.sessionInfo = info(), .accessToken = QStringLiteral("S2")});
    meta::ConsoleCapture console;
    runner.answers = {meta::Result<QString>(unauthorized), organisationBody};
    const auto result = runTask(MiravoltServicesClient(provider(renewed)).call(organisation));
    EXPECT_TRUE(result.isSuccess());
    ASSERT_EQ(runner.requests.size(), 2u);
    EXPECT_EQ(header(runner.requests[1].options, "authorization"), QStringLiteral("Bearer S2"));
    // The first ask is the plain one with a null failure, the second hands over the 401.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(*asked[1], *unauthorized);
    // One line break means that the retry printed exactly one line.
    EXPECT_EQ(std::count(console.text().begin(), console.text().end(), '\n'), 1);

    // A provider answering the failure: returned re-typed, no retry.
    asked.clear();
    // Requests pile up over the calls of a test, so they are cleared before they are counted
    // again.
    runner.requests.clear();
    runner.answers = {meta::Result<QString>(unauthorized)};
    const auto failed = runTask(MiravoltServicesClient(provider(std::nullopt)).call(organisation));
    ASSERT_TRUE(failed.isFailure());
    EXPECT_EQ(*failed.error(), *unauthorized);
    EXPECT_EQ(runner.requests.size(), 1u);

    // The fixed-session client never retries.
    runner.requests.clear();
    // A success is queued behind the 401, so an unwanted retry would turn the expected failure
    // into a success.
    runner.answers = {meta::Result<QString>(unauthorized), organisationBody};
    EXPECT_TRUE(runTask(MiravoltServicesClient::fixed(servicesSession()).call(organisation)).isFailure());
    EXPECT_EQ(runner.requests.size(), 1u);
}

TEST_F(ServicesClientTest, NoSessionAndOfflineMode)
{
    // An empty result is the provider's way to say that there is no session, without reporting an
    // error of its own.
    const MiravoltServicesClient none([](meta::FailurePtr) -> QCoro::Task<meta::Result<MiravoltServicesSession>> {
        co_return meta::Result<MiravoltServicesSession>::empty();
    });
    const auto result = runTask(none.call([](const MiravoltServicesSession &) { return GetOrganisationRequest({}); }));
    ASSERT_TRUE(result.isFailure());
    EXPECT_EQ(result.error()->errorCode(), "ErrStatusCode.cancelled");
    EXPECT_EQ(result.error()->message(), "no session");
    // The call ends before the runner is reached, and while online also before the network check.
    EXPECT_TRUE(runner.requests.empty());
    EXPECT_EQ(networkChecks, 0);

    offline = true;
    runTask(none.call([](const MiravoltServicesSession &) { return GetOrganisationRequest({}); }));
    // In offline mode the network check is awaited even though no session exists.
    EXPECT_EQ(networkChecks, 1);
}

TEST(ServicesClientFixtureTest, OneRetryAfterA401)
{
    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
    server.reset(true);
    const QUrl address = server.baseUrl();
    // Sign-in and services share the fixture's one address, so both kinds of request reach the
    // same server.
    api::DeploymentConfiguration::install(api::DeploymentConfiguration(
        {MiravoltServicesEndpointConfiguration(QStringLiteral("fixture"), address, address)}, {}, {}, {},
        QStringLiteral("7d3f5a0e-8c1b-4f3e-9a4d-2b6c8e1f0a9d")));
    const SessionInfo fixtureInfo(address, address, QStringLiteral("dev1"));
    const auto login = runTask(MiravoltServicesClient::fixed(MiravoltServicesSession(fixtureInfo))
                                   .loginWithPassword(QStringLiteral("demo@harbourside.test"), QStringLiteral("demo")));
    // The streamed text is evaluated only when the assertion fails, so error() is not touched
    // after a success.
    ASSERT_TRUE(login.isSuccess()) << login.error()->toString();
    const QString firstToken = QString::fromStdString(login.value()->accessToken);

    server.injectFault({{"method", "/api/accounts/organisation"}, {"kind", "reauth"}});
    int renewals = 0;
    // The captures are references to locals of this test, which outlive the client and the task
    // run below.
    const MiravoltServicesClient client([&](meta::FailurePtr failure) -> QCoro::Task<meta::Result<MiravoltServicesSession>> {
        QString token = firstToken;
        // An ask without a failure gets the first token again; an ask with one logs in anew and is
        // counted.
        if (failure) {
            ++renewals;
            const auto again = co_await MiravoltServicesClient::fixed(MiravoltServicesSession(fixtureInfo))
                                   .loginWithPassword(QStringLiteral("demo@harbourside.test"), QStringLiteral("demo"));
            token = QString::fromStdString(again.value()->accessToken);
        }
        co_return meta::Result<MiravoltServicesSession>::success(
            MiravoltServicesSession(MiravoltServicesSession::Fields{.sessionInfo = fixtureInfo, .accessToken = token}));
    });
    meta::ConsoleCapture console;
    const auto organisation = runTask(client.call([](const MiravoltServicesSession &) { return GetOrganisationRequest({}); }));
    // Exactly one more execution, with the renewed token, which the fixture accepts.
    EXPECT_TRUE(organisation.isSuccess()) << organisation.error()->toString();
    EXPECT_EQ(renewals, 1);
    EXPECT_EQ(server.journal(QStringLiteral("GET /api/accounts/organisation")).size(), 2);
    const QJsonArray calls = server.journal(QStringLiteral("GET /api/accounts/organisation"));
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].toObject().value("fault").toString(), QStringLiteral("reauth"));
    // The injected fault hit the first call. Different authorization values show that the second
    // call did not reuse the refused token.
    EXPECT_NE(calls[0].toObject().value("metadata").toObject().value("authorization"),
              calls[1].toObject().value("metadata").toObject().value("authorization"));
    EXPECT_FALSE(console.text().empty());
}

} // namespace
