/*
 * Builds two commands that share the id "delete_request" and one message type. The one for a
 * single request fills the message's id field and closes the page; the one for a selection fills a
 * list of object keys and leaves the page open. Both send through callDeleteRequest and are
 * offered under the same permission rule.
 */
#include "commands/delete_commands.h"
#include "commands/delete_support.h"

#include "api/request_service_client.h"
#include "api/signin/current_api_client.h"
#include "meta/keys/object_key.h"

#include "miravolt_software/api_v4/requests.pb.h"

namespace commands {

namespace {

using miravolt_api::DeleteRequestCommand;

// Gives the shared rule the signature of a caller test. The caller is ignored, since the answer
// depends on a system setting and the user's role, not on which request is selected.
bool requestDeletionAllowed(const CallerParameters &)
{
    return deletion::requestDeletionAllowed();
}

QCoro::Task<meta::Result<google::protobuf::Empty>> callDeleteRequest(DeleteRequestCommand command)
{
    return api::currentApiClient().call([command](const api::Api &api) { return api.request().deleteRequest(command); });
}

} // namespace

RecordCommandPtr newDeleteRequestCommand()
{
    return deletion::plainMember(deletion::PlainMember<DeleteRequestCommand>{
        .id = "delete_request",
        .objectType = miravolt_api::ObjectType_Request,
        .confirmation = "Please confirm the deletion of this Request",
        .setId = &DeleteRequestCommand::set_requestid,
        .call = callDeleteRequest,
        .available = requestDeletionAllowed,
    });
}

RecordCommandPtr newDeleteRequestRecordCommandForMultipleSelection()
{
    return makeRecordCommand(RecordCommandSpec<DeleteRequestCommand, google::protobuf::Empty>{
        .caption = "Delete Request",
        .objectTypes = {miravolt_api::ObjectType_Request},
        .id = "delete_request",
        .createAtOnce = [](const meta::RecordKey &key, const CallerParameters &) -> DeleteRequestCommand {
            // The single id field stays unset here; the selection travels in the repeated key
            // field alone.
            DeleteRequestCommand command;
            // Selected ids 7 and 9 become two Request keys in one message, so the whole selection
            // is deleted by one call. An empty selection would give a message without keys, which
            // is why commandEnabled tests for it.
            for (const std::int64_t id : meta::getSelectedIds(key.objectKey()))
                *command.add_requestobjectkeys() =
                    meta::objectKeyFor(miravolt_api::ObjectType_Request, {.id = static_cast<std::int32_t>(id)});
            return command;
        },
        // The same question however many requests are selected; the page stays open.
        .prepareCommand = deletion::confirmSendCleanClose("Please confirm the deletion of this Request", false),
        .sendCommand = [](FormState, DeleteRequestCommand command) { return callDeleteRequest(std::move(command)); },
        .icon = deletion::deleteIcon(),
        .isCommandAvailableOnRecordTab = [](miravolt_api::ObjectType type) { return type == miravolt_api::ObjectType_Request; },
        .commandSupportsMultipleSelection = commandAlwaysMatches,
        .commandAvailable = requestDeletionAllowed,
        .commandEnabled = [](const CallerParameters &caller) { return !meta::getSelectedIds(caller.recordKey.objectKey()).empty(); },
    });
}

} // namespace commands
