#include "commands/delete_commands.h"
#include "commands/delete_support.h"

#include "api/location_set_service_client.h"
#include "api/session/miravolt_api_session.h"
#include "api/session/session_dependencies.h"
#include "api/session/version_gates.h"
#include "api/signin/current_api_client.h"

#include "miravolt_software/api_v4/location_sets.pb.h"

namespace commands {

RecordCommandPtr newDeleteLocationCommand()
{
    using miravolt_api::DeleteLocationSetCommand;
    return makeRecordCommand(RecordCommandSpec<DeleteLocationSetCommand, google::protobuf::Empty>{
        .caption = "Delete",
        .objectTypes = {miravolt_api::ObjectType_Location},
        .id = "delete_location",
        .createCommand = [](meta::RecordKey key, CallerParameters) -> QCoro::Task<DeleteLocationSetCommand> {
            DeleteLocationSetCommand command;
            command.set_locationid(key.objectKey().int32value());
            co_return command;
        },
        .prepareCommand = deletion::confirmNamedNode("this Location"),
        // The trees follow inside the send, so a stored deletion sent again repeats it.
        .sendCommand = [](FormState form, DeleteLocationSetCommand command) -> QCoro::Task<meta::Result<google::protobuf::Empty>> {
            QCoro::Task<meta::Result<google::protobuf::Empty>> calling =
                api::currentApiClient().call([command](const api::Api &api) { return api.location().deleteLocationSet(command); });
            meta::Result<google::protobuf::Empty> result = co_await std::move(calling);
            if (result.isSuccess()) {
                QCoro::Task<void> following = deletion::dropNodeClearAndForget(form.recordKey());
                co_await std::move(following);
            }
            co_return result;
        },
        .icon = deletion::deleteIcon(),
        .commandAvailable = [](const CallerParameters &) { return api::canEditKnowledge(); },
    });
}

} // namespace commands
