/*
 * Deletes a code list once a replaceable dialog has approved it. The dialog works on a
 * CodeListDeletionConfirmation, which picks its texts by the kind of list and holds the ticked
 * option; on approval the command is sent, or an outcome already held is used, and the list editor
 * is reset after success. The installed dialog is the state shared by the whole process, so it has
 * to be installed before the command runs. Availability depends on the object type and the
 * session's permission for codes, while enabling depends on the kind selected in the editor.
 */
#include "commands/delete_code_list_command.h"

#include "commands/delete_support.h"
#include "commands/list_editor_access.h"

#include "api/helpers/info_notification.h"
#include "api/knowledge_base_service_client.h"
#include "api/session/miravolt_api_session.h"
#include "api/session/session_dependencies.h"
#include "api/signin/current_api_client.h"
#include "meta/log/console.h"
#include "meta/settings/unknown_error_notification.h"
#include "meta/records/record.h"
#include "meta/results/err.h"
#include "meta/runtime/provider.h"

#include "miravolt_software/api_v4/knowledgebase.pb.h"

#include <QPointer>

namespace commands {

namespace delete_code_list_detail {

using google::protobuf::Empty;
using miravolt_api::DeleteCodeListCommand;

// The function-local static is created on first use and returned by reference, so that
// installCodeListDeletionDialog can replace it in place. The initial dialog logs the text and
// answers false, which means nothing is deleted.
CodeListDeletionDialog &installedDialog()
{
    static CodeListDeletionDialog dialog = [](QObject *, std::shared_ptr<CodeListDeletionConfirmation> confirmation)
        -> QCoro::Task<bool> {
        meta::consolePrint("no code list deletion dialog: " + confirmation->text());
        co_return false;
    };
    return dialog;
}

// Answers null for a null context as well as when no editor is found, so each caller has to handle
// null.
ListEditorAccess *listEditorAbove(QObject *context)
{
    return context ? meta::find<ListEditorAccess>(context) : nullptr;
}

bool codesEditable(const CallerParameters &caller)
{
    if (caller.recordKey.objectKey().objecttype() != miravolt_api::ObjectType_Code)
        return false;
    const api::MiravoltApiSession *session = api::SessionDependencies::current().currentApiSession();
    // Without a current session the answer is false.
    return session && session->codesPermission() == miravolt_api::Permission_Edit;
}

// Shown although it is no business-rule failure: nothing else reports a held failure.
void postDeleteFailed()
{
    meta::UnknownErrorNotification notification =
        meta::UnknownErrorNotification::of(std::make_shared<const meta::Err>(meta::ErrStatusCode::invalid_argument, "Delete has failed"));
    notification.alwaysShow = true;
    meta::sendNotification(notification);
}

QCoro::Task<void> deleteCodeList(QObject *context, FormState form, SendFunction send)
{
    const QPointer<QObject> guarded = context;
    ListEditorAccess *editor = listEditorAbove(context);
    // The kind is read before asking. With no editor it becomes CodeListType_Unknown, which leads
    // to the general texts.
    auto confirmation =
        std::make_shared<CodeListDeletionConfirmation>(editor ? editor->selectedType() : miravolt_api::CodeListType_Unknown);
    QCoro::Task<bool> asking = installedDialog()(context, confirmation);
    if (!co_await std::move(asking))
        co_return;
    // A held failure and a fresh one arrive here as the same kind of result, so both are reported
    // below.
    QCoro::Task<SendResult> sending = deletion::heldOrSent(form, std::move(send));
    const SendResult result = co_await std::move(sending);
    if (result.isFailure()) {
        postDeleteFailed();
        co_return;
    }
    api::sendInfoNotification({QStringLiteral("CodeList deleted successfully")});
    // The editor is looked up again because the pointer from the start may have become stale
    // during the dialog and the call. If the context or editor is gone, only a log line is
    // written; the deletion itself has succeeded.
    if (ListEditorAccess *shown = guarded ? listEditorAbove(guarded.data()) : nullptr)
        shown->resetObjectListEditorType();
    else
        meta::consolePrint("no list editor to reset after deleting " + form.recordKey().toString());
}

} // namespace delete_code_list_detail


CodeListDeletionConfirmation::CodeListDeletionConfirmation(miravolt_api::CodeListType kind, QObject *parent)
    : QObject(parent), m_kind(kind)
{
}

std::string CodeListDeletionConfirmation::text() const
{
    // Only the condition kind has its own text; every other kind, the unknown one included, gets
    // the general one.
    if (m_kind == miravolt_api::CodeListType_Condition)
        return "When a Condition Code List is deleted, Asset Conditions are recalculated and all references to the Code "
               "List are removed throughout the system.";
    return "When a Code List is deleted all references to the Code List are removed throughout the system.";
}

std::string CodeListDeletionConfirmation::optionTitle() const
{
    // Splits the kinds exactly as text() does, so the option always matches the consequence
    // described above it.
    if (m_kind == miravolt_api::CodeListType_Condition)
        return "Delete the Code List and recalculate Asset Conditions";
    return "Continue and remove references to the code";
}

void CodeListDeletionConfirmation::choose()
{
    // Choosing again changes nothing and emits nothing, so listeners hear of the choice once.
    if (m_choice == ConfirmationChoice::continueAndRemoveReference)
        return;
    m_choice = ConfirmationChoice::continueAndRemoveReference;
    // Emitted after the assignment, so a listener that asks okAnswer() already gets true.
    Q_EMIT changed();
}

// The given dialog must be callable, since calling an empty std::function throws
// std::bad_function_call. Passing the returned dialog back in restores the former state.
CodeListDeletionDialog installCodeListDeletionDialog(CodeListDeletionDialog dialog)
{
    using namespace delete_code_list_detail;
    // Moving out leaves the installed function in an unspecified state until the next line fills
    // it, so the two steps belong together.
    CodeListDeletionDialog previous = std::move(installedDialog());
    installedDialog() = std::move(dialog);
    return previous;
}

RecordCommandPtr deleteCodeListCommand()
{
    using namespace delete_code_list_detail;
    return makeRecordCommand(RecordCommandSpec<DeleteCodeListCommand, Empty>{
        .caption = "Delete",
        .objectTypes = {miravolt_api::ObjectType_Code},
        .id = "delete_code_list",
        .createAtOnce = [](const meta::RecordKey &, const CallerParameters &caller) -> DeleteCodeListCommand {
            DeleteCodeListCommand command;
            // The id comes from the caller's record; the key argument is not used.
            command.set_codelistid(caller.record.recordKey().objectKey().int32value());
            return command;
        },
        .prepareCommand = deleteCodeList,
        .sendCommand = [](FormState, DeleteCodeListCommand command) {
            return api::currentApiClient().call([command](const api::Api &api) { return api.knowledgeBase().deleteCodeList(command); });
        },
        .icon = deletion::deleteIcon(),
        .commandAvailable = codesEditable,
        .commandEnabled =
            [](const CallerParameters &caller) {
                // A missing editor leaves the command enabled. Only a selected kind of
                // CodeListType_System disables it.
                const ListEditorAccess *editor = listEditorAbove(caller.context);
                return !editor || editor->selectedType() != miravolt_api::CodeListType_System;
            },
    });
}

} // namespace commands

#include "moc_delete_code_list_command.cpp"
