// One page of a context query: online against the fixture server, offline from the offline
// store's hook.
#include "api/session/session_dependencies.h"
#include "query/context_query.h"
#include "query/query_dependencies.h"

#include "query_session.h"
#include "support/fixture_server.h"
#include "support/run_task.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <vector>

namespace {

using query::ContextQuery;
using testing_support::FixtureServer;
using testing_support::runTask;

class ContextQueryFetchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.reset();
        api::SessionDependencies::install({.offlineModeActive = [this] { return offline; }});
        session.connect(server.baseUrl().toString(), server.apiToken());
    }
    void TearDown() override
    {
        api::SessionDependencies::install({});
        query::QueryDependencies::install({});
    }

    FixtureServer &server = FixtureServer::shared();
    query_testing::ConnectedSession session;
    bool offline = false;
};

TEST_F(ContextQueryFetchTest, OnlineSendsOneFindWithThePageAndTheLimit)
{
    const auto result = runTask(ContextQuery::forContext("Assets").fetchView(2, 3));
    ASSERT_TRUE(result.isSuccess()) << result.error()->toString();
    const miravolt_api::RecordSet &records = result.value()->recordset();
    ASSERT_EQ(records.rows_size(), 3);
    EXPECT_EQ(records.rows(0).columns(0).objectkeyvalue().int32value(), 4);
    EXPECT_EQ(records.count(), 8);

    server.control("DELETE", QStringLiteral("journal"));
    ASSERT_TRUE(runTask(ContextQuery::forContext("Assets").fetchView(2)).isSuccess());
    const QJsonArray calls = server.journal(QStringLiteral("ViewService/Find"));
    ASSERT_EQ(calls.size(), 1);
    const QJsonObject request = calls[0].toObject()[QStringLiteral("request")].toObject();
    EXPECT_EQ(request[QStringLiteral("PageNo")].toInt(), 2);
    EXPECT_EQ(request[QStringLiteral("Limit")].toInt(), 3000);
    EXPECT_EQ(request[QStringLiteral("Context")].toString(), QStringLiteral("Assets"));
}

TEST_F(ContextQueryFetchTest, OnlineFailuresComeBackUnchanged)
{
    server.injectFault({{QStringLiteral("method"), QStringLiteral("ViewService/Find")},
                        {QStringLiteral("kind"), QStringLiteral("status")},
                        {QStringLiteral("code"), QStringLiteral("permission_denied")},
                        {QStringLiteral("message"), QStringLiteral("no rights on Assets")}});
    const auto refused = runTask(ContextQuery::forContext("Assets").fetchView());
    ASSERT_TRUE(refused.isFailure());
    EXPECT_NE(refused.error()->toString().find("no rights on Assets"), std::string::npos);

    const auto unknown = runTask(ContextQuery::forContext("Nowhere").fetchView());
    ASSERT_TRUE(unknown.isFailure());
    EXPECT_NE(unknown.error()->toString().find("Nowhere"), std::string::npos);
}

TEST_F(ContextQueryFetchTest, OfflineAsksTheOfflineStoreAndNeverTheServer)
{
    offline = true;
    std::vector<miravolt_api::FindQuery> asked;
    bool answer = true;
    query::QueryDependencies::install({.fetchViewFromLocalDB = [&](miravolt_api::FindQuery findQuery)
                                           -> QCoro::Task<meta::Result<miravolt_api::FindResult>> {
        asked.push_back(findQuery);
        if (!answer)
            co_return meta::Result<miravolt_api::FindResult>::empty();
        miravolt_api::FindResult result;
        result.mutable_recordset()->set_count(1);
        co_return meta::Result<miravolt_api::FindResult>::success(result);
    }});
    server.control("DELETE", QStringLiteral("journal"));

    const auto stored = runTask(ContextQuery::forContext("Assets").fetchView(2, 10));
    ASSERT_TRUE(stored.isSuccess());
    EXPECT_EQ(stored.value()->recordset().count(), 1);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].limit(), 3000);
    EXPECT_FALSE(asked[0].has_pageno());

    answer = false;
    const auto none = runTask(ContextQuery::forContext("Assets").fetchView());
    EXPECT_TRUE(none.isSuccess());
    EXPECT_FALSE(none.value());
    EXPECT_TRUE(server.journal(QStringLiteral("ViewService/Find")).isEmpty());
}

} // namespace
