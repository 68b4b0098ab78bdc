// The API client over the real session store signed in to the fixture server: a call the
// server refuses as not authenticated renews the session through the store's authentication
// flow and goes out once more, over both transports; and the available features fetched while
// signing in, on a client fixed to the session being built.
#include "api/client/miravolt_api_client.h"
#include "api/network/network_status.h"
#include "api/session/deployment_configuration.h"
#include "api/session/session_dependencies.h"
#include "api/signin/session_actions.h"
#include "api/signin/session_sign_in.h"
#include "api/signin/session_store.h"
#include "api/system_service_client.h"

#include "client_test_support.h"
#include "support/fake_clock.h"
#include "support/fake_connectivity_service.h"
#include "support/fake_preference_store.h"
#include "support/fixture_server.h"
#include "support/run_task.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

using testing_support::waitFor;

namespace {

using namespace std::chrono_literals;
using client_testing::describe;
using testing_support::FixtureServer;
using testing_support::processPendingEvents;
using testing_support::runTask;

const QString demoUsername = QStringLiteral("demo@harbourside.test");
const QString demoPassword = QStringLiteral("demo");
const QString getSystemSettingsMethod = QStringLiteral("SystemService/GetSystemSettings");
const QString getAvailableFeaturesMethod = QStringLiteral("SystemService/GetAvailableFeatures");
const QString passwordGrant = QStringLiteral("POST /identity/connect/token");

QCoro::Task<api::Response<miravolt_api::GetSystemSettingsResult>> fetchSystemSettings(const api::Api &api)
{
    return api.system().getSystemSettings(miravolt_api::GetSystemSettingsQuery());
}

QString bearerOf(const QJsonValue &call)
{
    return call.toObject()["metadata"].toObject()["authorization"].toString();
}

std::string transportOf(const QJsonValue &call)
{
    return call.toObject()["transport"].toString().toStdString();
}

std::string transportName(bool http2)
{
    return http2 ? "grpc" : "grpc-web";
}

// The session store on the fixture server's demo organisation, with the network status on a
// fake connectivity service and the fake clock (its timers only; the calls are real I/O).
class SignedInClientTest : public testing::Test {
protected:
    void SetUp() override
    {
        server.reset(true);
        api::DeploymentConfiguration::install(api::DeploymentConfiguration(
            {api::MiravoltServicesEndpointConfiguration(QStringLiteral("fixture"), address, address)}, {}, {}, {},
            QStringLiteral("7d3f5a0e-8c1b-4f3e-9a4d-2b6c8e1f0a9d")));
        // Everything else, the available-features call included, is the session layer's own.
        api::SessionDependencies::install({
            .isNetworkAvailable = []() -> QCoro::Task<bool> { co_return false; },
            .deviceId = [] { return QStringLiteral("Dev1"); },
        });
        api::SignInDependencies::install(
            {.applicationVersion = [] { return std::optional(QStringLiteral("4.5.12.3")); }});
        api::MiravoltApiClient::resetChannelCache();
        clock.emplace();
        network.emplace(connectivity);
        clock->advance(2s); // the device's first report takes effect
        startStore();
    }

    void TearDown() override
    {
        processPendingEvents();
        clock->advance(10s);
        network.reset(); // before the clock its timers came from
        scoped.reset();
        api::MiravoltApiClient::resetChannelCache();
        api::SessionDependencies::install({});
        api::SignInDependencies::install({});
    }

    api::SessionStore &store() { return scoped->store(); }

    // A store over the preferences, restored as at a start of the client.
    void startStore()
    {
        scoped.reset();
        scoped = std::make_unique<api::ScopedSessionStore>(preferences);
        api::restoreSession.dispatch();
        waitFor([&] { return store().restored(); });
    }

    // The password sign-in and the choice of the demo application's database, as the sign-in
    // and environment pages do it; the journal starts with the choice. The password stays in
    // memory.
    void signInAndConnect()
    {
        const auto signedIn =
            runTask(api::loginToServices(store().model(), address, address, demoUsername, demoPassword, std::nullopt));
        ASSERT_TRUE(signedIn.isSuccess()) << signedIn.error()->toString();
        api::signIn.dispatch(api::MiravoltServicesSignInResult{*signedIn.value(), demoPassword});
        waitFor([&] {
            return store().model().status() == api::SessionStatus::logged_in && !store().flowInProgress();
        });

        server.control("DELETE", QStringLiteral("journal"));
        const auto environments = runTask(api::getSelectEnvironmentViewModel(store().model()));
        ASSERT_TRUE(environments.isSuccess()) << environments.error()->toString();
        const auto chosen = runTask(api::authenticateWithAndConnectToApplication(
            store().model(), environments.value()->registeredDatabases.at(0),
            environments.value()->registeredApplications.at(0), true, std::nullopt));
        ASSERT_TRUE(chosen.isSuccess()) << chosen.error()->toString();
        api::selectEnvironment.dispatch(
            api::SelectedEnvironment{*chosen.value()->apiSession(), *chosen.value()->servicesSession()});
        waitFor([&] { return store().model().status() == api::SessionStatus::connected; });
        ASSERT_TRUE(store().model().sessionParameters().password());
    }

