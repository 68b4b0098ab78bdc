#pragma once

// "New Asset Inspection" on an asset: the user picks the standard inspection among those of
// the asset's type, and the new inspection opens unsaved under the asset, to be saved from its
// page. Nothing is sent and no command record is kept.

#include "commands/record_command.h"

namespace miravolt_api {
class AssetInspectionEntity;
}

namespace commands {

RecordCommandPtr newAssetInspectionRecordCommand();

// The parent of the new inspection: the asset the command was started on (`commandKey`'s
// object), by its timestamp when it was made offline, else by the entity's AssetID.
miravolt_api::ObjectKey getParentObjectKey(const meta::RecordKey &commandKey,
                                           const miravolt_api::AssetInspectionEntity &entity);

} // namespace commands
