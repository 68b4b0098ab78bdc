#pragma once

// "Preview and Post" of a transaction posting: the transactions the posting would take,
// previewed in a grouped grid; "Post" marks them as a posting on the server and at the same
// time saves the previewed rows as a workbook.

#include "commands/record_command.h"

#include <QDateTime>

#include <string>
#include <vector>

namespace meta {
class Record;
class Value;
}

namespace miravolt_api {
class FinancialToolsProcessCommand;
class RecordSet;
class SummaryViewFieldsData;
}

namespace commands {

struct WorkbookCell;

RecordCommandPtr postTransactionsPreviewCommand();

namespace post_transactions {

// The mark-as-posting parameters of the caller's record; throws std::invalid_argument for a
// value of the wrong kind.
miravolt_api::FinancialToolsProcessCommand buildPreviewParameters(const meta::Record &record);
// The required fields are filled (the description not blank, at least one summary field).
bool previewEnabled(const meta::Record &record);
// For each summary field, in order, the caption of the first column captioned as it is;
// throws std::runtime_error "Column not found for summary field: …" for one without.
std::vector<std::string> groupingColumns(const miravolt_api::RecordSet &recordSet,
                                         const miravolt_api::SummaryViewFieldsData &summary);
// The posting workbook's cell of a value: an integer a number, a text itself, a date-time a
// date cell, any other value its formatted text, with two decimals when that reads as a real.
WorkbookCell postingWorkbookCell(const meta::Value &value);
// "PostTransactions" with the local date and time (milliseconds, then the microseconds when
// they are not zero), the colons removed, and ".csv".
std::string proposedFileName(const QDateTime &local, int microseconds);

} // namespace post_transactions

} // namespace commands
