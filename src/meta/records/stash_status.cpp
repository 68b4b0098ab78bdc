/*
 * Translates the two status enums to names and back through tables indexed by the enum's number,
 * and builds the JSON and display forms of an operation on top of them. Lookups by name or stored
 * number answer none for unknown input, while reading an operation from JSON throws.
 */
#include "meta/records/stash_status.h"

#include <array>
#include <stdexcept>

namespace meta {

namespace {
// The order must follow the enumerators: position 4 is "ChangeConflict" because ChangeConflict is
// number 4. Reordering one side alone misnames statuses and misreads stored numbers.
constexpr std::array<std::string_view, 8> kStatusNames{
    "NotStashed",     "SavedModifiedForLater",   "PendingNetworkConnectivity", "BusinessRuleViolationOrServerFailure",
    "ChangeConflict", "CacheUnmodifiedForLater", "Cleared",                    "Deleted"};
constexpr std::array<std::string_view, 2> kOperationNames{"Retrieving", "Submitting"};
} // namespace

std::string stashItemStatusName(StashItemStatus status)
{
    // A number outside the table, possible through a cast, throws std::out_of_range here.
    return std::string(kStatusNames.at(std::size_t(status)));
}

std::optional<StashItemStatus> stashItemStatusFromName(std::string_view name)
{
    for (std::size_t i = 0; i < kStatusNames.size(); ++i) {
        if (kStatusNames[i] == name)
            return StashItemStatus(i);
    }
    return std::nullopt;
}

std::optional<StashItemStatus> stashItemStatusFromIndex(int index)
{
    // Checked before the cast: -1 and 8 give none, 7 gives Deleted.
    if (index < 0 || index >= int(kStatusNames.size()))
        return std::nullopt;
    return StashItemStatus(index);
}

std::string stashItemStatusText(StashItemStatus status)
{
    return "StashItemStatus." + stashItemStatusName(status);
}

std::string stashItemOperationStatusName(StashItemOperationStatus status)
{
    return std::string(kOperationNames.at(std::size_t(status)));
}

std::string stashItemOperationStatusText(StashItemOperationStatus status)
{
    return "StashItemOperationStatus." + stashItemOperationStatusName(status);
}

nlohmann::ordered_json OpState::toJson() const
{
    return {{"status", stashItemOperationStatusName(status)}, {"name", name}};
}

OpState OpState::fromJson(const nlohmann::ordered_json &json)
{
    if (!json.is_object())
        throw std::invalid_argument("an operation is no JSON object");
    const auto status = json.find("status");
    const auto name = json.find("name");
    if (status == json.end() || !status->is_string())
        throw std::invalid_argument("an operation without a status");
    if (name == json.end() || !name->is_string())
        throw std::invalid_argument("an operation without a name");
    const auto text = status->get<std::string>();
    // The match is exact, so "submitting" in lower case falls through to the throw.
    for (std::size_t i = 0; i < kOperationNames.size(); ++i) {
        if (kOperationNames[i] == text)
            return OpState{StashItemOperationStatus(i), name->get<std::string>()};
    }
    throw std::invalid_argument("unknown operation status " + text);
}

std::string OpState::toString() const
{
    return "OpState(" + stashItemOperationStatusText(status) + ", " + name + ")";
}

} // namespace meta
