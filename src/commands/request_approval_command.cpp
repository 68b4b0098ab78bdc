/*
 * Offers an action's approval request and sends it only after the user has confirmed. The command
 * takes the action's id from the record key, the prepare step asks the question, and the send
 * function it receives leads to the server call. Cancelling or a failed send ends the prepare step
 * early, which leaves the command record in place.
 */
#include "commands/workflow_commands.h"

#include "commands/command_dependencies.h"
#include "commands/command_store.h"
#include "commands/record_command_spec.h"

#include "api/action_service_client.h"
#include "api/session/version_gates.h"
#include "api/signin/current_api_client.h"
#include "record/object_state.h"

#include "miravolt_software/api_v4/actions.pb.h"

#include <google/protobuf/empty.pb.h>

#include <memory>

namespace commands {

namespace {

using miravolt_api::RequestApprovalCommand;

// Asks; a confirmation runs the send step, whose success clears the command record and its
// pinned entry. A failure stays on the command record, which the send step has reported.
QCoro::Task<void> prepareRequestApproval(QObject *context, FormState form, SendFunction send)
{
    // The flag is shared between this coroutine and the button's handler, which moves away with
    // the request. It starts as false, so closing the dialog without a button counts as "Cancel".
    auto confirmed = std::make_shared<bool>(false);
    MessageDialogRequest request{.message = "Please confirm the approval of this Request",
                                 .actions = {{"Cancel", [] {}}, {"Confirm Approval", [confirmed] { *confirmed = true; }}}};
    QCoro::Task<void> asking = CommandDependencies::current().displayOptions(context, std::move(request));
    co_await std::move(asking);
    if (!*confirmed)
        co_return;
    // The key is copied before the form is moved into the send step, because the clean-up below
    // still needs it.
    const meta::RecordKey key = form.recordKey();
    QCoro::Task<SendResult> sending = send(std::move(form));
    const SendResult result = co_await std::move(sending);
    if (result.isFailure())
        co_return;
    // The record is cleared, and the clearing awaited, before the pinned entry is dropped.
    QCoro::Task<void> clearing = commandStore().clearRecordState(key);
    co_await std::move(clearing);
    commandStore().forgetPinned(key);
}

} // namespace

RecordCommandPtr newRequestApprovalCommand()
{
    return makeRecordCommand(RecordCommandSpec<RequestApprovalCommand, google::protobuf::Empty>{
        .caption = "Request Approval",
        .objectTypes = {miravolt_api::ObjectType_Action},
        .id = "request_approval",
        .createAtOnce = [](const meta::RecordKey &key, const CallerParameters &) -> RequestApprovalCommand {
            RequestApprovalCommand command;
            command.set_actionid(key.objectKey().int32value());
            return command;
        },
        .prepareCommand = prepareRequestApproval,
        .sendCommand = [](FormState, RequestApprovalCommand command) {
            return api::currentApiClient().call(
                [command](const api::Api &api) { return api.action().requestApproval(command); });
        },
        .icon = {.glyph = meta::Icon{.glyph = meta::IconGlyph{.codePoint = 0xF164, .fontFamily = "FontAwesomeRegular"},
                                     .size = 15}},
        .commandAvailable =
            [](const CallerParameters &caller) {
                // A lock on the object hides the command. A missing state does not: the decision
                // then rests on the server version alone.
                const std::shared_ptr<const record::ObjectRecordState> state = caller.getState();
                if (state && state->lock())
                    return false;
                return api::equalOrNewerThanApiVersion("4.1.5");
            },
    });
}

} // namespace commands
