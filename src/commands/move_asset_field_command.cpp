// The guard of the field ParentID of Asset records: save other changes first.
#include "commands/field_guard_commands.h"
#include "commands/field_command.h"
#include "commands/intent_to_change.h"

namespace commands {

FieldCommand newMoveAssetFieldCommand()
{
    return FieldCommand(intent_to_change::guardFields("move_asset", "Move", miravolt_api::ObjectType_Asset, "ParentID",
                                                      intent_to_change::staffHierarchyFieldEditable,
                                                      "You must save your changes before moving an Asset"));
}

} // namespace commands
