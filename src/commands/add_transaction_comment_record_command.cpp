/*
 * Lets the user comment on a valuation transaction from the list that shows it. The prepare step
 * needs that list as its context: it finds the row of the transaction, reads the present comment
 * from it and offers it in a dialog. The edited text goes through the send function to the asset
 * service. Success is announced and clears the command record, while a failure is shown and leaves
 * the record in place.
 */
#include "commands/add_transaction_comment_record_command.h"

#include "commands/command_store.h"
#include "commands/financial_tools_views.h"
#include "commands/record_command_spec.h"

#include "api/asset_service_client.h"
#include "api/helpers/info_notification.h"
#include "api/session/version_gates.h"
#include "api/signin/current_api_client.h"
#include "meta/runtime/provider.h"
#include "meta/settings/unknown_error_notification.h"
#include "record/controller_seams.h"

#include "miravolt_software/api_v4/asset.pb.h"
#include "miravolt_software/api_v4/shared_types.pb.h"

#include <google/protobuf/empty.pb.h>

#include <QString>

#include <stdexcept>

namespace commands {

namespace {

using miravolt_api::AddTransactionsCommentCommand;

// True when any cell of the row carries the id, as a plain or a nullable object key. Only the
// number is compared; the key's object type plays no part.
bool holdsKeyOf(const miravolt_api::RecordRow &row, std::int32_t id)
{
    for (const miravolt_api::AnyValue &value : row.columns()) {
        if (value.has_objectkeyvalue() && value.objectkeyvalue().int32value() == id)
            return true;
        if (value.has_nobjectkeyvalue() && value.nobjectkeyvalue().value().int32value() == id)
            return true;
    }
    return false;
}

QCoro::Task<void> prepareComment(QObject *context, FormState form, SendFunction send)
{
    record::SelectionSource *selection = context ? meta::find<record::SelectionSource>(context) : nullptr;
    // A null context ends here too. As this is a coroutine, the exception is kept in the task and
    // reaches whoever awaits it.
    if (!selection)
        throw std::logic_error("Add comment needs the list it was run in");
    const meta::RecordKey key = form.recordKey();
    const std::int32_t transactionId = key.objectKey().int32value();
    // Both the transaction and its parent need a positive id. Otherwise the command ends quietly,
    // before any dialog opens.
    if (transactionId <= 0 || !key.parentObjectKey() || key.parentObjectKey()->int32value() <= 0)
        co_return;
    const std::shared_ptr<const miravolt_api::RecordSet> rows = selection->recordSet();
    // Without a record set the dialog starts empty rather than failing.
    const std::string present = rows ? presentTransactionComment(*rows, transactionId) : std::string();
    QCoro::Task<std::optional<std::string>> asking = FinancialToolsViews::current().commentDialog(context, present);
    const std::optional<std::string> comment = co_await std::move(asking);
    // No value means nothing is sent. An empty string is a value, so a user who blanks the text
    // does send an empty comment.
    if (!comment)
        co_return;
    AddTransactionsCommentCommand command;
    command.set_transactionid(transactionId);
    command.set_comment(QString::fromStdString(*comment).trimmed().toStdString());
    // The message travels inside the form state, and the key of this same state is used for
    // clearing below.
    const FormState sent = form.update(std::make_shared<const AddTransactionsCommentCommand>(command));
    QCoro::Task<SendResult> sending = send(sent);
    const SendResult result = co_await std::move(sending);
    // Returning here skips the clearing, so the command record outlives a failed send.
    if (result.isFailure()) {
        meta::sendNotification(meta::UnknownErrorNotification::of(result.error()));
        co_return;
    }
    api::sendInfoNotification({QStringLiteral("Comment added successfully")});
    QCoro::Task<void> clearing = commandStore().clearRecordState(sent.recordKey());
    co_await std::move(clearing);
}

} // namespace

std::string presentTransactionComment(const miravolt_api::RecordSet &recordSet, std::int32_t transactionId)
{
    const auto row = std::find_if(recordSet.rows().begin(), recordSet.rows().end(),
                                  [&](const miravolt_api::RecordRow &r) { return holdsKeyOf(r, transactionId); });
    // The caption only finds the column; the cell is then read at the column's own index, not at
    // its place in this list. With index 3, a row of four cells gives its last cell and a row of
    // three gives an empty comment.
    const auto column = std::find_if(recordSet.columns().begin(), recordSet.columns().end(),
                                     [](const miravolt_api::RecordColumn &c) { return c.caption() == "Comments"; });
    if (row == recordSet.rows().end() || column == recordSet.columns().end())
        return {};
    const int index = column->index();
    if (index < 0 || index >= row->columns_size())
        return {};
    const miravolt_api::AnyValue &value = row->columns(index);
    // The nullable text wins when it is set. Otherwise the plain one is read, which protobuf gives
    // as empty when unset.
    const std::string &text = value.has_nstringvalue() ? value.nstringvalue().value() : value.stringvalue();
    return QString::fromStdString(text).trimmed().toStdString();
}

RecordCommandPtr addTransactionCommentRecordCommand()
{
    // Makes a new command on each call, and offers it only from API version 4.3.4 on.
    return makeRecordCommand(RecordCommandSpec<AddTransactionsCommentCommand, google::protobuf::Empty>{
        .caption = "Add comment",
        .objectTypes = {miravolt_api::ObjectType_ValuationTransaction},
        .id = "add_transactions_comment",
        .createAtOnce = [](const meta::RecordKey &, const CallerParameters &) -> AddTransactionsCommentCommand { return {}; },
        .prepareCommand = prepareComment,
        .sendCommand = [](FormState, AddTransactionsCommentCommand command) {
            return api::currentApiClient().call(
                [command](const api::Api &api) { return api.asset().addTransactionComment(command); });
        },
        .commandAvailable = [](const CallerParameters &) { return api::equalOrNewerThanApiVersion("4.3.4"); },
    });
}

} // namespace commands
