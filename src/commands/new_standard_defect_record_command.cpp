// New Standard Defect: a standard defect of the caller's asset type.
#include "commands/creation_commands.h"
#include "commands/standard_item_command.h"

#include "api/asset_type_service_client.h"
#include "api/signin/current_api_client.h"

#include "miravolt_software/api_v4/asset_type.pb.h"

namespace commands {

// Supplies only what is particular to standard defects; `standardItemCommand` builds the command
// from it.
RecordCommandPtr newStandardDefectRecordCommand()
{
    using miravolt_api::CreateStandardDefectCommand;
    // Message type, item type, both description accessors and the API call belong together:
    // changing one to another kind of item means changing them all.
    return creation::standardItemCommand(creation::StandardItem<CreateStandardDefectCommand>{
        .id = "new_standard_defect",
        .caption = "New Standard Defect",
        .icon = "images/icons/defect.png",
        .itemType = miravolt_api::ObjectType_StandardDefect,
        .mutableDescription = &CreateStandardDefectCommand::mutable_stddefectdescription,
        .description = &CreateStandardDefectCommand::stddefectdescription,
        .call = [](CreateStandardDefectCommand command) {
            // The message is captured by value, so the call does not depend on this lambda's
            // parameter.
            return api::currentApiClient().call(
                [command](const api::Api &api) { return api.assetType().createStandardDefect(command); });
        },
    });
}

} // namespace commands
