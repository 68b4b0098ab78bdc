/*
 * Takes back the completion of an action and, if the user wishes, of its sub-actions. After a
 * confirmation the sub-actions are looked up by a query; if there are some, a second question
 * decides whether they are included. The chosen ones are reversed one after another before the
 * action itself is sent, and their command records are cleared only once that send has succeeded.
 * The list of sub-action ids carries the decision through all these steps: once emptied, the
 * action is reversed alone.
 */
#include "commands/completion_commands.h"

#include "commands/caller_rules.h"
#include "commands/command_dependencies.h"
#include "commands/command_store.h"
#include "commands/completion_support.h"
#include "commands/record_command_spec.h"

#include "api/action_service_client.h"
#include "api/signin/current_api_client.h"
#include "api/view_service_client.h"
#include "meta/keys/object_key.h"
#include "meta/log/console.h"
#include "query/context_query.h"

#include "miravolt_software/api_v4/actions.pb.h"
#include "miravolt_software/api_v4/view.pb.h"

#include <google/protobuf/empty.pb.h>

#include <exception>

namespace commands {

namespace {

using miravolt_api::ReverseActionCompletionCommand;

// Drops the content of the answer and keeps only success or the error. Both the command's send
// step and the loop over the sub-actions go through here.
QCoro::Task<meta::Result<google::protobuf::Empty>> reverseAction(ReverseActionCompletionCommand command)
{
    QCoro::Task<meta::Result<miravolt_api::ReverseActionCompletionResult>> calling = api::currentApiClient().call(
        [command](const api::Api &api) { return api.action().reverseActionCompletion(command); });
    const meta::Result<miravolt_api::ReverseActionCompletionResult> result = co_await std::move(calling);
    if (result.isFailure())
        co_return meta::Result<google::protobuf::Empty>(result.error());
    co_return meta::Result<google::protobuf::Empty>::success(google::protobuf::Empty());
}

// A failed call, a missing value and an exception all give an empty list, so the caller goes on as
// if the action had no sub-actions and the second question is skipped.
QCoro::Task<std::vector<std::int32_t>> findSubActions(const miravolt_api::ObjectKey &action)
{
    try {
        const miravolt_api::FindQuery find =
            query::ContextQuery::forContext("SubActions", {.parameterObjectKey = action, .withoutDefaultCriteria = true})
                .findQuery();
        QCoro::Task<meta::Result<miravolt_api::FindResult>> calling =
            api::currentApiClient().call([find](const api::Api &api) { return api.view().find(find); });
        const meta::Result<miravolt_api::FindResult> found = co_await std::move(calling);
        if (found.isFailure() || !found.value())
            co_return std::vector<std::int32_t>{};
        co_return subActionIdsOf(*found.value());
    } catch (const std::exception &error) {
        meta::consolePrint(std::string("Error checking master action details: ") + error.what());
        co_return std::vector<std::int32_t>{};
    }
}

// Works through the ids one at a time and returns no outcome: a failure is only printed and stops
// neither the later ids nor the caller. The ids are held by reference across the waits, so the
// caller must keep them until the task ends.
QCoro::Task<void> reverseSubActions(const std::vector<std::int32_t> &ids)
{
    for (const std::int32_t id : ids) {
        ReverseActionCompletionCommand command;
        command.set_actionid(id);
        // The try block is inside the loop, so an exception costs only the sub-action it came
        // from.
        try {
            QCoro::Task<meta::Result<google::protobuf::Empty>> reversing = reverseAction(std::move(command));
            const meta::Result<google::protobuf::Empty> result = co_await std::move(reversing);
            if (result.isSuccess())
                meta::consolePrint("Successfully reversed sub-action: " + std::to_string(id));
            else
                meta::consolePrint("Error reversing sub-action " + std::to_string(id) + ": " +
                                   (result.error() && result.error()->message() ? *result.error()->message() : "failed"));
        } catch (const std::exception &error) {
            // Reached when the call throws; an error returned as a result is printed above.
            meta::consolePrint("Exception reversing sub-action " + std::to_string(id) + ": " + error.what());
        }
    }
}

// Two questions may come before the send, and each can end the run. Nothing is changed on the
// server until both have been answered.
QCoro::Task<void> prepareReversal(QObject *context, FormState form, SendFunction send)
{
    QCoro::Task<bool> asking =
        completion::confirmed(context, "Please confirm the Reverse Completion of this Action", "Reverse Completion");
    if (!co_await std::move(asking))
        co_return;
    QCoro::Task<std::vector<std::int32_t>> finding = findSubActions(form.recordKey().objectKey());
    std::vector<std::int32_t> subActions = co_await std::move(finding);
    // The user is asked about sub-actions only if some were found; otherwise the action is sent
    // straight away.
    if (!subActions.empty()) {
        // "No" reverses the action alone; closing the question reverses nothing.
        auto answer = std::make_shared<std::optional<bool>>();
        MessageDialogRequest question{.message = "Do you want to reverse the completion of the Sub Actions as well?"};
        question.actions.emplace_back("No", [answer] { *answer = false; });
        question.actions.emplace_back("Yes", [answer] { *answer = true; });
        QCoro::Task<void> showing = CommandDependencies::current().displayOptions(context, std::move(question));
        co_await std::move(showing);
        // The answer has three states: empty when the dialog was closed, false for "No" and true
        // for "Yes". Only the empty one stops here.
        if (!answer->has_value())
            co_return;
        // Emptying the list turns off both later loops, the reversal just below and the clearing
        // of records at the end.
        if (!**answer)
            subActions.clear();
        QCoro::Task<void> reversing = reverseSubActions(subActions);
        co_await std::move(reversing);
    }
    const meta::RecordKey key = form.recordKey();
    QCoro::Task<bool> sending = completion::sendAndClear(std::move(form), std::move(send), false);
    if (!co_await std::move(sending))
        co_return;
    // Reached only after the action's own reversal went through, so a failed send leaves the
    // sub-actions' records as they are.
    for (const std::int32_t id : subActions) {
        // The sub-actions were reversed by id and not from their own records, so each record key
        // is rebuilt here from the id and the action type.
        QCoro::Task<void> clearing = commandStore().clearRecordState(
            meta::RecordKey(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_Action, {.id = id})));
        co_await std::move(clearing);
    }
}

// The flags are entity fields no action form shows: read through the record's source.
bool fieldIsTrue(const meta::Record &record, const std::string &name)
{
    const meta::LooseValue value = actionCallerValue(record, name);
    const auto *flag = std::get_if<bool>(&value);
    return flag && *flag;
}

// Not the opposite of fieldIsTrue: for a value that is missing or not a bool, both answer false.
bool fieldIsFalse(const meta::Record &record, const std::string &name)
{
    const meta::LooseValue value = actionCallerValue(record, name);
    const auto *flag = std::get_if<bool>(&value);
    return flag && !*flag;
}

} // namespace

