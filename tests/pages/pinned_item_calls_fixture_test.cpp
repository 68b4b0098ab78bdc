// The user's history on the fixture server: the recent list as loaded, a pinned item recorded
// and listed first, a removed one gone.
#include "pages/pinned_item_calls.h"
#include "pages/pinned_items_service.h"

#include "meta/future/future_value_store.h"
#include "store/record_store.h"
#include "support/fake_preference_store.h"
#include "meta/settings/preference_store.h"

#include "meta/keys/object_key.h"
#include "support/fake_clock.h"
#include "support/fixture_session.h"
#include "support/run_task.h"

#include "../lists/wait_until.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using namespace miravolt_api;

// Runs the event loop until `condition` holds or 15 s of real time have passed (the fixture
// server answers in real time).
template <typename Condition>
bool waitFor(Condition condition)
{
    return lists_testing::waitUntil(condition);
}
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

// A signed-in session on a fresh fixture, fresh future values and preferences, a fake clock
// and the service under test.
class RecentListTest : public testing::Test {
protected:
    RecentListTest() : previous((server.reset(), meta::setPreferencesStore(&preferences))) {}
    ~RecentListTest() override { meta::setPreferencesStore(previous); }

    FixtureServer &server = FixtureServer::shared();
    testing_support::FakePreferenceStore preferences;
    meta::PreferenceStore *previous;
    testing_support::FixtureSession session{server};
    meta::ScopedFutureValueStore futures;
    testing_support::FakeClock clock{QDateTime(QDate(2025, 1, 1), QTime(8, 0), Qt::UTC)};
    pages::PinnedItemsService service;
};

TEST_F(RecentListTest, PinningAndForgettingKeepTheRecentList)
{
    const auto pinned = [](ObjectType type, std::optional<int> id, std::optional<std::string> path = std::nullopt) {
        auto item = std::make_shared<meta::PinnedItem>();
        item->objectKey = path ? meta::objectKeyFor(type, {.stringValue = *path})
                          : id ? meta::objectKeyFor(type, {.id = *id}) : meta::objectKeyFor(type);
        item->title = QStringLiteral("t");
        return item;
    };
    const auto shown = [] {
        const auto state = pages::PinnedItemsService::recentItems().currentState();
        return state->value() ? keysOf(state->value()->items) : std::vector<std::string>{};
    };

    // Before any load the list is loaded first; the new item goes to the front.
    meta::pinAsRecentlyViewed.dispatch(pinned(ObjectType_Asset, 4));
    ASSERT_TRUE(waitFor([&] { return !shown().empty(); }));
    EXPECT_EQ(shown(), (std::vector<std::string>{"Asset(4)", "Action(1)", "Asset(3)", "Filter(/Filters/Pumps)"}));
    ASSERT_TRUE(waitFor([&] { return server.journal(QStringLiteral("ProfileService/UpdateHistoryItems")).size() == 1; }));

    // A new object is never pinned; another saved filter leaves "/Filters/Pumps" in place.
    meta::pinAsRecentlyViewed.dispatch(pinned(ObjectType_Asset, std::nullopt));
    clock.advance(std::chrono::seconds(5));
    meta::pinAsRecentlyViewed.dispatch(pinned(ObjectType_Filter, std::nullopt, "/Filters/Open"));
    ASSERT_TRUE(waitFor([&] { return shown().size() == 5; }));
    const std::vector<std::string> withFilter = shown();
    EXPECT_EQ(withFilter.front(), "Filter(/Filters/Open)");
    EXPECT_EQ(std::count(withFilter.begin(), withFilter.end(), "Filter(/Filters/Pumps)"), 1);

    // Forgetting a key removes it here and on the server; the key of a new object or of a
    // command form over a selection, never in the server's history, is not sent.
    for (const char *selection : {"[]", "[3, 4]"})
        store::forgetPinned.dispatch(meta::RecordKey(meta::RecordType::Command,
                                                     meta::objectKeyFor(ObjectType_Asset, {.stringValue = selection}),
                                                     std::nullopt, std::nullopt, "tag_asset_as_inspected"));
    store::forgetPinned.dispatch(meta::RecordKey(meta::RecordType::Object, meta::objectKeyFor(ObjectType_Asset)));
    store::forgetPinned.dispatch(meta::RecordKey(meta::RecordType::Object, meta::objectKeyFor(ObjectType_Action, {.id = 1})));
    ASSERT_TRUE(waitFor([&] { return !server.journal(QStringLiteral("ProfileService/RemoveHistoryItems")).isEmpty(); }));
    const QJsonArray removals = server.journal(QStringLiteral("ProfileService/RemoveHistoryItems"));
    ASSERT_EQ(removals.size(), 1);
    const QJsonArray removed = removals[0].toObject()["request"].toObject()["Items"].toArray();
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed[0].toObject()["ObjectKey"].toObject()["int32Value"].toInt(), 1);
    const std::vector<std::string> forgotten = shown();
    EXPECT_EQ(std::count(forgotten.begin(), forgotten.end(), "Action(1)"), 0);
    EXPECT_TRUE(service.unsubmittedItems().empty());
}

TEST_F(RecentListTest, AnItemPinnedWhileTheListFailsGoesOutWithTheNextPin)
{
    const auto pinned = [](int id) {
        auto item = std::make_shared<meta::PinnedItem>();
        item->objectKey = meta::objectKeyFor(ObjectType_Asset, {.id = id});
        return item;
    };

    server.injectFault({{"method", "ProfileService/GetHistoryItems"}, {"kind", "status"}, {"code", 14}, {"message", "down"}});
    meta::pinAsRecentlyViewed.dispatch(pinned(4));
    ASSERT_TRUE(waitFor([&] { return service.unsubmittedItems().size() == 1; }));
    EXPECT_TRUE(server.journal(QStringLiteral("ProfileService/UpdateHistoryItems")).isEmpty());

    clock.advance(std::chrono::seconds(5));
    meta::pinAsRecentlyViewed.dispatch(pinned(6));
    ASSERT_TRUE(waitFor([&] { return server.journal(QStringLiteral("ProfileService/UpdateHistoryItems")).size() == 1; }));
    const QJsonArray sent =
        server.journal(QStringLiteral("ProfileService/UpdateHistoryItems"))[0].toObject()["request"].toObject()["Items"].toArray();
    ASSERT_EQ(sent.size(), 2);
    // Newest first: the new pin, then the one that waited.
    EXPECT_EQ(sent[0].toObject()["Link"].toObject()["ObjectKey"].toObject()["int32Value"].toInt(), 6);
    EXPECT_EQ(sent[1].toObject()["Link"].toObject()["ObjectKey"].toObject()["int32Value"].toInt(), 4);
    EXPECT_TRUE(service.unsubmittedItems().empty());
}

} // namespace
