#pragma once

// What becomes of unsaved work when the desktop tab of an object page is closed: the decision
// whether to ask, the question asked, and the state stored for each answer. Widget-free; the
// object page only shows the question and runs the steps.

#include "meta/records/record_state.h"
#include "miravolt_software/api_v4/enums.pb.h"

#include <string>
#include <vector>

namespace pages {

// Settings, configuration editors, the financial tools and resources: a new, unsaved key alone
// never makes their page ask.
bool isListedLeaveType(miravolt_api::ObjectType type);

struct LeaveInputs {
    bool controllerDisposed = false;
    miravolt_api::ObjectType type = miravolt_api::ObjectType_None;
    bool hasChanges = false;
    // The object key carries a creation time instead of an id.
    bool newKey = false;
    bool offline = false;
    // The controller's record key names a saved or a new item.
    bool loaded = false;
};

enum class LeaveStep {
    // The controller is gone: nothing to do, the page may go.
    Leave,
    // The offline leave handler asks.
    AskOffline,
    // The page's own question (leaveQuestionFor).
    Ask,
    // No question: store the quiet state, unload and close.
    StoreQuietAndClose,
    // No question and nothing loaded: unload and close.
    Close,
};

LeaveStep decideLeave(const LeaveInputs &inputs);

// The state stored when a page is left without a question: no operation running, an object
// state's result dropped, stashed as a working copy (object: its no-error status; command:
// modified for later).
meta::RecordStatePtr quietLeaveState(const meta::RecordStatePtr &state);

enum class LeaveAnswer { Cancel, Ok, Discard, Stash, Save };

struct LeaveQuestion {
    std::string message;
    // In the order shown.
    std::vector<std::pair<std::string, LeaveAnswer>> buttons;
};

// Settings: "You have unsaved changes, Do you want to proceed?" with "Cancel" and "OK". The
// other listed types: "You have unsaved changes" with "Discard" and "Stash" (a discarded
// configuration also loses its stash). Every other type adds "Save".
LeaveQuestion leaveQuestionFor(miravolt_api::ObjectType type);

// What an answer does to the record store before the page closes.
enum class LeaveStoreAction {
    // Nothing is stored or removed.
    None,
    // The answer's state is stored, then the key unloaded.
    StoreAndUnload,
    // The key is unloaded and its state, stash included, cleared.
    UnloadAndClear,
};
LeaveStoreAction storeActionFor(miravolt_api::ObjectType type, LeaveAnswer answer);

} // namespace pages
