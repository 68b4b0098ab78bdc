#pragma once

// The five unrelate commands: each breaks the relations between the record it runs on and
// the objects selected in the record's related-objects tab of one type. Online only.

#include "commands/record_command.h"

namespace commands {

RecordCommandPtr newUnrelateDefectToActionCommand();
RecordCommandPtr newUnrelateRequestToActionCommand();
RecordCommandPtr newUnrelateActionToDefectCommand();
RecordCommandPtr newUnrelateActionToRequestCommand();
RecordCommandPtr newUnrelateRequestToAssetInspection();

} // namespace commands
