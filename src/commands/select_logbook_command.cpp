/*
 * Lets the user choose a logbook for an asset and assigns it at once. chooseLogBook awaits the
 * dialog, the assignment and the clearing of the record's command state in that order, then starts
 * a send that succeeds without a server call. updateLogbook posts its own failure and gives its
 * caller no result.
 */
#include "commands/logbook_commands.h"

#include "commands/command_dependencies.h"
#include "commands/command_store.h"
#include "commands/record_command_spec.h"

#include "api/log_book_service_client.h"
#include "api/signin/current_api_client.h"
#include "meta/log/logging_client.h"
#include "query/context_query.h"

#include "miravolt_software/api_v4/logbook.pb.h"

#include <google/protobuf/empty.pb.h>

#include <QPointer>

namespace commands {

namespace {

using google::protobuf::Empty;

constexpr auto title = "Select LogBook";

// The logbook is assigned as soon as one is chosen; the command's own send only records that
// the command ran.
QCoro::Task<void> chooseLogBook(QObject *context, FormState form, SendFunction send)
{
    const QPointer<QObject> guard(context);
    QCoro::Task<std::optional<miravolt_api::ObjectKey>> choosing =
        CommandDependencies::current().selectLogBook(context, query::ContextQuery::forContext("LogBook"), title);
    const std::optional<miravolt_api::ObjectKey> chosen = co_await std::move(choosing);
    // A dialog closed without a choice skips the assignment and the clearing, but the send below
    // is still started.
    if (chosen) {
        miravolt_api::AssignLogBookCommand command;
        *command.mutable_assetobjectkey() = form.recordKey().objectKey();
        *command.mutable_logbookobjectkey() = *chosen;
        QCoro::Task<void> assigning = updateLogbook(std::move(command));
        co_await std::move(assigning);
        // Reached after a failed assignment as well, since updateLogbook returns normally then.
        // The key is read from `form` here, before the send moves the form away.
        QCoro::Task<void> clearing = commandStore().clearRecordState(form.recordKey());
        co_await std::move(clearing);
    }
    // Started, not awaited.
    static_cast<void>(send(std::move(form)));
}

} // namespace

QCoro::Task<void> updateLogbook(miravolt_api::AssignLogBookCommand command)
{
    QCoro::Task<meta::Result<Empty>> calling =
        api::currentApiClient().call([command](const api::Api &api) { return api.logBook().assignLogBook(command); });
    const meta::Result<Empty> result = co_await std::move(calling);
    if (result.isFailure())
        logbook_detail::postAlwaysShown(result.error());
}

// Built on the first call and kept, so each call answers the same command object. The test given
// to logBookEnabled asks only whether an id is present, so an id of 0 passes too.
RecordCommandPtr selectLogBookCommand()
{
    static const RecordCommandPtr command = makeRecordCommand(RecordCommandSpec<Empty, Empty>{
        .caption = "Select Log Book",
        .objectTypes = {miravolt_api::ObjectType_Asset},
        .id = "select_logbook",
        .createAtOnce = [](const meta::RecordKey &, const CallerParameters &) -> Empty { return Empty(); },
        .prepareCommand = chooseLogBook,
        .sendCommand = [](FormState, Empty) -> QCoro::Task<meta::Result<Empty>> {
            meta::debugLog().debug("Send Logbook Command");
            co_return meta::Result<Empty>::success(Empty());
        },
        .icon = {.glyph = meta::Icon{.glyph = meta::IconGlyph{.codePoint = 0xF0A4, .fontFamily = "FontAwesomeRegular"},
                                     .size = 15}},
        .commandEnabled = logbook_detail::logBookEnabled([](std::optional<std::int64_t> id) { return id.has_value(); }),
    });
    return command;
}

} // namespace commands
