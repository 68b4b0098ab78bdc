#pragma once

// "Copy Down": chosen field values of an asset or asset type pushed down to the objects below
// it. The server names the fields that can be copied down; the user ticks some, and their
// names go back to the server, which does the copying. The prepare step makes both calls
// itself, so no command record is kept.

#include "commands/record_command.h"

namespace commands {

RecordCommandPtr newCopyDownCommand();

} // namespace commands
