#pragma once

// The two view commands of an asset that open its inspection history in a list page: its
// condition histories and its defect inspections. Offered against servers older than 4.3.10;
// they send nothing.

#include "commands/record_command.h"

namespace commands {

RecordCommandPtr newListConditionInspectionsCommand();
RecordCommandPtr newListDefectInspectionsCommand();

} // namespace commands
