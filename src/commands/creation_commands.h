#pragma once

// The commands that create objects: an asset, an asset type, the three standard items of an
// asset type, an attribute set, the resource types of the resource explorer, a condition
// inspection and a map view through a form of their own, and the accounts of the accounts
// explorer. Each factory lives in its own file (named after the command) and builds a new
// command at every call.

#include "commands/record_command.h"

#include <QCoroTask>

#include <cstdint>
#include <string>

class QObject;

namespace commands {

// new_asset_record_command
RecordCommandPtr newAssetCommand();
// The page of the asset `id`, titled `title`; the asset replacement and split commands use it
// too.
QCoro::Task<void> showAsset(QObject *context, std::string title, std::int32_t id);

// new_asset_type_record_command, new_standard_action_record_command,
// new_standard_defect_record_command, new_standard_inspection_record_command
RecordCommandPtr newAssetTypeCommand();
RecordCommandPtr newStandardActionRecordCommand();
RecordCommandPtr newStandardDefectRecordCommand();
RecordCommandPtr newStandardInspectionRecordCommand();

// new_attribute_set_command
RecordCommandPtr newAttributeSetCommand();

// new_resource_type_command: hidden, run by id from the resource explorer's action bar.
RecordCommandPtr newContractorCommand();
RecordCommandPtr newMaterialCommand();
RecordCommandPtr newEquipmentCommand();
RecordCommandPtr newLabourCommand();
RecordCommandPtr newTopLevelMaterialCommand();
RecordCommandPtr newTopLevelEquipmentCommand();
RecordCommandPtr newTopLevelLabourCommand();

// new_condition_inspection_record_command, new_map_view_command
RecordCommandPtr newConditionInspectionCommand();
RecordCommandPtr newMapViewRecordCommand();

// new_user_account_command, new_group_account_command: hidden, run by id from the accounts
// explorer's action bar.
RecordCommandPtr newUserCommand();
RecordCommandPtr newGroupCommand();

} // namespace commands