    // A client on the store's current model, as every service of the client makes one.
    api::MiravoltApiClient client()
    {
        return api::MiravoltApiClient(
            [model = store().model()](meta::FailurePtr failure) { return model.getApiSession(std::move(failure)); });
    }

    QString currentToken() { return store().model().apiSession()->accessToken().value_or(QString()); }

    std::vector<QString> methods(const QJsonArray &journal)
    {
        std::vector<QString> out;
        for (const QJsonValue &call : journal)
            out.push_back(call.toObject()["method"].toString());
        return out;
    }

    FixtureServer &server = FixtureServer::shared();
    const QUrl address = server.baseUrl();
    const std::string host = address.toString().toStdString();
    std::optional<testing_support::FakeClock> clock;
    testing_support::FakeConnectivityService connectivity;
    std::optional<api::ScopedNetworkStatus> network;
    testing_support::FakePreferenceStore preferences;
    std::unique_ptr<api::ScopedSessionStore> scoped;
};

// Both transports: the parameter is the HTTP/2 flag switched on after the sign-in.
class ReauthenticationTest : public SignedInClientTest, public testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        SignedInClientTest::SetUp();
        signInAndConnect();
        if (http2())
            store().enableHttp2(true);
        processPendingEvents();
        ASSERT_EQ(store().model().apiSession()->http2Enabled(), http2());
        oldToken = currentToken();
        server.control("DELETE", QStringLiteral("journal"));
    }

    bool http2() const { return GetParam(); }

    QString oldToken;
};

TEST_P(ReauthenticationTest, ARefusedCallRenewsTheSessionWithThePasswordAndGoesOutOnceMore)
{
    QSignalSpy connection(&network->store(), &api::NetworkStatus::connectionChanged);
    // The token the call brings is revoked and refused; the call succeeds once signed in anew.
    server.injectFault(QJsonObject{{"method", getSystemSettingsMethod}, {"kind", "reauth"}});

    const auto result = runTask(client().call(fetchSystemSettings));
    processPendingEvents();

    ASSERT_TRUE(result.isSuccess()) << describe(result.error());
    const QJsonArray journal = server.journal();
    const std::vector<QString> sent = methods(journal);
    std::vector<std::size_t> refusedAndRetried;
    for (std::size_t i = 0; i < sent.size(); ++i) {
        if (sent[i] == getSystemSettingsMethod)
            refusedAndRetried.push_back(i);
    }
    ASSERT_EQ(refusedAndRetried.size(), 2u) << QJsonDocument(journal).toJson().toStdString();
    const QJsonValue refused = journal[int(refusedAndRetried[0])];
    const QJsonValue retried = journal[int(refusedAndRetried[1])];
    EXPECT_EQ(bearerOf(refused), QStringLiteral("Bearer ") + oldToken);
    EXPECT_NE(currentToken(), oldToken);
    EXPECT_EQ(bearerOf(retried), QStringLiteral("Bearer ") + currentToken());

    // Between them the whole flow: a connected model holds no refresh token, so the password.
    std::vector<QString> between(sent.begin() + std::ptrdiff_t(refusedAndRetried[0]) + 1,
                                 sent.begin() + std::ptrdiff_t(refusedAndRetried[1]));
    const std::vector<QString> steps = {passwordGrant, QStringLiteral("POST /api/accounts/select-environment-model"),
                                        QStringLiteral("POST /api/accounts/auth-code"), QStringLiteral("POST /auth")};
    auto next = between.begin();
    for (const QString &step : steps) {
        next = std::find(next, between.end(), step);
        ASSERT_NE(next, between.end()) << step.toStdString() << " missing or out of order";
    }
    const QJsonArray grants = server.journal(passwordGrant);
    ASSERT_EQ(grants.size(), 1);
    EXPECT_EQ(grants[0].toObject()["request"].toObject()["grant_type"].toString(), QStringLiteral("password"));

    // The renewed session keeps the HTTP/2 flag, and the retry (on a new channel, since the
    // refusal retired the old one) goes out on the transport it names.
    EXPECT_EQ(store().model().apiSession()->http2Enabled(), http2());
    EXPECT_EQ(transportOf(refused), transportName(http2()));
    EXPECT_EQ(transportOf(retried), transportName(http2()));

    // The refusal was cleared by the retry's success before anyone heard of it.
    clock->advance(6s);
    EXPECT_TRUE(network->store().connected(host));
    EXPECT_EQ(connection.count(), 0);
}

