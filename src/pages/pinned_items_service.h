#pragma once

// The active item: the one item the user is looking at now, kept on this device under
// "active_item" so that the next start can reopen it. The service answers the actions other
// libraries fire (setItemAsActive, setItemAsInactive, forgetPinned, clearSessionCache).

#include "meta/keys/pinned_item.h"
#include "meta/keys/record_key.h"
#include "meta/runtime/async.h"
#include "meta/runtime/store.h"

#include <QCoroTask>

namespace pages {

inline constexpr const char *activeItemKey = "active_item";

// Makes the item inactive when it is the active item instance.
extern const meta::Action<meta::PinnedItemPtr> setItemAsInactive;

class PinnedItemsService final : public meta::StoreBase {
    Q_OBJECT
public:
    // Starts reading the stored active item.
    PinnedItemsService();

    const meta::PinnedItemPtr &activeItem() const { return m_active; }
    // Completes once the stored active item has been read (or could not be), with it or null.
    meta::Completion<meta::PinnedItemPtr> activeItemLoaded() const { return m_loaded; }

private:
    QCoro::Task<void> load();
    QCoro::Task<void> activate(meta::PinnedItemPtr item);
    QCoro::Task<void> deactivate(meta::PinnedItemPtr item);
    QCoro::Task<void> forget(meta::RecordKey key);
    QCoro::Task<void> clearSession();
    QCoro::Task<void> dropActive();

    meta::PinnedItemPtr m_active;
    meta::Completion<meta::PinnedItemPtr> m_loaded;
};

// The service of the run, created on first use.
PinnedItemsService &pinnedItemStore();

} // namespace pages
