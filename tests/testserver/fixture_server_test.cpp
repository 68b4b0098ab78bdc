#include "support/fixture_server.h"

#include <gtest/gtest.h>

using testing_support::FixtureServer;

TEST(FixtureServer, StartsOnALoopbackPortAndAnswersItsControls)
{
    FixtureServer &server = FixtureServer::shared();
    EXPECT_GT(server.port(), 0);
    EXPECT_EQ(server.baseUrl().host(), QStringLiteral("127.0.0.1"));

    server.reset(true);
    EXPECT_TRUE(server.journal().isEmpty());
    EXPECT_FALSE(server.apiToken().isEmpty());
    EXPECT_THROW(server.control("GET", QStringLiteral("no-such-control")), std::runtime_error);
}
