#pragma once

// Copy and Move of the selected actions to an asset picked in the asset hierarchy.

#include "commands/record_command.h"

#include "miravolt_software/api_v4/value.pb.h"

#include <vector>

class QObject;

namespace commands {

// action_copy_move_commands
RecordCommandPtr copyActionsRecordCommand();
RecordCommandPtr moveActionsRecordCommand();

namespace copy_move {

// The selected action keys of the selection provided above `context`, without repeats, in
// selection order; keys of other types are left out.
std::vector<miravolt_api::ObjectKey> selectedActionKeys(QObject *context);

} // namespace copy_move

} // namespace commands
