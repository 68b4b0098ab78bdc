// New Standard Action: a standard action of the caller's asset type.
#include "commands/creation_commands.h"
#include "commands/standard_item_command.h"

#include "api/asset_type_service_client.h"
#include "api/signin/current_api_client.h"

#include "miravolt_software/api_v4/asset_type.pb.h"

namespace commands {

// Supplies only what is particular to standard actions; `standardItemCommand` builds the command
// from it.
RecordCommandPtr newStandardActionRecordCommand()
{
    using miravolt_api::CreateStandardActionCommand;
    // The two member pointers let the shared code write and read the description without knowing
    // the message's field name, so both must name the same field.
    return creation::standardItemCommand(creation::StandardItem<CreateStandardActionCommand>{
        .id = "new_standard_action",
        .caption = "New Standard Action",
        .icon = "images/icons/action.png",
        .itemType = miravolt_api::ObjectType_StandardAction,
        .mutableDescription = &CreateStandardActionCommand::mutable_stdactiondescription,
        .description = &CreateStandardActionCommand::stdactiondescription,
        .call = [](CreateStandardActionCommand command) {
            // The message is captured by value, so the call does not depend on this lambda's
            // parameter.
            return api::currentApiClient().call(
                [command](const api::Api &api) { return api.assetType().createStandardAction(command); });
        },
    });
}

} // namespace commands
