/*
 * Runs each test against a freshly reset fixture server, over channels of the factory's Real kind.
 * Members are built first, so the scoped stores, the channel factory and the package info are in
 * place when the constructor body starts. The body resets the server and then dispatches a session
 * made from that server's own address and token, and the calls of the services under test follow
 * that session.
 */
#pragma once

// A signed-in session store on the fixture server: the record services' calls reach it over
// gRPC-Web.

#include "api/session/session_dependencies.h"
#include "api/signin/session_actions.h"
#include "api/signin/session_store.h"
#include "meta/future/future_value_store.h"
#include "support/fake_preference_store.h"
#include "support/fixture_server.h"
#include "support/run_task.h"

#include "client_test_support.h"
#include "session_test_data.h"

#include <gtest/gtest.h>

namespace record_testing {

class RecordFixtureTest : public ::testing::Test {
protected:
    RecordFixtureTest()
    {
        server.reset();
        session_testing::installConfiguration();
        api::SessionDependencies::install({});
        api::SessionModel model(api::SessionModel::Fields{
            .sessionParameters = api::SessionParameters(session_testing::info(QStringLiteral("D1"), QStringLiteral("A1"))),
            .servicesSession = session_testing::servicesSession(),
            .apiSession = client_testing::connectedSession(server.baseUrl().toString(), server.apiToken(), "4.4.3"),
        });
        api::setSession.dispatch(model);
        testing_support::processPendingEvents();
    }

    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
    testing_support::FakePreferenceStore preferences;
    // Takes `preferences` by reference, so it has to be declared after it and is destroyed before
    // it.
    api::ScopedSessionStore sessions{preferences};
    meta::ScopedFutureValueStore futures;
    client_testing::CountingChannelFactory channels{client_testing::CountingChannelFactory::Real};
    client_testing::FakePackageInfo package{QStringLiteral("4.5.12.3")};
};

} // namespace record_testing
