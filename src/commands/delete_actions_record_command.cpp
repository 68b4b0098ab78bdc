/*
 * Deletes the actions selected in a list, after up to three questions. The selection source above
 * the context supplies both the selected keys and the rows shown, and the rows are searched for
 * actions that await approval or are masters, each group having its own question. Only after these
 * is the command filled and sent through the form's send function, and a success clears the stored
 * record state. A "no" at any question, or rows that cannot be judged, ends the command with
 * nothing sent.
 */
#include "commands/delete_actions_record_command.h"

#include "commands/command_store.h"
#include "commands/delete_support.h"

#include "record/controller_seams.h"

#include "api/action_service_client.h"
#include "api/session/version_gates.h"
#include "api/signin/current_api_client.h"
#include "meta/runtime/provider.h"

#include "miravolt_software/api_v4/actions.pb.h"
#include "miravolt_software/api_v4/shared_types.pb.h"

#include <QtCore/QString>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace commands {

namespace {

using miravolt_api::DeleteActionsCommand;
using miravolt_api::RecordSet;

// The caption must match exactly, letter case included, and the first match wins; -1 means there
// is no such column.
int columnIndex(const RecordSet &rows, const std::string &caption)
{
    for (int i = 0; i < rows.columns_size(); ++i)
        if (rows.columns(i).caption() == caption)
            return i;
    return -1;
}

// A missing column, -1 included, reads as empty text, so callers need no check of their own. The
// static string gives the returned reference something to refer to in that case.
const std::string &cellText(const miravolt_api::RecordRow &row, int column)
{
    static const std::string none;
    return column >= 0 && column < row.columns_size() ? row.columns(column).stringvalue() : none;
}

// A lock status names approval requested when it holds "AtRequestApproval" in any letter case.
bool atRequestApproval(const std::string &lock)
{
    return QString::fromStdString(lock).contains(QStringLiteral("AtRequestApproval"), Qt::CaseInsensitive);
}

record::SelectionSource *deletionSelectionAbove(QObject *context)
{
    // The context can be null, and callers take null as no selection.
    return context ? meta::find<record::SelectionSource>(context) : nullptr;
}

QCoro::Task<bool> askYesNo(QObject *context, std::string text)
{
    return deletion::confirm(context, std::move(text), "No", "Yes");
}

QCoro::Task<void> handleDeleteActions(QObject *context, FormState form, SendFunction send)
{
    record::SelectionSource *selection = deletionSelectionAbove(context);
    const std::shared_ptr<const RecordSet> rows = selection ? selection->recordSet() : nullptr;
    // Without a selection or its rows the warnings cannot be worked out, so the deletion stops
    // here without a message.
    if (!rows)
        co_return;
    // Only the actions among the selected keys: a page's selection may hold keys of its other tabs.
    std::vector<miravolt_api::ObjectKey> actions;
    std::vector<std::int32_t> ids;
    for (const miravolt_api::ObjectKey &key : selection->selectedObjectKeys())
        if (key.objecttype() == miravolt_api::ObjectType_Action) {
            actions.push_back(key);
            ids.push_back(key.int32value());
        }
    const std::optional<ActionDeletionWarnings> warnings = actionDeletionWarnings(*rows, ids);
    // None means that no selected action was found in the rows or that they have no lock column,
    // which is not the same as having no warnings: nothing is sent.
    if (!warnings)
        co_return;
    if (!warnings->approval.empty()) {
        QCoro::Task<bool> asking = askYesNo(context, "The following actions had Approval Requested:\n\n" + warnings->approval +
                                                         "\nAre you sure you want to delete these actions?");
        if (!co_await std::move(asking))
            co_return;
    }
    // Asked separately from the approval question, so an action that is both a master and awaiting
    // approval is named in each.
    if (!warnings->master.empty()) {
        QCoro::Task<bool> asking =
            askYesNo(context, "The following master actions have been selected for deletion:\n\n"
                              "All Sub-Actions for these actions will no longer have a common parent.\n\n" +
                                  warnings->master + "\nDo you want to continue?");
        if (!co_await std::move(asking))
            co_return;
    }
    // createAtOnce made an empty command, so the keys are filled in only now, with every question
    // answered.
    DeleteActionsCommand command;
    for (const miravolt_api::ObjectKey &key : actions)
        *command.add_actionobjectkeys() = key;
    // update returns a new form state and leaves `form` as it was, so `chosen` is the one to send.
    const FormState chosen = form.update(std::make_shared<const DeleteActionsCommand>(std::move(command)));
    QCoro::Task<SendResult> sending = send(chosen);
    const SendResult result = co_await std::move(sending);
    // After a failed send the stored record state is kept.
    if (result.isSuccess()) {
        QCoro::Task<void> clearing = commandStore().clearRecordState(chosen.recordKey());
        co_await std::move(clearing);
    }
}

// Asks the general question first; the selection is read only after it, so what counts is what is
// selected once the user has confirmed.
QCoro::Task<void> prepareDeleteActions(QObject *context, FormState form, SendFunction send)
{
    QCoro::Task<bool> asking =
        deletion::confirm(context, "Are you sure you want to delete the selected Action(s)?", "Cancel", "Delete");
    if (!co_await std::move(asking))
        co_return;
    QCoro::Task<void> handling = handleDeleteActions(context, std::move(form), std::move(send));
    co_await std::move(handling);
}

bool actionListVersion()
{
    // The one version test for both the record tab and the general availability, which keeps the
    // two in step.
    return api::equalOrNewerThanApiVersion("4.3.10");
}

} // namespace

