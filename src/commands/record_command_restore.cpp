// The re-entries of a stored command record: run again, reopened from the stash, re-sent by
// the sync; and the look-up of a command by id.
#include "commands/record_command.h"
#include "commands/record_command_fields.h"

#include "commands/command_store.h"

#include "record/command_state.h"
#include "record/controller_seams.h"
#include "record/record_command_registry.h"

#include "meta/log/console.h"
#include "meta/records/record_error_sender.h"

#include "miravolt_software/api_v4/value.pb.h"

#include <QPointer>

#include <exception>

namespace commands {

namespace {

using Prepare = std::function<QCoro::Task<void>(FormState form)>;

meta::FailurePtr couldNotOpen(const meta::RecordKey &key)
{
    return std::make_shared<const meta::Err>(meta::ErrStatusCode::unimplemented,
                                             "Could not open " + key.toString() + ".");
}

meta::FailurePtr coercedRestoreFailure(std::exception_ptr caught)
{
    return std::make_shared<const meta::Err>(meta::Err::coerce(std::move(caught)));
}

// The stored state decoded for the command, then prepared.
QCoro::Task<meta::Result<>> prepareStored(RecordCommand command, CommandStore::StatePtr state, Prepare prepare)
{
    std::exception_ptr failed;
    try {
        // The outcome of the last send is the state's: the form it hands on carries it, so that
        // a command reopened after its send takes that outcome instead of preparing again.
        FormState stored = state->record();
        if (!stored.result() && state->result())
            stored = stored.withResult(state->result());
        FormState decoded = command.decode(stored);
        QCoro::Task<void> preparing = prepare(std::move(decoded));
        co_await std::move(preparing);
    } catch (...) {
        failed = std::current_exception();
    }
    if (failed)
        co_return meta::Result<>(coercedRestoreFailure(failed));
    co_return meta::Result<>::empty();
}

Prepare preparedWithRecordingSend(const RecordCommand &command, QPointer<QObject> context)
{
    const SendFunction send = command.recordingSend();
    return [command, context, send](FormState form) {
        return command.prepareCommand(context.data(), std::move(form), send);
    };
}

QCoro::Task<void> runStored(RecordCommand command, QPointer<QObject> context, meta::RecordKey key)
{
    if (key.typeParameter() == "offline_data_download")
        co_return;
    meta::consolePrint("run restored " + key.toString() + " \"" + command.caption() + "\"");
    // The active copy, else the stashed one: a copy read from the stash carries its command as
    // the stored map, which the decode reads.
    const CommandStore::StatePtr state = co_await commandStore().load(key);
    if (!state) {
        meta::sendRecordError(key, couldNotOpen(key));
        co_return;
    }
    const Prepare prepare = preparedWithRecordingSend(command, context);
    QCoro::Task<meta::Result<>> running = prepareStored(command, state, prepare);
    const meta::Result<> outcome = co_await std::move(running);
    if (outcome.isFailure())
        meta::sendRecordError(key, outcome.error());
}

QCoro::Task<void> openStored(RecordCommand command, QPointer<QObject> context, meta::RecordKey key)
{
    const CommandStore::StatePtr state = co_await commandStore().loadForCommandFromStash(key);
    // Nothing stashed under the key: nothing to open, and nothing to tell.
    if (!state)
        co_return;
    const Prepare prepare = preparedWithRecordingSend(command, context);
    QCoro::Task<meta::Result<>> opening = prepareStored(command, state, prepare);
    const meta::Result<> outcome = co_await std::move(opening);
    // The user asked to open it: a stored command that cannot be opened is told.
    if (outcome.isFailure())
        meta::sendRecordError(key, outcome.error());
}

bool isJobKey(const meta::MessagePtr &value)
{
    return value && value->GetDescriptor() == miravolt_api::JobKey::descriptor();
}

QCoro::Task<std::optional<bool>> resendStored(RecordCommand command, meta::RecordKey key)
{
    CommandStore &store = commandStore();
    // The stored status is read before the checkout, which makes the copy NotStashed: a
    // command that failed on the server waits for the user rather than being sent again.
    const std::optional<meta::StashItemStatus> status = co_await store.getStatus(key);
    if (!status || *status == meta::StashItemStatus::BusinessRuleViolationOrServerFailure)
        co_return std::optional<bool>(false);
    const CommandStore::StatePtr state = co_await store.loadForCommandFromStash(key);
    if (!state)
        co_return std::optional<bool>(false);
    SendResult result = SendResult::empty();
    std::exception_ptr failed;
    try {
        const FormState decoded = command.decode(state->record());
        QCoro::Task<SendResult> sending = command.factorySend(decoded);
        result = co_await std::move(sending);
    } catch (...) {
        failed = std::current_exception();
    }
    if (failed)
        result = SendResult(coercedRestoreFailure(failed));
    if (result.isSuccess()) {
        const meta::MessagePtr value = result.value() ? *result.value() : nullptr;
        if (isJobKey(value)) {
            // Recorded as sent, as the recording send does: left a working copy, the next
            // pass of the sync would send it again while its job runs. The outcome waits for
            // the stash row, which a run that follows at once would otherwise read as unsent.
            co_await store.writeRecordState(state->setActiveOpState(std::nullopt)->withResultValue(value));
            record::monitorJob(static_cast<const miravolt_api::JobKey &>(*value), key);
            co_return std::optional<bool>(false);
        }
        co_await store.clearRecordState(key);
        co_return std::optional<bool>(true);
    }
    const meta::RecordStatePtr marked = state->setActiveOpState(std::nullopt)->businessRuleViolation(result.error());
    co_await store.writeRecordState(marked);
    meta::sendRecordError(marked->recordKey(), result.error());
    co_return std::optional<bool>(false);
}

} // namespace

FormState RecordCommand::decode(const FormState &stored) const
{
    return FormState::decode(stored, commandPrototype(), resultPrototype());
}

QCoro::Task<void> RecordCommand::runRestored(QObject *context, meta::RecordKey key) const
{
    return runStored(*this, context, std::move(key));
}

QCoro::Task<void> RecordCommand::openCommandObjectForm(QObject *context, meta::RecordKey key) const
{
    return openStored(*this, context, std::move(key));
}

QCoro::Task<std::optional<bool>> RecordCommand::runRestoredCommandFromStashList(meta::RecordKey key) const
{
    return resendStored(*this, std::move(key));
}

record::RecordCommandEntry commandEntry(RecordCommandPtr command)
{
    record::RecordCommandEntry entry;
    entry.id = command->id();
    entry.objectTypes = command->objectTypes();
    entry.view = std::move(command);
    return entry;
}

} // namespace commands
