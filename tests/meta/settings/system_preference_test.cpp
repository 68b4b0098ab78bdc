/*
 * Checks that the system settings share one cached answer from the service and that each one
 * decodes its own text out of it. A load through one setting queries for all the keys in the
 * table, and getSetting then reads from that cache. Saving the default map extent goes the other
 * way: it changes the cache and sends an update, and a refusal is reported without undoing the
 * change. Tests prepare the service fake before they load, and pass true to load when they need to
 * get past a young answer.
 */
#include "meta/settings/system_preference.h"

#include "meta/future/future_value.h"
#include "meta/settings/settings_service.h"

#include "settings_fixture.h"

#include <gtest/gtest.h>

using meta::getSetting;
using meta::SystemPreference;
using testing_support::processPendingEvents;
using testing_support::runTask;
using testing_support::startTask;

namespace {

class SystemPreferenceTest : public settings_testing::SettingsFixture {
protected:
    // The key list does not choose the cache: an empty one reaches the same state that load fills,
    // since the cache has one fixed key.
    meta::FutureValue<meta::SettingsState> cache() { return meta::SettingsService::futureValue({}); }

    // Loads the system settings through one setting, as the app drawer does.
    void load(bool bypassCache = false)
    {
        runTask(meta::SystemSetting<bool>::load(SystemPreference::hideNewRequestTask(), bypassCache));
        processPendingEvents();
    }

    static std::vector<std::string> keysOf(const miravolt_api::GetSystemSettingsQuery &query)
    {
        return {query.keys().begin(), query.keys().end()};
    }

