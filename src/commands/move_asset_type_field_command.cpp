// The guard of the field ParentID of AssetType records: save other changes first.
#include "commands/field_guard_commands.h"
#include "commands/field_command.h"
#include "commands/intent_to_change.h"

namespace commands {

FieldCommand newMoveAssetTypeFieldCommand()
{
    return FieldCommand(intent_to_change::guardFields("move_asset_type", "Move", miravolt_api::ObjectType_AssetType, "ParentID",
                                                      intent_to_change::staffHierarchyFieldEditable,
                                                      "You must save your changes before moving an Asset Type"));
}

} // namespace commands
