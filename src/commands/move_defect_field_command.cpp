// The guard of the field AssetID of Defect records: save other changes first.
#include "commands/field_guard_commands.h"
#include "commands/field_command.h"
#include "commands/intent_to_change.h"

namespace commands {

FieldCommand newMoveDefectCommand()
{
    return FieldCommand(intent_to_change::guardFields("move_defect", "Move", miravolt_api::ObjectType_Defect, "AssetID",
                                                      intent_to_change::hierarchyFieldEditable,
                                                      "You must save your changes before moving an Defect"));
}

} // namespace commands
