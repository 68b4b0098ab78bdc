/*
 * Clears the log book of an asset, on the server and then in the local command store. The user
 * fills in no form: prepareCommand hands the form state straight to send, which leads to
 * clearLogBook, and the server's result becomes the outcome of the command.
 */
#include "commands/logbook_commands.h"

#include "commands/command_store.h"
#include "commands/record_command_spec.h"

#include "api/log_book_service_client.h"
#include "api/signin/current_api_client.h"
#include "meta/keys/object_key.h"

#include "miravolt_software/api_v4/logbook.pb.h"

#include <google/protobuf/empty.pb.h>

namespace commands {

namespace {

using google::protobuf::Empty;

// A refused clear is the command's failure, which the recording send keeps on the command
// record and posts; the record is cleared either way.
QCoro::Task<meta::Result<Empty>> clearLogBook(FormState form, Empty)
{
    miravolt_api::ClearLogBookCommand command;
    *command.mutable_assetobjectkey() =
        meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = form.recordKey().objectKey().int32value()});
    // The lambda copies the command, so the call does not depend on this frame's variable.
    QCoro::Task<meta::Result<Empty>> calling =
        api::currentApiClient().call([command](const api::Api &api) { return api.logBook().clearLogBook(command); });
    // The result waits in a local while the record is cleared and unpinned; returning a failure at
    // this point would skip both.
    meta::Result<Empty> result = co_await std::move(calling);
    QCoro::Task<void> clearing = commandStore().clearRecordState(form.recordKey());
    co_await std::move(clearing);
    commandStore().forgetPinned(form.recordKey());
    if (result.isFailure())
        co_return result;
    co_return meta::Result<Empty>::success(Empty());
}

} // namespace

RecordCommandPtr clearLogBookCommand()
{
    // Built once at the first call and shared by later callers. A missing id counts as 0 and so
    // leaves the command disabled, as the test asks for an id above 0.
    static const RecordCommandPtr command = makeRecordCommand(RecordCommandSpec<Empty, Empty>{
        .caption = "Clear Log Book",
        .objectTypes = {miravolt_api::ObjectType_Asset},
        .id = "clear_logbook",
        .createAtOnce = [](const meta::RecordKey &, const CallerParameters &) -> Empty { return Empty(); },
        .prepareCommand = [](QObject *, FormState form, SendFunction send) -> QCoro::Task<void> {
            // Started, not awaited: the recording send reports the outcome.
            static_cast<void>(send(std::move(form)));
            co_return;
        },
        .sendCommand = clearLogBook,
        .icon = {.materialName = "delete_forever"},
        .commandEnabled =
            logbook_detail::logBookEnabled([](std::optional<std::int64_t> id) { return id.value_or(0) > 0; }),
    });
    return command;
}

} // namespace commands
