/*
 * Creates a log book for an asset in one step, without a form: the command is built from the
 * caller's record, sent, and the page of the new log book is opened from the key in the answer.
 * The name comes from the asset's description, with a fixed name when that grows too long. The log
 * book is sent as a change set whose original and updated parts name the same asset, so the
 * description is its one listed change.
 */
#include "commands/logbook_commands.h"

#include "commands/caller_rules.h"
#include "commands/record_command_spec.h"

#include "api/log_book_service_client.h"
#include "api/signin/current_api_client.h"
#include "meta/keys/object_key.h"

#include "miravolt_software/api_v4/logbook.pb.h"

#include <QPointer>

#include <algorithm>
#include <cctype>

namespace commands {

namespace {

using miravolt_api::LogBookRecordChangeSet;
using miravolt_api::UpdateLogBookRecordResult;

// Compared with the trimmed length in bytes of the UTF-8 text, so a name with accented letters
// reaches it with fewer characters.
constexpr std::size_t longestName = 100;

// Finds the first non-blank from each end and measures between them: "  ab " gives 4 - 2 = 2. For
// an empty or blank text the two ends cross or meet, and the comparison below turns that into 0
// instead of a negative distance.
std::size_t trimmedLength(const std::string &text)
{
    // Taking the character as unsigned char matters, since std::isspace is undefined for the
    // negative values that bytes above 127 can have.
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    const auto first = std::find_if_not(text.begin(), text.end(), blank);
    const auto last = std::find_if_not(text.rbegin(), text.rend(), blank).base();
    return first < last ? static_cast<std::size_t>(last - first) : 0;
}

QCoro::Task<void> sendAndOpen(QObject *context, FormState form, SendFunction send)
{
    const QPointer<QObject> guard(context);
    QCoro::Task<SendResult> sending = send(std::move(form));
    const SendResult result = co_await std::move(sending);
    // A failed send or one without a value opens nothing, and neither does an answer of another
    // message type.
    if (result.isFailure() || !result.value())
        co_return;
    const auto *answer = dynamic_cast<const UpdateLogBookRecordResult *>(result.value()->get());
    if (!answer)
        co_return;
    QCoro::Task<void> showing = logbook_detail::showObjectPage(guard.data(), answer->changesetresult().objectkey());
    co_await std::move(showing);
}

} // namespace

RecordCommandPtr newLogBookCommand()
{
    // Built on the first call and shared by later ones, so callers receive the same command
    // object.
    static const RecordCommandPtr command =
        makeRecordCommand(RecordCommandSpec<LogBookRecordChangeSet, UpdateLogBookRecordResult>{
            .caption = "New Log Book",
            .objectTypes = {miravolt_api::ObjectType_Asset},
            .id = "new_logbook",
            .createAtOnce = [](const meta::RecordKey &key, const CallerParameters &caller) -> LogBookRecordChangeSet {
                // The length test trims; the name kept is the one built.
                const std::string name = fieldText(caller.record, "AssetDescription").value_or("") + " - LogBook";
                // The suffix takes 10 bytes: a description of 90 without outer blanks gives 100
                // and is kept, one of 91 gives 101 and becomes "New Log Book". A missing
                // description leaves just the suffix.
                const std::string description = trimmedLength(name) <= longestName ? name : "New Log Book";
                LogBookRecordChangeSet command;
                *command.mutable_logbookobjectkey() = meta::objectKeyFor(miravolt_api::ObjectType_LogBook);
                // The change list names the field that differs between original and updated; a
                // further field set on the updated part would need its name added here.
                command.add_changes("LogDescription");
                *command.mutable_updated()->mutable_assetobjectkey() = key.objectKey();
                command.mutable_updated()->set_logdescription(description);
                *command.mutable_original()->mutable_assetobjectkey() = key.objectKey();
                return command;
            },
            .prepareCommand = sendAndOpen,
            .sendCommand = [](FormState, LogBookRecordChangeSet command) -> QCoro::Task<meta::Result<UpdateLogBookRecordResult>> {
                QCoro::Task<meta::Result<UpdateLogBookRecordResult>> calling = api::currentApiClient().call(
                    [command](const api::Api &api) { return api.logBook().updateLogBookRecord(command); });
                co_return co_await std::move(calling);
            },
            .icon = {.imageAsset = "images/icons/inspection.png"},
            .commandEnabled = logbook_detail::logBookEnabled(
                [](std::optional<std::int64_t> id) { return id == std::optional<std::int64_t>(-1); }),
        });
    return command;
}

} // namespace commands
