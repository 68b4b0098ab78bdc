#pragma once

// "Journal Entry" of a valuation asset: a small form prefilled with the asset's value,
// accumulated depreciation, accumulated capital works and last transaction date, in a dialog
// the size of the window; its submit sends one AssetService.JournalEntry.

#include "commands/record_command.h"

namespace miravolt_api {
class JournalEntryCommand;
}

namespace commands {

RecordCommandPtr assetJournalEntryRecordCommand();

// The command is offered: API 4.3.4 or newer, an asset whose "Permission" is 1 or 11 (or an
// application administrator), whose "ValuationAsset" is true and "Status" "Existing", and a
// session asset valuation permission of 1 or 11.
bool journalEntryAvailable(const CallerParameters &caller);

// The entry prefilled from the caller: the asset's figures read from the record's raw source
// (an AssetEntity), the caller's object key, no impairment and an empty comment. Throws
// std::invalid_argument when the record has no raw source or it does not read.
miravolt_api::JournalEntryCommand journalEntryFor(const meta::RecordKey &key, const CallerParameters &caller);

} // namespace commands
