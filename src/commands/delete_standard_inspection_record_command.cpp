/*
 * Builds the command that deletes a standard inspection. The record key's integer id is written
 * through setId into a new message, which the call then sends; the shared plain shape does the
 * asking before and the clean-up after.
 */
#include "commands/delete_commands.h"
#include "commands/delete_support.h"

#include "api/standard_inspection_service_client.h"
#include "api/signin/current_api_client.h"
#include "api/session/version_gates.h"

#include "miravolt_software/api_v4/standard_objects.pb.h"

namespace commands {

RecordCommandPtr newDeleteStandardInspectionCommand()
{
    using miravolt_api::DeleteStandardInspectionCommand;
    // The test on API version 4.0.2 runs when availability is asked for, not when the command is
    // built, so it follows the session of that moment.
    return deletion::plainMember(deletion::PlainMember<DeleteStandardInspectionCommand>{
        .id = "delete_standard_inspection",
        .objectType = miravolt_api::ObjectType_StandardInspection,
        .confirmation = "Please confirm the deletion of this Standard Inspection",
        .setId = &DeleteStandardInspectionCommand::set_stdinspectionid,
        .call = [](DeleteStandardInspectionCommand command) {
            return api::currentApiClient().call([command](const api::Api &api) { return api.standardInspection().deleteStandardInspection(command); });
        },
        .available = [](const CallerParameters &) { return api::equalOrNewerThanApiVersion("4.0.2"); },
    });
}

} // namespace commands
