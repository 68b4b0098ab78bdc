/*
 * Builds the command that deletes a single asset inspection by handing its object type,
 * confirmation sentence, id setter and API call to the shared plain-member helper.
 */
#include "commands/delete_commands.h"
#include "commands/delete_support.h"

#include "api/asset_inspection_service_client.h"
#include "api/signin/current_api_client.h"


#include "miravolt_software/api_v4/asset_inspection.pb.h"

namespace commands {

RecordCommandPtr newDeleteAssetInspectionCommand()
{
    using miravolt_api::DeleteAssetInspectionCommand;
    return deletion::plainMember(deletion::PlainMember<DeleteAssetInspectionCommand>{
        .id = "delete_asset_inspection",
        .objectType = miravolt_api::ObjectType_AssetInspection,
        .confirmation = "Please confirm the deletion of this Asset Inspection",
        .setId = &DeleteAssetInspectionCommand::set_assetinspectionid,
        .call = [](DeleteAssetInspectionCommand command) {
            // The inner lambda captures the command by value, because the outer lambda's parameter
            // is gone once it returns while the call may still be pending.
            return api::currentApiClient().call([command](const api::Api &api) { return api.assetInspection().deleteAssetInspection(command); });
        },
        .available = commandAlwaysMatches,
    });
}

} // namespace commands
