#pragma once

// The seven financial tools' run commands, one builder for all: "Run" of the expiry date
// calculator, the replacement cost modification, the batch indexation, depreciation,
// valuation and roll-back, and "Postings" of the transaction posting, which lets the user
// accept or clear one posting. They share the id "run_financial_tools"; each serves one tool.

#include "commands/financial_tools_views.h"
#include "commands/record_command.h"

#include "meta/results/failure.h"
#include "meta/results/result.h"

#include <QCoroTask>

#include <vector>

namespace meta {
class Record;
}

namespace miravolt_api {
class FinancialToolsProcessCommand;
class ObjectKey;
}

namespace commands {

RecordCommandPtr runExpiryDateCalculator();
RecordCommandPtr runReplacementCostModification();
RecordCommandPtr runBatchIndexation();
RecordCommandPtr runBatchDepreciation();
RecordCommandPtr runBatchValuation();
RecordCommandPtr runBatchRollBack();
RecordCommandPtr runPostTransPosting();

namespace financial_tools {

// The tool's parameters built from the caller's record for the tool of `type`; an empty
// command for another type. Throws std::invalid_argument for a value of the wrong kind.
miravolt_api::FinancialToolsProcessCommand buildToolCommand(miravolt_api::ObjectType type, const meta::Record &record);
// Remembers the filter of `filterField` (when it holds an object key) as the user preference
// named after the list context of the key's type; awaited, its failure ignored.
QCoro::Task<void> rememberFilter(const meta::Record &record);
QCoro::Task<void> rememberFilterKey(miravolt_api::ObjectKey key);
// Posts `error` as an unknown-error notification that is always shown.
void postAlwaysShown(const meta::FailurePtr &error);
// Sends the run and follows its answer: a job goes to the job monitor (and, with `context`,
// to the notification scope there), no job clears the command record `key`, a failure is
// posted always shown.
QCoro::Task<void> financialToolsProcessCall(miravolt_api::FinancialToolsProcessCommand command, meta::RecordKey key,
                                            QObject *scopeContext = nullptr);
// The postings of the server context "Postings": one per row (key, date, description).
QCoro::Task<meta::Result<std::vector<PostingItem>>> loadPostings();

} // namespace financial_tools

} // namespace commands
