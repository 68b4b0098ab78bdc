#pragma once

// "New Diary": a diary note added to an action through the new-diary form, in a dialog as
// large as the window that a tap outside does not close.

#include "commands/record_command.h"

namespace commands {

RecordCommandPtr newAddDiaryCommand();

} // namespace commands
