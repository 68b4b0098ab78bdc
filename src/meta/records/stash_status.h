#pragma once

// Why a record is held in the stash, and the operation running on an open record.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace meta {

// The number is the position: what the stash table stores. JSON stores the name.
enum class StashItemStatus {
    NotStashed,
    SavedModifiedForLater,
    PendingNetworkConnectivity,
    BusinessRuleViolationOrServerFailure,
    ChangeConflict,
    CacheUnmodifiedForLater,
    Cleared,
    Deleted,
};

// "NotStashed", "SavedModifiedForLater", …
std::string stashItemStatusName(StashItemStatus status);
// The status of one of the eight names (case-sensitive); none for any other text.
std::optional<StashItemStatus> stashItemStatusFromName(std::string_view name);
// The status of a stored position; none outside 0 … 7.
std::optional<StashItemStatus> stashItemStatusFromIndex(int index);
// "StashItemStatus.NotStashed".
std::string stashItemStatusText(StashItemStatus status);

enum class StashItemOperationStatus { Retrieving, Submitting };

// "Retrieving", "Submitting".
std::string stashItemOperationStatusName(StashItemOperationStatus status);
// "StashItemOperationStatus.Submitting".
std::string stashItemOperationStatusText(StashItemOperationStatus status);

// The operation running on an open record: loading or submitting, with a name for the
// console. Two operations are equal when their statuses are.
struct OpState {
    StashItemOperationStatus status;
    std::string name;

    // {"status": "Submitting", "name": "…"}.
    nlohmann::ordered_json toJson() const;
    // Throws std::invalid_argument for JSON without a known "status" or a text "name".
    static OpState fromJson(const nlohmann::ordered_json &json);
    // "OpState(StashItemOperationStatus.Submitting, save)".
    std::string toString() const;

    friend bool operator==(const OpState &a, const OpState &b) { return a.status == b.status; }
};

} // namespace meta
