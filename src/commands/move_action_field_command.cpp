// The asset of an action: other changes must be saved first; a new asset is sent to the server
// at once (MoveAction) and the record reloaded.
#include "commands/field_command.h"
#include "commands/field_guard_commands.h"
#include "commands/intent_to_change.h"
#include "commands/move_field_support.h"

#include "api/action_service_client.h"
#include "api/signin/current_api_client.h"
#include "meta/records/field_state.h"
#include "miravolt_software/api_v4/actions.pb.h"

namespace commands {

namespace move_action_detail {

QCoro::Task<meta::Result<move_field::Empty>> send(const miravolt_api::ObjectKey &action, const miravolt_api::ObjectKey &asset)
{
    miravolt_api::MoveActionCommand command;
    command.set_actionid(action.int32value());
    command.set_assetid(asset.int32value());
    return api::currentApiClient().call([command](const api::Api &api) { return api.action().moveAction(command); });
}

QCoro::Task<void> move(QObject *, std::shared_ptr<meta::FieldState> state)
{
    co_await move_field::sendAndReload(std::move(state), send);
}

} // namespace move_action_detail

FieldCommand newMoveActionCommand()
{
    FieldCommandFields fields = intent_to_change::guardFields("move_action", "Move", miravolt_api::ObjectType_Action, "AssetID",
                                                              intent_to_change::hierarchyFieldEditable,
                                                              "You must save your changes before moving an Action");
    fields.react = move_action_detail::move;
    return FieldCommand(std::move(fields));
}

} // namespace commands
