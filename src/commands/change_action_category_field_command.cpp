// The action's category decides its attribute set: a changed category switches the form to the
// new category's attribute set at the next build of the record; nothing is sent.
#include "commands/field_guard_commands.h"
#include "commands/field_command.h"
#include "commands/intent_to_change.h"

namespace commands {

FieldCommand newChangeActionCategoryCommand()
{
    FieldCommandFields fields = intent_to_change::guardFields(
        "change_action_category", "change", miravolt_api::ObjectType_Action, "ActionCategory",
        intent_to_change::hierarchyFieldEditable, "You must save your changes before changing the Action Category");
    fields.run = [](QObject *, meta::FieldState &state) {
        intent_to_change::switchAttributeSet(state, miravolt_api::ObjectType_Action);
    };
    return FieldCommand(std::move(fields));
}

} // namespace commands
