#pragma once

// The forms of a pinned item: the JSON kept on the device as the active item, the history
// item the profile service keeps, the order of the recent list, whether an item may be
// offered, and the item a deep link names. Widget-free.

#include "meta/keys/pinned_item.h"
#include "miravolt_software/api_v4/profile.pb.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>
#include <vector>

namespace pages {

// The last use of an item: its own, else now on the clock in force (also for a time before
// 1970-01-01 00:00:01 UTC).
google::protobuf::Timestamp lastUsedOf(const meta::PinnedItem &item);

// {"title", "view", "parameters", "objectKey", "lastUsed"} in that order, nulls written; the
// key and the time in their tag-keyed forms.
nlohmann::ordered_json pinnedItemToJson(const meta::PinnedItem &item);
// None for anything but exactly that form (outside input: never throws).
std::optional<meta::PinnedItem> pinnedItemFromJson(const nlohmann::ordered_json &json);

// The history item sent for an item: "" as description without a title, parameters only when
// not empty, no order and no icon.
miravolt_api::UserHistoryItem historyItemOf(const meta::PinnedItem &item);
// An item read back: no view, "" parameters when unset.
meta::PinnedItem pinnedItemFromHistory(const miravolt_api::UserHistoryItem &history);

// Newest first by the whole seconds of the last use.
void sortByLastUsed(std::vector<meta::PinnedItemPtr> &items);

struct ItemAvailability {
    bool requestMode = false;
    bool assetInspections = false;
    bool pinnedMapViews = false;
    // The server's API is 4.0.2 or newer.
    bool filtersPinned = false;
};
// What the settings and the server allow now.
ItemAvailability currentItemAvailability();
bool isItemAvailable(const meta::PinnedItem &item, const ItemAvailability &availability);

// The item of a deep link to an existing object, titled with the key's text; none for any
// other text.
std::optional<meta::PinnedItem> tryParseDeepLinkAsPinnedItem(std::string_view text);

} // namespace pages
