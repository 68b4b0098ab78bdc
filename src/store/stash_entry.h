#pragma once

// One entry of a stash list, and the test for a record whose load failed.

#include "meta/keys/record_key.h"
#include "meta/records/record_state.h"
#include "meta/records/stash_status.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace store {

struct StashEntryInfo {
    meta::RecordKey recordKey;
    std::optional<std::string> title;
    // Made while working offline (the stash table sets it).
    std::optional<bool> isDataOffline;
    meta::StashItemStatus status = meta::StashItemStatus::NotStashed;
    std::optional<meta::StashItemOperationStatus> opStatus;

    // Reads {"recordKey", "status", "opStatus", "title", "isDataOffline", "lastEdit",
    // "createdAt"}; the times must be null or time stamps and are not kept. Throws
    // std::invalid_argument for a missing record key or status, an unknown status or
    // operation name, a title or flag of the wrong type, or a malformed time.
    static StashEntryInfo fromJson(const nlohmann::ordered_json &json);
};

// Whether the state's result is a general loading failure (time-out, cancelled, not
// authenticated, service unavailable, invalid response).
bool loadFailed(const meta::RecordState &state);

} // namespace store
