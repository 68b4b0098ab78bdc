// Copy and Move of the selected actions to an asset picked in the asset hierarchy; one call
// for the whole selection, then the destination's branch is loaded again.
#include "commands/action_copy_move.h"
#include "commands/command_dependencies.h"
#include "commands/command_hierarchy_store.h"
#include "commands/command_store.h"
#include "commands/record_command_spec.h"

#include "api/action_service_client.h"
#include "api/session/version_gates.h"
#include "api/signin/current_api_client.h"
#include "record/controller_seams.h"
#include "record/current_object.h"

#include "meta/keys/object_key.h"
#include "meta/runtime/provider.h"
#include "meta/values/font_style_extensions.h"

#include "miravolt_software/api_v4/actions.pb.h"
#include "miravolt_software/api_v4/shared_types.pb.h"

#include <google/protobuf/empty.pb.h>
#include <google/protobuf/util/message_differencer.h>

#include <QPointer>

#include <algorithm>

namespace commands {

namespace copy_move_detail {

using miravolt_api::ObjectKey;

// Both the record tab test and the general availability test below use this version, for Copy and
// Move alike.
constexpr auto minimumApi = "4.3.10";

// Compares the whole message field by field, as protobuf messages have no equality operator; keys
// with equal numbers but different object types differ.
bool sameKey(const ObjectKey &a, const ObjectKey &b)
{
    return google::protobuf::util::MessageDifferencer::Equals(a, b);
}

// What the two commands differ in.
template <typename Command>
struct ActionCommandMember {
    std::string caption;
    std::string hierarchyTitle;
    record::RecordCommandIcon icon;
    std::string id;
    std::function<QCoro::Task<meta::Result<google::protobuf::Empty>>(const Command &command)> call;
};

// The prepare step of both commands: pick the destination, fill in the command, send it, then tidy
// up and reload. Each early return leaves out the steps after it, so nothing is sent without a
// destination and nothing is cleared or reloaded after a failed send.
template <typename Command>
QCoro::Task<void> prepareActions(std::string title, QObject *context, FormState form, SendFunction send)
{
    // The context may be destroyed while the browser is open. The pointer then gives null, for
    // which selectedActionKeys returns an empty list.
    const QPointer<QObject> guarded = context;
    // The asset with id 0 serves three times: as the top of the browser, as the fallback selection
    // and as the hierarchy to reload.
    const ObjectKey root = meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = 0});
    const ObjectKey &caller = form.recordKey().objectKey();
    const CommandDependencies &dependencies = CommandDependencies::current();
    // Started from an asset, the browser opens with that asset selected; started from an action or
    // a defect, with the root selected.
    QCoro::Task<std::optional<miravolt_api::ObjectHeader>> picking = dependencies.showHierarchyBrowser(
        guarded.data(), HierarchyBrowserRequest{.root = root,
                                                .selected = caller.objecttype() == miravolt_api::ObjectType_Asset ? caller : root,
                                                .title = std::move(title)});
    const std::optional<miravolt_api::ObjectHeader> picked = co_await std::move(picking);
    // A key whose number is 0 or less ends the command just like a cancelled browser. That
    // includes a key without a number, since protobuf reads an unset int32 as 0.
    if (!picked || picked->objectkey().int32value() <= 0)
        co_return;
    auto command = std::make_shared<Command>(commandOf<Command>(form));
    *command->mutable_assetobjectkey() = picked->objectkey();
    // The selection is read after the pick, not when the command starts.
    for (const ObjectKey &key : copy_move::selectedActionKeys(guarded.data()))
        *command->add_actionobjectkeys() = key;
    // Kept in a variable of its own and not moved into the send, because its record key is needed
    // again for the clean-up.
    const FormState sent = form.update(command);
    QCoro::Task<SendResult> sending = send(sent);
    const SendResult result = co_await std::move(sending);
    // After a failure the command store keeps its state for this record key, and the hierarchy is
    // not loaded again.
    if (result.isFailure())
        co_return;
    QCoro::Task<void> clearing = commandStore().clearRecordState(sent.recordKey());
    co_await std::move(clearing);
    commandStore().forgetPinned(sent.recordKey());
    // Asks for the dependencies anew, as the awaits above leave time for them to be replaced. The
    // shared pointer keeps the store alive until the load has ended.
    const std::shared_ptr<CommandHierarchyStore> hierarchies = CommandDependencies::current().hierarchyStore;
    QCoro::Task<void> loading = hierarchies->loadHierarchyNode(LoadHierarchyParameters{
        .objectKey = root,
        .nodeKey = picked->objectkey(),
        .workstation = CommandDependencies::current().workstationMode(),
        .purgeExisting = false,
        .onLoaded =
            [root](const ObjectKey &) {
                // The focus goes to the root and not to the picked asset; the key handed to the
                // callback is ignored. `root` is captured by value, so the callback does not
                // depend on this coroutine's frame.
                record::currentHierarchyFocus().setCurrentForHierarchy(
                    meta::RecordKey(meta::RecordType::Object, root, std::nullopt, std::nullopt, ""));
            },
        .includeFiles = false,
        .nodes = {},
        .includeInactive = false,
    });
    co_await std::move(loading);
}

