// The active item: read once at start (a damaged one dropped), kept on setItemAsActive,
// dropped for its own instance, its forgotten key and a cleared session.
#include "pages/pinned_items_service.h"
#include "wire/json_text.h"

#include "api/session/session_dependencies.h"
#include "meta/future/clear_session_cache.h"
#include "meta/future/future_value_store.h"
#include "meta/keys/object_key.h"
#include "meta/settings/preference_store.h"
#include "store/record_store.h"
#include "support/fake_clock.h"
#include "support/fake_preference_store.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

namespace {

using namespace miravolt_api;
using testing_support::processPendingEvents;
using testing_support::runTask;

// Drives the service that holds the active item through dispatched actions and checks both its
// memory and the preference store beneath it. An action takes effect when the event loop runs, so
// the tests call processPendingEvents() between a dispatch and its checks. The fixture puts a fake
// store in the place of the global one and gives the old one back at the end. A second service
// built over the same fake store plays a restart of the program.
class PinnedItemsServiceTest : public testing::Test {
protected:
    // previous is declared after preferences, so the fake store is already built when this
    // initializer installs its address.
    PinnedItemsServiceTest() : previous(meta::setPreferencesStore(&preferences)) {}
    // The body runs before the members are destroyed, so the global pointer no longer names the
    // fake store when that goes away.
    ~PinnedItemsServiceTest() override { meta::setPreferencesStore(previous); }

    std::optional<nlohmann::ordered_json> stored(const std::string &key)
    {
        return runTask(preferences.read(key));
    }
    // Parameters are set on every item, which lets a test see them being dropped.
    static meta::PinnedItemPtr item(int id, QString title = {}, std::optional<QString> view = std::nullopt)
    {
        auto pinned = std::make_shared<meta::PinnedItem>();
        pinned->objectKey = meta::objectKeyFor(ObjectType_Asset, {.id = id});
        pinned->title = std::move(title);
        pinned->view = std::move(view);
        pinned->parameters = QStringLiteral("p");
        return pinned;
    }