    static miravolt_api::LatLngBounds bounds(double lat1, double lng1, double lat2, double lng2)
    {
        miravolt_api::LatLngBounds b;
        b.set_lat1(lat1);
        b.set_lng1(lng1);
        b.set_lat2(lat2);
        b.set_lng2(lng2);
        return b;
    }
};

TEST_F(SystemPreferenceTest, OneInMemoryCacheForEverySystemSetting)
{
    auto value = meta::SettingsService::futureValue({"QueryRows"});
    EXPECT_EQ(value.key(), "SystemSettings");
    EXPECT_EQ(value.persistValue(), meta::PersistValue::InMemory);
    EXPECT_EQ(value.maxAge(), std::chrono::seconds(600));
    ASSERT_EQ(SystemPreference::keys().size(), 30u);
    EXPECT_EQ(SystemPreference::keys().front(), "MinCode");
    EXPECT_EQ(SystemPreference::keys()[8], "MapDefaultLatLngExtent");
    EXPECT_EQ(SystemPreference::keys().back(), "DisableAssignDialog");
}

TEST_F(SystemPreferenceTest, AsksForEveryKeyInTableOrderThenForEveryKeyHeldBefore)
{
    api.add("MaxCode", "10");
    api.add("ExtraKey", "x");
    load();
    ASSERT_EQ(api.queries.size(), 1u);
    EXPECT_EQ(keysOf(api.queries[0]), SystemPreference::keys());
    EXPECT_FALSE(api.queries[0].has_prefix());

    load(true);
    ASSERT_EQ(api.queries.size(), 2u);
    // MaxCode is already in the table and is not repeated. ExtraKey came with the first answer, so
    // it is asked for again after the 30 known keys.
    auto expected = SystemPreference::keys();
    expected.push_back("ExtraKey");
    EXPECT_EQ(keysOf(api.queries[1]), expected);

    load(); // young enough: no request
    EXPECT_EQ(api.queries.size(), 2u);
}

TEST_F(SystemPreferenceTest, DecodesTextsIgnoringCase)
{
    // Keys match whatever their case. For booleans, Yes and 1 read as true; on, Y and false read
    // as false; an empty text reads as null. A number must take up the whole text, so 5x gives
    // null and not 5.
    api.add("hidenewrequesttask", "Yes");
    api.add("AutoSend", "on");
    api.add("ForceStdAction", "Y");
    api.add("CompletedRequestEditing", "false");
    api.add("AttachRequestReport", "1");
    api.add("DisableAssignDialog", "");
    api.add("QueryRows", "500");
    api.add("MasterActionAsset", "5x");
    api.add("MaxCode", "12.5");
    api.add("tblOBSUserField1", "Cost centre");
    load();
    console.clear();
    EXPECT_EQ(getSetting(&SystemPreference::hideNewRequestTask), true);
    EXPECT_EQ(getSetting(&SystemPreference::autoSendEmail), false);
    EXPECT_EQ(getSetting(&SystemPreference::forceStdAction), false);
    EXPECT_EQ(getSetting(&SystemPreference::completedRequestEditing), false);
    EXPECT_EQ(getSetting(&SystemPreference::attachRequestReport), true);
    EXPECT_EQ(getSetting(&SystemPreference::disableAssignDialog), std::nullopt);
    EXPECT_EQ(getSetting(&SystemPreference::QueryRows), 500);
    EXPECT_EQ(getSetting(&SystemPreference::masterActionAsset), std::nullopt);
    EXPECT_EQ(getSetting(&SystemPreference::maxCode), 12.5);
    EXPECT_EQ(getSetting(&SystemPreference::OBSUserField1), "Cost centre");
    EXPECT_EQ(getSetting(&SystemPreference::minCode), std::nullopt); // not sent
    EXPECT_EQ(console.text(), "");                                    // failed parses say nothing
}

TEST_F(SystemPreferenceTest, BoundsDecodeFromTheNumberedJsonForm)
{
    // The JSON names are field numbers: 1 and 2 are lat1 and lng1, 3 and 4 are lat2 and lng2.
    api.add("MapDefaultLatLngExtent", R"j({"1":-41.5,"2":174.5,"3":-41.0,"4":175.0})j");
    load();
    auto extent = getSetting(&SystemPreference::mapDefaultLatLngExtent);
    ASSERT_TRUE(extent);
    EXPECT_EQ(extent->lat1(), -41.5);
    EXPECT_EQ(extent->lng2(), 175.0);

    // The fake sends its whole list, so the old entry must go first, and the load must bypass the
    // cache, which is still young.
    api.entries.clear();
    api.add("MapDefaultLatLngExtent", "{not json");
    load(true);
    console.clear();
    EXPECT_EQ(getSetting(&SystemPreference::mapDefaultLatLngExtent), std::nullopt);
    EXPECT_TRUE(console.contains("parse error")) << console.text();

    api.entries.clear();
    // The outer object is one level and the 64 arrays inside it make 65, one more than the reader
    // allows. The brackets are balanced, so it is the depth that stops it.
    api.add("MapDefaultLatLngExtent", R"j({"1":-41.5,"5":)j" + std::string(64, '[') + std::string(64, ']') + "}");
    load(true);
    console.clear();
    EXPECT_EQ(getSetting(&SystemPreference::mapDefaultLatLngExtent), std::nullopt);
    EXPECT_TRUE(console.contains("more than 64 levels of nested objects and arrays")) << console.text();
}

TEST_F(SystemPreferenceTest, WithoutAnApiSessionEverySettingReadsNull)
{
    meta::setSystemSettingsApi(nullptr); // the stand-in without a session
    load();
    auto state = cache().currentState();
    EXPECT_TRUE(state->failure());
    EXPECT_NE(state->status(), meta::FutureValueStatus::ok);
    for (const auto &[key, setting] : SystemPreference::settings()) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(std::holds_alternative<std::monostate>(setting->anyValue()));
    }
}

TEST_F(SystemPreferenceTest, AFailedReloadKeepsTheLastValues)
{
    api.add("QueryRows", "500");
    load();
    api.failure = std::make_shared<meta::Err>(meta::ErrStatusCode::cancelled, "gone");
    // Without the bypass the first answer would be reused and the failure would not be seen.
    // Afterwards the state holds both the failure and the old value.
    load(true);
    EXPECT_TRUE(cache().currentState()->failure());
    EXPECT_EQ(getSetting(&SystemPreference::QueryRows), 500);
}

TEST_F(SystemPreferenceTest, LoadHandsTheSettingToTheStoreWithoutWaiting)
{
    api.add("QueryRows", "42");
    auto loaded = runTask(meta::SystemSetting<int>::load(SystemPreference::QueryRows(), false));
    // The loaded setting is complete as soon as the task ends; the store is checked only after the
    // queued events have run.
    EXPECT_EQ(loaded->value(), 42);
    EXPECT_FALSE(loaded->hasLoader());
    processPendingEvents();
    EXPECT_TRUE(store().state().find(loaded->id()));
}

