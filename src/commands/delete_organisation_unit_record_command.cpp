/*
 * Builds the command that deletes an organisation unit. The PlainMember supplies the message, its
 * id field and the call, and namedNodeMember wraps the call so that a successful deletion also
 * updates the cached tree.
 */
#include "commands/delete_commands.h"
#include "commands/delete_support.h"

#include "api/organisation_unit_service_client.h"
#include "api/signin/current_api_client.h"

#include "miravolt_software/api_v4/organisation_units.pb.h"

namespace commands {

RecordCommandPtr newDeleteOrganisationUnitCommand()
{
    using miravolt_api::DeleteOrganisationUnitCommand;
    return deletion::namedNodeMember(deletion::PlainMember<DeleteOrganisationUnitCommand>{
        .id = "delete_organisation_unit",
        .objectType = miravolt_api::ObjectType_OrganisationUnit,
        .confirmation = "this organisationUnit",
        .setId = &DeleteOrganisationUnitCommand::set_organisationunitid,
        .call = [](DeleteOrganisationUnitCommand command) {
            // The command is captured by value because the outer lambda's parameter ends when it
            // returns the task, while the call may still be pending.
            return api::currentApiClient().call([command](const api::Api &api) { return api.organisationUnit().deleteOrganisationUnit(command); });
        },
        .available = deletion::knowledgeBaseEditable,
    });
}

} // namespace commands
