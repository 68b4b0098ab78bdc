/*
 * Lets the user choose what to roll back for a valuation transaction and starts the rollback on
 * the server. The command is created empty; prepare checks the record key, shows the dialog,
 * writes the id and the chosen options into the command and passes the updated form on.
 * sendRollbackTransactions then sends it and reads the reply: a job is handed to the monitor, and
 * a reply without a job id clears the stored record state.
 */
#include "commands/rollback_transactions_record_command.h"

#include "commands/command_dependencies.h"
#include "commands/command_store.h"
#include "commands/financial_tools_views.h"
#include "commands/record_command_spec.h"
#include "commands/valuation_transaction_dialogs.h"

#include "api/asset_service_client.h"
#include "api/session/version_gates.h"
#include "api/signin/current_api_client.h"
#include "record/controller_seams.h"

#include "miravolt_software/api_v4/asset.pb.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <QPointer>

#include <algorithm>

namespace commands {

namespace rollback_transactions_detail {

using miravolt_api::JobKey;
using miravolt_api::RollbackTransactionsCommand;

// The send and what its job key asks for: a job to follow goes to the monitor and names the
// notification scope; no job clears the command record. A failure was posted by the send.
QCoro::Task<void> sendRollbackTransactions(QPointer<QObject> context, FormState form, SendFunction send)
{
    // The form is passed on without being moved, because its record key is needed again after the
    // reply.
    QCoro::Task<SendResult> sending = send(form);
    const SendResult result = co_await std::move(sending);
    // Three things are checked in turn: the send failed, it gave no value, or the value is an
    // empty pointer. The cast below dereferences both layers and relies on this.
    if (result.isFailure() || !result.value() || !*result.value())
        co_return;
    const auto *job = dynamic_cast<const JobKey *>(result.value()->get());
    if (!job)
        co_return;
    if (!job->job_id().empty()) {
        record::monitorJob(*job, form.recordKey());
        // The context may have been destroyed while the send was pending, which leaves the
        // QPointer null. The job is monitored either way; only the notification scope is skipped.
        if (context)
            FinancialToolsViews::current().setJobKeyValue(context.data(), *job);
        co_return;
    }
    QCoro::Task<void> clearing = commandStore().clearRecordState(form.recordKey());
    co_await std::move(clearing);
}

QCoro::Task<void> prepare(QObject *context, FormState form, SendFunction send)
{
    const meta::RecordKey &key = form.recordKey();
    const std::int32_t transactionId = key.objectKey().int32value();
    // Both the transaction and its parent need a positive number, so a key with 0 or without a
    // parent ends here, before a dialog is shown.
    if (transactionId <= 0 || !key.parentObjectKey() || key.parentObjectKey()->int32value() <= 0)
        co_return;
    const QPointer<QObject> guarded = context;
    RollbackTransactionsCommand command = commandOf<RollbackTransactionsCommand>(form);
    command.set_transactionid(transactionId);
    auto state = std::make_shared<RollbackTransactionsDialogState>();
    QCoro::Task<void> shown = CommandDependencies::current().rollbackTransactionsDialog(guarded.data(), state);
    co_await std::move(shown);
    // No answer means the dialog was left without a choice. An answer with an empty list is still
    // an answer and goes on to the send.
    if (!state->answer())
        co_return;
    // Options already in the command are dropped, so the dialog's answer alone counts. Repeated
    // names are added once and keep their first position: A, B, A becomes A, B.
    command.clear_transactionrollbackoptions();
    for (const std::string &name : *state->answer()) {
        const auto &options = command.transactionrollbackoptions();
        if (std::find(options.begin(), options.end(), name) == options.end())
            command.add_transactionrollbackoptions(name);
    }
    QCoro::Task<void> sending = sendRollbackTransactions(
        guarded, form.update(std::make_shared<const RollbackTransactionsCommand>(command)), std::move(send));
    co_await std::move(sending);
}

} // namespace rollback_transactions_detail

RecordCommandPtr rollbackTransactionsRecordCommand()
{
    using namespace rollback_transactions_detail;
    // createAtOnce returns a blank command because prepare fills in the transaction id and the
    // options later.
    return makeRecordCommand(RecordCommandSpec<RollbackTransactionsCommand, miravolt_api::JobKey>{
        .caption = "Rollback Transactions",
        .objectTypes = {miravolt_api::ObjectType_ValuationTransaction},
        .id = "rollback_transactions",
        .createAtOnce = [](const meta::RecordKey &, const CallerParameters &) -> RollbackTransactionsCommand { return {}; },
        .prepareCommand = prepare,
        .sendCommand = [](FormState, RollbackTransactionsCommand command) {
            return api::currentApiClient().call(
                [command](const api::Api &api) { return api.asset().rollbackTransactions(command); });
        },
        .commandAvailable = [](const CallerParameters &) { return api::equalOrNewerThanApiVersion("4.3.4"); },
    });
}

} // namespace commands
