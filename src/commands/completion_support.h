#pragma once

// What the completion commands share: the completion dialog awaited for a form, the send
// that then forgets the command record, the reversal confirmation.

#include "commands/record_command.h"

#include <cstdint>
#include <optional>
#include <string>

namespace commands::completion {

// What the user entered in the completion dialog; none when cancelled.
struct CompletionEntry {
    std::optional<std::int64_t> date;
    std::string notes;
};

// Shows the completion dialog of `objectName` prefilled with `notes` and `date`; completes
// with the entry the user confirmed, none when cancelled.
QCoro::Task<std::optional<CompletionEntry>> askCompletion(QObject *context, std::string objectName, std::string notes,
                                                          std::optional<std::int64_t> date, bool showDate = true);

// Sends the form; after a success its command record is cleared (and its object forgotten in
// the recent items with `forget`), except offline for a command whose send only stashes it:
// the sync sends it again and clears it then. True on success.
QCoro::Task<bool> sendAndClear(FormState form, SendFunction send, bool stashesOffline, bool forget = false);

// The display options of a reversal or a completion: "Cancel", then `confirming`.
QCoro::Task<bool> confirmed(QObject *context, std::string question, std::string confirming);

record::RecordCommandIcon completionIcon(std::string imageAsset);

} // namespace commands::completion
