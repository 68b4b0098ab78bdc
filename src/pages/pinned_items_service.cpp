#include "pages/pinned_items_service.h"

#include "pages/pinned_item_forms.h"

#include "meta/future/clear_session_cache.h"
#include "meta/log/console.h"
#include "meta/settings/preference_store.h"
#include "record/current_object.h"
#include "store/record_store.h"
#include "wire/forms/message_equality.h"

namespace pages {

const meta::Action<meta::PinnedItemPtr> setItemAsInactive("setItemAsInactive");

PinnedItemsService::PinnedItemsService()
{
    on(meta::setItemAsActive, [this](const meta::PinnedItemPtr &item) { return activate(item); });
    on(setItemAsInactive, [this](const meta::PinnedItemPtr &item) { return deactivate(item); });
    on(store::forgetPinned, [this](const meta::RecordKey &key) { return forget(key); });
    on(meta::clearSessionCache, [this] { return clearSession(); });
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
    m_loaded.complete(meta::PinnedItemPtr(m_active));
}

QCoro::Task<void> PinnedItemsService::activate(meta::PinnedItemPtr item)
{
    if (!item)
        co_return;
    if (m_active && wire::messagesEqual(m_active->objectKey, item->objectKey)) {
        auto merged = std::make_shared<meta::PinnedItem>();
        merged->objectKey = item->objectKey;
        merged->title = item->title.isEmpty() ? m_active->title : item->title;
        merged->view = item->view ? item->view : m_active->view;
        item = merged;
    }
    m_active = item;
    const nlohmann::ordered_json json = pinnedItemToJson(*item);
    co_await meta::preferencesStore().write(activeItemKey, json);
}

QCoro::Task<void> PinnedItemsService::deactivate(meta::PinnedItemPtr item)
{
    if (item && item == m_active)
        co_await dropActive();
}

QCoro::Task<void> PinnedItemsService::forget(meta::RecordKey key)
{
    if (m_active && wire::messagesEqual(m_active->objectKey, key.objectKey()))
        co_await dropActive();
}

QCoro::Task<void> PinnedItemsService::clearSession()
{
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
    static PinnedItemsService *service = new PinnedItemsService();
    return *service;
}

} // namespace pages
