/*
 * Settles what happens to a record's pending changes when its page is left. It looks up a stashed
 * copy of the same object, closes at once if the changes match, and otherwise asks; an answer is
 * turned into a state that is dispatched to the store before the page closes. The page can be
 * destroyed during each wait, so it is held through a guarded pointer and tested again before use.
 */
#include "widgets/dialogs/unsaved_changes.h"

#include "widgets/dialogs/message_dialog.h"
#include "widgets/navigation/close_navigation.h"

#include "meta/records/change.h"
#include "store/record_store.h"
#include "store/sync_manager.h"
#include "wire/forms/message_equality.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

namespace widgets {

namespace {

// The stashed object the controller's record is about, loaded through the record store.
QCoro::Task<meta::RecordStatePtr> stashedCopy(meta::RecordKey key)
{
    // Scans the stash in order and loads the first entry with an equal object key; without a match
    // the result is a null state. The type is tested first, so other kinds of entry are never
    // asked for an object key.
    const std::vector<store::StashEntryInfo> entries = co_await store::SyncManager::stashList();
    for (const store::StashEntryInfo &entry : entries) {
        if (entry.recordKey.type() != meta::RecordType::Object ||
            !wire::messagesEqual(entry.recordKey.objectKey(), key.objectKey()))
            continue;
        const store::StateReader reader = store::stateReaders().object;
        co_return co_await store::recordStore().load(entry.recordKey, meta::RecordState::Kind::Object, reader);
    }
    co_return meta::RecordStatePtr();
}

MessageDialogOptions leaveQuestion(std::shared_ptr<std::optional<LeaveChoice>> choice)
{
    MessageDialogOptions options;
    options.actions = {{QStringLiteral("Discard"), [choice] { *choice = LeaveChoice::Discard; }},
                       {QStringLiteral("Stash"), [choice] { *choice = LeaveChoice::Stash; }}};
    return options;
}

} // namespace

bool sameChanges(const meta::ChangeMap &a, const meta::ChangeMap &b)
{
    // With equal sizes, finding each name of `a` in `b` is enough. Without this test, {x} against
    // {x, y} would pass. A null change on either side counts as a difference.
    if (a.size() != b.size())
        return false;
    for (const auto &[name, change] : a.entries()) {
        const meta::ChangePtr other = b[name];
        if (!other || !change || !(*change == *other))
            return false;
    }
    return true;
}

meta::RecordStatePtr stateForLeaveChoice(const meta::RecordStatePtr &state, LeaveChoice choice)
{
    // Only a discarded object record is reset before stashing; a command keeps its values for both
    // answers.
    if (state->kind() == meta::RecordState::Kind::Object && choice == LeaveChoice::Discard)
        return state->update(state->objectRecord().reset())->stashWorkingCopy();
    return state->stashWorkingCopy();
}

QCoro::Task<void> handleChanges(QWidget *context, const meta::RecordController &controller)
{
    QPointer<QWidget> page(context);
    const meta::RecordStatePtr current = controller.currentState();
    if (!current) {
        handleCloseNavigation(context);
        co_return;
    }
    const meta::RecordStatePtr stashed = co_await stashedCopy(current->recordKey());
    if (!page)
        co_return;
    if (stashed && sameChanges(stashed->objectRecord().changes(), current->objectRecord().changes())) {
        handleCloseNavigation(page);
        co_return;
    }
    auto choice = std::make_shared<std::optional<LeaveChoice>>();
    co_await displayOptions(page, QStringLiteral("You have unsaved changes"), leaveQuestion(choice));
    // An outside tap leaves the optional empty: nothing is dispatched and the page stays open.
    if (!*choice || !page)
        co_return;
    const bool command = current->kind() == meta::RecordState::Kind::Command;
    const meta::RecordStatePtr kept = command || !stashed ? current : stashed;
    const meta::RecordStatePtr stored = stateForLeaveChoice(kept, **choice);
    store::setRecordState.dispatch(stored);
    store::unloadRecordState.dispatch(stored->recordKey());
    handleCloseNavigation(page);
}

} // namespace widgets
