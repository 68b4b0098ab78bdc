#pragma once

// The delete commands: each deletes one object, or the objects selected in a list, on the
// server after the user has confirmed it, then clears its command record, forgets the object
// in the recent items and closes its page. Online only.

#include "commands/record_command.h"

namespace commands {

RecordCommandPtr newDeleteAssetCommand();
RecordCommandPtr newDeleteAssetCommandForMultiSelection();
RecordCommandPtr newDeleteActionCommand();
RecordCommandPtr newDeleteDefectCommand();
RecordCommandPtr newDeleteRequestCommand();
RecordCommandPtr newDeleteRequestRecordCommandForMultipleSelection();
RecordCommandPtr newDeleteAssetInspectionCommand();
RecordCommandPtr newDeleteContractorCommand();
RecordCommandPtr newDeleteMapViewCommand();
RecordCommandPtr newDeleteStandardInspectionCommand();
RecordCommandPtr newDeleteOrganisationUnitCommand();
RecordCommandPtr newDeleteFunctionCommand();
RecordCommandPtr newDeleteLocationCommand();
RecordCommandPtr newDeleteStandardDefectCommand();
RecordCommandPtr newDeleteStandardActionCommand();
// The deletions in the hierarchy editors and explorers; "delete_code_list" is in
// delete_code_list_command.h.
RecordCommandPtr deleteAssetTypeCommand();
RecordCommandPtr deleteAttributeSetCommand();
RecordCommandPtr deleteActionCategoryCommand();
RecordCommandPtr deleteResourceTypeCommand();
RecordCommandPtr newDeleteUserHierarchyCommand();
RecordCommandPtr deleteUserOrGroupCommand();

} // namespace commands
