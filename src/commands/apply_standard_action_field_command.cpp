// The guard of the field StdActionID of Action records: save other changes first.
#include "commands/field_guard_commands.h"
#include "commands/field_command.h"
#include "commands/intent_to_change.h"

namespace commands {

FieldCommand newApplyStandardActionCommand()
{
    return FieldCommand(intent_to_change::guardFields("apply_standard_action", "Apply Standard Action", miravolt_api::ObjectType_Action, "StdActionID",
                                                      intent_to_change::keyFieldEditable,
                                                      "You must save your changes before applying a Standard Action"));
}

} // namespace commands
