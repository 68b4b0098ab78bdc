// The parent of an asset: other changes must be saved first; a new parent is sent to the server
// at once (MoveAsset), the record reloaded and the client's asset tree moved with it.
#include "commands/field_command.h"
#include "commands/field_guard_commands.h"
#include "commands/intent_to_change.h"
#include "commands/move_field_support.h"

#include "api/asset_service_client.h"
#include "api/session/version_gates.h"
#include "api/signin/current_api_client.h"
#include "meta/records/field_state.h"
#include "miravolt_software/api_v4/asset.pb.h"

namespace commands {

namespace move_asset_detail {

// From this version the moved assets are named by their keys.
constexpr auto keysApi = "4.4.3";

QCoro::Task<meta::Result<move_field::Empty>> send(const miravolt_api::ObjectKey &asset, const miravolt_api::ObjectKey &parent)
{
    miravolt_api::MoveAssetCommand command;
    if (api::equalOrNewerThanApiVersion(keysApi))
        *command.add_assetobjectkeys() = asset;
    else
        command.set_assetid(asset.int32value());
    command.set_parentid(parent.int32value());
    return api::currentApiClient().call([command](const api::Api &api) { return api.asset().moveAsset(command); });
}

QCoro::Task<void> move(QObject *, std::shared_ptr<meta::FieldState> state)
{
    co_await move_field::sendAndReload(std::move(state), send, move_field::moveInHierarchy);
}

} // namespace move_asset_detail

FieldCommand newMoveAssetFieldCommand()
{
    FieldCommandFields fields = intent_to_change::guardFields("move_asset", "Move", miravolt_api::ObjectType_Asset, "ParentID",
                                                              intent_to_change::staffHierarchyFieldEditable,
                                                              "You must save your changes before moving an Asset");
    fields.react = move_asset_detail::move;
    return FieldCommand(std::move(fields));
}

} // namespace commands
