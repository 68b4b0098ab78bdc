#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace lists {

// How a list of one select context is sorted: by a column alias ("" for none), ascending or
// descending. Kept on the server as the user preference `storageKey`.
struct SortParameters {
    std::string context;
    std::string column;
    bool ascending = false;

    // "SortParameters(<context>)".
    std::string storageKey() const { return "SortParameters(" + context + ")"; }
    // "<context>(asc)" or "<context>(desc)"; the column takes no part.
    std::string sortKey() const { return context + (ascending ? "(asc)" : "(desc)"); }

    SortParameters changeColumn(std::string newColumn) const { return {context, std::move(newColumn), ascending}; }
    SortParameters toggleSortOrder() const { return {context, column, !ascending}; }

    // {"context", "column", "ascending"}, in that order.
    nlohmann::ordered_json toJson() const;
    // Texts "context" and "column" are required; "ascending" is optional and false when
    // absent. None for anything else.
    static std::optional<SortParameters> fromJson(const nlohmann::ordered_json &json);

    bool operator==(const SortParameters &) const = default;
};

} // namespace lists
