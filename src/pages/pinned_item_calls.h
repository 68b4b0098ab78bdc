#pragma once

// The calls of the user's server history behind the recent list.

#include "meta/keys/pinned_item.h"
#include "meta/results/result.h"

#include <QCoroTask>

#include <vector>

namespace pages {

// GetHistoryItems of the recently viewed items: the items with a last use and a key, newest
// first; not found "user history returned no results" for an answer without a value.
QCoro::Task<meta::Result<std::vector<meta::PinnedItemPtr>>> loadRecentItems();

// UpdateHistoryItems with the items of existing objects among `items`; true when sent (also
// when nothing was left to send).
QCoro::Task<bool> submitRecentItems(std::vector<meta::PinnedItemPtr> items);

// RemoveHistoryItems of the one key; the result is not used.
QCoro::Task<void> removeFromHistory(miravolt_api::ObjectKey key);

} // namespace pages
