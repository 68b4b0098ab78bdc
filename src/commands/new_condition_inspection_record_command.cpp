// New Condition Inspection: a condition inspection of the caller's asset, entered in the
// command's own small form ("Inspection Details") in a dialog as large as the screen; offline
// it goes to the stash.
#include "commands/command_dependencies.h"
#include "commands/command_for_record_model_page.h"
#include "commands/creation_commands.h"
#include "commands/creation_support.h"
#include "commands/inline_command_record_model.h"
#include "commands/record_command_spec.h"

#include "api/asset_service_client.h"
#include "api/helpers/command_helpers.h"
#include "api/session/version_gates.h"
#include "api/signin/current_api_client.h"
#include "record/offline_data.h"
#include "record/record_model.h"

#include "meta/keys/object_key.h"
#include "meta/metadata/form_attribute.h"
#include "meta/runtime/clock.h"
#include "meta/settings/session_value.h"
#include "meta/values/date_format.h"

#include "miravolt_software/api_v4/asset.pb.h"

#include <QPointer>

namespace commands {

namespace new_condition_inspection_detail {

using miravolt_api::NewConditionInspectionCommand;
using miravolt_api::ObjectKey;

// Shared by the dialog title in commandForRecordModelPageView and the command's own caption, so
// the two cannot drift apart.
constexpr auto caption = "New Condition Inspection";

// The form of the inspection: the inspection record's fields of the command message.
std::unique_ptr<record::RecordModel> inspectionModel(const meta::RecordKey &key, meta::MessagePtr command)
{
    using meta::FormAttribute;
    // Each attribute is addressed by a path into the command message, where "Inspection." leads
    // into the submessage that create fills. A path has to match the message's field names, and a
    // new field on the form needs an entry here. Inspection Type is a code, so it also names the
    // code list its values come from.
    return std::make_unique<InlineCommandRecordModel>(
        key, std::move(command),
        InlineCommandRecordModel::Attributes{
            FormAttribute::makeInline("Inspection.Inspector", miravolt_api::ValueType_String, "Inspector"),
            FormAttribute::makeInline("Inspection.InspectionDate", miravolt_api::ValueType_DateTime, "Inspection Date"),
            FormAttribute::makeInline("Inspection.InspectorOrganisation", miravolt_api::ValueType_String, "Organisation"),
            FormAttribute::makeInline("Inspection.InspectionType", miravolt_api::ValueType_Code, "Inspection Type",
                                      {.parameter = "InspectionType",
                                       .parameterType = miravolt_api::ObjectAttributeParameterType_CodeListName}),
            FormAttribute::makeInline("Inspection.InspectionNotes", miravolt_api::ValueType_String, "Notes")},
        "Inspection Details");
}

// Decides in three steps: the caller must be an asset, an unsaved asset is accepted at once while
// offline, and any other asset must pass the disposal, version and permission checks together.
bool available(const CallerParameters &caller)
{
    const ObjectKey &key = caller.recordKey.objectKey();
    if (key.objecttype() != miravolt_api::ObjectType_Asset)
        return false;
    // This has to come before the checks below, as it lets an unsaved asset through whatever the
    // API version or the permission on its record. An unsaved asset while online gets no such
    // shortcut and goes on to those checks.
    if (meta::isNewItem(key) && record::offlineModeActive())
        return true;
    // From API 4.3.10 the command is never offered on saved assets.
    return !creation::isDisposed(caller.record) && api::olderThanApiVersion("4.3.10") &&
           creation::hasEditPermission(caller.record);
}

// Prefills the command with the current time and the inspector, organisation and type last
// entered, then ties it to the asset of the key. A remembered value that is absent leaves its
// field unset, so the form shows no made-up default.
NewConditionInspectionCommand create(const meta::RecordKey &key, const CallerParameters &)
{
    NewConditionInspectionCommand command;
    miravolt_api::InspectionRecord &inspection = *command.mutable_inspection();
    *inspection.mutable_inspectiondate() = meta::dateTimeToTimestamp(meta::clock().now());
    if (const std::optional<std::string> inspector = meta::lastEnteredInspector().value())
        inspection.set_inspector(*inspector);
    if (const std::optional<std::string> organisation = meta::lastEnteredInspectorOrganisation().value())
        inspection.set_inspectororganisation(*organisation);
    // The type sits in a wrapper message, which mutable_inspectiontype creates. A remembered 0 is
    // therefore sent as a set type, while no remembered type leaves the wrapper out entirely.
    if (const std::optional<int> type = meta::lastEnteredInspectionType().value())
        inspection.mutable_inspectiontype()->set_value(*type);
    // From API 4.3.0 the asset is named by its whole object key, before that by its bare integer
    // id. Exactly one of the two fields is filled, so a change to how the asset is named has to
    // cover both branches.
    if (api::equalOrNewerThanApiVersion("4.3.0"))
        *command.mutable_assetobjectkey() = key.objectKey();
    else
        command.set_assetid(key.objectKey().int32value());
    return command;
}

// The command form page of the inspection: the form state as model, the recording send as
// its submit.
CommandForRecordModelPage::Fields commandForRecordModelPageView(FormState form, SendFunction send, QObject *context)
{
    return CommandForRecordModelPage::Fields{
        .title = caption,
        .model = std::move(form),
        .buildRecordModel = inspectionModel,
        .send = std::move(send),
        .context = context,
    };
}

// Puts the form and the send function into a page and shows it as a dialog. Nothing is sent from
// here: the page holds the send function for its submit, and this coroutine does not look at the
// outcome.
QCoro::Task<void> prepare(QObject *context, FormState form, SendFunction send)
{
    const QPointer<QObject> guarded = context;
    const auto page = std::make_shared<const CommandForRecordModelPage>(commandForRecordModelPageView(
        std::move(form), std::move(send), guarded.data()));
    QCoro::Task<void> shown = CommandDependencies::current().showCommandPageInDialog(
        guarded.data(), page, CommandPageDialog{.barrierDismissible = true, .widthFraction = 1, .heightFraction = 1});
    co_await std::move(shown);
}

// Gets the finished command from the form and returns the key the service answers with. The form
// state itself is not needed, since the command already carries the asset and the inspection.
QCoro::Task<meta::Result<ObjectKey>> sendInspection(FormState, NewConditionInspectionCommand command)
{
    // The mode is read at the moment of sending, not when the dialog opens, so a form opened
    // online and submitted offline takes this branch. The user is told about the stash and the
    // result comes back empty, without a key and without a call to the service.
    if (record::offlineModeActive()) {
        api::sendInfoNotification({api::savedInStashMessage});
        co_return meta::Result<ObjectKey>::empty();
    }
    // The lambda holds its own copy of the command, so the call does not depend on this function's
    // parameter.
    QCoro::Task<meta::Result<ObjectKey>> call = api::currentApiClient().call(
        [command](const api::Api &api) { return api.asset().newConditionInspection(command); });
    co_return co_await std::move(call);
}

} // namespace new_condition_inspection_detail

RecordCommandPtr newConditionInspectionCommand()
{
    using namespace new_condition_inspection_detail;
    return makeRecordCommand(RecordCommandSpec<NewConditionInspectionCommand, ObjectKey>{
        .caption = caption,
        .objectTypes = {miravolt_api::ObjectType_Asset},
        .id = "new_condition_inspection",
        .initKey = initSubEntityKey(miravolt_api::ObjectType_ConditionHistory),
        .createAtOnce = create,
        .prepareCommand = prepare,
        .sendCommand = sendInspection,
        .icon = {.imageAsset = "images/icons/inspection.png"},
        .commandAvailable = available,
    });
}

} // namespace commands
