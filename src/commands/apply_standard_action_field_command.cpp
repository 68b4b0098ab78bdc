// The standard action of an action: other changes must be saved first. A new standard action is
// applied by the server (ApplyStandardAction) once the user has chosen which of the action's
// values it may overwrite; a cleared one only reloads the record.
#include "commands/field_command.h"
#include "commands/field_command_dependencies.h"
#include "commands/field_guard_commands.h"
#include "commands/intent_to_change.h"
#include "commands/move_field_support.h"

#include "api/action_service_client.h"
#include "api/signin/current_api_client.h"
#include "meta/records/change.h"
#include "meta/records/field_state.h"
#include "miravolt_software/api_v4/actions.pb.h"

namespace commands {

namespace apply_standard_action_detail {

QCoro::Task<void> apply(QObject *context, std::shared_ptr<meta::FieldState> state)
{
    auto command = std::make_shared<miravolt_api::ApplyStandardActionCommand>();
    command->set_actionid(state->record().recordKey().objectKey().int32value());
    command->set_stdactionid(move_field::newValueKey(*state).int32value());
    if (state->change()->type() == meta::ChangeType::cleared) {
        state->loadRecord();
        co_return;
    }
    QCoro::Task<std::shared_ptr<const miravolt_api::ApplyStandardActionCommand>> asking =
        FieldCommandDependencies::current().applyStandardActionDialog(context, command);
    const std::shared_ptr<const miravolt_api::ApplyStandardActionCommand> chosen = co_await std::move(asking);
    if (!chosen) {
        state->undo();
        co_return;
    }
    // Named: GCC 12 destroys a lambda temporary inside a co_await expression twice.
    move_field::ServerCall call = [chosen](const miravolt_api::ObjectKey &, const miravolt_api::ObjectKey &) {
        return api::currentApiClient().call([command = *chosen](const api::Api &api) { return api.action().applyStandardAction(command); });
    };
    QCoro::Task<bool> sending = move_field::sendAndReload(std::move(state), std::move(call));
    co_await std::move(sending);
}

} // namespace apply_standard_action_detail

FieldCommand newApplyStandardActionCommand()
{
    FieldCommandFields fields = intent_to_change::guardFields("apply_standard_action", "Apply Standard Action",
                                                              miravolt_api::ObjectType_Action, "StdActionID",
                                                              intent_to_change::keyFieldEditable,
                                                              "You must save your changes before applying a Standard Action");
    fields.react = apply_standard_action_detail::apply;
    return FieldCommand(std::move(fields));
}

} // namespace commands
