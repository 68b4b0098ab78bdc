// The parent of an asset type: other changes must be saved first; a new parent is sent to the
// server at once (MoveAssetType), the record reloaded and the client's type tree moved with it.
#include "commands/field_command.h"
#include "commands/field_guard_commands.h"
#include "commands/intent_to_change.h"
#include "commands/move_field_support.h"

#include "api/asset_type_service_client.h"
#include "api/signin/current_api_client.h"
#include "meta/records/field_state.h"
#include "miravolt_software/api_v4/asset_type.pb.h"

namespace commands {

namespace move_asset_type_detail {

QCoro::Task<meta::Result<move_field::Empty>> send(const miravolt_api::ObjectKey &type, const miravolt_api::ObjectKey &parent)
{
    miravolt_api::MoveAssetTypeCommand command;
    command.set_assettypeid(type.int32value());
    command.set_parentid(parent.int32value());
    return api::currentApiClient().call([command](const api::Api &api) { return api.assetType().moveAssetType(command); });
}

QCoro::Task<void> move(QObject *, std::shared_ptr<meta::FieldState> state)
{
    co_await move_field::sendAndReload(std::move(state), send, move_field::moveInHierarchy);
}

} // namespace move_asset_type_detail

FieldCommand newMoveAssetTypeFieldCommand()
{
    FieldCommandFields fields = intent_to_change::guardFields("move_asset_type", "Move", miravolt_api::ObjectType_AssetType, "ParentID",
                                                              intent_to_change::staffHierarchyFieldEditable,
                                                              "You must save your changes before moving an Asset Type");
    fields.react = move_asset_type_detail::move;
    return FieldCommand(std::move(fields));
}

} // namespace commands
