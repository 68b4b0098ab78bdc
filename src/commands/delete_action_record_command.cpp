/*
 * Builds the delete command for a single action from the shared plain deletion, supplying the
 * confirmation text, the setter for the id, the service call and the rule for when it is offered.
 */
#include "commands/delete_commands.h"
#include "commands/delete_support.h"

#include "api/action_service_client.h"
#include "api/signin/current_api_client.h"
#include "commands/caller_rules.h"
#include "record/object_state.h"

#include "miravolt_software/api_v4/actions.pb.h"

namespace commands {

RecordCommandPtr newDeleteActionCommand()
{
    using miravolt_api::DeleteActionCommand;
    return deletion::plainMember(deletion::PlainMember<DeleteActionCommand>{
        .id = "delete_action",
        .objectType = miravolt_api::ObjectType_Action,
        .confirmation = "Please confirm the deletion of this Action",
        .setId = &DeleteActionCommand::set_actionid,
        .call = [](DeleteActionCommand command) {
            return api::currentApiClient().call([command](const api::Api &api) { return api.action().deleteAction(command); });
        },
        .available = [](const CallerParameters &caller) {
            const auto state = caller.getState();
            // A caller without a state is not held back by a lock: only a state that exists and
            // reports one withdraws the command, and edit permission is needed in either case.
            return fieldIsEditPermission(caller.record) && !(state && state->lock());
        },
    });
}

} // namespace commands
