/*
 * Builds the command that deletes a location from the tree. It only fills in a PlainMember;
 * namedNodeMember adds the dialog, the send and, after a success, the upkeep of the cached tree.
 */
#include "commands/delete_commands.h"
#include "commands/delete_support.h"

#include "api/location_set_service_client.h"
#include "api/signin/current_api_client.h"
#include "api/session/version_gates.h"

#include "miravolt_software/api_v4/location_sets.pb.h"

namespace commands {

RecordCommandPtr newDeleteLocationCommand()
{
    using miravolt_api::DeleteLocationSetCommand;
    // The confirmation is a fallback: the dialog quotes the object's name when the header in
    // memory has one, else it asks about "this Location".
    return deletion::namedNodeMember(deletion::PlainMember<DeleteLocationSetCommand>{
        .id = "delete_location",
        .objectType = miravolt_api::ObjectType_Location,
        .confirmation = "this Location",
        .setId = &DeleteLocationSetCommand::set_locationid,
        .call = [](DeleteLocationSetCommand command) {
            return api::currentApiClient().call([command](const api::Api &api) { return api.location().deleteLocationSet(command); });
        },
        .available = [](const CallerParameters &) { return api::canEditKnowledge(); },
    });
}

} // namespace commands
