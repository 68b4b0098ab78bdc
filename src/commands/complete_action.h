#pragma once

// The action completion: its working copy (from the server, from the offline copy or built
// from the caller's record), when it is offered and enabled, the single-action form dialog,
// the bulk form, the completion page and its submit sequence with the master-action and
// unchanged-measurement questions, and the send.

#include "commands/record_command.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace miravolt_api {
class GetActionCompletionDetailsResponse;
class JobKey;
}

namespace record {
class RecordModel;
}

namespace commands {

class CommandForRecordModelPage;
struct MasterActionTicks;

using CompletionRecordModel = std::function<std::unique_ptr<record::RecordModel>(
    const meta::RecordKey &key, const miravolt_api::GetActionCompletionDetailsResponse &details)>;

RecordCommandPtr newCompleteActionCommand();

namespace complete_action {

// Offered: the caller's "CanComplete" is true and its "AssetID" is set.
bool available(const CallerParameters &caller);
// Enabled: a completable "ActionType", and no pending changes unless offline.
bool enabled(const CallerParameters &caller);
// The working copy for the record key's action: the server's details online (a minimal one
// naming the action when that call fails), the offline copy's details or one built from the
// caller's record offline; CompletedBy is the signed-in user when there is one.
QCoro::Task<miravolt_api::GetActionCompletionDetailsResponse> createCommand(meta::RecordKey key,
                                                                            CallerParameters caller);
// Online CompleteAction with the working copy's Command (the reply's job key); offline the
// stash notice and a success without a value.
QCoro::Task<meta::Result<miravolt_api::JobKey>> send(miravolt_api::GetActionCompletionDetailsResponse command);

// Whether the master-action question is asked: some detail is a master action and some other
// detail is repeatable.
bool needsMasterActionDialog(const miravolt_api::GetActionCompletionDetailsResponse &details);
// The "Yes" of the master-action question written into the command.
void applyMasterActionTicks(miravolt_api::GetActionCompletionDetailsResponse &details, const MasterActionTicks &ticks);
// The action id named by the unchanged-measurement question; none when it is not asked.
std::optional<std::int32_t> unchangedMeasurementActionId(const miravolt_api::GetActionCompletionDetailsResponse &details);

} // namespace complete_action

// The master-action question; the form with its choices on "Yes", unchanged otherwise.
QCoro::Task<FormState> createMasterActionDialogBox(QObject *context, FormState form);
// The unchanged disposal measurement question: false stops the completion.
QCoro::Task<bool> confirmUnchangedMeasurement(QObject *context, FormState form);
// The form for several actions in a dialog a tap outside does not close; completes when it
// has closed.
QCoro::Task<void> buildBulkActionCompletionForm(QObject *context, FormState form, SendFunction send);

// The completion page "Complete Action" for the form; its record model is
// `buildMultiCompleteModel`'s when given and answering, else a CompleteActionRecordModel.
std::shared_ptr<const CommandForRecordModelPage> commandForRecordModelPage(FormState form, SendFunction send,
                                                                           QObject *context,
                                                                           CompletionRecordModel buildMultiCompleteModel = {});
// The page's submit sequence, awaited: the master-action question, the two checks, the page's
// dialog closed, the send and its outcome (a job followed, a failure told).
QCoro::Task<void> submitActionCompletion(QObject *context, FormState form, SendFunction send);
// The single-action form: the page in a dialog as large as the screen that a tap outside
// closes; completes when it has closed.
QCoro::Task<void> buildSingleActionCompletionForm(QObject *context, FormState form, SendFunction send);

} // namespace commands
