/*
 * Keeps the recent list and the active item, and answers the actions that change them. Pinning
 * changes the cached recent list at once and then sends the item to the server; items that could
 * not be sent wait in a queue for a later pin. The active item is held in memory and mirrored in
 * the preferences store, from which it is read when the service is constructed. Clearing the
 * session empties both the cached list and the active item.
 */
#include "pages/pinned_items_service.h"

#include "pages/favourite_item.h"
#include "pages/pinned_item_calls.h"
#include "pages/pinned_item_forms.h"

#include "meta/runtime/clock.h"
#include "record/offline_data.h"

#include "meta/future/clear_session_cache.h"
#include "meta/keys/object_key.h"
#include "meta/log/console.h"
#include "meta/settings/preference_store.h"
#include "record/current_object.h"
#include "store/record_store.h"
#include "wire/forms/message_equality.h"

namespace pages {

const meta::Action<meta::PinnedItemPtr> setItemAsInactive("setItemAsInactive");

namespace {

// The same object: its type and whichever id member it carries (a string-keyed item never
// stands for another one of its type).
bool sameObject(const miravolt_api::ObjectKey &a, const miravolt_api::ObjectKey &b)
{
    return wire::messagesEqual(a, b);
}

// Whether the key can be in the user's history on the server: that holds existing objects
// only, never a new object's key nor the list of ids ("[]", "[3, 4]") that keys a command
// form over a multiple selection.
bool inServerHistory(const miravolt_api::ObjectKey &key)
{
    return meta::isExistingItem(key) && !key.stringvalue().starts_with('[');
}

} // namespace

std::string RecentItemList::toString() const
{
    return "RecentItemList(" + std::to_string(items.size()) + " items)";
}

// Each caller makes its own handle and relies on the shared key to reach the same cached list, so
// the key must stay the same for all of them.
meta::FutureValue<RecentItemList> PinnedItemsService::recentItems()
{
    const meta::FutureValueLoader<RecentItemList> loader =
        [](std::optional<RecentItemList>) -> QCoro::Task<meta::Result<RecentItemList>> {
        const meta::Result<std::vector<meta::PinnedItemPtr>> loaded = co_await loadRecentItems();
        if (loaded.isFailure())
            co_return meta::Result<RecentItemList>(loaded.error());
        co_return meta::Result<RecentItemList>::success(RecentItemList{*loaded.value()});
    };
    return meta::FutureValue<RecentItemList>("user_history_items", loader, std::chrono::seconds(600),
                                             meta::PersistValue::InMemory);
}

void PinnedItemsService::setFavouriteTest(std::function<bool(const miravolt_api::ObjectKey &)> isFavourite)
{
    // An empty function brings back the check against the favourites model, which pin() falls back
    // on.
    m_isFavourite = std::move(isFavourite);
}

PinnedItemsService::PinnedItemsService()
{
    // The handlers capture `this`, which stays valid because the service made by pinnedItemStore()
    // is never deleted.
    on(meta::pinAsRecentlyViewed, [this](const meta::PinnedItemPtr &item) { return pin(item); });
    on(meta::setItemAsActive, [this](const meta::PinnedItemPtr &item) { return activate(item); });
    on(setItemAsInactive, [this](const meta::PinnedItemPtr &item) { return deactivate(item); });
    on(store::forgetPinned, [this](const meta::RecordKey &key) { return forget(key); });
    on(meta::clearSessionCache, [this] { return clearSession(); });
    // The task is not awaited: it starts here and may finish after the constructor has returned.
    // Until m_loaded completes, the stored active item may not be in place yet.
    load();
}

QCoro::Task<void> PinnedItemsService::load()
{
    const std::optional<nlohmann::ordered_json> stored = co_await meta::preferencesStore().read(activeItemKey);
    if (stored) {
        if (std::optional<meta::PinnedItem> item = pinnedItemFromJson(*stored))
            m_active = std::make_shared<const meta::PinnedItem>(std::move(*item));
        else
            // The stored text is not quoted: it may name what the user worked on.
            meta::consolePrint("the stored active item does not read and is dropped");
    }
    // Reached also when nothing was stored or the stored item did not read, so waiters are
    // released in those cases too.
    m_loaded.complete(meta::PinnedItemPtr(m_active));
}

QCoro::Task<void> PinnedItemsService::pin(meta::PinnedItemPtr item)
{
    if (!item || item->objectKey.has_timestampvalue())
        co_return;
    if (m_isFavourite ? m_isFavourite(item->objectKey) : favouritesModel().checkIfFavoriteView(item->objectKey))
        co_return;
    if (!item->lastUsed) {
        // An item is used when it is pinned, not when it is sent.
        auto stamped = std::make_shared<meta::PinnedItem>(*item);
        // Items are const behind their pointer, so the time goes on a copy. Without a fixed time,
        // lastUsedOf would read the clock at every sort and the item would keep rising to the
        // front.
        stamped->lastUsed = meta::clock().now();
        item = stamped;
    }
    const meta::FutureValue<RecentItemList> recent = recentItems();
    std::optional<RecentItemList> list = recent.currentState()->value();
    // Only a missing list is waited for; one already in the cache is used directly.
    if (!list) {
        const meta::FutureValueStatePtr<RecentItemList> next = co_await recent.stateWithValue();
        list = next->value();
    }
    if (!list) {
        // Without a list to change, the item is queued and goes out with the next submission.
        m_unsubmitted.push_back(item);
        co_return;
    }
    // Taking out the earlier entry first keeps one entry per object: pinning B on [A, B, C] gives
    // [B, A, C] when B now has the latest time.
    std::erase_if(list->items, [&](const meta::PinnedItemPtr &held) { return sameObject(held->objectKey, item->objectKey); });
    list->items.insert(list->items.begin(), item);
    sortByLastUsed(list->items);
    const RecentItemList shown = *list;
    // There is no co_await between reading the list and replacing it, so another handler on the
    // same event loop cannot change it in between and have its change overwritten.
    recent.replaceState([shown](const std::optional<RecentItemList> &) { return std::optional<RecentItemList>(shown); });
    co_await submitChanges(item);
}

QCoro::Task<void> PinnedItemsService::submitChanges(meta::PinnedItemPtr item)
{
    // Offline the queue is left as it is, to go out with a later submission.
    if (record::offlineModeActive())
        co_return;
    std::vector<meta::PinnedItemPtr> items{item};
    items.insert(items.end(), m_unsubmitted.begin(), m_unsubmitted.end());
    sortByLastUsed(items);
    m_unsubmitted.clear();
    const bool sent = co_await submitRecentItems(items);
    if (!sent)
        m_unsubmitted = items;
}

QCoro::Task<void> PinnedItemsService::activate(meta::PinnedItemPtr item)
{
    if (!item)
        co_return;
    // Activating the active object again fills the gaps of the new item: if it comes without a
    // title and the active one is called "Pump", "Pump" is kept, and likewise for the view.
    if (m_active && wire::messagesEqual(m_active->objectKey, item->objectKey)) {
        auto merged = std::make_shared<meta::PinnedItem>();
        merged->objectKey = item->objectKey;
        merged->title = item->title.isEmpty() ? m_active->title : item->title;
        merged->view = item->view ? item->view : m_active->view;
        item = merged;
    }
    // Memory is set before the write is awaited, so readers see the new item while the store is
    // still busy.
    m_active = item;
    const nlohmann::ordered_json json = pinnedItemToJson(*item);
    co_await meta::preferencesStore().write(activeItemKey, json);
}

QCoro::Task<void> PinnedItemsService::deactivate(meta::PinnedItemPtr item)
{
    // Pointers are compared, not keys: a late call for an item that has since been replaced leaves
    // the newer one active.
    if (item && item == m_active)
        co_await dropActive();
}

QCoro::Task<void> PinnedItemsService::forget(meta::RecordKey key)
{
    if (m_active && sameObject(m_active->objectKey, key.objectKey()))
        co_await dropActive();
    const meta::FutureValue<RecentItemList> recent = recentItems();
    std::optional<RecentItemList> list = recent.currentState()->value();
    if (!list)
        co_return;
    std::erase_if(list->items, [&](const meta::PinnedItemPtr &held) { return sameObject(held->objectKey, key.objectKey()); });
    const RecentItemList kept = *list;
    recent.replaceState([kept](const std::optional<RecentItemList> &) { return std::optional<RecentItemList>(kept); });
    // The cached list has already changed at this point, so the item disappears without waiting
    // for the server.
    if (!record::offlineModeActive() && inServerHistory(key.objectKey()))
        co_await removeFromHistory(key.objectKey());
}

QCoro::Task<void> PinnedItemsService::clearSession()
{
    // An empty list is still a value, so a following pin can build on it without waiting for a
    // load.
    recentItems().replaceState([](const std::optional<RecentItemList> &) { return std::optional<RecentItemList>(RecentItemList{}); });
    co_await dropActive();
    for (const char *switchKey : {"ShowCompletedDefects", "ShowCompletedActions", "ShowDisposedAssets", "ShowCompletedRequests"})
        co_await meta::preferencesStore().remove(switchKey);
    record::currentObjectPage().blur();
    record::currentHierarchyFocus().blur();
}

QCoro::Task<void> PinnedItemsService::dropActive()
{
    m_active.reset();
    co_await meta::preferencesStore().remove(activeItemKey);
}

PinnedItemsService &pinnedItemStore()
{
    // Created on first use and deliberately not deleted, so no destructor runs during static
    // shutdown, when objects it depends on may already be gone.
    static PinnedItemsService *service = new PinnedItemsService();
    return *service;
}

} // namespace pages

#include "moc_pinned_items_service.cpp"
