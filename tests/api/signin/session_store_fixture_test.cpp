// The session store against the fixture server: a password sign-in, the choice of the demo
// database, a re-authentication, the restore at the next start and the sign-out, with nothing
// secret in the console or the log.
#include "api/session/deployment_configuration.h"
#include "api/session/package_info.h"
#include "api/session/session_dependencies.h"
#include "api/signin/session_actions.h"
#include "api/signin/session_sign_in.h"
#include "api/signin/session_store.h"
#include "fixture_server.h"
#include "meta/log/console.h"
#include "meta/results/http_service_error.h"
#include "meta/log/logging_client.h"
#include "run_task.h"
#include "support/fake_preference_store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace api;
using testing_support::runTask;
using testing_support::startTask;

using testing_support::waitFor;

namespace {

const QString username = QStringLiteral("demo@harbourside.test");
// The password is also the first four letters of the user name, so it is not put into secrets: a
// plain search for it would hit every printed user name. The long test checks for it separately,
// once the user name is removed.
const QString password = QStringLiteral("demo");

// Runs the real session store against the shared fixture server. SetUp installs the configuration
// and the dependency functions before it builds a store, and startStore can replace that store
// while the preferences stay, which is how a restart is played. Tokens are collected from the
// models the store announces, and authorization codes from the server's journal; the long test
// then searches the printed text for both.
class SessionStoreFixtureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.reset(true);
        DeploymentConfiguration::install(DeploymentConfiguration(
            {MiravoltServicesEndpointConfiguration(QStringLiteral("fixture"), address, address)}, {}, {}, {},
            QStringLiteral("7d3f5a0e-8c1b-4f3e-9a4d-2b6c8e1f0a9d")));
        // No network is reported, and the long test counts on it: its restart expects the restored
        // session to stay connected, whereas with a network a restored connected session moves on
        // to the environment choice.
        SessionDependencies::install({
            .isNetworkAvailable = []() -> QCoro::Task<bool> { co_return false; },
            .deleteStoredContextQueries = []() -> QCoro::Task<void> { co_return; },
            .deviceId = [] { return QStringLiteral("Dev1"); },
        });
        SignInDependencies::install({.applicationVersion = [] { return std::optional(QStringLiteral("4.5.12.3")); }});
        startStore();
    }

    void TearDown() override
    {
        // Queued work runs first, while the store still exists and the session functions are still
        // installed; after the last two lines a late call would find empty ones.
        testing_support::processPendingEvents();
        scoped.reset();
        SessionDependencies::install({});
        SignInDependencies::install({});
    }

    // A store over the preferences, as at a start of the client; every model it holds is
    // searched for secrets.
    void startStore()
    {
        // The assignment alone would build the new store while the old one still exists, because
        // its right side is evaluated first. The reset makes sure the old store is gone before the
        // next one starts on the same preferences.
        scoped.reset();
        scoped = std::make_unique<ScopedSessionStore>(preferences);
        QObject::connect(&store(), &SessionStore::changed, &store(), [this] { keepSecrets(store().model()); });
    }

    SessionStore &store() { return scoped->store(); }

    // Either session can be absent, as before a sign-in or before a database is chosen, and then
    // adds nothing. The same token turns up in many notices, and the set keeps it once.
    void keepSecrets(const SessionModel &model)
    {
        const auto keep = [this](const std::optional<QString> &secret) {
            // An empty string is found at position 0 of whatever text is searched, so keeping one
            // would make the closing scan fail without a leak.
            if (secret && !secret->isEmpty())
                secrets.insert(secret->toStdString());
        };
        if (const auto &services = model.servicesSession()) {
            keep(services->accessToken());
            keep(services->refreshToken());
            keep(services->authCode());
        }
        if (const auto &api = model.apiSession()) {
            keep(api->accessToken());
            keep(api->authCode());
        }
    }

    // The authorization codes the fixture took at "/auth" so far.
    void keepIssuedCodes()
    {
        for (const QJsonValue &call : server.journal(QStringLiteral("POST /auth")))
            secrets.insert(call.toObject().value("request").toObject().value("code").toString().toStdString());
    }

    // Answers the calls to one method recorded since the journal was last cleared. It collects the
    // issued codes on the way, so the caller may clear the journal again afterwards without losing
    // any.
    QJsonArray freshJournal(const QString &method)
    {
        keepIssuedCodes();
        return server.journal(method);
    }

    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
    const QUrl address = server.baseUrl();
    // Declared before scoped and therefore destroyed after it: a store is built over these
    // preferences, and a second store reads what the first one saved here.
    testing_support::FakePreferenceStore preferences;
    std::unique_ptr<ScopedSessionStore> scoped;
    std::set<std::string> secrets;
};

