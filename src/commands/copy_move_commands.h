#pragma once

// The copies and moves of the register's objects (assets, asset types, locations, functions,
// organisation units, standard inspections and defects, resource types, attribute sets, action
// categories, defects) to a destination picked in the hierarchy picker, and the order of a user
// hierarchy's nodes among their siblings.

#include "commands/record_command.h"

namespace commands {

// copy_commands
RecordCommandPtr newCopyAssetRecordCommand();
RecordCommandPtr newCopyAssetRecordCommandForMultipleSelection();
RecordCommandPtr newCopyAssetTypeRecordCommand();
RecordCommandPtr newCopyLocationSetCommand();
RecordCommandPtr newCopyFunctionCommand();
RecordCommandPtr newCopyOrganisationUnitCommand();
RecordCommandPtr copyStandardInspectionCommand();
RecordCommandPtr copyStandardDefectCommand();
RecordCommandPtr copyResourceTypeCommand();
RecordCommandPtr copyAttributeSetCommand();
RecordCommandPtr copyActionCategoryCommand();

// move_commands
RecordCommandPtr newMoveAssetRecordCommand();
RecordCommandPtr newMoveAssetRecordCommandForMultiSelection();
RecordCommandPtr newMoveAssetTypeRecordCommand();
RecordCommandPtr newMoveLocationRecordCommand();
RecordCommandPtr newMoveFunctionRecordCommand();
RecordCommandPtr newMoveOrganisationUnitRecordCommand();
RecordCommandPtr moveStandardInspectionCommand();
RecordCommandPtr moveStandardDefectCommand();
RecordCommandPtr moveResourceTypeCommand();
RecordCommandPtr moveActionCategoryCommand();
RecordCommandPtr moveDefectCommand();

// hierarchy_order_commands
RecordCommandPtr newMoveHierarchyRecordUpCommand();
RecordCommandPtr newMoveHierarchyRecordDownCommand();

} // namespace commands
