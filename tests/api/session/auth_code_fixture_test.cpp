// authenticateWithAuthCode against the fixture server, with a code handed out by its services
// tier after a password sign-in.
#include "api/http/generate_auth_code_command.h"
#include "api/http/get_profile_request.h"
#include "api/http/select_environment_view_model_request.h"
#include "api/session/deployment_configuration.h"
#include "api/session/miravolt_api_session_management.h"
#include "api/session/miravolt_services_client.h"
#include "api/session/session_dependencies.h"
#include "fixture_server.h"
#include "meta/results/http_service_error.h"
#include "run_task.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace api;
using testing_support::runTask;

namespace {

// The test has two phases: the services tier issues a code, then the pending session spends it at
// "/auth" and tries to spend it again. Later steps read value() of earlier results, so each
// preparatory call ends in an ASSERT that stops the test at the first failure.
TEST(AuthCodeFixtureTest, ExchangesACodeOnceAtAuth)
{
    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
    server.reset(true);
    // Empty dependencies replace any hooks installed earlier in the process. With no deviceId hook
    // in place, the "x-deviceid" header expected further down is "dev1", the id given to
    // fixtureInfo.
    SessionDependencies::install({});
    const QUrl address = server.baseUrl();
    // Sign-in address and services address are both the fixture server's, so the two kinds of call
    // end up in the same journal.
    DeploymentConfiguration::install(DeploymentConfiguration(
        {MiravoltServicesEndpointConfiguration(QStringLiteral("fixture"), address, address)}, {}, {}, {},
        QStringLiteral("7d3f5a0e-8c1b-4f3e-9a4d-2b6c8e1f0a9d")));
    const SessionInfo fixtureInfo(address, address, QStringLiteral("dev1"));

    // The services tier: password sign-in, the user's environment and profile, then a code.
    const auto login = runTask(MiravoltServicesClient::fixed(MiravoltServicesSession(fixtureInfo))
                                   .loginWithPassword(QStringLiteral("demo@harbourside.test"), QStringLiteral("demo")));
    // The streamed text is evaluated only when the assertion fails, so error() is not dereferenced
    // after a successful call.
    ASSERT_TRUE(login.isSuccess()) << login.error()->toString();
    // The client used for sign-in had no token. This one carries the token just received and
    // serves the three calls that follow.
    const MiravoltServicesClient services = MiravoltServicesClient::fixed(MiravoltServicesSession(
        MiravoltServicesSession::Fields{.sessionInfo = fixtureInfo,
                                        .accessToken = QString::fromStdString(login.value()->accessToken)}));
    const QString addressText = address.toString();
    const auto environment = runTask(services.call([&](const MiravoltServicesSession &) {
        return SelectEnvironmentViewModelRequest(addressText, addressText);
    }));
    ASSERT_TRUE(environment.isSuccess()) << environment.error()->toString();
    // Calling front() on an empty list is undefined, so both lists are checked before their first
    // entries are taken.
    ASSERT_FALSE(environment.value()->registeredApplications.empty());
    ASSERT_FALSE(environment.value()->registeredDatabases.empty());
    const RegisteredApplication application = environment.value()->registeredApplications.front();
    const RegisteredDatabase database = environment.value()->registeredDatabases.front();
    const auto profile = runTask(
        services.call([&](const MiravoltServicesSession &) { return GetProfileRequest(addressText, addressText); }));
    ASSERT_TRUE(profile.isSuccess()) << profile.error()->toString();
    // The code is requested for the application, database and profile found above and for device
    // "dev1", the same id that fixtureInfo carries into the exchange.
    const auto code = runTask(services.call([&](const MiravoltServicesSession &) {
        return GenerateAuthCodeCommand(QString::fromStdString(application.id), QString::fromStdString(database.id),
                                       QStringLiteral("dev1"), std::nullopt, false,
                                       QString::fromStdString(profile.value()->id), addressText, addressText);
    }));
    ASSERT_TRUE(code.isSuccess()) << code.error()->toString();

    const MiravoltApiSession pending = MiravoltApiSession::fresh(fixtureInfo).withOtpCredentials(
        application, QString::fromStdString(code.value()->authCode), QString::fromStdString(code.value()->redirectUri),
        database);
    // Clearing the journal here makes the counts below cover the exchanges alone, whatever the
    // preparation sent.
    server.control("DELETE", QStringLiteral("journal"));

    const auto connected = runTask(MiravoltApiSessionManagement::authenticateWithAuthCode(pending));
    ASSERT_TRUE(connected.isSuccess()) << connected.error()->toString();
    EXPECT_TRUE(connected.value()->isConnected());
    EXPECT_FALSE(connected.value()->sessionExpired());
    // A spent code must not stay in the connected session.
    EXPECT_FALSE(connected.value()->authCode());
    EXPECT_EQ(connected.value()->summary()->apiversion(), "4.4.3");

    const QJsonArray calls = server.journal(QStringLiteral("POST /auth"));
    // This has to be an ASSERT because the first entry is read right after it.
    ASSERT_EQ(calls.size(), 1);
    const QJsonObject call = calls[0].toObject();
    const QJsonObject form = call.value("request").toObject();
    EXPECT_EQ(form.value("code").toString(), QString::fromStdString(code.value()->authCode));
    EXPECT_EQ(form.value("redirect_uri").toString(), QString::fromStdString(code.value()->redirectUri));
    const QJsonObject headers = call.value("metadata").toObject();
    EXPECT_TRUE(headers.value("content-type").toString().startsWith(QStringLiteral("application/x-www-form-urlencoded")));
    EXPECT_EQ(headers.value("x-deviceid").toString(), QStringLiteral("dev1"));
    EXPECT_EQ(headers.value("request-timeout").toString(), QStringLiteral("10"));
    // The exchange is what yields the access token, so the request cannot carry one yet.
    EXPECT_FALSE(headers.contains("authorization"));

    // The code works once: the second exchange is refused at "/auth".
    const auto reused = runTask(MiravoltApiSessionManagement::authenticateWithAuthCode(pending));
    // The first exchange returned a new session and left pending as it was, so this attempt sends
    // the same code again.
    ASSERT_TRUE(reused.isFailure());
    // The cast gives null for any other kind of failure. The pointer is borrowed from reused,
    // which must outlive it.
    const auto *error = dynamic_cast<const meta::HttpServiceError *>(reused.error().get());
    ASSERT_NE(error, nullptr) << reused.error()->toString();
    EXPECT_EQ(error->method(), "POST");
    EXPECT_EQ(error->endpoint(), "/auth");
    // The server refuses the grant ("invalid_grant" in its body): the user is told what to do.
    EXPECT_EQ(error->httpStatus(), 503);
    // The client puts this text in place of the server's own answer when the grant is refused.
    EXPECT_EQ(error->message().value_or(""),
              "The selected Server cannot connect you with Miravolt Services.\n\nContact a Miravolt Administrator.");
    // The journal was not cleared in between: one accepted exchange plus one refused exchange
    // makes 2. The refusal therefore came from the server, and neither attempt was repeated.
    EXPECT_EQ(server.journal(QStringLiteral("POST /auth")).size(), 2);
}

} // namespace
