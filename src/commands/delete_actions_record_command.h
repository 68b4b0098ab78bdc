#pragma once

// Delete the actions selected in a list of actions, after warning about actions at request
// approval and master actions, whose facts the list's own rows carry.

#include "commands/record_command.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace miravolt_api {
class RecordSet;
}

namespace commands {

RecordCommandPtr deleteActionsCommand();

// The two warnings' lists of action names ("Action Reference ID", two line breaks after each).
struct ActionDeletionWarnings {
    std::string approval;
    std::string master;
};

// The warnings for the selected action ids over the list's rows; none when no row names a
// selected id or the rows have no "__Lock" column (nothing is then deleted).
std::optional<ActionDeletionWarnings> actionDeletionWarnings(const miravolt_api::RecordSet &rows,
                                                             const std::vector<std::int32_t> &ids);

} // namespace commands