// Turns the differing parts into a full command; the availability rules and the prepare step are
// the same for both.
template <typename Command>
RecordCommandPtr buildActionCommand(ActionCommandMember<Command> member)
{
    // Stricter than commandAvailable, which looks at the version alone. With API version 4.3.10,
    // an asset fails this test but passes the other one.
    const auto onActionTab = [](miravolt_api::ObjectType type) {
        return type == miravolt_api::ObjectType_Action && api::equalOrNewerThanApiVersion(minimumApi);
    };
    return makeRecordCommand(RecordCommandSpec<Command, google::protobuf::Empty>{
        .caption = member.caption,
        .objectTypes = {miravolt_api::ObjectType_Action, miravolt_api::ObjectType_Asset, miravolt_api::ObjectType_Defect},
        .id = member.id,
        .createAtOnce = [](const meta::RecordKey &, const CallerParameters &) -> Command { return Command(); },
        .prepareCommand =
            [title = member.hierarchyTitle](QObject *context, FormState form, SendFunction send) {
                // A plain function, not a coroutine: the title is copied into a parameter of
                // prepareActions, so the running task does not need this lambda's captures.
                return prepareActions<Command>(title, context, std::move(form), std::move(send));
            },
        .sendCommand = [call = member.call](FormState, Command command)
            -> QCoro::Task<meta::Result<google::protobuf::Empty>> {
            // `command` is a parameter of this coroutine and lives until the call has been
            // awaited, so the reference passed on stays valid. The captured `call` is used only
            // before the suspension.
            QCoro::Task<meta::Result<google::protobuf::Empty>> calling = call(command);
            co_return co_await std::move(calling);
        },
        .icon = member.icon,
        .isCommandAvailableOnRecordTab = onActionTab,
        .commandSupportsMultipleSelection = commandAlwaysMatches,
        .commandAvailable = [](const CallerParameters &) { return api::equalOrNewerThanApiVersion(minimumApi); },
    });
}

} // namespace copy_move_detail


namespace copy_move {

// With action 5, asset 2, action 5 and action 7 selected, the result is action 5 and action 7.
std::vector<miravolt_api::ObjectKey> selectedActionKeys(QObject *context)
{
    std::vector<miravolt_api::ObjectKey> keys;
    // A null context and a context without a selection source both give an empty list, not an
    // error.
    const auto *selection = context ? meta::find<record::SelectionSource>(context) : nullptr;
    if (!selection)
        return keys;
    // Each key is compared with those already kept, so the first occurrence sets the order; the
    // cost grows with the square of the selection's size.
    for (const miravolt_api::ObjectKey &key : selection->selectedObjectKeys())
        if (key.objecttype() == miravolt_api::ObjectType_Action &&
            std::none_of(keys.begin(), keys.end(), [&key](const miravolt_api::ObjectKey &kept) { return copy_move_detail::sameKey(kept, key); }))
            keys.push_back(key);
    return keys;
}

} // namespace copy_move

RecordCommandPtr copyActionsRecordCommand()
{
    using miravolt_api::CopyActionsCommand;
    return copy_move_detail::buildActionCommand<CopyActionsCommand>({
        .caption = "Copy",
        .hierarchyTitle = "Copy Action To",
        .icon = {.materialName = "content_copy"},
        .id = "copy_actions",
        .call =
            [](const CopyActionsCommand &command) {
                // The inner lambda holds its own copy of the command, so it stays usable after
                // this function has returned and its reference parameter is gone.
                return api::currentApiClient().call(
                    [command](const api::Api &api) { return api.action().copyActions(command); });
            },
    });
}

// Differs from Copy only in its texts, id, icon, message type and client call. A change to
// prepareActions or buildActionCommand therefore affects both commands.
RecordCommandPtr moveActionsRecordCommand()
{
    using miravolt_api::MoveActionsCommand;
    return copy_move_detail::buildActionCommand<MoveActionsCommand>({
        .caption = "Move",
        .hierarchyTitle = "Move Action To",
        .icon = {.glyph = meta::Icon{.glyph = meta::IconGlyph{.codePoint = 0xE4D1,
                                                              .fontFamily = std::string(meta::defaultFontFamily),
                                                              .fontPackage = std::string(meta::defaultFontPackage)},
                                     .size = 13}},
        .id = "move_actions",
        .call =
            [](const MoveActionsCommand &command) {
                return api::currentApiClient().call(
                    [command](const api::Api &api) { return api.action().moveActions(command); });
            },
    });
}

} // namespace commands
