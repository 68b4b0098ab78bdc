/*
 * Covers the two process-wide preference stores and the fake store that other tests can lean on.
 * The secure store can be swapped for a local one and must stay apart from the ordinary store. The
 * fake can fail to decode on request and can hold writes back, so that a test decides in which
 * order they land. runTask waits for an operation to end, while startTask leaves it pending.
 */
#include "meta/settings/in_memory_preference_store.h"

#include "meta/log/console.h"
#include "support/fake_preference_store.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using testing_support::FakePreferenceStore;
using testing_support::processPendingEvents;
using testing_support::runTask;
using testing_support::startTask;
using Json = nlohmann::ordered_json;

namespace {

TEST(PreferenceStoreTest, TheSecureStoreIsOneOfItsOwnAndForgetsRemovedKeys)
{
    meta::InMemoryPreferenceStore store;
    ASSERT_EQ(meta::setSecurePreferencesStore(&store), nullptr);
    EXPECT_EQ(&meta::securePreferencesStore(), &store);
    EXPECT_NE(&meta::preferencesStore(), &store);

    // The same key gets a different value in each store, so a mix-up between them would show.
    runTask(meta::securePreferencesStore().write("k", Json{{"a", 1}}));
    runTask(meta::preferencesStore().write("k", Json(2)));
    EXPECT_EQ(runTask(meta::securePreferencesStore().read("k")), Json({{"a", 1}}));
    runTask(meta::securePreferencesStore().remove("k"));
    EXPECT_EQ(runTask(meta::securePreferencesStore().read("k")), std::nullopt);
    EXPECT_EQ(runTask(meta::preferencesStore().read("k")), Json(2));
    // The ordinary store outlives this test, so the key is taken out again.
    runTask(meta::preferencesStore().remove("k"));

    // The installed store is a local and must be taken out before it is destroyed; the call hands
    // back the one it replaces.
    EXPECT_EQ(meta::setSecurePreferencesStore(nullptr), &store);
    EXPECT_NE(&meta::securePreferencesStore(), &store);
}

TEST(FakePreferenceStoreTest, ReadsThatFailToDecodeAnswerNothingAndNameOnlyTheKey)
{
    FakePreferenceStore store;
    store.setText("__SESSION__", R"({"accessToken":"token-value"})");
    meta::ConsoleCapture console;
    store.setReadsFailToDecode(true);
    EXPECT_EQ(runTask(store.read("__SESSION__")), std::nullopt);
    EXPECT_TRUE(console.contains("preferences: cannot decode the value under __SESSION__"));
    EXPECT_FALSE(console.contains("token-value"));

    store.setReadsFailToDecode(false);
    EXPECT_EQ(runTask(store.read("__SESSION__")), Json({{"accessToken", "token-value"}}));
    EXPECT_EQ(runTask(store.read("other")), std::nullopt);
    // The failed read and the read of a missing key count too: 1 + 1 + 1.
    EXPECT_EQ(store.readCount(), 3);
}

TEST(FakePreferenceStoreTest, HeldWritesLandWhenReleasedSoAnOlderOneCanLandLast)
{
    FakePreferenceStore store;
    store.setHoldWrites(true);
    auto older = startTask(store.write("k", Json("older")));
    auto newer = startTask(store.write("k", Json("newer")));
    ASSERT_EQ(store.heldWrites(), 2u);
    EXPECT_EQ(store.text("k"), std::nullopt);

    // Held writes are numbered in the order they were started, so 1 is the newer one and 0 stays
    // held.
    store.releaseWrite(1);
    processPendingEvents();
    EXPECT_EQ(store.value("k"), Json("newer"));
    EXPECT_TRUE(newer.isDone());
    EXPECT_FALSE(older.isDone());
    store.releaseAll();
    processPendingEvents();
    // The older write lands last and overwrites the newer value, the very order a caller may have
    // to guard against.
    EXPECT_EQ(store.value("k"), Json("older"));
    EXPECT_TRUE(older.isDone());
    EXPECT_EQ(store.writeCount(), 2);

    store.setHoldWrites(false);
    runTask(store.write("k", Json("at once")));
    EXPECT_EQ(store.value("k"), Json("at once"));
}

} // namespace