TEST_P(ReauthenticationTest, ASecondRefusalIsReturnedAsItCameAfterTwoExecutions)
{
    server.injectFault(QJsonObject{{"method", getSystemSettingsMethod},
                                   {"kind", "status"},
                                   {"code", 16},
                                   {"count", 2},
                                   {"message", "token rejected"}});

    const auto result = runTask(client().call(fetchSystemSettings));
    processPendingEvents();

    EXPECT_EQ(describe(result.error()), "GrpcServiceError 16 token rejected @" + host);
    const QJsonArray calls = server.journal(getSystemSettingsMethod);
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(bearerOf(calls[0]), QStringLiteral("Bearer ") + oldToken);
    EXPECT_EQ(bearerOf(calls[1]), QStringLiteral("Bearer ") + currentToken());
    EXPECT_NE(currentToken(), oldToken);
    EXPECT_EQ(server.journal(passwordGrant).size(), 1);
}

TEST_P(ReauthenticationTest, WithoutAPasswordTheFlowStopsAndTheRetryKeepsTheOldToken)
{
    // The next start of the client: the restored model holds no password.
    startStore();
    ASSERT_EQ(store().model().status(), api::SessionStatus::connected);
    ASSERT_FALSE(store().model().sessionParameters().password());
    ASSERT_EQ(currentToken(), oldToken);
    ASSERT_EQ(store().model().apiSession()->http2Enabled(), http2());
    server.control("DELETE", QStringLiteral("journal"));
    server.injectFault(QJsonObject{{"method", getSystemSettingsMethod},
                                   {"kind", "status"},
                                   {"code", "unauthenticated"},
                                   {"count", 2},
                                   {"message", "token rejected"}});

    const auto result = runTask(client().call(fetchSystemSettings));
    processPendingEvents();

    EXPECT_EQ(describe(result.error()), "GrpcServiceError 16 token rejected @" + host);
    ASSERT_TRUE(store().model().authenticationState());
    EXPECT_EQ(store().model().authenticationState()->status(), api::AuthenticationFlowStatus::password_required);
    EXPECT_FALSE(store().model().authenticationState()->error());
    const QJsonArray calls = server.journal(getSystemSettingsMethod);
    ASSERT_EQ(calls.size(), 2);
    for (const QJsonValue &call : calls) {
        EXPECT_EQ(bearerOf(call), QStringLiteral("Bearer ") + oldToken);
        EXPECT_EQ(transportOf(call), transportName(http2()));
    }
    EXPECT_EQ(server.journal(passwordGrant).size(), 0);
    EXPECT_EQ(server.journal(QStringLiteral("POST /auth")).size(), 0);
}

INSTANTIATE_TEST_SUITE_P(BothTransports, ReauthenticationTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &info) { return info.param ? "Http2" : "GrpcWeb"; });

// The available features of a 4.1.5 organisation, fetched while signing in.
class SignInFeaturesTest : public SignedInClientTest {
protected:
    void SetUp() override
    {
        SignedInClientTest::SetUp();
        server.updateSettings(QJsonObject{
            {"apiVersion", "4.1.5"},
            {"availableFeatures", QJsonObject{{"Documents", false}, {"ZIREPlus", true}, {"Offline", true}}},
        });
    }

    const miravolt_api::AvailableFeatures &features() { return *store().model().apiSession()->availableFeatures(); }
};

TEST_F(SignInFeaturesTest, TheOrganisationsFeaturesArriveOverGrpcWebWithTheNewToken)
{
    signInAndConnect();

    ASSERT_EQ(store().model().apiSession()->apiVersion(), "4.1.5");
    ASSERT_TRUE(store().model().apiSession()->availableFeatures());
    EXPECT_FALSE(features().documents());
    EXPECT_TRUE(features().zireplus());
    EXPECT_TRUE(features().offline());
    EXPECT_FALSE(features().has_emails());
    const QJsonArray calls = server.journal(getAvailableFeaturesMethod);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(transportOf(calls[0]), "grpc-web");
    EXPECT_EQ(bearerOf(calls[0]), QStringLiteral("Bearer ") + currentToken());
}

TEST_F(SignInFeaturesTest, ARefusedFeaturesCallGivesTheDefaultsWithoutRetryOrFlow)
{
    server.injectFault(QJsonObject{{"method", getAvailableFeaturesMethod},
                                   {"kind", "status"},
                                   {"code", "unauthenticated"},
                                   {"count", 2}});

    signInAndConnect();

    ASSERT_TRUE(store().model().apiSession()->availableFeatures());
    EXPECT_TRUE(features().documents());
    EXPECT_TRUE(features().emails());
    EXPECT_TRUE(features().azureaddresssearch());
    EXPECT_FALSE(features().zireplus());
    EXPECT_FALSE(features().has_offline());
    EXPECT_EQ(server.journal(getAvailableFeaturesMethod).size(), 1);
    EXPECT_EQ(server.journal(passwordGrant).size(), 0);
    EXPECT_EQ(server.journal(QStringLiteral("POST /auth")).size(), 1); // the choice's own
    EXPECT_FALSE(store().flowInProgress());
    EXPECT_FALSE(store().model().authenticationState());
}

} // namespace
