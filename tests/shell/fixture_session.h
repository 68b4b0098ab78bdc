/*
 * Takes a test from no session to a connected one in steps that build on each other:
 * connectToFixture runs signInToFixture first, then picks a database and an application. Each step
 * runs a services call to its end, checks the result, dispatches it as an action and waits until
 * the session store has taken it in. The state they share is the global session store, so one must
 * be in force before either is called. The journal filter stands apart and reads what the server
 * recorded.
 */
#pragma once

// Signs the session store in force in to the fixture server as the demo user and, when asked,
// connects it to the demo application and database, as the sign-in and environment pages do.

#include "api/session/deployment_configuration.h"
#include "api/session/session_dependencies.h"
#include "api/signin/session_actions.h"
#include "api/signin/session_sign_in.h"
#include "api/signin/session_store.h"
#include "fixture_server.h"
#include "run_task.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <vector>

namespace shell_testing {

inline const QString demoUser = QStringLiteral("demo@harbourside.test");
inline const QString demoPassword = QStringLiteral("demo");
inline const QString fixtureClientSecret = QStringLiteral("7d3f5a0e-8c1b-4f3e-9a4d-2b6c8e1f0a9d");

// One environment on the fixture server, for both tiers.
inline void installFixtureConfiguration(testing_support::FixtureServer &server)
{
    const QUrl address = server.baseUrl();
    api::DeploymentConfiguration::install(api::DeploymentConfiguration(
        {api::MiravoltServicesEndpointConfiguration(QStringLiteral("fixture"), address, address)}, {}, {}, {},
        fixtureClientSecret));
}

// The token requests of `server`'s journal that exchange an authorization code.
inline std::vector<QJsonObject> authorizationCodeGrants(testing_support::FixtureServer &server)
{
    // The token endpoint's journal can hold requests with other grant types, such as a refresh, so
    // a plain count of its entries would not tell how often a code was exchanged.
    std::vector<QJsonObject> grants;
    for (const QJsonValue &grant : server.journal(QStringLiteral("POST /identity/connect/token"))) {
        const QJsonObject request = grant.toObject().value("request").toObject();
        if (request.value("grant_type").toString() == QStringLiteral("authorization_code"))
            grants.push_back(request);
    }
    return grants;
}

inline void signInToFixture(testing_support::FixtureServer &server)
{
    using namespace api;
    const QUrl address = server.baseUrl();
    const auto signedIn = testing_support::runTask(
        loginToServices(sessionStore().model(), address, address, demoUser, demoPassword, std::nullopt));
    ASSERT_TRUE(signedIn.isSuccess()) << signedIn.error()->toString();
    signIn.dispatch(MiravoltServicesSignInResult{*signedIn.value(), demoPassword});
    // The status alone is not enough: the wait also lasts until the store's flow has ended, so
    // that the next step does not start in the middle of it.
    testing_support::waitFor([] {
        return sessionStore().model().status() == SessionStatus::logged_in && !sessionStore().flowInProgress();
    });
}

inline void connectToFixture(testing_support::FixtureServer &server)
{
    using namespace api;
    signInToFixture(server);
    const auto environments = testing_support::runTask(getSelectEnvironmentViewModel(sessionStore().model()));
    ASSERT_TRUE(environments.isSuccess()) << environments.error()->toString();
    // Takes the first database and the first application of the lists, so the fixture server must
    // register at least one of each.
    const auto chosen = testing_support::runTask(authenticateWithAndConnectToApplication(
        sessionStore().model(), environments.value()->registeredDatabases.at(0),
        environments.value()->registeredApplications.at(0), true, std::nullopt));
    ASSERT_TRUE(chosen.isSuccess()) << chosen.error()->toString();
    selectEnvironment.dispatch(SelectedEnvironment{*chosen.value()->apiSession(), *chosen.value()->servicesSession()});
    testing_support::waitFor([] { return sessionStore().model().status() == SessionStatus::connected; });
}

} // namespace shell_testing
