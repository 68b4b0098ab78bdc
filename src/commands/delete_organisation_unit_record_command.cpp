#include "commands/delete_commands.h"
#include "commands/delete_support.h"

#include "api/organisation_unit_service_client.h"
#include "api/session/miravolt_api_session.h"
#include "api/session/session_dependencies.h"
#include "api/session/version_gates.h"
#include "api/signin/current_api_client.h"

#include "miravolt_software/api_v4/organisation_units.pb.h"

namespace commands {

RecordCommandPtr newDeleteOrganisationUnitCommand()
{
    using miravolt_api::DeleteOrganisationUnitCommand;
    return makeRecordCommand(RecordCommandSpec<DeleteOrganisationUnitCommand, google::protobuf::Empty>{
        .caption = "Delete",
        .objectTypes = {miravolt_api::ObjectType_OrganisationUnit},
        .id = "delete_organisation_unit",
        .createCommand = [](meta::RecordKey key, CallerParameters) -> QCoro::Task<DeleteOrganisationUnitCommand> {
            DeleteOrganisationUnitCommand command;
            command.set_organisationunitid(key.objectKey().int32value());
            co_return command;
        },
        .prepareCommand = deletion::confirmNamedNode("this organisationUnit"),
        // The trees follow inside the send, so a stored deletion sent again repeats it.
        .sendCommand = [](FormState form, DeleteOrganisationUnitCommand command) -> QCoro::Task<meta::Result<google::protobuf::Empty>> {
            QCoro::Task<meta::Result<google::protobuf::Empty>> calling =
                api::currentApiClient().call([command](const api::Api &api) { return api.organisationUnit().deleteOrganisationUnit(command); });
            meta::Result<google::protobuf::Empty> result = co_await std::move(calling);
            if (result.isSuccess()) {
                QCoro::Task<void> following = deletion::dropNodeClearAndForget(form.recordKey());
                co_await std::move(following);
            }
            co_return result;
        },
        .icon = deletion::deleteIcon(),
        .commandAvailable = [](const CallerParameters &) {
            const api::MiravoltApiSession *session = api::SessionDependencies::current().currentApiSession();
            return session && session->knowledgePermission() == miravolt_api::Permission_Edit;
        },
    });
}

} // namespace commands
