#include "store/sync_manager.h"

#include "store/record_store.h"

#include "api/session/session_dependencies.h"

#include "meta/keys/record_key.h"
#include "meta/log/console.h"
#include "meta/log/logging_client.h"
#include "meta/records/record_error_sender.h"
#include "meta/results/err.h"
#include "meta/runtime/async.h"
#include "meta/settings/unknown_error_notification.h"

#include "miravolt_software/api_v4/shared_types.pb.h"

#include <QCoreApplication>
#include <QPointer>

#include <chrono>
#include <set>

namespace store {

namespace {

constexpr std::chrono::milliseconds kPause{500};

SyncTargets &targets()
{
    static SyncTargets installed;
    return installed;
}

// A run keeps the context it started with; a request during a run leaves its own context
// for the run that follows.
struct RunState {
    bool running = false;
    bool again = false;
    QPointer<QObject> next;
};

RunState &runState()
{
    static RunState state;
    return state;
}

bool offlineModeOnNow()
{
    const auto &active = api::SessionDependencies::current().offlineModeActive;
    return active && active();
}

QCoro::Task<void> submitObject(const StashEntryInfo &entry)
{
    RecordStore &store = recordStore();
    const StateReaders &readers = stateReaders();
    const meta::RecordStatePtr state =
        co_await store.load(entry.recordKey, meta::RecordState::Kind::Object, readers.object);
    if (!state) {
        // Unreadable: kept for the user, never sent or cleared.
        meta::debugLog().debug("sync: the stashed state of " + entry.recordKey.toString() + " does not read");
        co_return;
    }
    if (!targets().submitObject)
        throw std::logic_error("no object submission is installed");
    if (entry.opStatus == meta::StashItemOperationStatus::Submitting) {
        // Sent before, but the program ended before the outcome was recorded.
        if (meta::isNewItem(entry.recordKey)) {
            const auto uncertain = std::make_shared<const meta::Err>(
                meta::ErrStatusCode::failed_precondition,
                "The sending of this new object was interrupted: it may have been created on the server already. "
                "Check there before saving it again.");
            co_await setRecordState.dispatch(state->businessRuleViolation(uncertain)).wait();
            co_return;
        }
        bool applied = false;
        if (const auto alreadyApplied = targets().alreadyApplied) {
            QCoro::Task<bool> asking = alreadyApplied(entry.recordKey.objectKey(), state->objectRecord());
            applied = co_await std::move(asking);
        }
        if (applied) {
            meta::consolePrint("sync: " + entry.recordKey.storageKey() + " had reached the server; not sent again");
            co_await clearRecordState.dispatch(entry.recordKey).wait();
            co_return;
        }
    }
    co_await recordStore().markSubmitting(entry.recordKey);
    const meta::Result<miravolt_api::ChangeSetResult> result =
        co_await targets().submitObject(entry.recordKey.objectKey(), state->objectRecord());
    if (result.isSuccess()) {
        const auto &answer = result.value();
        if (!answer || (answer->has_accepted() && answer->accepted())) {
            co_await clearRecordState.dispatch(entry.recordKey).wait();
            co_return;
        }
        // Refused as conflicting: kept with the server's revision.
        const meta::Revision revision(
            answer->has_editor() ? std::optional<std::string>(answer->editor()) : std::nullopt,
            answer->has_lastedit() ? std::make_shared<const google::protobuf::Timestamp>(answer->lastedit()) : nullptr);
        co_await setRecordState.dispatch(readers.setConflictingRevision(state, revision)).wait();
        co_return;
    }
    co_await setRecordState.dispatch(state->businessRuleViolation(result.error())).wait();
    if (!entry.isDataOffline.value_or(false))
        meta::sendRecordError(entry.recordKey, result.error());
}

QCoro::Task<void> submitCommand(const StashEntryInfo &entry, QObject *context)
{
    if (!targets().runCommand)
        throw std::logic_error("no command re-run is installed");
    if (entry.opStatus == meta::StashItemOperationStatus::Submitting) {
        // Sent before, but the program ended before the outcome was recorded: the server may
        // have carried it out already. Kept for the user to check rather than sent twice.
        const meta::RecordStatePtr state =
            co_await recordStore().load(entry.recordKey, meta::RecordState::Kind::Command, stateReaders().command);
        if (!state)
            co_return;
        const auto uncertain = std::make_shared<const meta::Err>(
            meta::ErrStatusCode::failed_precondition,
            "The sending of this command was interrupted: it may have been carried out on the server already. "
            "Check there before sending it again.");
        co_await setRecordState.dispatch(state->setActiveOpState(std::nullopt)->businessRuleViolation(uncertain)).wait();
        co_return;
    }
    // The mark is committed before the command goes out, as for an object entry.
    co_await recordStore().markSubmitting(entry.recordKey);
    const bool outcome = co_await targets().runCommand(context, entry.recordKey);
    if (outcome)
        co_await clearRecordState.dispatch(entry.recordKey).wait();
    else
        co_await recordStore().unmarkSubmitting(entry.recordKey);
    meta::consolePrint(std::string("commandResult :: ") + (outcome ? "true" : "false"));
}

QCoro::Task<void> runOnce(QPointer<QObject> context)
{
    const std::vector<StashEntryInfo> listed = co_await SyncManager::stashList();
    // A command's form keeps its working copy as an object record under the command's key (its
    // twin, cleared with the command): it goes up with its command, never as an edit of the
    // object, which would send the command's fields a second time.
    std::set<std::string> commandCopies;
    for (const StashEntryInfo &entry : listed) {
        const meta::RecordKey &key = entry.recordKey;
        if (key.type() == meta::RecordType::Command)
            commandCopies.insert(meta::RecordKey(meta::RecordType::Object, key.objectKey(), key.objectKey2(),
                                                 key.parentObjectKey(), key.typeParameter())
                                     .storageKey());
    }
    std::vector<StashEntryInfo> entries;
    for (const StashEntryInfo &entry : listed) {
        if (entry.isDataOffline.value_or(false) &&
            !(entry.recordKey.type() == meta::RecordType::Object && commandCopies.contains(entry.recordKey.storageKey())))
            entries.push_back(entry);
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i > 0 && !co_await meta::delay(kPause, QCoreApplication::instance()))
            co_return;
        // A run asked for while online may start, or go on, after the network is gone. Sent
        // offline, an entry would only be stashed again and, reported a success, cleared: the
        // offline work would be lost. It waits for the next run instead.
        if (offlineModeOnNow()) {
            meta::consolePrint("sync: offline mode is active, the stash waits for the next run");
            co_return;
        }
        const StashEntryInfo &entry = entries[i];
        std::exception_ptr failed;
        try {
            if (entry.recordKey.type() == meta::RecordType::Object)
                co_await submitObject(entry);
            else if (entry.recordKey.typeParameter() != "offline_data_download")
                co_await submitCommand(entry, context.data());
        } catch (...) {
            failed = std::current_exception();
        }
        if (failed) {
            meta::sendNotification(
                meta::UnknownErrorNotification::of(std::make_shared<const meta::Err>(meta::Err::coerce(failed))));
            co_return;
        }
    }
}

QCoro::Task<void> runWhileAsked()
{
    RunState &state = runState();
    state.running = true;
    do {
        state.again = false;
        const QPointer<QObject> context = state.next;
        try {
            co_await runOnce(context);
        } catch (...) {
            meta::sendNotification(meta::UnknownErrorNotification::of(
                std::make_shared<const meta::Err>(meta::Err::coerce(std::current_exception()))));
        }
    } while (state.again);
    state.running = false;
}

} // namespace

SyncTargets setSyncTargets(SyncTargets next)
{
    SyncTargets previous = std::move(targets());
    targets() = std::move(next);
    return previous;
}

QCoro::Task<std::vector<StashEntryInfo>> SyncManager::stashList()
{
    co_return co_await recordStore().index(true);
}

void SyncManager::autoSubmitStashItems(QObject *context)
{
    runState().next = context;
    if (runState().running) {
        runState().again = true;
        return;
    }
    runWhileAsked();
}

bool SyncManager::running()
{
    return runState().running;
}

} // namespace store
