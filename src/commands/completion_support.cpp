/*
 * Turns the callback-style completion dialog into something a coroutine can await, and wraps
 * sending so that the command record is cleaned up only after a success. The dialog and the
 * command store are reached through the shared command dependencies and store, so nothing is kept
 * here between calls.
 */
#include "commands/completion_support.h"

#include "commands/command_dependencies.h"
#include "commands/command_store.h"
#include "commands/delete_support.h"

#include "record/offline_data.h"

#include <memory>

namespace commands::completion {

QCoro::Task<std::optional<CompletionEntry>> askCompletion(QObject *context, std::string objectName, std::string notes,
                                                          std::optional<std::int64_t> date, bool showDate)
{
    // The callback and this coroutine share ownership of the entry. If the dialog ends without
    // calling done, it stays empty, which is the cancelled result.
    auto entry = std::make_shared<std::optional<CompletionEntry>>();
    CompletionDialogRequest request{.objectName = std::move(objectName),
                                    .notes = std::move(notes),
                                    .date = date,
                                    .showDate = showDate,
                                    .done = [entry](std::optional<std::int64_t> picked, std::string entered) {
                                        *entry = CompletionEntry{.date = picked, .notes = std::move(entered)};
                                    }};
    QCoro::Task<void> showing = CommandDependencies::current().showCompletionDialog(context, std::move(request));
    co_await std::move(showing);
    co_return *entry;
}

QCoro::Task<bool> sendAndClear(FormState form, SendFunction send, bool stashesOffline, bool forget)
{
    // The key is copied out first because the form is moved into the send on the next line.
    const meta::RecordKey key = form.recordKey();
    QCoro::Task<SendResult> sending = send(std::move(form));
    const SendResult result = co_await std::move(sending);
    if (result.isFailure())
        co_return false;
    // Offline the send only stashed the command: clearing the record now would drop it from
    // the stash before the sync has sent it.
    if (stashesOffline && record::offlineModeActive())
        co_return true;
    // Reached online, and offline by commands that pass stashesOffline as false. A failed send
    // never gets here, so its record survives for another try.
    QCoro::Task<void> clearing = commandStore().clearRecordState(key);
    co_await std::move(clearing);
    if (forget)
        commandStore().forgetPinned(key);
    co_return true;
}

QCoro::Task<bool> confirmed(QObject *context, std::string question, std::string confirming)
{
    // Shares the confirmation of the delete commands; the result is true when the user chose to go
    // on.
    return deletion::confirm(context, std::move(question), "Cancel", std::move(confirming));
}

record::RecordCommandIcon completionIcon(std::string imageAsset)
{
    return {.imageAsset = std::move(imageAsset)};
}

} // namespace commands::completion
