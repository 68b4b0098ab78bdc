// Delete a saved map view: hidden from command lists; the map view page and the view manager's
// tree find it by id. After the deletion the map view's record is marked deleted and its node
// taken out of the cached trees.
#include "commands/command_dependencies.h"
#include "commands/command_hierarchy_store.h"
#include "commands/command_store.h"
#include "commands/delete_commands.h"
#include "commands/delete_support.h"

#include "api/map_view_service_client.h"
#include "api/signin/current_api_client.h"

#include "miravolt_software/api_v4/map_view.pb.h"

namespace commands {

RecordCommandPtr newDeleteMapViewCommand()
{
    using miravolt_api::DeleteMapViewCommand;
    return makeRecordCommand(RecordCommandSpec<DeleteMapViewCommand, google::protobuf::Empty>{
        .caption = "Delete",
        .objectTypes = {miravolt_api::ObjectType_MapView},
        .id = "delete_map_view",
        .createAtOnce = [](const meta::RecordKey &key, const CallerParameters &) -> DeleteMapViewCommand {
            DeleteMapViewCommand command;
            command.set_mapviewid(key.objectKey().int32value());
            return command;
        },
        .prepareCommand = deletion::confirmSendCleanClose(
            "Please confirm the deletion of this Map View", true,
            [](const FormState &form) {
                const miravolt_api::ObjectKey &view = form.recordKey().objectKey();
                commandStore().markRecordStateAsDeleted(
                    meta::RecordKey(meta::RecordType::Object, view, std::nullopt, std::nullopt, ""));
                // Started and not awaited: the store reloads the parent branch on its own.
                static_cast<void>(CommandDependencies::current().hierarchyStore->removeDeletedFilter(view.int32value()));
            }),
        .sendCommand = [](FormState, DeleteMapViewCommand command) {
            return api::currentApiClient().call([command](const api::Api &api) { return api.mapView().deleteMapView(command); });
        },
        .icon = deletion::deleteIcon(),
        // A map view not yet saved on the server carries a timestamp in its key.
        .commandAvailable = [](const CallerParameters &caller) { return !caller.recordKey.objectKey().has_timestampvalue(); },
        .commandHidden = commandAlwaysMatches,
    });
}

} // namespace commands
