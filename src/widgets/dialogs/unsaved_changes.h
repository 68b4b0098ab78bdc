#pragma once

// The question asked when a record with unsaved changes is left in offline mode.

#include "meta/records/record_controller.h"
#include "meta/records/record_state.h"
#include "meta/records/change_map.h"

#include <QCoroTask>

class QWidget;

namespace widgets {

enum class LeaveChoice { Discard, Stash };

// The state stored for an answer. An object record: "Discard" drops its pending changes and
// its result and stores it as unmodified; "Stash" keeps both (stored as unmodified when there
// are no changes). A command form is stashed as modified with its result either way.
meta::RecordStatePtr stateForLeaveChoice(const meta::RecordStatePtr &state, LeaveChoice choice);

// Same field names and equal changes.
bool sameChanges(const meta::ChangeMap &a, const meta::ChangeMap &b);

// When the stashed copy of the controller's object holds the same pending changes, the page
// closes without a question. Otherwise "You have unsaved changes" (a tap outside closes it)
// offers "Discard" and "Stash"; either stores the state for the answer, unloads the record and
// closes the page. Completes when the question is answered or the page closed.
QCoro::Task<void> handleChanges(QWidget *context, const meta::RecordController &controller);

} // namespace widgets
