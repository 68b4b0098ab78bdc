#pragma once

// Saving an object record's primary form. Online the record is marked as submitting, its
// pending changes go to the server as one change set (ObjectRecordService::
// submitPrimaryFormRecord) and the answer lands in the record state: committed and loaded
// again, conflicting, or failed. Offline the working copy is checked into the stash, which
// the sync manager submits later.
//
// The save runs on its own: submitRecordCommand returns at once, and the save holds the
// controller until it ends, so a page closed meanwhile does not cut its store steps. A
// disposed controller still publishes, but neither refreshes nor reopens a page.

#include "record/controller_seams.h"
#include "record/object_state.h"
#include "record/record_controller.h"

#include "meta/keys/record_key.h"

#include <QCoroTask>

#include <functional>
#include <optional>

namespace record {

using SaveCallBack = std::function<void(const RecordController::Ptr &controller)>;

// Saves the controller's newest state when its model is the object record model; does
// nothing otherwise. `context` is the screen the save was started from (its tab is closed
// when the page is reopened). With `reopenPage` unset the page is reopened when the record
// got a new key (a new object saved); `callBack` runs after every accepted save.
void submitRecordCommand(const RecordController::Ptr &controller, UiContext *context, SaveCallBack callBack = {},
                         std::optional<bool> reopenPage = std::nullopt);

// The steps submitChanges hands back to its caller.
struct SaveSteps {
    // Hands a state to the record store (the controller's publish, which also keeps it as
    // the newest state of the record).
    std::function<void(meta::RecordStatePtr state)> publish;
    // After an accepted save, with the record's new key and the key it was saved under.
    std::function<void(const meta::RecordKey &newKey, const meta::RecordKey &oldKey)> onSubmitted;
    // After an accepted save (or a stash check-in), with the committed state.
    std::function<QCoro::Task<void>(ObjectRecordState::Ptr state)> afterCommit;
};

// Offline: saveObjectDataInStash. Online: the submitting state published, the change set
// sent, and the committed state handed on (accepted), the conflicting revision published
// (not accepted) or the failure published and posted as a record error. An exception is
// posted too, and the state published without its operation, so the record does not stay
// read-only.
QCoro::Task<void> submitChanges(ObjectRecordState::Ptr state, UiContext *context, SaveSteps steps);

// The state's working copy checked into the stash, the active copy unloaded and published
// again (the store's unstashed copy of the check-in), then afterCommit awaited with it; "Data successfully saved in stash" is told only when the
// check-in was written.
QCoro::Task<void> saveObjectDataInStash(ObjectRecordState::Ptr state, SaveSteps steps);

} // namespace record
