#pragma once

// Tag as Inspected: one inspection (type and notes chosen by the user; inspector, organisation
// and date filled in) recorded on the open asset or on every selected asset with one call. Its
// form is TagAsInspectedRecordModel in a dialog over the command's working copy; the outcome
// goes to record::tagAsInspectedResultStream(). Offline the command stays in the stash until
// the sync sends it.

#include "commands/command_for_record_model_page.h"
#include "commands/inline_command_record_model.h"
#include "commands/record_command.h"

#include <memory>

namespace commands {

// The form of the command: inspector, inspection date and organisation (read-only), the
// inspection type (code list "InspectionType") and the notes, in one group captioned " ".
class TagAsInspectedRecordModel final : public InlineCommandRecordModel {
public:
    TagAsInspectedRecordModel(meta::RecordKey key, meta::MessagePtr command);
};

// "tag_asset_as_inspected": the open asset.
RecordCommandPtr newTagAssetAsInspectedRecordCommand();
// "tag_asset_as_inspected_for_multiple": the selected assets.
RecordCommandPtr newTagAssetAsInspectedRecordCommandForMultipleSelection();

namespace tag_as_inspected {

// The dialog's command page over the working copy: its submit closes the dialog, sends with
// `send` and reports the outcome (submitTagging).
std::shared_ptr<const CommandForRecordModelPage> commandPage(FormState form, SendFunction send, QObject *context);
// After the form was submitted: the dialog around `context` closes, then the tagging is sent.
// Success: true on the stream, "Asset has"/"Assets have" " been marked as inspected!", and
// online the command record cleared (offline it stays in the stash for the sync). Failure:
// false on the stream and an unknown-error notification.
QCoro::Task<void> submitTagging(QObject *context, FormState form, SendFunction send);

} // namespace tag_as_inspected

} // namespace commands
