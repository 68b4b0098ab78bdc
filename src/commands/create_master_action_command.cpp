// Create Master: a master action over the selected actions, from the options form
// "Master Action Creation Options" in a dialog; the new master action opens on success.
#include "commands/action_copy_move.h"
#include "commands/command_dependencies.h"
#include "commands/command_store.h"
#include "commands/create_master_action.h"
#include "commands/creation_support.h"
#include "commands/record_command_spec.h"

#include "api/action_service_client.h"
#include "api/session/version_gates.h"
#include "api/signin/current_api_client.h"
#include "record/record_form_description.h"

#include "meta/keys/object_key.h"
#include "meta/metadata/form_attribute.h"
#include "meta/settings/system_preference.h"
#include "meta/values/font_style_extensions.h"

#include <google/protobuf/wrappers.pb.h>

#include <QPointer>

#include <algorithm>

namespace commands {

namespace create_master_detail {

using miravolt_api::CreateMasterActionCommand;

// Takes the selected actions through a dialog form to a new master action. The command starts as a
// message with a default description; prepare turns it into a page whose command also holds the
// selected ids, and shows that page in a dialog. The page's record model adds the configured asset
// id and describes the fields to edit. Submitting runs submit, which closes the dialog, sends,
// clears the stored state and opens the result. The form's record key carries the selected ids,
// and the same key is used for the clearing.
constexpr auto caption = "Create Master";
// The lowest server API that offers the command, itself included; both availability tests below
// use it.
constexpr auto minimumApi = "4.3.7";

// The separator goes in front of each id but the first: 7 alone gives "[7]", and no ids give "[]".
std::string listText(const std::vector<std::int32_t> &ids)
{
    std::string out = "[";
    for (std::size_t i = 0; i < ids.size(); ++i)
        out += (i ? ", " : "") + std::to_string(ids[i]);
    return out + "]";
}

// Close the dialog, send, clear the command record whatever the outcome, and open the new
// master action when the server answers an id other than 0. The dialog's page goes with the
// dialog, so the new page opens from the command's caller (the page itself when the caller has
// gone meanwhile).
QCoro::Task<void> submit(QObject *page, QPointer<QObject> caller, FormState submitted, SendFunction send, std::string title)
{
    // Guarded before the dialog is closed, since closing may destroy the page while this coroutine
    // still runs.
    const QPointer<QObject> guarded = page;
    const CommandDependencies &dependencies = CommandDependencies::current();
    dependencies.closeNavigation(guarded.data());
    QCoro::Task<SendResult> sending = send(submitted);
    const SendResult result = co_await std::move(sending);
    // Runs before the result is looked at, so a failed send also drops the stored form. The key is
    // the submitted form's own, the one that holds the id list.
    QCoro::Task<void> clearing = commandStore().clearRecordState(submitted.recordKey());
    co_await std::move(clearing);
    commandStore().forgetPinned(submitted.recordKey());
    const std::optional<std::int32_t> id = creation::createdId(result);
    // Without an id, or with 0, there is no action to open. The dialog is closed and the state
    // cleared by then.
    if (!id || *id == 0)
        co_return;
    const meta::RecordKey key(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_Action, {.id = *id}),
                              std::nullopt, std::nullopt, "");
    QObject *opener = caller ? caller.data() : guarded.data();
    QCoro::Task<void> shown = CommandDependencies::current().showObject(
        opener, ObjectRouteRequest{.title = std::move(title), .key = key, .isNewAction = true});
    co_await std::move(shown);
}

// Does not call send itself: send is handed to the page, and submit uses it when the user
// confirms. Closing the dialog without submitting therefore sends nothing from here.
QCoro::Task<void> prepare(QObject *context, FormState form, SendFunction send)
{
    const QPointer<QObject> guarded = context;
    const auto page = std::make_shared<const CommandForRecordModelPage>(
        create_master::commandForRecordModelPage(std::move(form), std::move(send), guarded.data()));
    QCoro::Task<void> shown = CommandDependencies::current().showCommandPageInDialog(
        guarded.data(), page, CommandPageDialog{.barrierDismissible = false, .widthFraction = 0.4, .heightFraction = 0.5});
    co_await std::move(shown);
}

} // namespace create_master_detail


