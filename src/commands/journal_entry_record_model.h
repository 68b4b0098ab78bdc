#pragma once

// The form of an asset journal entry: the entry's six fields of the command message in one
// group; "Value" and "Accumulated Capital Works" are read-only while "Impairment Adjustment"
// is ticked. Nothing to load.

#include "commands/inline_command_record_model.h"

namespace meta {
class Record;
} // namespace meta

namespace commands {

class JournalEntryRecordModel final : public InlineCommandRecordModel {
public:
    // `command` is the entry's JournalEntryCommand.
    JournalEntryRecordModel(meta::RecordKey key, meta::MessagePtr command);

    // The six fields, in form order.
    static Attributes attributes();
    // The read-only rule of "Value" and "Accumulated Capital Works": the record's current
    // "ImpairmentAdjustment" is true (absent counts as false).
    static bool impairmentAdjustment(const meta::Record *record);
};

} // namespace commands
