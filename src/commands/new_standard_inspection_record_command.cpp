// New Standard Inspection: a standard inspection of the caller's asset type.
#include "commands/creation_commands.h"
#include "commands/standard_item_command.h"

#include "api/asset_type_service_client.h"
#include "api/signin/current_api_client.h"

#include "miravolt_software/api_v4/asset_type.pb.h"

namespace commands {

// Supplies only what is particular to standard inspections; `standardItemCommand` builds the
// command from it.
RecordCommandPtr newStandardInspectionRecordCommand()
{
    using miravolt_api::CreateStandardInspectionCommand;
    // The setter and getter pointers must refer to the same description field, or the shared code
    // would write one text and read another.
    return creation::standardItemCommand(creation::StandardItem<CreateStandardInspectionCommand>{
        .id = "new_standard_inspection",
        .caption = "New Standard Inspection",
        .icon = "images/icons/inspection.png",
        .itemType = miravolt_api::ObjectType_StandardInspection,
        .mutableDescription = &CreateStandardInspectionCommand::mutable_stdinspectiondescription,
        .description = &CreateStandardInspectionCommand::stdinspectiondescription,
        .call = [](CreateStandardInspectionCommand command) {
            // The message is captured by value, so the call does not depend on this lambda's
            // parameter.
            return api::currentApiClient().call(
                [command](const api::Api &api) { return api.assetType().createStandardInspection(command); });
        },
    });
}

} // namespace commands