namespace create_master {

// Only turns keys into ids, one for one and in the same order. Leaving out other types and repeats
// rests on selectedActionKeys.
std::vector<std::int32_t> selectedActionIds(QObject *context)
{
    std::vector<std::int32_t> ids;
    for (const miravolt_api::ObjectKey &key : copy_move::selectedActionKeys(context))
        ids.push_back(key.int32value());
    return ids;
}

// The id list is part of the key, so different selections get different form keys. Order counts
// too: 7 then 9 gives "[7, 9]", 9 then 7 gives "[9, 7]".
meta::RecordKey multipleSelectionRecordKey(const meta::RecordKey &commandKey, const std::vector<std::int32_t> &ids)
{
    return meta::RecordKey(meta::RecordType::Object, commandKey.objectKey(),
                           meta::objectKeyFor(miravolt_api::ObjectType_Action, {.stringValue = create_master_detail::listText(ids)}),
                           commandKey.parentObjectKey(), commandKey.typeParameter());
}

CommandForRecordModelPage::Fields commandForRecordModelPage(FormState form, SendFunction send, QObject *context)
{
    const std::vector<std::int32_t> ids = selectedActionIds(context);
    // A new message is filled, and ids already in it are kept. If it holds 4 and the selection is
    // 2 and 4, it ends with 4, 2, while the record key below is built from the selection alone and
    // reads "[2, 4]".
    auto command = std::make_shared<miravolt_api::CreateMasterActionCommand>(commandOf<miravolt_api::CreateMasterActionCommand>(form));
    for (const std::int32_t id : ids)
        if (std::find(command->actionids().begin(), command->actionids().end(), id) == command->actionids().end())
            command->add_actionids(id);
    // Must come before the fields are built, since the page takes its message from this form
    // state.
    form = form.update(command);
    const meta::RecordKey key = multipleSelectionRecordKey(form.recordKey(), ids);
    // The description the form starts with, "Master Action" for a fresh command. It is kept for
    // submit, which uses it as the title of the opened page.
    const std::string title = command->actiondescription();
    return CommandForRecordModelPage::Fields{
        .title = "Master Action Creation Options",
        .model = form,
        .buildRecordModel = [command](const meta::RecordKey &key, meta::MessagePtr) -> std::unique_ptr<record::RecordModel> {
            // Each model gets its own copy, because loading writes the asset id into the model's
            // command; the captured message stays as it is for the next model.
            return std::make_unique<CreateMasterActionRecordModel>(key, std::make_shared<miravolt_api::CreateMasterActionCommand>(*command));
        },
        .send = send,
        .context = context,
        .onSubmit = [send, title, caller = QPointer<QObject>(context)](QObject *page, FormState submitted) {
            // Runs on by itself; the page does not wait for it.
            QCoro::Task<void> running = create_master_detail::submit(page, caller, std::move(submitted), send, title);
            // Dropping the task does not stop the coroutine. Its form, send function, caller and
            // title were passed by value, so they live on in the coroutine after this handler
            // returns.
            static_cast<void>(running);
        },
        .recordKey = key,
    };
}

} // namespace create_master

// The command is shared, not copied: loadImpl writes into the same message that buildRecord gives
// to the form.
CreateMasterActionRecordModel::CreateMasterActionRecordModel(meta::RecordKey key,
                                                             std::shared_ptr<miravolt_api::CreateMasterActionCommand> command)
    : m_key(std::move(key)), m_command(std::move(command))
{
}

std::int32_t CreateMasterActionRecordModel::masterActionAssetID()
{
    return meta::getSetting(&meta::SystemPreference::masterActionAsset).value_or(0);
}

