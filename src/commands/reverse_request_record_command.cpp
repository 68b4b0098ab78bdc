/*
 * Offers to undo the completion of a request. The specification builds a command from the
 * request's id, asks the user through the shared completion helpers, and on a yes lets
 * sendAndClear drive the send function, while sendCommand supplies the actual service call.
 * Availability follows the record's lock, so the command shows up for requests whose lock reads as
 * completed.
 */
#include "commands/completion_commands.h"

#include "commands/completion_support.h"
#include "commands/record_command_spec.h"

#include "api/request_service_client.h"
#include "api/signin/current_api_client.h"
#include "record/lock_helper.h"
#include "record/object_state.h"

#include "miravolt_software/api_v4/requests.pb.h"

#include <google/protobuf/empty.pb.h>

namespace commands {

RecordCommandPtr newReverseRequestCommand()
{
    using google::protobuf::Empty;
    using miravolt_api::ReverseRequestCompletionCommand;
    return makeRecordCommand(RecordCommandSpec<ReverseRequestCompletionCommand, Empty>{
        .caption = "Reverse Request Completion",
        .objectTypes = {miravolt_api::ObjectType_Request},
        .id = "reverse_request_completion",
        .createAtOnce = [](const meta::RecordKey &key, const CallerParameters &) -> ReverseRequestCompletionCommand {
            ReverseRequestCompletionCommand command;
            command.set_requestid(key.objectKey().int32value());
            return command;
        },
        .prepareCommand = [](QObject *context, FormState form, SendFunction send) -> QCoro::Task<void> {
            QCoro::Task<bool> asking = completion::confirmed(
                context, "Please confirm that you want to Reverse Request Completion", "Reverse Request Completion");
            // A refusal ends the coroutine before sendAndClear is reached, so neither the form nor
            // the send function has been used.
            if (!co_await std::move(asking))
                co_return;
            QCoro::Task<bool> sending = completion::sendAndClear(std::move(form), std::move(send), false);
            co_await std::move(sending);
        },
        .sendCommand = [](FormState, ReverseRequestCompletionCommand command) {
            return api::currentApiClient().call(
                [command](const api::Api &api) { return api.request().reverseRequestCompletion(command); });
        },
        .icon = completion::completionIcon("images/icons/request_completed.png"),
        .commandAvailable =
            [](const CallerParameters &caller) {
                // A caller may have no state. LockHelper is then built on a null lock and gives
                // the answer for that case itself, so no separate branch is needed here.
                const auto state = caller.getState();
                return record::LockHelper(state ? state->lock() : nullptr).completed();
            },
    });
}

} // namespace commands
