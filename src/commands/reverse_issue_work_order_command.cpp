/*
 * Offers the reversal of an issued work order on an action and carries it out. The factory at the
 * end hands makeRecordCommand a specification that fills in the action's id, decides when the
 * command is available and names prepareWorkOrderReversal as its preparation step. That coroutine
 * does not use the send function it receives: it asks for confirmation, calls the action service
 * itself and then clears the stored record state, each step starting after the one before has
 * finished.
 */
#include "commands/workflow_commands.h"

#include "commands/caller_rules.h"
#include "commands/command_dependencies.h"
#include "commands/command_store.h"
#include "commands/record_command_spec.h"

#include "api/action_service_client.h"
#include "api/session/version_gates.h"
#include "api/signin/current_api_client.h"
#include "api/signin/session_roles.h"

#include "miravolt_software/api_v4/actions.pb.h"
#include "miravolt_software/api_v4/enums.pb.h"

#include <google/protobuf/empty.pb.h>
#include <google/protobuf/wrappers.pb.h>

#include <memory>
#include <variant>

namespace commands {

namespace {

using miravolt_api::ReverseWorkOrderCommand;

// Asks, and on a confirmation withdraws the work order; the command record is cleared on
// success and left as it is on a failure (the reversal reports nothing of its own).
QCoro::Task<void> prepareWorkOrderReversal(QObject *context, FormState form, SendFunction)
{
    // The flag is shared because the button callback is moved away with the request while this
    // coroutine still has to read it. It starts as false, so a dialog that ends without the second
    // button counts as a cancel.
    auto confirmed = std::make_shared<bool>(false);
    MessageDialogRequest request{.message = "Please confirm the Reverse Issue Work Order of this Action",
                                 .actions = {{"Cancel", [] {}}, {"Reverse Issue Work Order", [confirmed] { *confirmed = true; }}}};
    QCoro::Task<void> asking = CommandDependencies::current().displayOptions(context, std::move(request));
    co_await std::move(asking);
    if (!*confirmed)
        co_return;
    const ReverseWorkOrderCommand command = commandOf<ReverseWorkOrderCommand>(form);
    // The lambda carries its own copy of the command, so the call does not depend on this local
    // variable.
    QCoro::Task<meta::Result<google::protobuf::Empty>> calling =
        api::currentApiClient().call([command](const api::Api &api) { return api.action().reverseWorkOrder(command); });
    const meta::Result<google::protobuf::Empty> result = co_await std::move(calling);
    if (result.isFailure())
        co_return;
    QCoro::Task<void> clearing = commandStore().clearRecordState(form.recordKey());
    co_await std::move(clearing);
}

} // namespace

RecordCommandPtr newReverseIssueWorkOrderCommand()
{
    return makeRecordCommand(RecordCommandSpec<ReverseWorkOrderCommand, google::protobuf::Int32Value>{
        .caption = "Reverse Issue Work Order",
        .objectTypes = {miravolt_api::ObjectType_Action},
        .id = "reverse_issue_work_order",
        .createAtOnce = [](const meta::RecordKey &key, const CallerParameters &) -> ReverseWorkOrderCommand {
            ReverseWorkOrderCommand command;
            command.set_actionid(key.objectKey().int32value());
            return command;
        },
        .prepareCommand = prepareWorkOrderReversal,
        .icon = {.materialName = "work"},
        .commandAvailable =
            [](const CallerParameters &caller) {
                // An IssueDate holding monostate has no value, which means there is no issue to
                // reverse, so the command is not offered.
                if (!api::equalOrNewerThanApiVersion("4.0.2") || !isOpenTopLevelAction(caller.record) ||
                    std::holds_alternative<std::monostate>(actionCallerValue(caller.record, "IssueDate")))
                    return false;
                // The permission must equal Edit exactly; another level does not pass, whatever
                // its number.
                if (integerOf(actionCallerValue(caller.record, "Permission")) != miravolt_api::Permission_Edit)
                    return false;
                return api::isApplicationAdmin();
            },
    });
}

} // namespace commands
