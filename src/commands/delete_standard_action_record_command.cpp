/*
 * Builds the command that deletes a standard action. It follows the plain shape: after a confirmed
 * and successful send the command record is cleared, the object forgotten and the page closed,
 * with no tree to update.
 */
#include "commands/delete_commands.h"
#include "commands/delete_support.h"

#include "api/standard_action_service_client.h"
#include "api/signin/current_api_client.h"
#include "api/session/version_gates.h"

#include "miravolt_software/api_v4/standard_objects.pb.h"

namespace commands {

RecordCommandPtr newDeleteStandardActionCommand()
{
    using miravolt_api::DeleteStandardActionCommand;
    // The confirmation is the complete dialog text here, not a fallback name, and the command is
    // available only from API version 4.0.2 on.
    return deletion::plainMember(deletion::PlainMember<DeleteStandardActionCommand>{
        .id = "delete_standard_action",
        .objectType = miravolt_api::ObjectType_StandardAction,
        .confirmation = "Please confirm the deletion of this Standard Action",
        .setId = &DeleteStandardActionCommand::set_stdactionid,
        .call = [](DeleteStandardActionCommand command) {
            return api::currentApiClient().call([command](const api::Api &api) { return api.standardAction().deleteStandardAction(command); });
        },
        .available = [](const CallerParameters &) { return api::equalOrNewerThanApiVersion("4.0.2"); },
    });
}

} // namespace commands
