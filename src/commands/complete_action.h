#pragma once

// The action completion: its factory, the single-action form dialog, the completion page and
// its submit sequence. The completion's working copy, its tests, its send, the form's record
// model, the bulk form and the two checks it asks before sending are given by the library
// that builds them (ActionCompletionParts); until it installs them the command is not offered.

#include "commands/record_command.h"

#include <functional>
#include <memory>

namespace miravolt_api {
class GetActionCompletionDetailsResponse;
class JobKey;
}

namespace record {
class RecordModel;
}

namespace commands {

class CommandForRecordModelPage;

using CompletionRecordModel = std::function<std::unique_ptr<record::RecordModel>(
    const meta::RecordKey &key, const miravolt_api::GetActionCompletionDetailsResponse &details)>;

struct ActionCompletionParts {
    std::function<QCoro::Task<miravolt_api::GetActionCompletionDetailsResponse>(meta::RecordKey key,
                                                                                CallerParameters parameters)>
        createCommand;
    CallerTest available;
    CallerTest enabled;
    std::function<QCoro::Task<meta::Result<miravolt_api::JobKey>>(FormState form,
                                                                  miravolt_api::GetActionCompletionDetailsResponse command)>
        send;
    // CompleteActionRecordModel.
    CompletionRecordModel completeActionRecordModel;
    // buildBulkActionCompletionForm: completes when its dialog has closed.
    std::function<QCoro::Task<void>(QObject *context, FormState form, SendFunction send)> bulkActionCompletionForm;
    // The repeatable sub-actions dialog: the form with the master process options it set.
    std::function<QCoro::Task<FormState>(QObject *context, FormState form)> repeatableSubActionsDialog;
    // confirmUnchangedMeasurement: false stops the completion.
    std::function<QCoro::Task<bool>(QObject *context, FormState form)> confirmUnchangedMeasurement;

    static const ActionCompletionParts &current();
    // Replaces the whole set; unset members take their defaults (the details of the action
    // from the server, never available, a send that refuses, no model, no bulk form, no
    // repeatable dialog, no unchanged-measurement question).
    static void install(ActionCompletionParts parts);
};

RecordCommandPtr newCompleteActionCommand();

// The completion page "Complete Action" for the form; its record model is
// `buildMultiCompleteModel`'s when given and answering, else CompleteActionRecordModel.
std::shared_ptr<const CommandForRecordModelPage> commandForRecordModelPage(FormState form, SendFunction send,
                                                                           QObject *context,
                                                                           CompletionRecordModel buildMultiCompleteModel = {});
// The page's submit sequence, awaited: the repeatable dialog, the two checks, the page's dialog
// closed, the send and its outcome (a job followed, a failure told).
QCoro::Task<void> submitActionCompletion(QObject *context, FormState form, SendFunction send);
// The single-action form: the page in a dialog as large as the screen that a tap outside
// closes; completes when it has closed.
QCoro::Task<void> buildSingleActionCompletionForm(QObject *context, FormState form, SendFunction send);

} // namespace commands