TEST_F(SystemPreferenceTest, SavingTheDefaultExtentReplacesTheCacheAtOnceAndSendsIt)
{
    api.add("MapDefaultLatLngExtent", R"j({"1":2.0})j");
    api.add("QueryRows", "500");
    load();
    // Held from here on, after the first load, so that the reload and the save are both unanswered
    // while the cache is checked.
    api.hold = true;
    api.holdUpdates = true;
    auto reload = startTask(meta::SystemSetting<bool>::load(SystemPreference::hideNewRequestTask(), true));
    ASSERT_EQ(api.pending.size(), 1u); // a reload still running
    int announcements = 0;
    QObject::connect(&futureValues(), &meta::StoreBase::changed, [&] { ++announcements; });

    SystemPreference::mapDefaultLatLngExtent()->update(bounds(-41.5, 174.5, -41.0, 175.0));
    auto extent = getSetting(&SystemPreference::mapDefaultLatLngExtent);
    ASSERT_TRUE(extent);
    EXPECT_EQ(extent->lat1(), -41.5);
    const auto &entries = cache().currentState()->value()->settings;
    // The old extent is taken out and the new one added at the end, so QueryRows moves up to first
    // place. The change is made without announcing it to the store's listeners.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].key(), "QueryRows");
    EXPECT_EQ(entries[1].key(), "MapDefaultLatLngExtent");
    EXPECT_EQ(announcements, 0);

    ASSERT_EQ(api.updates.size(), 1u);
    ASSERT_EQ(api.updates[0].settings_size(), 1);
    EXPECT_EQ(api.updates[0].settings(0).key(), "MapDefaultLatLngExtent");
    EXPECT_EQ(api.updates[0].settings(0).value(), R"j({"1":-41.5,"2":174.5,"3":-41.0,"4":175.0})j");

    // The fake's answer still has lat1 2.0; taking it would undo the save, so the cache must keep
    // -41.5 even though the reload's task does finish.
    api.release(); // the running reload is dropped
    ASSERT_TRUE(reload.isDone());
    EXPECT_EQ(getSetting(&SystemPreference::mapDefaultLatLngExtent)->lat1(), -41.5);
    api.updateReply.complete(meta::Result<std::monostate>::empty());
    processPendingEvents();
    EXPECT_TRUE(notifications.empty());
}

TEST_F(SystemPreferenceTest, SavingRemovesOnlyEntriesWithExactlyTheExtentKey)
{
    api.add("mapdefaultlatlngextent", R"j({"1":1.0})j");
    api.add("MapDefaultLatLngExtent", R"j({"1":2.0})j");
    load();
    // Reading ignores the case of a key, but saving replaces by exact match, so the lower-case
    // entry stays in place and the count stays 2.
    SystemPreference::mapDefaultLatLngExtent()->update(bounds(3, 4, 5, 6));
    const auto &entries = cache().currentState()->value()->settings;
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].key(), "mapdefaultlatlngextent");
    EXPECT_EQ(entries[1].key(), "MapDefaultLatLngExtent");
    EXPECT_EQ(entries[1].value(), R"j({"1":3.0,"2":4.0,"3":5.0,"4":6.0})j");
}

TEST_F(SystemPreferenceTest, SavingNullSendsAnEmptyText)
{
    SystemPreference::mapDefaultLatLngExtent()->update(std::nullopt);
    processPendingEvents();
    ASSERT_EQ(api.updates.size(), 1u);
    // Null is sent as an entry with an empty text, which reads back as null; the update is not
    // left out.
    EXPECT_EQ(api.updates[0].settings(0).value(), "");
    EXPECT_EQ(getSetting(&SystemPreference::mapDefaultLatLngExtent), std::nullopt);
}

TEST_F(SystemPreferenceTest, ARefusedSaveIsLoggedAndPosted)
{
    api.updateFailure = std::make_shared<meta::Err>(meta::ErrStatusCode::failed_precondition, "read only");
    SystemPreference::mapDefaultLatLngExtent()->update(bounds(1, 2, 3, 4));
    processPendingEvents();
    ASSERT_EQ(notifications.size(), 1u);
    EXPECT_EQ(notifications[0].error->message(), "read only");
    EXPECT_EQ(notifications[0].timestamp, clock.now().toMSecsSinceEpoch());
    EXPECT_TRUE(console.contains("read only"));
    // The cache keeps the new extent until the next reload.
    EXPECT_EQ(getSetting(&SystemPreference::mapDefaultLatLngExtent)->lat2(), 3.0);
}

} // namespace