// Finds the "Action ID" column and collects one id per row. With the columns "Name" and "Action
// ID" the index is 1: a cell with the integer 42 gives 42, a cell with integer 0 and an object key
// of 7 gives 7, and a cell with neither is left out. The order of the rows is kept and repeated
// ids are not merged.
std::vector<std::int32_t> subActionIdsOf(const miravolt_api::FindResult &found)
{
    const miravolt_api::RecordSet &set = found.recordset();
    // The count is the set's own figure and not the number of rows; below 1, the rows are not
    // looked at.
    if (set.count() < 1 || set.columns_size() == 0)
        return {};
    // -1 marks a column not found. The search stops at the first matching caption, so a later
    // column of the same name is ignored.
    int column = -1;
    for (int index = 0; index < set.columns_size(); ++index)
        if (set.columns(index).caption() == "Action ID") {
            column = index;
            break;
        }
    if (column < 0)
        return {};
    std::vector<std::int32_t> ids;
    for (const miravolt_api::RecordRow &row : set.rows()) {
        // A row may have fewer cells than the set has columns; such a row is skipped, as the index
        // would lie outside it.
        if (column >= row.columns_size())
            continue;
        const miravolt_api::AnyValue &value = row.columns(column);
        // 0 stands for no id. Reading the object key is possible even when it is unset, since
        // protobuf then returns a default message whose id is 0.
        if (value.int32value() != 0)
            ids.push_back(value.int32value());
        else if (value.objectkeyvalue().int32value() != 0)
            ids.push_back(value.objectkeyvalue().int32value());
    }
    return ids;
}

RecordCommandPtr newReverseCompletionCommand()
{
    using google::protobuf::Empty;
    return makeRecordCommand(RecordCommandSpec<ReverseActionCompletionCommand, Empty>{
        .caption = "Reverse Completion",
        .objectTypes = {miravolt_api::ObjectType_Action},
        .id = "reverse_complete",
        .createAtOnce = [](const meta::RecordKey &key, const CallerParameters &) -> ReverseActionCompletionCommand {
            ReverseActionCompletionCommand command;
            command.set_actionid(key.objectKey().int32value());
            return command;
        },
        .prepareCommand = prepareReversal,
        .sendCommand = [](FormState, ReverseActionCompletionCommand command) { return reverseAction(std::move(command)); },
        .icon = completion::completionIcon("images/icons/action_completed.png"),
        .commandAvailable =
            [](const CallerParameters &caller) {
                // Both flags must be present: an action whose "Repeatable" is unknown is not
                // offered the command, just like one that is repeatable.
                return fieldIsTrue(caller.record, "CanReverseCompletion") && fieldIsFalse(caller.record, "Repeatable");
            },
    });
}

} // namespace commands
