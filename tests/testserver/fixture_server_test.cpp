/*
 * Checks the fixture server that other tests talk to. The first test uses the shared instance and
 * its controls; the parameterized one starts a server of its own, closes and reopens its listener
 * and stops it, judging each step by whether a TCP connection to its port succeeds.
 */
#include "support/fixture_server.h"

#include "testserver_tests_paths.h"

#include <QFileInfo>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>

using testing_support::FixtureServer;

TEST(FixtureServer, StartsOnALoopbackPortAndAnswersItsControls)
{
    FixtureServer &server = FixtureServer::shared();
    EXPECT_GT(server.port(), 0);
    EXPECT_EQ(server.baseUrl().host(), QStringLiteral("127.0.0.1"));

    // The shared server may hold entries from earlier use, so the journal is known to be empty
    // only after a reset.
    server.reset(true);
    EXPECT_TRUE(server.journal().isEmpty());
    EXPECT_FALSE(server.apiToken().isEmpty());
    EXPECT_THROW(server.control("GET", QStringLiteral("no-such-control")), std::runtime_error);
}

namespace fixture_server_test {

bool acceptsConnections(int port)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    // A refused connection and five seconds without an answer both give false.
    return socket.waitForConnected(5000);
}

// A fixture of the run's pool (ctest starts it) and a server process of its own
// (MIRAVOLT_FIXTURE_POOL=off, as a test run outside ctest has) go through the same life.
class FixtureServerLife : public testing::TestWithParam<bool> {};

TEST_P(FixtureServerLife, ClosesListensAgainAndStopsWithItsDataKeptUntilThen)
{
    const bool throughPool = GetParam();
    if (throughPool && !QFileInfo::exists(QStringLiteral(MIRAVOLT_FIXTURE_POOL)))
        GTEST_SKIP() << "no fixture pool: the run is not ctest's";
    if (!throughPool)
        qputenv("MIRAVOLT_FIXTURE_POOL", "off");
    const std::unique_ptr<FixtureServer> server = FixtureServer::start();
    // start() has run by now; the variable goes so that later tests in this process do not inherit
    // it.
    qunsetenv("MIRAVOLT_FIXTURE_POOL");
    EXPECT_EQ(server->pooled(), throughPool);
    ASSERT_GT(server->port(), 0);

    server->updateSettings({{"offlineChunkSize", 11}});
    server->closeListener();
    EXPECT_FALSE(acceptsConnections(server->port()));
    server->listenAgain();
    EXPECT_TRUE(acceptsConnections(server->port()));
    EXPECT_EQ(server->control("GET", QStringLiteral("settings")).toObject().value("offlineChunkSize").toInt(), 11);

    // Kept in a local so that the last check does not depend on what port() answers after stop().
    const int port = server->port();
    server->stop();
    EXPECT_FALSE(acceptsConnections(port)) << "the port refuses once stop() returns";
}

INSTANTIATE_TEST_SUITE_P(BothWays, FixtureServerLife, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool> &info) { return info.param ? "Pool" : "OwnProcess"; });

} // namespace fixture_server_test
