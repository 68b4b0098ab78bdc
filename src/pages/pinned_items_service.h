#pragma once

// The pinned items: the recent list (the user's history on the server, held in memory as the
// future value "user_history_items") and the active item, the one item the user is looking at
// now, kept on this device under "active_item" so that the next start can reopen it. The
// service answers the actions other libraries fire (pinAsRecentlyViewed, setItemAsActive,
// setItemAsInactive, forgetPinned, clearSessionCache).

#include "meta/future/future_value.h"
#include "meta/keys/pinned_item.h"
#include "meta/keys/record_key.h"
#include "meta/runtime/async.h"
#include "meta/runtime/store.h"

#include <QCoroTask>

namespace pages {

inline constexpr const char *activeItemKey = "active_item";

// Makes the item inactive when it is the active item instance.
extern const meta::Action<meta::PinnedItemPtr> setItemAsInactive;

// The recent list, newest first.
struct RecentItemList {
    std::vector<meta::PinnedItemPtr> items;
    // "RecentItemList(<n> items)".
    std::string toString() const;
};

class PinnedItemsService final : public meta::StoreBase {
    Q_OBJECT
public:
    // Starts reading the stored active item.
    PinnedItemsService();

    const meta::PinnedItemPtr &activeItem() const { return m_active; }
    // The recent list of the server, 600 s old at most.
    static meta::FutureValue<RecentItemList> recentItems();
    // Items pinned while no recent list was at hand, or whose recording failed.
    const std::vector<meta::PinnedItemPtr> &unsubmittedItems() const { return m_unsubmitted; }
    // Whether a key is one of the user's favourites (default: the favourites model's answer).
    void setFavouriteTest(std::function<bool(const miravolt_api::ObjectKey &)> isFavourite);
    // Completes once the stored active item has been read (or could not be), with it or null.
    meta::Completion<meta::PinnedItemPtr> activeItemLoaded() const { return m_loaded; }

private:
    QCoro::Task<void> load();
    QCoro::Task<void> pin(meta::PinnedItemPtr item);
    QCoro::Task<void> submitChanges(meta::PinnedItemPtr item);
    QCoro::Task<void> activate(meta::PinnedItemPtr item);
    QCoro::Task<void> deactivate(meta::PinnedItemPtr item);
    QCoro::Task<void> forget(meta::RecordKey key);
    QCoro::Task<void> clearSession();
    QCoro::Task<void> dropActive();

    meta::PinnedItemPtr m_active;
    std::vector<meta::PinnedItemPtr> m_unsubmitted;
    std::function<bool(const miravolt_api::ObjectKey &)> m_isFavourite;
    meta::Completion<meta::PinnedItemPtr> m_loaded;
};

// The service of the run, created on first use.
PinnedItemsService &pinnedItemStore();

} // namespace pages
