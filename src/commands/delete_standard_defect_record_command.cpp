/*
 * Builds the command that deletes a standard defect, from a PlainMember that plainMember turns
 * into the confirm, send, clear and close sequence. Declining the dialog or a failed send leaves
 * the command record and the page as they are.
 */
#include "commands/delete_commands.h"
#include "commands/delete_support.h"

#include "api/standard_defect_service_client.h"
#include "api/signin/current_api_client.h"
#include "api/session/version_gates.h"

#include "miravolt_software/api_v4/standard_objects.pb.h"

namespace commands {

RecordCommandPtr newDeleteStandardDefectCommand()
{
    using miravolt_api::DeleteStandardDefectCommand;
    return deletion::plainMember(deletion::PlainMember<DeleteStandardDefectCommand>{
        .id = "delete_standard_defect",
        .objectType = miravolt_api::ObjectType_StandardDefect,
        .confirmation = "Please confirm the deletion of this Standard Defect",
        .setId = &DeleteStandardDefectCommand::set_stddefectid,
        .call = [](DeleteStandardDefectCommand command) {
            // The inner lambda holds its own copy of the message, so it does not depend on the
            // outer parameter, which is gone once the task is returned.
            return api::currentApiClient().call([command](const api::Api &api) { return api.standardDefect().deleteStandardDefect(command); });
        },
        .available = [](const CallerParameters &) { return api::equalOrNewerThanApiVersion("4.0.2"); },
    });
}

} // namespace commands
