// The user's history on the fixture server: the recent list as loaded, a pinned item recorded
// and listed first, a removed one gone.
#include "pages/pinned_item_calls.h"

#include "meta/keys/object_key.h"
#include "support/fake_clock.h"
#include "support/fixture_session.h"
#include "support/run_task.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using namespace miravolt_api;
using testing_support::FixtureServer;
using testing_support::runTask;

std::vector<std::string> keysOf(const std::vector<meta::PinnedItemPtr> &items)
{
    std::vector<std::string> keys;
    for (const meta::PinnedItemPtr &item : items)
        keys.push_back(meta::objectKeyString(item->objectKey));
    return keys;
}

TEST(PinnedItemCallsFixtureTest, RecentListRoundTrip)
{
    FixtureServer &server = FixtureServer::shared();
    server.reset();
    testing_support::FixtureSession session(server);

    const auto loaded = runTask(pages::loadRecentItems());
    ASSERT_TRUE(loaded.isSuccess()) << loaded.error()->toString();
    // The item without a last use is left out; the rest newest first.
    EXPECT_EQ(keysOf(*loaded.value()), (std::vector<std::string>{"Action(1)", "Asset(3)", "Filter(/Filters/Pumps)"}));
    EXPECT_EQ((*loaded.value())[2]->parameters, QString("Assets"));
    const QJsonArray gets = server.journal(QStringLiteral("ProfileService/GetHistoryItems"));
    ASSERT_EQ(gets.size(), 1);
    const QJsonObject query = gets[0].toObject()["request"].toObject();
    EXPECT_TRUE(query["RecentlyViewed"].toBool());
    EXPECT_FALSE(query.contains("ItemTypes"));
    EXPECT_FALSE(query.contains("Favourites"));

    // A new object's key (a time stamp) is never sent; asset 4 is, and comes first.
    auto asset4 = std::make_shared<meta::PinnedItem>();
    asset4->title = QStringLiteral("Outlet Pump");
    asset4->objectKey = meta::objectKeyFor(ObjectType_Asset, {.id = 4});
    auto fresh = std::make_shared<meta::PinnedItem>();
    fresh->objectKey = meta::objectKeyFor(ObjectType_Asset);
    EXPECT_TRUE(runTask(pages::submitRecentItems({asset4, fresh})));
    const QJsonArray updates = server.journal(QStringLiteral("ProfileService/UpdateHistoryItems"));
    ASSERT_EQ(updates.size(), 1);
    const QJsonArray sent = updates[0].toObject()["request"].toObject()["Items"].toArray();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].toObject()["Link"].toObject()["ObjectKey"].toObject()["int32Value"].toInt(), 4);
    EXPECT_EQ(keysOf(*runTask(pages::loadRecentItems()).value()).front(), "Asset(4)");

    runTask(pages::removeFromHistory(meta::objectKeyFor(ObjectType_Action, {.id = 1})));
    const std::vector<std::string> after = keysOf(*runTask(pages::loadRecentItems()).value());
    EXPECT_EQ(std::count(after.begin(), after.end(), "Action(1)"), 0);
    EXPECT_EQ(after.size(), 3u);
}

} // namespace
