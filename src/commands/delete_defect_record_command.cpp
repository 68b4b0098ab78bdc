/*
 * Builds the command that deletes one defect through the shared plain-member helper, offered only
 * while the record's "CompletionDate" is null.
 */
#include "commands/delete_commands.h"
#include "commands/delete_support.h"

#include "api/defect_service_client.h"
#include "api/signin/current_api_client.h"
#include "commands/caller_rules.h"

#include "miravolt_software/api_v4/defect.pb.h"

namespace commands {

RecordCommandPtr newDeleteDefectCommand()
{
    using miravolt_api::DeleteDefectCommand;
    return deletion::plainMember(deletion::PlainMember<DeleteDefectCommand>{
        .id = "delete_defect",
        .objectType = miravolt_api::ObjectType_Defect,
        .confirmation = "Please confirm the deletion of this Defect",
        .setId = &DeleteDefectCommand::set_defectid,
        .call = [](DeleteDefectCommand command) {
            // The command is captured by value so that the pending call owns its message after
            // this lambda has returned.
            return api::currentApiClient().call([command](const api::Api &api) { return api.defect().deleteDefect(command); });
        },
        .available = [](const CallerParameters &caller) { return fieldIsNull(caller.record, "CompletionDate"); },
    });
}

} // namespace commands