QCoro::Task<meta::Result<>> CreateMasterActionRecordModel::loadImpl()
{
    // The field is a wrapper message, so setting it marks it as present even when the setting is
    // missing and the value is 0.
    m_command->mutable_masteractionassetid()->set_value(masterActionAssetID());
    co_return meta::Result<>::empty();
}

// The attribute names are the message's field names: "ActionDescription" is the field that C++
// reads as actiondescription(). The asset id set by loadImpl is the value behind "Selection
// Method".
QCoro::Task<meta::Result<record::RecordFormDescription>> CreateMasterActionRecordModel::buildRecord()
{
    using meta::FormAttribute;
    co_return record::RecordFormDescription::inlineForm(
        m_key, m_command,
        {FormAttribute::makeInline("ActionDescription", miravolt_api::ValueType_String, "Action Description",
                                   {.inputType = "multiline"}),
         FormAttribute::makeInline("MasterActionAssetID", miravolt_api::ValueType_Int32, "Selection Method",
                                   {.inputType = "multiline", .objectType = miravolt_api::ObjectType_Action}),
         FormAttribute::makeInline("StdMasterActionID", miravolt_api::ValueType_Int32, "Standard Master Actions",
                                   {.foreignColumn = "StdActionID", .foreignTable = "tblStdAction",
                                    .inputType = "multiline", .objectType = miravolt_api::ObjectType_Action})},
        " ");
}

RecordCommandPtr createMasterActionRecordCommandForMultipleSelection()
{
    return makeRecordCommand(RecordCommandSpec<miravolt_api::CreateMasterActionCommand, google::protobuf::Int32Value>{
        .caption = create_master_detail::caption,
        .objectTypes = {miravolt_api::ObjectType_Action, miravolt_api::ObjectType_Asset},
        .id = "create_master_action",
        .createAtOnce = [](const meta::RecordKey &, const CallerParameters &) -> miravolt_api::CreateMasterActionCommand {
            miravolt_api::CreateMasterActionCommand command;
            // Gives the description field of the form a text to start from; the user can change it
            // before submitting.
            command.set_actiondescription("Master Action");
            return command;
        },
        .prepareCommand = create_master_detail::prepare,
        .sendCommand = [](FormState, miravolt_api::CreateMasterActionCommand command)
            -> QCoro::Task<meta::Result<google::protobuf::Int32Value>> {
            // This lambda is a coroutine without captures, so its state is its parameters, which
            // live until the call has finished.
            QCoro::Task<meta::Result<google::protobuf::Int32Value>> call = api::currentApiClient().call(
                [command](const api::Api &api) { return api.action().createMasterActionForSubActions(command); });
            co_return co_await std::move(call);
        },
        .icon = {.glyph = meta::Icon{.glyph = meta::IconGlyph{.codePoint = 0xE494,
                                                             .fontFamily = std::string(meta::defaultFontFamily),
                                                             .fontPackage = std::string(meta::defaultFontPackage)},
                                       .size = 13}},
        .isCommandAvailableOnRecordTab =
            [](miravolt_api::ObjectType type) {
                // Narrower than the caller test below: a record tab of type Asset is refused,
                // while a caller whose key is an asset is accepted.
                return type == miravolt_api::ObjectType_Action && api::equalOrNewerThanApiVersion(create_master_detail::minimumApi);
            },
        .commandSupportsMultipleSelection = commandAlwaysMatches,
        .commandAvailable =
            [](const CallerParameters &caller) {
                // The caller's key may be an action or an asset, and the API must be recent enough
                // as well: an asset key on 4.3.7 passes, on 4.3.6 it does not.
                const miravolt_api::ObjectType type = caller.recordKey.objectKey().objecttype();
                return (type == miravolt_api::ObjectType_Action || type == miravolt_api::ObjectType_Asset) &&
                       api::equalOrNewerThanApiVersion(create_master_detail::minimumApi);
            },
    });
}

} // namespace commands
