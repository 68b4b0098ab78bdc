#pragma once

// "Add comment" of a valuation transaction: the comment dialog prefilled with the comment the
// list shows, and the edited comment sent to the server.

#include "commands/record_command.h"

#include <string>

namespace miravolt_api {
class RecordSet;
}

namespace commands {

RecordCommandPtr addTransactionCommentRecordCommand();

// The comment the list shows for the transaction `transactionId`: the trimmed text of the
// first row holding a key of that id, at the first column captioned "Comments"; empty when
// either is missing.
std::string presentTransactionComment(const miravolt_api::RecordSet &recordSet, std::int32_t transactionId);

} // namespace commands
