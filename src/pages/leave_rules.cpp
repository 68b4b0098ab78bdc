/*
 * Decides what closing a page involves, keeping no state between calls. decideLeave picks the
 * step; when that is to ask, leaveQuestionFor supplies the buttons and storeActionFor turns the
 * answer into a store action. All three consult isListedLeaveType, so adding a type to its table
 * changes when the page asks, takes away Save and makes Discard clear the state.
 */
#include "pages/leave_rules.h"

#include <algorithm>
#include <array>

namespace pages {

using miravolt_api::ObjectType;

bool isListedLeaveType(ObjectType type)
{
    static constexpr std::array listed{
        miravolt_api::ObjectType_Settings,
        miravolt_api::ObjectType_ExtensionConfiguration,
        miravolt_api::ObjectType_ExpiryDateCalculator,
        miravolt_api::ObjectType_ReplacementCostModification,
        miravolt_api::ObjectType_BatchValuation,
        miravolt_api::ObjectType_BatchIndexation,
        miravolt_api::ObjectType_BatchDepreciation,
        miravolt_api::ObjectType_BatchRollBack,
        miravolt_api::ObjectType_PostTransactions,
        miravolt_api::ObjectType_Resource,
    };
    return std::find(listed.begin(), listed.end(), type) != listed.end();
}

LeaveStep decideLeave(const LeaveInputs &inputs)
{
    if (inputs.controllerDisposed)
        return LeaveStep::Leave;
    // The conditional binds looser than ||, so the new key counts only for unlisted types. A new
    // Asset without changes asks; a new Resource without changes does not.
    const bool mustAsk = isListedLeaveType(inputs.type) ? inputs.hasChanges : inputs.hasChanges || inputs.newKey;
    if (mustAsk)
        return inputs.offline ? LeaveStep::AskOffline : LeaveStep::Ask;
    return inputs.loaded ? LeaveStep::StoreQuietAndClose : LeaveStep::Close;
}

meta::RecordStatePtr quietLeaveState(const meta::RecordStatePtr &state)
{
    // `state` must not be null, as it is dereferenced at once.
    meta::RecordStatePtr quiet = state->setActiveOpState(std::nullopt);
    if (quiet->kind() == meta::RecordState::Kind::Object)
        quiet = quiet->clearResult();
    return quiet->stashWorkingCopy();
}

LeaveQuestion leaveQuestionFor(ObjectType type)
{
    if (type == miravolt_api::ObjectType_Settings)
        return {"You have unsaved changes, Do you want to proceed?", {{"Cancel", LeaveAnswer::Cancel}, {"OK", LeaveAnswer::Ok}}};
    LeaveQuestion question{"You have unsaved changes", {{"Discard", LeaveAnswer::Discard}, {"Stash", LeaveAnswer::Stash}}};
    if (!isListedLeaveType(type))
        question.buttons.emplace_back("Save", LeaveAnswer::Save);
    return question;
}

LeaveStoreAction storeActionFor(ObjectType type, LeaveAnswer answer)
{
    switch (answer) {
    case LeaveAnswer::Discard:
        return isListedLeaveType(type) ? LeaveStoreAction::UnloadAndClear : LeaveStoreAction::StoreAndUnload;
    case LeaveAnswer::Stash:
        return LeaveStoreAction::StoreAndUnload;
    // These answers touch no stored state here; the page closes or saves by itself. Naming them
    // instead of using a default lets the compiler warn about a new answer.
    case LeaveAnswer::Cancel:
    case LeaveAnswer::Ok:
    case LeaveAnswer::Save:
        break;
    }
    return LeaveStoreAction::None;
}

} // namespace pages
