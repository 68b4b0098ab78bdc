#pragma once

// Three small commands that hand one thing to another system or switch one thing in the
// client: "Send Action To F1" (an action to the finance system, through the server), "Write to
// User Interface" (the selected assets' ids to the extension service) and, for developers,
// "Toggle network connectivity" (the client's use of the network off and on).

#include "commands/record_command.h"

namespace commands {

RecordCommandPtr newSendActionToF1Command();
RecordCommandPtr newWriteToUserInterfaceCommand();
RecordCommandPtr newToggleNetworkConnectivity();

} // namespace commands
