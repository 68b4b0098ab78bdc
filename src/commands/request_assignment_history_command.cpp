/*
 * Passes the shared history command its id, the request type and the name "OBSHistoryForRequest".
 */
#include "commands/workflow_commands.h"

namespace commands {

RecordCommandPtr requestAssignmentHistoryCommand()
{
    return assignment_history::historyCommand("request_assignment_history_command", miravolt_api::ObjectType_Request,
                                              "OBSHistoryForRequest");
}

} // namespace commands
