/*
 * Checks how dotted versions are compared, then the gates that decide by server version,
 * permissions and available features. The comparison needs no session and is driven by a table.
 * The gates look up the current session through SessionDependencies, so the tests steer them by
 * assigning the fixture's `session` before each group of expectations.
 */
#include "session_test_data.h"

#include "api/session/version_compare.h"
#include "api/session/version_gates.h"

#include <gtest/gtest.h>

using namespace api;
using namespace session_testing;

namespace {

// The first column is the version a gate asks for, the second the one the server reports.
// Positions compare as numbers, not text: 4.3.10 passes a 4.3.9 gate although "10" sorts before
// "9". An empty version passes 0.0.0 but not 2.0.12, and a position that is no number, as in
// 4.x.1, fails the 4.0.5 gate.
TEST(VersionCompareTest, Table)
{
    struct Case {
        const char *expected;
        const char *actual;
        bool newer;
    };
    // "4.3" passes a 4.3.1 gate: only the positions both versions have are compared. Kept
    // as the servers' gate rule, since no server is known to send shortened versions.
    for (const Case &c : {Case{"4.3.9", "4.3.10", true}, Case{"4.3.1", "4.3", true}, Case{"4.4", "4.4.0.12", true},
                          Case{"0.0.0", "", true}, Case{"2.0.12", "", false}, Case{"4.0.5", "4.x.1", false},
                          Case{"4.3.10", "4.3.9", false}, Case{"4.4.3", "4.4.3", true},
                          Case{"1.2.3.4.5.6.7.8.9.10", "1.2.3.4.5.6.7.8.9.9", false},
                          Case{"1.2.3.4.5.6.7.8.9.9", "1.2.3.4.5.6.7.8.9.10", true}}) {
        EXPECT_EQ(equalOrNewerThanExpectedVersion(c.expected, c.actual), c.newer) << c.expected << " / " << c.actual;
        // The version a session reads once answers every gate alike.
        EXPECT_EQ(DottedVersion(c.actual).equalOrNewerThan(c.expected), c.newer) << c.expected << " / " << c.actual;
    }
}

class VersionGatesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        installConfiguration();
        // Hands out a pointer into the optional, or null while it is empty. It is evaluated on
        // each lookup, so assigning `session` is enough to change what the next gate sees.
        SessionDependencies::install({.currentApiSession = [this] { return session ? &*session : nullptr; }});
    }
    void TearDown() override { SessionDependencies::install({}); }

    std::optional<MiravoltApiSession> session;
};

TEST_F(VersionGatesTest, WithoutSession)
{
    // Having no session differs from having an empty version: here even 0.0.0 is not reached,
    // while the table above lets an empty version pass it.
    for (const char *version : {"0.0.0", "2.0.12", "4.4.3"}) {
        EXPECT_FALSE(equalOrNewerThanApiVersion(version));
        EXPECT_TRUE(olderThanApiVersion(version));
    }
    // The defaults without a session differ by area: the knowledge gates are open, the resource,
    // reports and preview gates closed.
    EXPECT_TRUE(canEditKnowledge());
    EXPECT_TRUE(isKnowledgeBasePermitted());
    EXPECT_FALSE(canReadResources());
    EXPECT_FALSE(canEditResources());
    EXPECT_FALSE(reportsFunctionalityVersionCheck());
    EXPECT_FALSE(previewWorkOrderFunctionalityVersionCheck());
}

TEST_F(VersionGatesTest, PermissionsAndFeatures)
{
    // The same unset permission closes the knowledge base at 4.3.8 but leaves it open at 4.3.7, so
    // the permission counts only from 4.3.8 on.
    session = apiSession(info(), summary("4.3.8", "", "PermissionType_NotSet"));
    EXPECT_FALSE(isKnowledgeBasePermitted());
    EXPECT_FALSE(canEditKnowledge());
    session = apiSession(info(), summary("4.3.7", "", "PermissionType_NotSet"));
    EXPECT_TRUE(isKnowledgeBasePermitted());

    session = apiSession(info(), summary("4.3.10", "Read Only"));
    EXPECT_TRUE(canReadResources());
    EXPECT_FALSE(canEditResources());

    // Version 4.4.3 alone does not open the reports gate; it opens below once the session also
    // carries a features message.
    session = apiSession(info(), summary("4.4.3"));
    EXPECT_FALSE(reportsFunctionalityVersionCheck());
    auto features = std::make_shared<miravolt_api::AvailableFeatures>();
    features->set_previewworkorder(true);
    session = apiSession(info(), summary("4.4.3"), features);
    EXPECT_TRUE(reportsFunctionalityVersionCheck());
    // With the same features, 4.4.1 is too old for reports but new enough for the work order
    // preview, so the two gates have different minimum versions.
    session = apiSession(info(), summary("4.4.1"), features);
    EXPECT_FALSE(reportsFunctionalityVersionCheck());
    EXPECT_TRUE(previewWorkOrderFunctionalityVersionCheck());
}

} // namespace
