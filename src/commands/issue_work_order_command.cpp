/*
 * Builds the command that issues a work order for an action. The message is filled from the record
 * key as soon as the command starts, then passes with the form and the send function to the work
 * order form. Nothing goes to the server until that send function is used, which leads to the
 * action service call. The command is offered for an action that is open, has no parent and has no
 * issue date yet.
 */
#include "commands/workflow_commands.h"

#include "commands/caller_rules.h"
#include "commands/command_dependencies.h"
#include "commands/record_command_spec.h"

#include "api/action_service_client.h"
#include "api/session/version_gates.h"
#include "api/signin/current_api_client.h"
#include "meta/runtime/clock.h"
#include "meta/values/date_format.h"

#include "miravolt_software/api_v4/actions.pb.h"
#include "miravolt_software/api_v4/work_orders.pb.h"

#include <chrono>
#include <variant>

namespace commands {

namespace {

using miravolt_api::IssueWorkOrderCommand;
using miravolt_api::IssueWorkOrderResult;

} // namespace

// Reads both values through `actionCallerValue`. A "Completed" that is missing or not a boolean
// counts as open, while "ParentID" must hold no value at all: any value there, whatever its type,
// makes the answer false.
bool isOpenTopLevelAction(const meta::Record &record)
{
    const meta::LooseValue completed = actionCallerValue(record, "Completed");
    const auto *flag = std::get_if<bool>(&completed);
    return !(flag && *flag) && std::holds_alternative<std::monostate>(actionCallerValue(record, "ParentID"));
}

RecordCommandPtr newIssueWorkOrderCommand()
{
    return makeRecordCommand(RecordCommandSpec<IssueWorkOrderCommand, IssueWorkOrderResult>{
        .caption = "Issue Work Order",
        .objectTypes = {miravolt_api::ObjectType_Action},
        .id = "issue_work_order",
        .createAtOnce = [](const meta::RecordKey &key, const CallerParameters &) -> IssueWorkOrderCommand {
            IssueWorkOrderCommand command;
            command.set_actionid(key.objectKey().int32value());
            command.set_issueby(miravolt_api::IssueBy_None);
            *command.mutable_issuedate() = meta::dateTimeToTimestamp(meta::clock().now().toUTC());
            // Calling the mutable accessor is enough to mark this submessage as present, though it
            // is still empty; without the call the field would be absent from the message.
            command.mutable_contractoremailmetadata();
            return command;
        },
        .prepareCommand = [](QObject *context, FormState form, SendFunction send) -> QCoro::Task<void> {
            QCoro::Task<void> showing = CommandDependencies::current().workOrderForm(context, std::move(form), std::move(send));
            co_await std::move(showing);
        },
        .sendCommand = [](FormState, IssueWorkOrderCommand command) {
            // Issuing renders and files the work order: it may take its time.
            return api::currentApiClient().call(
                [command](const api::Api &api) { return api.action().issueWorkOrder(command); },
                std::chrono::seconds(60));
        },
        .icon = {.glyph = meta::Icon{.glyph = meta::IconGlyph{.codePoint = 0xF807, .fontFamily = "FontAwesomeSolid"},
                                     .size = 15}},
        .commandAvailable =
            [](const CallerParameters &caller) {
                // The version is tested first, so the record's values are read only when the
                // server is 4.0.2 or newer.
                return api::equalOrNewerThanApiVersion("4.0.2") && isOpenTopLevelAction(caller.record) &&
                       std::holds_alternative<std::monostate>(actionCallerValue(caller.record, "IssueDate"));
            },
    });
}

} // namespace commands
