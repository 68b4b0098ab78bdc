// The action's category decides its attribute set: a changed category switches the form to the
// new category's attribute set at the next build of the record; nothing is sent.
#include "commands/field_guard_commands.h"
#include "commands/field_command.h"
#include "commands/intent_to_change.h"

#include "meta/records/field_state.h"
#include "meta/values/hierarchy_value.h"
#include "record/object_record_model.h"

namespace commands {

namespace change_action_category_detail {

void switchAttributeSet(QObject *, meta::FieldState &state)
{
    auto *model = dynamic_cast<record::ObjectRecordModel *>(state.model());
    if (!model)
        return;
    const auto value = std::dynamic_pointer_cast<const meta::HierarchyValue>(state.currentValue());
    miravolt_api::ObjectKey key;
    if (value && value->value())
        key = *value->value();
    model->setAttributeSetKey(record::AttributeSetKey(miravolt_api::ObjectType_Action, key));
}

} // namespace change_action_category_detail

FieldCommand newChangeActionCategoryCommand()
{
    FieldCommandFields fields = intent_to_change::guardFields(
        "change_action_category", "change", miravolt_api::ObjectType_Action, "ActionCategory",
        intent_to_change::hierarchyFieldEditable, "You must save your changes before changing the Action Category");
    fields.run = change_action_category_detail::switchAttributeSet;
    return FieldCommand(std::move(fields));
}

} // namespace commands
