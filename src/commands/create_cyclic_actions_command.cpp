// "Create" and "Edit Details" on the cyclic actions selected in a list of cyclic actions: one
// action made from all selected cycles, and the details dialog over them. Both read the
// selection above the list and send through the framework's send step.
#include "commands/command_dependencies.h"
#include "commands/cyclic_action_commands.h"
#include "commands/record_command_spec.h"

#include "api/action_service_client.h"
#include "api/helpers/info_notification.h"
#include "api/signin/current_api_client.h"
#include "api/signin/session_store.h"
#include "record/controller_seams.h"

#include "meta/keys/object_key.h"
#include "meta/runtime/provider.h"

#include "miravolt_software/api_v4/actions.pb.h"

#include <google/protobuf/wrappers.pb.h>

#include <QPointer>

namespace commands {

namespace {

using miravolt_api::ObjectKey;

// The two factories at the end give their specs a prepare coroutine and a server call. A prepare
// step reads the selection before its first wait, fills the message, which starts empty, with the
// picked keys and an asset, and passes the updated form to send. "Create" then loads and opens the
// new action, while "Edit Details" shows a dialog over the response. The screen and the selection
// can go away during a wait, so both steps hold them through QPointer. The development flag read
// here gates "Create" alone.
bool featuresInDevelopment()
{
    return api::sessionStore().model().enableFeaturesInDevelopment();
}

// The lookup starts from the context object, so a null context is answered with null, the same as
// when no selection is found.
record::SelectionSource *selectionAbove(QObject *context)
{
    return context ? meta::find<record::SelectionSource>(context) : nullptr;
}

// Both key lists are read together, so they describe the same moment of the selection. A null
// source gives an empty value, which lets the prepare steps treat a missing selection like an
// empty one.
CyclicActionSelection selectionOf(const record::SelectionSource *source)
{
    if (!source)
        return {};
    return {.selected = source->selectedObjectKeys(), .apiKeys = source->apiKeysForSelection()};
}

void inform(const QString &text)
{
    api::sendInfoNotification({text});
}

meta::Icon glyph(std::int32_t codePoint, const char *family)
{
    return meta::Icon{.glyph = meta::IconGlyph{.codePoint = codePoint, .fontFamily = std::string(family)}, .size = 13};
}

// Asks the master-action question: true for "Yes".
QCoro::Task<bool> wantsMasterAction(QObject *context)
{
    // The flag is shared with the "Yes" handler, so it stays valid for as long as either side
    // holds it. It starts as false: only a press of "Yes" changes it, and any other end of the
    // dialog counts as "No".
    auto yes = std::make_shared<bool>(false);
    QCoro::Task<void> asking = CommandDependencies::current().displayOptions(
        context, MessageDialogRequest{.message = cyclic_actions::masterActionQuestion,
                                      .actions = {{"No", [] {}}, {"Yes", [yes] { *yes = true; }}},
                                      .barrierDismissible = false});
    co_await std::move(asking);
    co_return *yes;
}

// Runs in a fixed order: check the selection, ask if needed, send, load the new action, clear the
// selection, open the action. Each early return leaves the selection as it was, so the user can
// try again with the same cycles.
QCoro::Task<void> prepareCreate(QObject *context, FormState form, SendFunction send)
{
    // Guarded pointers, because the list or its screen may be destroyed while one of the waits
    // below is pending.
    QPointer<record::SelectionSource> source(selectionAbove(context));
    QPointer<QObject> guarded(context);
    const CyclicActionSelection picked = selectionOf(source.data());
    if (picked.count() == 0) {
        inform(QString::fromUtf8(cyclic_actions::listNothingToCreateText));
        co_return;
    }
    auto command = std::make_shared<miravolt_api::CreateCyclicActionCommand>(
        commandOf<miravolt_api::CreateCyclicActionCommand>(form));
    // Keys already in the form's message would otherwise stay in front of the selected ones and be
    // sent with them.
    command->clear_cyclicactionobjectkeys();
    const std::vector<ObjectKey> cycles = picked.cyclicActionKeys();
    for (const ObjectKey &key : cycles)
        *command->add_cyclicactionobjectkeys() = key;
    *command->mutable_assetobjectkey() = cyclic_actions::assetOfSelection(picked.selected, form.recordKey());
    // One cycle is sent without a question. With two or more, "No" ends the whole command before
    // anything is sent; it does not create the action in another way.
    if (cycles.size() > 1) {
        QCoro::Task<bool> asking = wantsMasterAction(guarded.data());
        if (!co_await std::move(asking))
            co_return;
    }
    QCoro::Task<SendResult> sending = send(form.update(command));
    const SendResult result = co_await std::move(sending);
    if (result.isFailure())
        co_return;
    // The cast gives null for a null message or another type, and the id then falls back to 0.
    const auto *created = dynamic_cast<const google::protobuf::Int32Value *>(result.value() ? result.value()->get() : nullptr);
    google::protobuf::Int32Value id;
    id.set_value(created ? created->value() : 0);
    // The send answers only an id, while the page opened below needs the action's description as
    // its title, so the action is loaded first. The lambda holds its own copy of the id.
    QCoro::Task<meta::Result<miravolt_api::ActionEntity>> loading =
        api::currentApiClient().call([id](const api::Api &api) { return api.action().getAction(id); });
    const meta::Result<miravolt_api::ActionEntity> action = co_await std::move(loading);
    if (action.isFailure() || !action.value())
        co_return;
    // Cleared only now that the action is created and loaded; the list may be gone by this point.
    if (source)
        source->clearSelection();
    const ObjectKey actionKey = meta::objectKeyFor(miravolt_api::ObjectType_Action, {.id = id.value()});
    QCoro::Task<void> opening = CommandDependencies::current().showObject(
        guarded.data(), ObjectRouteRequest{.title = action.value()->record().actiondescription().value(),
                                           .key = meta::RecordKey(meta::RecordType::Object, actionKey, std::nullopt,
                                                                  std::nullopt, ""),
                                           .isNewAction = true});
    inform(QString::fromUtf8(cyclic_actions::listCreatedText));
}

// Loads the details of the first selected cycle only, then opens the dialog for all of them. With
// cycles 5, 8 and 9 selected, the request names 5, and the dialog gets the details of 5, a count
// of 3 and all three keys.
QCoro::Task<void> prepareEdit(QObject *context, FormState form, SendFunction send)
{
    QPointer<record::SelectionSource> source(selectionAbove(context));
    QPointer<QObject> guarded(context);
    const CyclicActionSelection picked = selectionOf(source.data());
    const std::vector<ObjectKey> cycles = picked.cyclicActionKeys();
    // The key list is tested as well as the count, because front() below needs at least one key.
    if (picked.count() == 0 || cycles.empty()) {
        inform(QString::fromUtf8(cyclic_actions::nothingToEditText));
        co_return;
    }
    const ObjectKey asset = cyclic_actions::assetOfSelection(picked.selected, form.recordKey());
    auto request = std::make_shared<miravolt_api::GetCyclicActionDetailsRequest>(
        commandOf<miravolt_api::GetCyclicActionDetailsRequest>(form));
    *request->mutable_cyclicactionobjectkey() = cycles.front();
    // The request takes the asset as a plain id, while the dialog further down gets the whole key.
    request->set_assetid(asset.int32value());
    QCoro::Task<SendResult> sending = send(form.update(request));
    const SendResult result = co_await std::move(sending);
    // A failure, a missing value, a null message and a message of another type all end as null
    // here, so one test below covers them.
    const auto *details = result.isFailure() || !result.value()
                              ? nullptr
                              : dynamic_cast<const miravolt_api::GetCyclicActionDetailsResponse *>(result.value()->get());
    if (!details) {
        inform(QString::fromUtf8(cyclic_actions::detailsNotLoadedText));
        co_return;
    }
    // The dialog needs a living screen to open from, and the send may have outlasted it.
    if (!guarded)
        co_return;
    CyclicActionDetailsDialogRequest dialog{
        .details = std::make_shared<const miravolt_api::GetCyclicActionDetailsResponse>(*details),
        .assetKey = asset,
        .count = int(cycles.size()),
        .cyclicActionKeys = cycles,
        .onDone =
            [source] {
                // The dialog decides when onDone runs, so the selection source is tested at that
                // moment and not when the request is built.
                if (source)
                    source->clearSelection();
            },
    };
    QCoro::Task<void> shown = CommandDependencies::current().cyclicActionDetailsDialog(guarded.data(), std::move(dialog));
    co_await std::move(shown);
}

} // namespace

RecordCommandPtr createCyclicActionsCommand()
{
    using miravolt_api::CreateCyclicActionCommand;
    return makeRecordCommand<CreateCyclicActionCommand, google::protobuf::Int32Value>({
        .caption = "Create",
        .objectTypes = {miravolt_api::ObjectType_CyclicAction},
        .id = "cyclic_action_create",
        .createAtOnce = [](const meta::RecordKey &, const CallerParameters &) -> CreateCyclicActionCommand {
            // Left empty on purpose of the flow: the keys come from the selection, which
            // prepareCreate reads when the command runs.
            return CreateCyclicActionCommand();
        },
        .prepareCommand = prepareCreate,
        .sendCommand =
            [](FormState, CreateCyclicActionCommand command) {
                return api::currentApiClient().call(
                    [command](const api::Api &api) { return api.action().createCyclicAction(command); });
            },
        .icon = {.glyph = glyph(0xE494, "FontAwesomeSolid")},
        .isCommandAvailableOnRecordTab =
            [](miravolt_api::ObjectType type) {
                // The record tab and the caller test below both ask for the development flag, so
                // the command is offered in neither place while it is off.
                return type == miravolt_api::ObjectType_CyclicAction && featuresInDevelopment();
            },
        .commandSupportsMultipleSelection = [](const CallerParameters &) { return true; },
        .commandAvailable = [](const CallerParameters &) { return featuresInDevelopment(); },
    });
}

RecordCommandPtr editDetailsCyclicActionsCommand()
{
    using miravolt_api::GetCyclicActionDetailsRequest;
    using miravolt_api::GetCyclicActionDetailsResponse;
    return makeRecordCommand<GetCyclicActionDetailsRequest, GetCyclicActionDetailsResponse>({
        .caption = "Edit Details",
        .objectTypes = {miravolt_api::ObjectType_CyclicAction},
        .id = "edit_cyclic_action_details",
        .createAtOnce = [](const meta::RecordKey &, const CallerParameters &) -> GetCyclicActionDetailsRequest {
            return GetCyclicActionDetailsRequest();
        },
        .prepareCommand = prepareEdit,
        .sendCommand =
            [](FormState, GetCyclicActionDetailsRequest request) {
                // The lambda captures the request by value, so the call does not depend on this
                // function's parameter.
                return api::currentApiClient().call(
                    [request](const api::Api &api) { return api.action().getCyclicActionDetails(request); });
            },
        .icon = {.glyph = glyph(0xF044, "FontAwesomeRegular")},
        .isCommandAvailableOnRecordTab = [](miravolt_api::ObjectType type) { return type == miravolt_api::ObjectType_CyclicAction; },
        .commandSupportsMultipleSelection = [](const CallerParameters &) { return true; },
    });
}

} // namespace commands
