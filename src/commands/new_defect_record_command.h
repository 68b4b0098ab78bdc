#pragma once

// "New Defect" on an asset and on an asset inspection: the user picks the standard defect
// among those of the asset's type (and, when it names a default standard action, whether to
// create that too); the defect is created in one call and opened, or offline built locally
// and opened unsaved.

#include "commands/record_command.h"

#include "miravolt_software/api_v4/defect.pb.h"

#include <QCoroTask>

#include <string>

namespace commands {

RecordCommandPtr newDefectForAssetRecordCommand();
RecordCommandPtr newDefectForAssetInspectionRecordCommand();

// The defect made offline under a parent of `type` (Asset or AssetInspection) whose entity is
// the JSON text `rawSource`, for the form's command. Throws "Unsupported Object Type" for
// another type and the parse error of a text that does not read.
QCoro::Task<miravolt_api::DefectEntity> createDefectEntity(miravolt_api::ObjectType type, std::string rawSource,
                                                           FormState form);

} // namespace commands