    testing_support::FakeClock clock;
    testing_support::FakePreferenceStore preferences;
    meta::PreferenceStore *previous;
};

TEST_F(PinnedItemsServiceTest, DamagedStoredItemsLeaveNoActiveItem)
{
    for (const char *text : {R"({"title": 5})", R"("no item")"}) {
        runTask(preferences.write(pages::activeItemKey, wire::parseJsonText(text)));
        pages::PinnedItemsService service;
        const meta::Completion<meta::PinnedItemPtr> loaded = service.activeItemLoaded();
        // The lambda captures nothing and takes the completion as a parameter: a coroutine frame
        // keeps its parameters, whereas captures would die with the temporary lambda.
        EXPECT_FALSE(runTask([](meta::Completion<meta::PinnedItemPtr> done) -> QCoro::Task<meta::PinnedItemPtr> {
            co_return co_await done;
        }(loaded))) << text;
        EXPECT_FALSE(service.activeItem());
    }
}

TEST_F(PinnedItemsServiceTest, ActiveItemLifecycle)
{
    pages::PinnedItemsService service;
    processPendingEvents();
    meta::setItemAsActive.dispatch(item(3, "Inlet Pump 1", QStringLiteral("Documents")));
    processPendingEvents();
    const meta::PinnedItemPtr first = service.activeItem();
    ASSERT_TRUE(first);
    // The same key again without title and view keeps both, drops the parameters.
    meta::setItemAsActive.dispatch(item(3));
    processPendingEvents();
    ASSERT_TRUE(service.activeItem());
    EXPECT_EQ(service.activeItem()->title, "Inlet Pump 1");
    EXPECT_EQ(service.activeItem()->view, QString("Documents"));
    // The second item carried "p" as well, so even parameters given along with a repeated key are
    // dropped.
    EXPECT_FALSE(service.activeItem()->parameters);
    ASSERT_TRUE(stored(pages::activeItemKey));
    EXPECT_EQ((*stored(pages::activeItemKey))["title"], "Inlet Pump 1");

    // Only the active instance is made inactive.
    pages::setItemAsInactive.dispatch(item(3));
    processPendingEvents();
    EXPECT_TRUE(service.activeItem());
    // Passes the service's own pointer. The item(3) above had an equal key but was another object,
    // and that was not enough.
    pages::setItemAsInactive.dispatch(service.activeItem());
    processPendingEvents();
    EXPECT_FALSE(service.activeItem());
    EXPECT_FALSE(stored(pages::activeItemKey));

    // Forgetting the active key, and a cleared session, drop it too.
    meta::setItemAsActive.dispatch(item(4));
    processPendingEvents();
    // Key 5 is not the active one and must leave item 4 in place; the next dispatch names key 4.
    store::forgetPinned.dispatch(meta::RecordKey(meta::RecordType::Object, meta::objectKeyFor(ObjectType_Asset, {.id = 5})));
    processPendingEvents();
    EXPECT_TRUE(service.activeItem());
    store::forgetPinned.dispatch(meta::RecordKey(meta::RecordType::Object, meta::objectKeyFor(ObjectType_Asset, {.id = 4})));
    processPendingEvents();
    EXPECT_FALSE(service.activeItem());

    meta::setItemAsActive.dispatch(item(6));
    // An unrelated preference written beside the active item shows that clearing the session
    // empties more than the service's own key.
    runTask(preferences.write("ShowDisposedAssets", true));
    processPendingEvents();
    meta::clearSessionCache.dispatch();
    processPendingEvents();
    EXPECT_FALSE(service.activeItem());
    EXPECT_FALSE(stored(pages::activeItemKey));
    EXPECT_FALSE(stored("ShowDisposedAssets"));

    // A new start reads nothing back.
    pages::PinnedItemsService restarted;
    processPendingEvents();
    EXPECT_FALSE(restarted.activeItem());
}

TEST_F(PinnedItemsServiceTest, StoredItemIsReadBackAtStart)
{
    {
        // The block ends this service before the next is built, so the item can reach the second
        // one through the store alone.
        pages::PinnedItemsService service;
        meta::setItemAsActive.dispatch(item(3, "Inlet Pump 1"));
        processPendingEvents();
    }
    pages::PinnedItemsService restarted;
    processPendingEvents();
    ASSERT_TRUE(restarted.activeItem());
    EXPECT_EQ(restarted.activeItem()->objectKey.int32value(), 3);
    EXPECT_TRUE(restarted.activeItemLoaded().isCompleted());
}

TEST_F(PinnedItemsServiceTest, AFailingReadCompletesTheLoadWithoutAnActiveItem)
{
    {
        pages::PinnedItemsService service;
        meta::setItemAsActive.dispatch(item(3, "Inlet Pump 1"));
        processPendingEvents();
    }
    // Switched on after the write, so there is a stored item whose read fails. With an empty store
    // the missing active item would look just the same.
    preferences.setReadsFailToDecode(true);
    pages::PinnedItemsService restarted;
    const meta::Completion<meta::PinnedItemPtr> loaded = restarted.activeItemLoaded();
    // The await has to end with a null item: the failure is not thrown at the waiter, nor does it
    // leave it waiting.
    EXPECT_FALSE(runTask([](meta::Completion<meta::PinnedItemPtr> done) -> QCoro::Task<meta::PinnedItemPtr> {
        co_return co_await done;
    }(loaded)));
    EXPECT_TRUE(loaded.isCompleted());
    EXPECT_FALSE(restarted.activeItem());
}

TEST_F(PinnedItemsServiceTest, OfflineTheRecentListChangesOnTheDeviceOnly)
{
    api::SessionDependencies::install({.offlineModeActive = [] { return true; }});
    meta::ScopedFutureValueStore futures;
    pages::PinnedItemsService service;
    processPendingEvents();
    // Seeds a list of one, asset 3, so the pin of asset 4 must give two entries with the new one
    // in front.
    pages::PinnedItemsService::recentItems().replaceState(
        [](const std::optional<pages::RecentItemList> &) { return std::optional(pages::RecentItemList{{item(3)}}); });
    service.setFavouriteTest([](const ObjectKey &) { return false; });

    meta::pinAsRecentlyViewed.dispatch(item(4, "Outlet Pump"));
    processPendingEvents();
    auto list = pages::PinnedItemsService::recentItems().currentState()->value();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->items.size(), 2u);
    EXPECT_EQ(list->items[0]->objectKey.int32value(), 4);
    // Nothing was tried: a failed send would have kept the items for the next one.
    EXPECT_TRUE(service.unsubmittedItems().empty());

    store::forgetPinned.dispatch(meta::RecordKey(meta::RecordType::Object, meta::objectKeyFor(ObjectType_Asset, {.id = 3})));
    processPendingEvents();
    list = pages::PinnedItemsService::recentItems().currentState()->value();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->items.size(), 1u);
    EXPECT_EQ(list->items[0]->objectKey.int32value(), 4);
    // Dependencies are installed for the whole process, so leaving these would put the tests that
    // follow into offline mode.
    api::SessionDependencies::install({});
}

} // namespace
