#pragma once

// The commands that complete and reopen work items on the server: complete a defect or a
// request (a completion date and notes), reverse the completion of an action (and of its
// sub-actions) or of a request (a confirmation). Offered online and offline; the completions
// are kept in the stash offline, the reversals always call the server.

#include "commands/record_command.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace miravolt_api {
class FindResult;
class GetActionCompletionDetailsResponse;
}

namespace commands {

RecordCommandPtr newCompleteDefectCommand();
RecordCommandPtr newCompleteRequestCommand();
RecordCommandPtr newReverseCompletionCommand();
RecordCommandPtr newReverseRequestCommand();

// Whether a completion asks about the manually calculated residual value: some detail is a
// disposal of an asset with ManCalcRes whose measurement after disposal is above 0 and below
// the current measurement (the exact values compared, whatever their scales).
bool needsManualResidualConfirmation(const miravolt_api::GetActionCompletionDetailsResponse &details);
// Asks "Confirm Completion" when needsManualResidualConfirmation holds; false only when the
// user did not answer "Yes".
QCoro::Task<bool> confirmChangeOfManualResidual(QObject *context, FormState form);

// The ids of the sub-actions a "SubActions" query found: its "Action ID" column's integer, else
// the integer of its object key, in row order; empty without a count, columns or that column.
std::vector<std::int32_t> subActionIdsOf(const miravolt_api::FindResult &found);

} // namespace commands
