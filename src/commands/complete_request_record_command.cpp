/*
 * Completes a request on the server or, in offline mode, through the stash. The command starts
 * with a full set of values taken from the caller's record, so it can be sent as it is. From
 * server version 4.2.3 the prepare step lets the user change them in a dialog and swaps the form
 * for one with the edited command. Both routes then meet in the same send, which clears the
 * command record after a success.
 */
#include "commands/completion_commands.h"

#include "commands/caller_rules.h"
#include "commands/completion_support.h"
#include "commands/record_command_spec.h"

#include "api/request_service_client.h"
#include "api/signin/current_api_client.h"
#include "record/lock_helper.h"
#include "record/object_state.h"
#include "record/offline_data.h"

#include "api/helpers/command_helpers.h"
#include "api/session/version_gates.h"
#include "meta/runtime/clock.h"
#include "meta/settings/settings_store.h"
#include "meta/settings/system_preference.h"
#include "meta/values/date_format.h"

#include "miravolt_software/api_v4/requests.pb.h"

#include <google/protobuf/empty.pb.h>
#include <google/protobuf/timestamp.pb.h>

namespace commands {

namespace {

using miravolt_api::CompleteRequestCommand;

// The record's time stamp field `name`; none when unset.
std::optional<google::protobuf::Timestamp> recordDate(const meta::Record &record, const std::string &name)
{
    // The field may hold a Qt date or a wrapped protobuf timestamp, and both are accepted. An
    // invalid Qt date or a value of another kind falls through to none.
    const meta::LooseValue value = record[name];
    if (const auto *date = std::get_if<QDateTime>(&value); date && date->isValid())
        return meta::dateTimeToTimestamp(*date);
    if (const auto *message = std::get_if<meta::WireMessage>(&value))
        if (const auto *stamp = dynamic_cast<const google::protobuf::Timestamp *>(message->get()))
            return *stamp;
    return std::nullopt;
}

QCoro::Task<void> prepareRequestCompletion(QObject *context, FormState form, SendFunction send)
{
    // Older servers skip the dialog, and the form goes out with the date and notes it was created
    // with.
    if (api::equalOrNewerThanApiVersion("4.2.3")) {
        CompleteRequestCommand command = commandOf<CompleteRequestCommand>(form);
        // With this setting on, the dialog is shown without its date field; a missing setting
        // counts as off.
        const bool dateFromActions =
            meta::getSetting(&meta::SystemPreference::UseLatestCmpDateOfRelatedActionsForRequest).value_or(false);
        std::optional<std::int64_t> date;
        if (command.has_completiondate())
            date = meta::timestampToDateTime(command.completiondate()).toMSecsSinceEpoch();
        QCoro::Task<std::optional<completion::CompletionEntry>> asking =
            completion::askCompletion(context, "Request", command.completionnotes().value(), date, !dateFromActions);
        const std::optional<completion::CompletionEntry> entry = co_await std::move(asking);
        // Unlike a defect, a request can be completed without an entered date. Only an entry with
        // neither date nor notes stops here: notes "done" with no date are still sent.
        if (!entry || (!entry->date && entry->notes.empty()))
            co_return;
        // Without an entered date the command keeps the one given at creation, so a date still
        // reaches the server.
        if (entry->date)
            *command.mutable_completiondate() = meta::dateTimeToTimestamp(QDateTime::fromMSecsSinceEpoch(*entry->date));
        if (!entry->notes.empty())
            command.mutable_completionnotes()->set_value(entry->notes);
        form = form.update(std::make_shared<const CompleteRequestCommand>(std::move(command)));
    }
    // The forget flag is left at false, so the request stays among the pinned items, unlike a
    // completed defect.
    QCoro::Task<bool> sending = completion::sendAndClear(std::move(form), std::move(send), true);
    co_await std::move(sending);
}

} // namespace

RecordCommandPtr newCompleteRequestCommand()
{
    using google::protobuf::Empty;
    return makeRecordCommand(RecordCommandSpec<CompleteRequestCommand, Empty>{
        .caption = "Complete Request",
        .objectTypes = {miravolt_api::ObjectType_Request},
        .id = "complete_request",
        .createAtOnce = [](const meta::RecordKey &key, const CallerParameters &caller) -> CompleteRequestCommand {
            CompleteRequestCommand command;
            // The record's own completion date wins; the current time stands in when it is unset
            // or unreadable, so the command has a date from the start.
            const std::optional<google::protobuf::Timestamp> date = recordDate(caller.record, "CompletionDate");
            *command.mutable_completiondate() = date ? *date : meta::dateTimeToTimestamp(meta::clock().now());
            // A record without notes gives an empty text, which the dialog then shows as its
            // prefill.
            command.mutable_completionnotes()->set_value(fieldText(caller.record, "CmpNotes").value_or(""));
            if (api::equalOrNewerThanApiVersion("4.3.0"))
                *command.mutable_requestobjectkey() = key.objectKey();
            else
                command.set_requestid(key.objectKey().int32value());
            return command;
        },
        .prepareCommand = prepareRequestCompletion,
        .sendCommand = [](FormState, CompleteRequestCommand command) -> QCoro::Task<meta::Result<Empty>> {
            if (record::offlineModeActive())
                co_return api::saveCommandInStashForOffline(Empty());
            QCoro::Task<meta::Result<Empty>> calling = api::currentApiClient().call(
                [command](const api::Api &api) { return api.request().completeRequest(command); });
            co_return co_await std::move(calling);
        },
        .icon = completion::completionIcon("images/icons/request_completed.png"),
        .commandAvailable =
            [](const CallerParameters &caller) {
                // The test is locked, where the defect command tests completed, so the two
                // commands can differ in when they are offered.
                const auto state = caller.getState();
                return !record::LockHelper(state ? state->lock() : nullptr).locked();
            },
    });
}

} // namespace commands
