#pragma once

// The workflow commands of actions and requests: issuing a work order and reversing it,
// e-mailing an action or a request, requesting the approval of an action, and the
// organisation assignment history of an action or a request.

#include "commands/record_command.h"

#include <string>

namespace commands {

// "issue_work_order": from API 4.0.2, on a top-level action that is neither completed nor
// issued; the work-order form (CommandDependencies::workOrderForm) edits and sends it.
RecordCommandPtr newIssueWorkOrderCommand();
// "reverse_issue_work_order": from API 4.0.2, on an issued, open top-level action the user may
// edit, for an application administrator; asks, then sends ReverseWorkOrder itself.
RecordCommandPtr newReverseIssueWorkOrderCommand();
// "send_email": shown on actions and requests; prepared and sent by the e-mail service.
RecordCommandPtr newSendEmailCommand();
// "request_approval": from API 4.1.5, on an action without a lock; asks, then sends.
RecordCommandPtr newRequestApprovalCommand();
// "assignment_history_command" and "request_assignment_history_command": from API 4.4.3, the
// history list in a dialog; they send nothing.
RecordCommandPtr actionAssignmentHistoryCommand();
RecordCommandPtr requestAssignmentHistoryCommand();

namespace assignment_history {
// The history command `id` of `type` over the list context `context`.
RecordCommandPtr historyCommand(std::string id, miravolt_api::ObjectType type, std::string context);
}

// The caller's action is not completed and has no parent (the work-order commands' rule).
bool isOpenTopLevelAction(const meta::Record &record);

} // namespace commands
