// The organisation unit of an action or a request: a changed unit takes an assignment note (its
// date and comments) for the server's assignment history, as a pending change of the record,
// and the user is asked whether the recipient is to be e-mailed when the record is saved.
#include "commands/assignment_history_record_model.h"
#include "commands/change_action_response_organisation_unit_field_command.h"
#include "commands/command_dependencies.h"
#include "commands/command_for_record_model_page.h"
#include "commands/field_command.h"
#include "commands/field_guard_commands.h"
#include "commands/intent_to_change.h"

#include "api/session/version_gates.h"
#include "meta/log/console.h"
#include "meta/metadata/attribute_reference.h"
#include "meta/records/change.h"
#include "meta/records/change_map.h"
#include "meta/records/field_state.h"
#include "meta/records/record.h"
#include "meta/runtime/clock.h"
#include "meta/settings/system_preference.h"
#include "meta/values/boolean_value.h"
#include "meta/values/date_format.h"
#include "meta/values/object_value.h"
#include "record/offline_data.h"

#include "miravolt_software/api_v4/actions.pb.h"
#include "miravolt_software/api_v4/requests.pb.h"

#include <QPointer>

namespace commands {

namespace change_organisation_unit_detail {

constexpr const char *dialogTitle = "Assign Organisational Unit";

// The note's form: its date and comments, edited in the command's own message.
std::unique_ptr<record::RecordModel> noteModel(const meta::RecordKey &key, meta::MessagePtr command)
{
    return std::make_unique<AssignmentHistoryRecordModel>(key, std::move(command));
}

// One body serves both messages, which differ here only in the setter for the id: if constexpr
// picks set_actionid or set_requestid at compile time, so the other call need not compile for a
// message without that setter. askForNote uses it for the note the form starts with, noteSubmitted
// for the note that is stored.
template <typename Command>
std::shared_ptr<const Command> assignment(std::int32_t id, const google::protobuf::Timestamp &date, std::string comments)
{
    auto command = std::make_shared<Command>();
    if constexpr (std::is_same_v<Command, miravolt_api::AssignActionOrganisationUnitCommand>)
        command->set_actionid(id);
    else
        command->set_requestid(id);
    *command->mutable_assigndate() = date;
    // mutable_comments() makes the wrapper message present, so even empty comments travel as a set
    // field and not as a missing one.
    command->mutable_comments()->set_value(std::move(comments));
    return command;
}

// The submitted note becomes the target field's pending object value; nothing is sent.
template <typename Command>
void noteSubmitted(QObject *page, const std::shared_ptr<meta::FieldState> &state, const std::string &target,
                   std::int32_t id, const FormState &form)
{
    // The form holds its command as a general message. If it is null or of another type, the cast
    // gives null and the return leaves both the target field and the open page as they were.
    const auto *submitted = dynamic_cast<const Command *>(form.command().get());
    if (!submitted)
        return;
    // The note is built anew with the id taken when the dialog opened; only the date and the
    // comments come from the form, so an id in the submitted message has no effect.
    const auto note = assignment<Command>(id, submitted->assigndate(), submitted->comments().value());
    state->performUpdates(meta::ChangeMap{{target, meta::makeUpdate(meta::ObjectValue::of(note))}});
    CommandDependencies::current().closeNavigation(page);
}

template <typename Command>
QCoro::Task<void> showNoteDialog(QObject *context, FormState form, std::shared_ptr<meta::FieldState> state,
                                 std::string target, std::int32_t id)
{
    CommandForRecordModelPage::Fields fields{
        .title = dialogTitle,
        .model = form,
        .buildRecordModel = noteModel,
        .context = context,
        .onSubmit = [state, target, id](QObject *page, FormState updated) {
            noteSubmitted<Command>(page, state, target, id, updated);
        },
    };
    const auto page = std::make_shared<const CommandForRecordModelPage>(std::move(fields));
    QCoro::Task<void> shown = CommandDependencies::current().showCommandPageInDialog(
        context, page, CommandPageDialog{.barrierDismissible = false, .widthFraction = 0.4, .heightFraction = 0.6});
    co_await std::move(shown);
}

// The assignment note dialog of the record's object, its answer written to `target`.
template <typename Command>
QCoro::Task<void> askForNote(QObject *context, std::shared_ptr<meta::FieldState> state, const char *typeParameter,
                             std::string target)
{
    // This reference into the record is used only before the first co_await, so it need not
    // outlast the dialog.
    const meta::RecordKey &recordKey = state->record().recordKey();
    // Milliseconds times 1000, so the last three digits are zeros: 1700000000123 gives
    // 1700000000123000. As a suffix of the type parameter it keeps notes opened in different
    // milliseconds under different form keys.
    const auto micros = meta::clock().now().toMSecsSinceEpoch() * 1000;
    const meta::RecordKey formKey(meta::RecordType::Object, recordKey.objectKey(), recordKey.objectKey2(),
                                  recordKey.parentObjectKey(), std::string(typeParameter) + "-" + std::to_string(micros));
    const std::int32_t id = recordKey.objectKey().int32value();
    const auto command = assignment<Command>(id, meta::dateTimeToTimestamp(meta::clock().now()), {});
    const FormState form(formKey, command);
    co_await showNoteDialog<Command>(context, form, std::move(state), std::move(target), id);
}

// Whether the open record holds the field: its form may leave out the note and the e-mail
// flag, and then nothing is asked whose answer could not be kept.
bool holds(const meta::FieldState &state, const std::string &name)
{
    if (state.record().fields().containsKey(name))
        return true;
    meta::consolePrint("change_organisation_unit: the record holds no field " + name);
    return false;
}

// Runs after the unit has changed: first the note, then the e-mail question. The note dialog gives
// back no result, so the e-mail question follows whether a note was submitted or not. The state is
// a shared pointer taken by value, which keeps the field alive across both waits.
QCoro::Task<void> assign(QObject *context, std::shared_ptr<meta::FieldState> state)
{
    const meta::ChangePtr change = state->change();
    // Nothing is asked offline, nor when the unit has no pending change, as after it was set back.
    if (record::offlineModeActive() || !change || change->type() == meta::ChangeType::none)
        co_return;
    // The context can be destroyed while a dialog is open; the QPointer then turns null, so the
    // next dialog gets null instead of a dangling pointer.
    const QPointer<QObject> guarded = context;
    // An unset preference counts as false, so the note dialog is on by default. This test and the
    // version gate hold back the note only, not the e-mail question below.
    if (!meta::getSetting(&meta::SystemPreference::disableAssignDialog).value_or(false) &&
        api::equalOrNewerThanApiVersion("4.4.3")) {
        if (state->record().recordKey().objectKey().objecttype() == miravolt_api::ObjectType_Action) {
            if (holds(*state, "NewAssignAction"))
                co_await askForNote<miravolt_api::AssignActionOrganisationUnitCommand>(
                    guarded.data(), state, "assign_action_organisation_unit_command", "NewAssignAction");
        } else if (holds(*state, "NewAssignRequest")) {
            co_await askForNote<miravolt_api::AssignRequestOrganisationUnitCommand>(
                guarded.data(), state, "assign_request_organisation_unit_command", "NewAssignRequest");
        }
    }
    if (!holds(*state, "sendEmail"))
        co_return;
    // A no is written as false too, so after the question the flag holds an explicit answer.
    const bool email = co_await askToEmailOnUnitChange(guarded.data());
    state->performUpdates(
        meta::ChangeMap{{std::string("sendEmail"), meta::makeUpdate(std::make_shared<const meta::BooleanValue>(email))}});
}

} // namespace change_organisation_unit_detail

// Both attributes share one reaction; assign reads the object type from the record key, and with
// just these two types its else branch means a request.
FieldCommand newChangeOrganisationUnitTypeCommand()
{
    return FieldCommand(intent_to_change::reactionFields(
        "change_organisation_unit", "change",
        {std::make_shared<const meta::AttributeReference>(miravolt_api::ObjectType_Action, "OrganisationUnitID"),
         std::make_shared<const meta::AttributeReference>(miravolt_api::ObjectType_Request, "OrganisationUnitID")},
        intent_to_change::hierarchyFieldEditable, change_organisation_unit_detail::assign));
}

} // namespace commands
