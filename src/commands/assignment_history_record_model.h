#pragma once

// The form of an organisation unit assignment: its date and comments, edited in the
// assignment command itself (an AssignRequestOrganisationUnitCommand, or the action's
// AssignActionOrganisationUnitCommand, which has the same two fields). The ids the command
// carries are the caller's; nothing is loaded.

#include "record/record_model.h"

namespace commands {

class AssignmentHistoryRecordModel final : public record::RecordModel {
public:
    AssignmentHistoryRecordModel(meta::RecordKey key, meta::MessagePtr command);

    const meta::RecordKey &recordKey() const override { return m_key; }
    // One group " " of "Assign Date" (a date and time, "AssignDate") and "Comments" (multi-line
    // text of at most 255 characters, "Comments").
    QCoro::Task<meta::Result<record::RecordFormDescription>> buildRecord() override;

protected:
    QCoro::Task<meta::Result<>> loadImpl() override;

private:
    meta::RecordKey m_key;
    meta::MessagePtr m_command;
};

} // namespace commands
