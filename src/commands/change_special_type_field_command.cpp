// The special type of an asset type: a change is warned about, and unless the user goes on with
// "OK" the previous special type comes back.
#include "commands/command_dependencies.h"
#include "commands/field_command.h"
#include "commands/field_guard_commands.h"
#include "commands/intent_to_change.h"

#include "meta/metadata/attribute_reference.h"
#include "meta/records/field_state.h"

#include <QPointer>

namespace commands {

namespace change_special_type_detail {

QCoro::Task<void> warn(QObject *context, std::shared_ptr<meta::FieldState> state)
{
    const QPointer<QObject> guarded = context;
    auto proceed = std::make_shared<bool>(false);
    MessageDialogRequest request{
        .message = "Changing the 'Special Type' status of this Asset Type will result in the Miravolt Pavelux operating "
                   "incorrectly! \n\n Make sure you have backed up your database before you continue. \n\n Do you want to "
                   "proceed?",
        .actions = {{"Cancel", [] {}}, {"OK", [proceed] { *proceed = true; }}}};
    QCoro::Task<void> shown = CommandDependencies::current().displayOptions(guarded.data(), std::move(request));
    co_await std::move(shown);
    if (!*proceed)
        state->undo();
}

} // namespace change_special_type_detail

FieldCommand newChangeSpecialTypeCommand()
{
    return FieldCommand(intent_to_change::reactionFields(
        "change_pvx_type", "change", {std::make_shared<const meta::AttributeReference>(miravolt_api::ObjectType_AssetType, "PVXType")},
        [](const meta::FieldState &state) { return !state.readOnly(); }, change_special_type_detail::warn));
}

} // namespace commands