// The package information with a version the test sets.
class VersionedPackage final : public PackageInfoSource {
public:
    QString version;
    PackageInfo load() const override { return PackageInfo{QStringLiteral("Miravolt"), "p", version, "2", ""}; }
};

TEST_F(SessionStoreFixtureTest, TheCodeRequestNamesTheDeviceAndTheInstalledVersion)
{
    // What the running client has: no version set by hand, only the package information.
    SignInDependencies::install({});
    VersionedPackage package;
    PackageInfoSource::install(&package);
    restoreSession.dispatch();
    waitFor([&] { return store().restored(); });
    const auto signedIn = runTask(loginToServices(store().model(), address, address, username, password, std::nullopt));
    ASSERT_TRUE(signedIn.isSuccess()) << signedIn.error()->toString();
    api::signIn.dispatch(MiravoltServicesSignInResult{*signedIn.value(), password});
    // The status alone does not say that the flow set off by signIn has ended, so the wait asks
    // for both; the environments are then read from a settled model.
    waitFor([&] { return store().model().status() == SessionStatus::logged_in && !store().flowInProgress(); });
    const auto environments = runTask(getSelectEnvironmentViewModel(store().model()));
    ASSERT_TRUE(environments.isSuccess()) << environments.error()->toString();

    for (const auto &[version, device] : {std::pair{"7.1.2.9", "Dev1/7.1.2.9"}, std::pair{"", "Dev1/na"}}) {
        package.version = QString::fromLatin1(version);
        server.control("DELETE", QStringLiteral("journal"));
        const auto code = runTask(obtainApplicationAuthorizationCode(store().model(),
                                                                     environments.value()->registeredDatabases.at(0),
                                                                     environments.value()->registeredApplications.at(0),
                                                                     false, std::nullopt));
        ASSERT_TRUE(code.isSuccess()) << code.error()->toString();
        const QJsonArray requests = server.journal(QStringLiteral("POST /api/accounts/auth-code"));
        ASSERT_EQ(requests.size(), 1) << version;
        EXPECT_EQ(requests[0].toObject().value("request").toObject().value("DeviceID").toString(),
                  QString::fromLatin1(device));
    }
    PackageInfoSource::install(nullptr);
}