std::optional<ActionDeletionWarnings> actionDeletionWarnings(const RecordSet &rows, const std::vector<std::int32_t> &ids)
{
    // A set, because every key cell of every row is tested against the wanted ids.
    const std::unordered_set<std::int32_t> wanted(ids.begin(), ids.end());
    const int lock = columnIndex(rows, "__Lock");
    // One pass over the cells: each selected id keeps the place of its first row and the row
    // of its last.
    std::vector<std::int32_t> order;
    // The pointers refer into `rows`, which is constant and outlives this map.
    std::unordered_map<std::int32_t, const miravolt_api::RecordRow *> rowOf;
    for (const miravolt_api::RecordRow &row : rows.rows())
        for (const miravolt_api::AnyValue &cell : row.columns()) {
            if (!cell.has_objectkeyvalue())
                continue;
            const std::int32_t id = cell.objectkeyvalue().int32value();
            if (!wanted.contains(id))
                continue;
            // With rows A for id 7, B for 9 and C for 7, the order is 7, 9, and 7 points to row C.
            if (rowOf.emplace(id, &row).second)
                order.push_back(id);
            else
                rowOf[id] = &row;
        }
    // The lock column is required, since without it approval cannot be judged; the two columns
    // below have a fallback instead.
    if (order.empty() || lock < 0)
        return std::nullopt;
    // A missing column gives -1, which becomes 0, so the first column is read in its place.
    const int type = std::max(columnIndex(rows, "__ActionType"), 0);
    const int name = std::max(columnIndex(rows, "Action Reference ID"), 0);
    ActionDeletionWarnings warnings;
    for (const std::int32_t id : order) {
        const miravolt_api::RecordRow &row = *rowOf[id];
        // Each action adds its reference and a blank line to the text, "A-17" becoming "A-17" with
        // two line breaks, so an empty text means that nothing was found.
        const std::string &reference = cellText(row, name);
        if (atRequestApproval(cellText(row, lock)))
            warnings.approval += reference + "\n\n";
        if (cellText(row, type) == "Master")
            warnings.master += reference + "\n\n";
    }
    return warnings;
}

RecordCommandPtr deleteActionsCommand()
{
    return makeRecordCommand(RecordCommandSpec<DeleteActionsCommand, google::protobuf::Empty>{
        .caption = "Delete",
        .objectTypes = {miravolt_api::ObjectType_Action, miravolt_api::ObjectType_Asset, miravolt_api::ObjectType_Defect},
        .id = "delete_actions",
        .createAtOnce = [](const meta::RecordKey &, const CallerParameters &) -> DeleteActionsCommand { return {}; },
        .prepareCommand = prepareDeleteActions,
        .sendCommand = [](FormState, DeleteActionsCommand command) {
            return api::currentApiClient().call([command](const api::Api &api) { return api.action().deleteActions(command); });
        },
        .icon = deletion::deleteIcon(),
        .isCommandAvailableOnRecordTab = [](miravolt_api::ObjectType type) {
            // The command is also registered for assets and defects, but on a record tab it shows
            // only where the tab lists actions.
            return type == miravolt_api::ObjectType_Action && actionListVersion();
        },
        .commandSupportsMultipleSelection = commandAlwaysMatches,
        .commandAvailable = [](const CallerParameters &) { return actionListVersion(); },
        .dynamicCaption = [](const CallerParameters &caller) -> std::optional<std::string> {
            record::SelectionSource *selection = caller.context ? deletionSelectionAbove(caller.context.data()) : nullptr;
            // All selected keys count here, whatever their type, while the deletion itself takes
            // only the actions among them.
            if (selection && selection->selectedObjectKeys().size() > 1)
                return std::string("Delete Actions");
            return std::string("Delete");
        },
    });
}

} // namespace commands
