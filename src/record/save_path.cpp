#include "record/save_path.h"

#include "record/change_set_submission.h"
#include "record/object_record_model.h"
#include "record/object_record_service.h"
#include "record/offline_data.h"
#include "record/record_command_view.h"
#include "record/record_store_access.h"
#include "record/saved_objects.h"

#include "api/helpers/command_helpers.h"
#include "api/helpers/info_notification.h"
#include "meta/keys/object_key.h"
#include "meta/log/logging_client.h"
#include "meta/records/record_error_sender.h"
#include "meta/results/err.h"
#include "meta/results/stack_trace.h"

#include "miravolt_software/api_v4/enums.pb.h"
#include "miravolt_software/api_v4/shared_types.pb.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <QPointer>

namespace record {

namespace {

meta::FailurePtr failureOfCaught(std::exception_ptr caught)
{
    return std::make_shared<const meta::Err>(meta::Err::coerce(std::move(caught), meta::StackTrace::current()));
}

meta::Revision revisionOf(const miravolt_api::ChangeSetResult &result)
{
    std::optional<std::string> editor;
    if (result.has_editor())
        editor = result.editor();
    std::shared_ptr<const google::protobuf::Timestamp> editDate;
    if (result.has_lastedit())
        editDate = std::make_shared<const google::protobuf::Timestamp>(result.lastedit());
    return meta::Revision(std::move(editor), std::move(editDate));
}

// A new object (other than the settings) continues under the key the server gave it.
meta::RecordKey keyAfterSave(const meta::RecordKey &oldKey, const miravolt_api::ChangeSetResult &result)
{
    if (!meta::isNewItem(oldKey) || oldKey.type() != meta::RecordType::Object ||
        oldKey.objectKey().objecttype() == miravolt_api::ObjectType_Settings)
        return oldKey;
    std::optional<miravolt_api::ObjectKey> parent;
    if (result.has_parentobjectkey())
        parent = result.parentobjectkey();
    return meta::RecordKey(meta::RecordType::Object, result.objectkey(), std::nullopt, std::move(parent), "");
}

bool startsJob(const miravolt_api::ChangeSetResult &result)
{
    return result.has_jobkey() && !result.jobkey().job_id().empty();
}

// Loads the controller again from the committed state, after any refresh running now.
QCoro::Task<void> refreshFrom(RecordController::Ptr controller, ObjectRecordState::Ptr committed)
{
    if (controller->disposed())
        co_return;
    const meta::Completion<> running = controller->refreshDone();
    co_await running;
    if (controller->disposed())
        co_return;
    controller->refresh(committed);
    const meta::Completion<> done = controller->refreshDone();
    co_await done;
}

QCoro::Task<void> runSave(RecordController::Ptr controller, ObjectRecordState::Ptr state, QPointer<UiContext> context,
                          SaveCallBack callBack, std::optional<bool> reopenPage)
{
    RecordController *c = controller.get();
    SaveSteps steps;
    steps.publish = [c](meta::RecordStatePtr published) { c->publish(std::move(published)); };
    steps.afterCommit = [controller](ObjectRecordState::Ptr committed) {
        return refreshFrom(controller, std::move(committed));
    };
    steps.onSubmitted = [controller, context, callBack, reopenPage](const meta::RecordKey &newKey,
                                                                    const meta::RecordKey &oldKey) {
        const bool reopen = reopenPage ? *reopenPage : !(newKey == oldKey);
        if (reopen) {
            // A page closed while the save ran has no tab left to close: the tab current now
            // belongs to another record.
            const bool pageOpen = !controller->disposed();
            if (pageOpen && context)
                context->closeCurrentTab();
            recordStoreAccess().clearRecordState(oldKey);
            if (pageOpen)
                controller->reOpen(newKey);
        }
        if (callBack)
            callBack(controller);
    };
    QCoro::Task<void> saving = submitChanges(std::move(state), context.data(), std::move(steps));
    co_await std::move(saving);
}

} // namespace

void submitRecordCommand(const RecordController::Ptr &controller, UiContext *context, SaveCallBack callBack,
                         std::optional<bool> reopenPage)
{
    if (!controller || !dynamic_cast<ObjectRecordModel *>(controller->model()))
        return;
    const QPointer<UiContext> screen(context);
    RecordController::Ptr held = controller;
    controller->runOp([held, screen, callBack, reopenPage](ObjectRecordState::Ptr state) {
        runSave(held, std::move(state), screen, callBack, reopenPage);
    });
}

QCoro::Task<void> submitChanges(ObjectRecordState::Ptr state, UiContext *context, SaveSteps steps)
{
    if (offlineModeActive()) {
        QCoro::Task<void> stashing = saveObjectDataInStash(std::move(state), std::move(steps));
        co_await std::move(stashing);
        co_return;
    }
    const QPointer<UiContext> screen(context);
    const meta::RecordKey key = state->recordKey();
    ObjectRecordState::Ptr submitting;
    // Set once the answer has landed in a published or committed state.
    bool landed = false;
    try {
        meta::OpState op;
        op.status = meta::StashItemOperationStatus::Submitting;
        op.name = "submitting changes";
        // A save pressed the moment after a keystroke starts while the controller still has the
        // written fields to handle. Their dirty marks are settled first (the record keeps every
        // change): settling them later, on the submitting state or on the answer's, would clear
        // the save's operation and then its result, so the page would show neither the save
        // running nor its failure, and a caller waiting for the save would see it end at once.
        const ObjectRecordState::Ptr settled = ObjectRecordState::cast(state->clearDirtyChanges(true));
        submitting = ObjectRecordState::cast(settled->setActiveOpState(op));
        steps.publish(submitting);

        const miravolt_api::ObjectKey objectKey = key.objectKey();
        const meta::Record record = submitting->record();
        QCoro::Task<ChangeSetAnswer> sending = ObjectRecordService::submitPrimaryFormRecord(objectKey, record, screen.data());
        const ChangeSetAnswer answer = co_await std::move(sending);
        const ObjectRecordState::Ptr s = ObjectRecordState::cast(submitting->setActiveOpState(std::nullopt));
        if (answer.isFailure()) {
            landed = true;
            steps.publish(s->businessRuleViolation(answer.error()));
            // The user asked for this save: whatever refused it is shown on the record's page.
            meta::sendRecordErrorAlwaysShown(key, answer.error());
            co_return;
        }
        const miravolt_api::ChangeSetResult result = *answer.value();
        const meta::Revision revision = revisionOf(result);
        const meta::RecordKey oldKey = s->recordKey();
        if (!result.accepted()) {
            landed = true;
            meta::debugLog().info("conflicting changes, " + revision.toString());
            steps.publish(s->setConflictingRevision(revision));
            co_return;
        }
        meta::debugLog().info("submitted " + std::to_string(s->record().changes().size()) + " changes, " +
                              revision.toString());
        const meta::RecordKey newKey = keyAfterSave(oldKey, result);
        const ObjectRecordState::Ptr committed =
            ObjectRecordState::cast(s->commit(revision, newKey)->clearResult());
        landed = true;
        savedObjects().tell(committed->recordKey().objectKey());
        if (steps.onSubmitted)
            steps.onSubmitted(committed->recordKey(), oldKey);
        if (startsJob(result))
            monitorJob(result.jobkey(), committed->recordKey());
        else
            recordStoreAccess().clearRecordState(oldKey);
        if (steps.afterCommit) {
            QCoro::Task<void> following = steps.afterCommit(committed);
            co_await std::move(following);
        }
    } catch (...) {
        const meta::FailurePtr failure = failureOfCaught(std::current_exception());
        meta::sendRecordErrorAlwaysShown(key, failure);
        // The submitting state must not outlive the save: the record would stay read-only and
        // the stash pass would stop at it.
        if (submitting && !landed)
            steps.publish(submitting->setActiveOpState(std::nullopt)->businessRuleViolation(failure));
    }
}

QCoro::Task<void> saveObjectDataInStash(ObjectRecordState::Ptr state, SaveSteps steps)
{
    const meta::RecordKey key = state->recordKey();
    try {
        const meta::RecordStatePtr checkedIn = state->stashWorkingCopy();
        QCoro::Task<bool> writing = recordStoreAccess().writeRecordState(checkedIn);
        const bool written = co_await std::move(writing);
        recordStoreAccess().unloadRecordState(key);
        // The active copy again, as the store made it of the check-in: its counter is the one
        // the controller has taken by now, so the copy is not refused as out of order. It is
        // written before the refresh starts, so its report cannot arrive after the refresh's.
        const auto active = ObjectRecordState::cast(checkedIn->unstash());
        QCoro::Task<bool> activating = recordStoreAccess().writeRecordState(active);
        co_await std::move(activating);
        if (steps.afterCommit) {
            QCoro::Task<void> following = steps.afterCommit(active);
            co_await std::move(following);
        }
        // A check-in that failed was told as a record error of the key.
        if (written) {
            api::InfoNotification saved;
            saved.message = api::savedInStashMessage;
            api::sendInfoNotification(saved);
        }
    } catch (...) {
        meta::sendRecordErrorAlwaysShown(key, failureOfCaught(std::current_exception()));
    }
}

ObjectRecordState::Ptr CallerParameters::getState() const
{
    return ObjectRecordState::cast(recordStoreAccess().get(recordKey));
}

} // namespace record
