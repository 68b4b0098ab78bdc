/*
 * Builds the assignment history command, which shows a dialog over a context query and changes
 * nothing. All of its work happens in the prepare step; the send step only answers an empty
 * success, so the command ends through the same path as commands that do call the server.
 * historyCommand takes the id, object type and list context as parameters, and
 * actionAssignmentHistoryCommand supplies those for actions.
 */
#include "commands/workflow_commands.h"

#include "commands/command_dependencies.h"
#include "commands/record_command_spec.h"

#include "api/session/version_gates.h"
#include "query/context_query.h"

#include <google/protobuf/empty.pb.h>

namespace commands {

namespace assignment_history {

// A history command of `type` over the list context `context`: the dialog, then the send
// step, which answers an empty success without a call.
RecordCommandPtr historyCommand(std::string id, miravolt_api::ObjectType type, std::string context)
{
    using google::protobuf::Empty;
    return makeRecordCommand(RecordCommandSpec<Empty, Empty>{
        .caption = "Assignment History",
        .objectTypes = {type},
        .id = std::move(id),
        .createAtOnce = [](const meta::RecordKey &, const CallerParameters &) -> Empty { return Empty(); },
        .prepareCommand = [context](QObject *owner, FormState form, SendFunction send) -> QCoro::Task<void> {
            // The captured `context` is used before the first suspension. A coroutine does not
            // keep its lambda's captures alive, so it must not be read after the await; `form` and
            // `owner` are parameters and stay valid.
            query::ContextQuery::ContextOptions options;
            options.parameterObjectKey = form.recordKey().objectKey();
            options.withoutDefaultCriteria = true;
            QCoro::Task<void> showing = CommandDependencies::current().assignmentHistoryDialog(
                owner, query::ContextQuery::forContext(context, std::move(options)));
            co_await std::move(showing);
            // Started, not awaited: the send step records the empty success.
            static_cast<void>(send(std::move(form)));
        },
        .sendCommand = [](FormState, Empty) -> QCoro::Task<meta::Result<Empty>> {
            co_return meta::Result<Empty>::success(Empty());
        },
        .icon = {.materialName = "people"},
        .commandAvailable =
            [type](const CallerParameters &caller) {
                // Both must hold: the caller's record has this command's type and the API version
                // is 4.4.3 or newer.
                return caller.recordKey.objectKey().objecttype() == type && api::equalOrNewerThanApiVersion("4.4.3");
            },
    });
}

} // namespace assignment_history

RecordCommandPtr actionAssignmentHistoryCommand()
{
    return assignment_history::historyCommand("assignment_history_command", miravolt_api::ObjectType_Action,
                                              "OBSHistoryForAction");
}

} // namespace commands
