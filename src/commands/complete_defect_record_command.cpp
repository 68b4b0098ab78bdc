/*
 * Completes a defect on the server or, in offline mode, puts the completion in the stash. The
 * command is created with nothing but the defect's key; the prepare step then asks for a date and
 * notes, or on servers before 4.2.0 for a plain confirmation. The answer goes into a local copy of
 * the command, and an updated form carries it to the send step. Leaving the dialog early therefore
 * sends nothing.
 */
#include "commands/completion_commands.h"

#include "commands/completion_support.h"
#include "commands/record_command_spec.h"

#include "api/defect_service_client.h"
#include "api/signin/current_api_client.h"
#include "record/lock_helper.h"
#include "record/object_state.h"
#include "record/offline_data.h"

#include "api/helpers/command_helpers.h"
#include "api/session/version_gates.h"
#include "meta/runtime/clock.h"
#include "meta/values/date_format.h"

#include "miravolt_software/api_v4/defect.pb.h"

#include <google/protobuf/empty.pb.h>

namespace commands {

namespace {

using miravolt_api::CompleteDefectCommand;

// The date of a completion reopened from the stash: only one that was set.
std::optional<std::int64_t> enteredDate(const CompleteDefectCommand &command)
{
    if (!command.has_completiondate())
        return std::nullopt;
    // A timestamp that is present but zero counts as unset too, otherwise the dialog would open
    // with a date in 1970.
    const google::protobuf::Timestamp &date = command.completiondate();
    if (date.seconds() == 0 && date.nanos() == 0)
        return std::nullopt;
    return meta::timestampToDateTime(date).toMSecsSinceEpoch();
}

QCoro::Task<void> prepareDefectCompletion(QObject *context, FormState form, SendFunction send)
{
    CompleteDefectCommand command = commandOf<CompleteDefectCommand>(form);
    if (api::equalOrNewerThanApiVersion("4.2.0")) {
        // Offline an earlier completion may be waiting in the stash, so its notes and date prefill
        // the dialog; online the dialog starts blank.
        const bool offline = record::offlineModeActive();
        QCoro::Task<std::optional<completion::CompletionEntry>> asking = completion::askCompletion(
            context, "Defect", offline ? command.completionnotes().value() : std::string(),
            offline ? enteredDate(command) : std::nullopt);
        // The date is mandatory for a defect: an entry with notes but no date ends here just like
        // a cancelled one.
        const std::optional<completion::CompletionEntry> entry = co_await std::move(asking);
        if (!entry || !entry->date)
            co_return;
        *command.mutable_completiondate() = meta::dateTimeToTimestamp(QDateTime::fromMSecsSinceEpoch(*entry->date));
        if (!entry->notes.empty())
            command.mutable_completionnotes()->set_value(entry->notes);
    } else {
        // These servers get no dialog and no notes; the completion date is the moment the user
        // confirmed.
        QCoro::Task<bool> asking =
            completion::confirmed(context, "Please confirm the Completion of this Defect", "Confirm Completion");
        if (!co_await std::move(asking))
            co_return;
        *command.mutable_completiondate() = meta::dateTimeToTimestamp(meta::clock().now());
    }
    FormState completed = form.update(std::make_shared<const CompleteDefectCommand>(std::move(command)));
    // The first flag keeps the stashed command alive offline, the second drops the defect from the
    // pinned items once an online send succeeded.
    QCoro::Task<bool> sending = completion::sendAndClear(std::move(completed), std::move(send), true, true);
    co_await std::move(sending);
}

} // namespace

RecordCommandPtr newCompleteDefectCommand()
{
    using google::protobuf::Empty;
    return makeRecordCommand(RecordCommandSpec<CompleteDefectCommand, Empty>{
        .caption = "Complete Defect",
        .objectTypes = {miravolt_api::ObjectType_Defect},
        .id = "complete_defect",
        .createAtOnce = [](const meta::RecordKey &key, const CallerParameters &) -> CompleteDefectCommand {
            CompleteDefectCommand command;
            // Servers from 4.3.0 take the whole object key, older ones just its integer id, so
            // exactly one of the two fields is filled.
            if (api::equalOrNewerThanApiVersion("4.3.0"))
                *command.mutable_defectobjectkey() = key.objectKey();
            else
                command.set_defectid(key.objectKey().int32value());
            return command;
        },
        .prepareCommand = prepareDefectCompletion,
        .sendCommand = [](FormState, CompleteDefectCommand command) -> QCoro::Task<meta::Result<Empty>> {
            if (record::offlineModeActive())
                co_return api::saveCommandInStashForOffline(Empty());
            QCoro::Task<meta::Result<Empty>> calling = api::currentApiClient().call(
                [command](const api::Api &api) { return api.defect().completeDefect(command); });
            co_return co_await std::move(calling);
        },
        .icon = completion::completionIcon("images/icons/defect_completed.png"),
        .commandAvailable =
            [](const CallerParameters &caller) {
                // The state can be missing, in which case the helper is built without a lock. The
                // command disappears once the lock reports completed, not merely locked.
                const auto state = caller.getState();
                return !record::LockHelper(state ? state->lock() : nullptr).completed();
            },
    });
}

} // namespace commands
