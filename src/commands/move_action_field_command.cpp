// The guard of the field AssetID of Action records: save other changes first.
#include "commands/field_guard_commands.h"
#include "commands/field_command.h"
#include "commands/intent_to_change.h"

namespace commands {

FieldCommand newMoveActionCommand()
{
    return FieldCommand(intent_to_change::guardFields("move_action", "Move", miravolt_api::ObjectType_Action, "AssetID",
                                                      intent_to_change::hierarchyFieldEditable,
                                                      "You must save your changes before moving an Action"));
}

} // namespace commands
