#pragma once

// "Rollback Transactions" of a valuation transaction: the user picks which data to reverse in
// the rollback dialog, and the server's rollback job starts; its job key goes to the job
// monitor and to the nearest notification scope.

#include "commands/record_command.h"

namespace commands {

RecordCommandPtr rollbackTransactionsRecordCommand();

} // namespace commands
