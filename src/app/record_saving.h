#pragma once

// Saving an open record and waiting for the save to end. The save path starts its work and
// returns at once; the screens that close after a save (the object page, the leave guard)
// need its outcome, which the controller's states tell: the submitting state, then the
// committed record loaded again, or the failure or conflict published without an operation.

#include "record/record_controller.h"
#include "record/save_path.h"

#include <QCoroTask>

#include <optional>

namespace app {

struct SaveEnd {
    // The server accepted the changes.
    bool saved = false;
    // The save path closed the record's tab and opened the object under its new key.
    bool reopened = false;
};

// Starts submitRecordCommand for `controller` in its own context and completes once the save
// has ended: the controller idle again (no operation, no refresh running) or disposed. A
// save that never started (no object record, offline check-in into the stash) answers not
// saved at once.
QCoro::Task<SaveEnd> saveRecord(record::RecordController::Ptr controller, record::SaveCallBack callBack = {},
                                std::optional<bool> reopenPage = std::nullopt);

// Completes when the controller has no operation running, at once when it has none, or
// when it is disposed.
meta::Completion<> whenIdle(const record::RecordController::Ptr &controller);

} // namespace app