// One long scenario, because each stage needs the state the one before it left: the tokens, the
// chosen database, the saved document. The secrets gathered along the way are searched for at the
// end, over the output of the whole run.
TEST_F(SessionStoreFixtureTest, SignsInChoosesTheDemoDatabaseRestoresAndSignsOut)
{
    meta::ConsoleCapture console;
    const std::size_t logged = meta::loggingClient().size();

    restoreSession.dispatch();
    waitFor([&] { return store().restored(); });
    EXPECT_TRUE(console.contains("SessionStore: creating a session\n"));
    ASSERT_TRUE(store().model().userSignedOut());

    // The sign-in page: a password grant, handed to the store, whose flow renews the tokens.
    const auto signedIn = runTask(loginToServices(store().model(), address, address, username, password, std::nullopt));
    ASSERT_TRUE(signedIn.isSuccess()) << signedIn.error()->toString();
    // The tokens of the first grant may be replaced by the flow before a notice shows them, so
    // they are collected here. They are wrapped in a model because keepSecrets reads models; it
    // has no API session, so that half is skipped.
    keepSecrets(SessionModel(SessionModel::Fields{.sessionParameters = store().model().sessionParameters(),
                                                  .servicesSession = *signedIn.value()}));
    api::signIn.dispatch(MiravoltServicesSignInResult{*signedIn.value(), password});
    waitFor([&] { return store().model().status() == SessionStatus::logged_in && !store().flowInProgress(); });
    ASSERT_TRUE(store().model().authenticationState());
    EXPECT_EQ(store().model().authenticationState()->status(), AuthenticationFlowStatus::application_selection_required);
    EXPECT_FALSE(store().model().authenticationState()->error());

    // The environment page: the demo application and database.
    const auto environments = runTask(getSelectEnvironmentViewModel(store().model()));
    ASSERT_TRUE(environments.isSuccess()) << environments.error()->toString();
    const RegisteredApplication application = environments.value()->registeredApplications.at(0);
    const RegisteredDatabase database = environments.value()->registeredDatabases.at(0);
    const auto chosen =
        runTask(authenticateWithAndConnectToApplication(store().model(), database, application, true, std::nullopt));
    ASSERT_TRUE(chosen.isSuccess()) << chosen.error()->toString();
    keepSecrets(*chosen.value());
    selectEnvironment.dispatch(SelectedEnvironment{*chosen.value()->apiSession(), *chosen.value()->servicesSession()});
    waitFor([&] { return store().model().status() == SessionStatus::connected; });
    EXPECT_TRUE(console.contains("SESSION SessionStatus.connected: " + address.toString().toStdString() + " -> " +
                                 database.id + "\n"))
        << console.text();

    // Two calls refused at once: one flow, one password grant, the same renewed session.
    keepIssuedCodes();
    // The sign-in above made grants of its own. They are removed, after their codes are collected,
    // so that the count below covers the renewal alone.
    server.control("DELETE", QStringLiteral("journal"));
    const SessionModel before = store().model();
    const QString oldToken = *before.apiSession()->accessToken();
    // The failure is built by hand and given to the provider as if a call had just been refused.
    // The status 401 is what sets off a renewal; other failures are handed back.
    const meta::FailurePtr refused = std::make_shared<const meta::HttpServiceError>(
        meta::HttpServiceError::fromResponse(address.toString().toStdString(), "POST", "/auth", 401,
                                             "application/json", R"({"message":"expired"})"));
    auto first = startTask(before.getApiSession(refused));
    // A model made from fields has a slot of its own, so this caller cannot pick the renewed
    // session up from the first one's slot and has to share the flow itself.
    auto second = startTask(SessionModel(before.fields()).getApiSession(refused));
    waitFor([&] { return first.isDone() && second.isDone(); });
    ASSERT_TRUE(first.value().isSuccess()) << first.value().error()->toString();
    ASSERT_TRUE(second.value().isSuccess()) << second.value().error()->toString();
    const QJsonArray grants = freshJournal(QStringLiteral("POST /identity/connect/token"));
    ASSERT_EQ(grants.size(), 1);
    EXPECT_EQ(grants[0].toObject().value("request").toObject().value("grant_type").toString(), QStringLiteral("password"));
    const QString renewedToken = *first.value().value()->accessToken();
    EXPECT_NE(renewedToken, oldToken);
    EXPECT_EQ(second.value().value()->accessToken(), renewedToken);
    // This copy was taken before the renewal, yet it answers the new token: the renewed session is
    // put into the slot it shares with the store's model.
    EXPECT_EQ(before.apiSession()->accessToken(), renewedToken);
    EXPECT_EQ(store().model().apiSession()->accessToken(), renewedToken);
    keepSecrets(store().model());

    // An older server session ended by id: the request reaches this server with the current
    // token, although a setSession follows it.
    ASSERT_TRUE(before.apiSession()->summary());
    const QString sessionId = QString::fromStdString(before.apiSession()->summary()->sessionid());
    ASSERT_FALSE(sessionId.isEmpty());
    server.control("DELETE", QStringLiteral("journal"));
    const meta::Completion<> ended = endApiSession.dispatch(std::optional(sessionId));
    setSession.dispatch(store().model());
    runTask(ended.wait());
    const QJsonArray endings = freshJournal(QStringLiteral("POST /end_session"));
    ASSERT_EQ(endings.size(), 1);
    EXPECT_EQ(endings[0].toObject().value("request").toObject().value("session_id").toString(), sessionId);
    const QJsonObject endingHeaders = endings[0].toObject().value("metadata").toObject();
    EXPECT_EQ(endingHeaders.value("authorization").toString(), QStringLiteral("Bearer ") + renewedToken);
    EXPECT_EQ(endingHeaders.value("x-deviceid").toString(), QStringLiteral("Dev1"));
    testing_support::processPendingEvents();

    // The next start restores the connected session from the same preferences.
    startStore();
    restoreSession.dispatch();
    waitFor([&] { return store().restored(); });
    EXPECT_TRUE(console.contains("SessionStore: restored session\n"));
    ASSERT_EQ(store().model().status(), SessionStatus::connected);
    EXPECT_EQ(store().model().apiSession()->accessToken(), renewedToken);
    EXPECT_FALSE(store().model().sessionParameters().password());

    // The sign-out ends the server session with the old token and saves the signed-out model.
    server.control("DELETE", QStringLiteral("journal"));
    runTask(signOut.dispatch().wait());
    testing_support::processPendingEvents();
    EXPECT_TRUE(console.contains("7 Called EndSession: success\n9 Completed SignOut\n")) << console.text();
    const QJsonArray signOuts = freshJournal(QStringLiteral("POST /end_session"));
    ASSERT_EQ(signOuts.size(), 1);
    const QJsonObject signOutCall = signOuts[0].toObject();
    EXPECT_FALSE(signOutCall.value("request").toObject().contains("session_id"));
    EXPECT_EQ(signOutCall.value("metadata").toObject().value("authorization").toString(),
              QStringLiteral("Bearer ") + renewedToken);
    EXPECT_EQ(signOutCall.value("metadata").toObject().value("x-deviceid").toString(), QStringLiteral("Dev1"));
    EXPECT_TRUE(store().model().userSignedOut());
    const nlohmann::ordered_json saved = preferences.value(sessionPreferenceKey).value_or(nullptr);
    EXPECT_TRUE(saved["servicesSession"]["accessToken"].is_null());
    EXPECT_TRUE(saved["apiSession"]["accessToken"].is_null());
    EXPECT_EQ(saved["sessionParameters"]["sessionInfo"]["username"], username.toStdString());
    EXPECT_EQ(saved["sessionParameters"]["sessionInfo"]["databaseID"], database.id);
    EXPECT_EQ(saved["sessionParameters"]["sessionInfo"]["applicationID"], application.id);

    // Nothing secret went to the console or the log.
    std::string printed = console.text();
    const std::vector<meta::LogEntry> entries = meta::loggingClient().view();
    // The view lists the newest entry first, so the entries of this test are at the front. With 3
    // logged before and 10 now, i runs from 0 to 6. Adding instead of subtracting keeps the
    // unsigned arithmetic from wrapping if fewer entries remain than were counted.
    for (std::size_t i = 0; i + logged < entries.size(); ++i)
        printed += entries[i].toConsoleString() + "\n" + entries[i].line().value_or("") + "\n";
    // Without this the scan below would pass on an empty set, having checked nothing.
    ASSERT_GE(secrets.size(), 4u);
    for (const std::string &secret : secrets)
        EXPECT_EQ(printed.find(secret), std::string::npos) << "a secret was printed";
    // The password is part of the user name, which may be printed: look for it elsewhere.
    QString rest = QString::fromStdString(printed).toLower();
    // The removal compares case, so both sides are in lower case. The second removal takes out the
    // name as it appears in a URL, with %40 for the at sign, which the first does not match.
    rest.remove(username.toLower());
    rest.remove(QString::fromUtf8(QUrl::toPercentEncoding(username.toLower())));
    EXPECT_FALSE(rest.contains(password)) << rest.toStdString();
}

} // namespace
