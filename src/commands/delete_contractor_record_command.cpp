/*
 * Builds the command that deletes one contractor through the shared plain-member helper, offered
 * from API version 4.1.5 and only while api::canEditKnowledge answers true.
 */
#include "commands/delete_commands.h"
#include "commands/delete_support.h"

#include "api/contractor_service_client.h"
#include "api/signin/current_api_client.h"
#include "api/session/version_gates.h"

#include "miravolt_software/api_v4/contractor.pb.h"

namespace commands {

RecordCommandPtr newDeleteContractorCommand()
{
    using miravolt_api::DeleteContractorCommand;
    // The setter is passed as a member pointer, so the shared helper can fill in the id without
    // knowing the contractor message's field name.
    return deletion::plainMember(deletion::PlainMember<DeleteContractorCommand>{
        .id = "delete_contractor",
        .objectType = miravolt_api::ObjectType_Contractor,
        .confirmation = "Please confirm the deletion of this Contractor",
        .setId = &DeleteContractorCommand::set_contractorid,
        .call = [](DeleteContractorCommand command) {
            return api::currentApiClient().call([command](const api::Api &api) { return api.contractor().deleteContractor(command); });
        },
        .available = [](const CallerParameters &) { return api::equalOrNewerThanApiVersion("4.1.5") && api::canEditKnowledge(); },
    });
}

} // namespace commands
