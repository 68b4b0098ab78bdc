// The recording send of a record command and its factory send.
#include "commands/record_command.h"
#include "commands/record_command_fields.h"

#include "commands/command_store.h"

#include "record/command_state.h"
#include "record/offline_data.h"

#include "meta/log/console.h"
#include "meta/log/logging_client.h"
#include "meta/records/record_error_sender.h"
#include "meta/results/err.h"
#include "meta/results/errors.h"

#include <exception>

namespace commands {

namespace {

meta::FailurePtr coercedSendFailure(std::exception_ptr caught)
{
    return std::make_shared<const meta::Err>(meta::Err::coerce(std::move(caught)));
}

// The recorded state after a failed send. In offline mode a send that could not reach the
// server is kept as waiting for the network, as the offline save of objects is, so that the
// sync sends it once the network is back.
meta::RecordStatePtr recordedFailure(const meta::RecordStatePtr &state, const meta::FailurePtr &failure)
{
    if (record::offlineModeActive() && meta::isGeneralLoadingError(*failure))
        return state->pendingConnectivity(failure);
    return state->businessRuleViolation(failure);
}

// The recorded state after a successful send. A success in offline mode is the command kept
// for later (it went to the stash instead of the server): it stays a working copy the sync
// sends, never an unmodified cache entry, which the sync and the offline lists skip.
meta::RecordStatePtr recordedSuccess(const meta::RecordStatePtr &state, const SendResult &result)
{
    const meta::MessagePtr value = result.value() ? *result.value() : nullptr;
    const meta::RecordStatePtr done = state->withResultValue(value);
    return record::offlineModeActive() ? done->stashWorkingCopy() : done;
}

QCoro::Task<SendResult> recordSend(RecordCommand command, FormState form)
{
    CommandStore &store = commandStore();
    // Set once the submitting state is in the store: a send that throws after it must not
    // leave the record locked as submitting.
    meta::RecordStatePtr submitted;
    std::exception_ptr failed;
    try {
        const auto fresh = form.toRecordState();
        const meta::RecordStatePtr cleared =
            fresh->update([](const record::CommandRecordState &state) { return state.record().clearResult(); });
        const meta::RecordStatePtr running =
            cleared->setActiveOpState(meta::OpState{meta::StashItemOperationStatus::Submitting, "submitting"});
        store.setRecordTitle(running->recordKey(), command.caption());
        store.setRecordState(running);
        submitted = running;
        QCoro::Task<SendResult> sending = command.factorySend(form);
        const SendResult result = co_await std::move(sending);
        const meta::RecordStatePtr idle = running->setActiveOpState(std::nullopt);
        if (result.isSuccess()) {
            store.setRecordState(recordedSuccess(idle, result));
            meta::debugLog().info("submitted " + form.toString());
        } else {
            store.setRecordState(recordedFailure(idle, result.error()));
            postCommandFailure(running->recordKey(), result.error());
        }
        co_return result;
    } catch (...) {
        failed = std::current_exception();
    }
    const meta::FailurePtr failure = coercedSendFailure(failed);
    meta::consolePrint("Error is : " + meta::Errors::displayValue(*failure) + "\n " + form.recordKey().toString());
    if (submitted) {
        try {
            store.setRecordState(recordedFailure(submitted->setActiveOpState(std::nullopt), failure));
        } catch (...) {
        }
    }
    postCommandFailure(form.recordKey(), failure);
    co_return SendResult(failure);
}

} // namespace

void postCommandFailure(const meta::RecordKey &key, const meta::FailurePtr &failure)
{
    const auto *err = dynamic_cast<const meta::Err *>(failure.get());
    if (err && err->status() == meta::ErrStatusCode::cancelled)
        meta::sendRecordError(key, failure);
    else
        meta::sendRecordErrorAlwaysShown(key, failure);
}

QCoro::Task<SendResult> RecordCommand::factorySend(FormState form) const
{
    return m_d->f.sendCommand(std::move(form));
}

QCoro::Task<SendResult> RecordCommand::sendCommand(FormState form) const
{
    return recordSend(*this, std::move(form));
}

SendFunction RecordCommand::recordingSend() const
{
    const RecordCommand self = *this;
    return [self](FormState form) { return self.sendCommand(std::move(form)); };
}

} // namespace commands
