// The moves: the asset moves (one asset, or the assets selected in a list) pick the new parent in
// the asset tree and tell the user before the cached tree follows; the defect move sends by
// itself; the others pick their destination in one of the shared styles.
#include "commands/copy_move_commands.h"

#include "commands/command_dependencies.h"
#include "commands/command_hierarchy_store.h"
#include "commands/copy_move_support.h"
#include "commands/creation_support.h"

#include "record/current_object.h"
#include "record/object_state.h"

#include "api/action_category_service_client.h"
#include "api/asset_service_client.h"
#include "api/asset_type_service_client.h"
#include "api/defect_service_client.h"
#include "api/function_service_client.h"
#include "api/location_set_service_client.h"
#include "api/organisation_unit_service_client.h"
#include "api/resource_service_client.h"
#include "api/session/version_gates.h"
#include "api/signin/current_api_client.h"
#include "api/standard_defect_service_client.h"
#include "api/standard_inspection_service_client.h"
#include "meta/keys/object_key.h"
#include "meta/records/record_error_sender.h"

#include "miravolt_software/api_v4/action_category.pb.h"
#include "miravolt_software/api_v4/asset.pb.h"
#include "miravolt_software/api_v4/asset_type.pb.h"
#include "miravolt_software/api_v4/defect.pb.h"
#include "miravolt_software/api_v4/functions.pb.h"
#include "miravolt_software/api_v4/location_sets.pb.h"
#include "miravolt_software/api_v4/organisation_units.pb.h"
#include "miravolt_software/api_v4/resources.pb.h"
#include "miravolt_software/api_v4/standard_objects.pb.h"

#include <google/protobuf/empty.pb.h>
#include <google/protobuf/wrappers.pb.h>

#include <QPointer>


namespace commands {

namespace move_detail {

using namespace copy_move;
using google::protobuf::Empty;
using google::protobuf::Int32Value;
using miravolt_api::MoveAssetCommand;
using miravolt_api::ObjectHeader;
using miravolt_api::ObjectKey;
using miravolt_api::ObjectType;

// The prepare step of both asset moves. The sources are the assets selected above the screen;
// with none selected the single move takes the command's own asset, the move of a selection
// moves nothing (the page's own asset is not part of a tab's selection).
QCoro::Task<void> executeMoveAsset(QObject *context, FormState form, SendFunction send, bool forSelection)
{
    // The coroutine suspends at the picker, the send and the message box, and the screen may be
    // destroyed during any of them. The QPointer then turns null, where the raw context pointer
    // would dangle, so code after the first co_await goes through guarded.
    const QPointer<QObject> guarded = context;
    // Taken once, before the first suspension. The same list feeds the request, the clearing of
    // records and the tree move, so a selection changed while the picker is open does not alter
    // what is moved.
    std::vector<ObjectKey> sources = selectedAssetsOrThrow(context, "Move");
    // With nothing selected on asset 7, the single move continues with the list {7}. The move of a
    // selection leaves the list empty and ends at the next check, before a picker opens. The check
    // also guards the front() calls further down.
    if (sources.empty() && !forSelection)
        sources.push_back(form.recordKey().objectKey());
    if (sources.empty())
        co_return;
    // The picker is given one asset only, the first source. With assets 5 and 9 selected it opens
    // for 5, yet the parent picked there is applied to both.
    QCoro::Task<std::optional<ObjectHeader>> picking = pickParentAsset(guarded.data(), sources.front(), "Move Asset");
    const std::optional<ObjectHeader> picked = co_await std::move(picking);
    // No pick ends the move here: nothing has been sent, cleared or moved in the tree yet.
    if (!picked)
        co_return;
    // The command that createAtOnce put in the form is the starting point; underParent combines it
    // with the sources and the picked id. The updated form goes straight to send and is not kept,
    // so nothing after this may rely on form holding the new parent.
    const MoveAssetCommand &command = commandOf<MoveAssetCommand>(form);
    QCoro::Task<SendResult> sending = send(form.update(underParent(command, sources, picked->objectkey().int32value())));
    const SendResult result = co_await std::move(sending);
    // Leaving here keeps the cached records and the tree as they were, matching a server on which
    // the move did not succeed. No message is shown from this function in that case.
    if (result.isFailure())
        co_return;
    // The cached tree keeps the old place while the message is open.
    if (guarded) {
        // Awaited, so the clearing and the tree move below wait until the message is done. If the
        // screen is gone only the message is skipped: the move has already succeeded, and the
        // cached data still has to follow it.
        QCoro::Task<void> telling = tellDone(guarded.data(), "The move operation completed successfully.");
        co_await std::move(telling);
    }
    // Every moved asset is cleared, one after the other, and the tree move comes last. For sources
    // 5, 9 and 12 that is three clears, then one node move for 5.
    for (const ObjectKey &source : sources) {
        QCoro::Task<void> clearing = clearAndForget(plainRecordKey(source));
        co_await std::move(clearing);
    }
    // Only the first is moved in the cached tree; the store's reload brings the others.
    static_cast<void>(CommandDependencies::current().hierarchyStore->moveHierarchyNode(MoveHierarchyParameters{
        .objectKey = sources.front(),
        .newParentKey = picked->objectkey(),
        .onMoved = focusOnKey,
    }));
}

// Sends the command for both asset moves. This is no coroutine: it returns the running call
// without awaiting it, and its parameter is gone by then. The lambda therefore holds its own copy
// of the command; a capture by reference would dangle.
QCoro::Task<meta::Result<Empty>> callMoveAsset(MoveAssetCommand command)
{
    return api::currentApiClient().call([command](const api::Api &api) { return api.asset().moveAsset(command); });
}

// After a tree node was moved by id: optionally the record cleared and forgotten, then the node
// moved under the picked one in the cached tree, the command's key focused after the reload.
FollowUp moveInCachedTree(bool clearRecord)
{
    // The returned lambda is itself a coroutine, and clearRecord lives in the closure, not in the
    // coroutine's frame. It is read only before the first co_await. The form and the pick are
    // parameters taken by value, so they stay usable after a suspension.
    return [clearRecord](QObject *, FormState form, std::optional<ObjectHeader> picked, SendResult) -> QCoro::Task<void> {
        if (clearRecord) {
            // Only the asset type move asks for this; the location, function and organisation unit
            // moves pass false and go straight to the tree. The clear is awaited so that it
            // finishes before the node is moved.
            QCoro::Task<void> clearing = clearAndForget(form.recordKey());
            co_await std::move(clearing);
        }
        // Without a pick the new parent is a default ObjectKey. The callback ignores the key it is
        // handed and focuses the key captured from the form, which it copies because it may run
        // after this coroutine has ended.
        static_cast<void>(CommandDependencies::current().hierarchyStore->moveHierarchyNode(MoveHierarchyParameters{
            .objectKey = form.recordKey().objectKey(),
            .newParentKey = picked ? picked->objectkey() : ObjectKey(),
            .onMoved = [key = form.recordKey()](const ObjectKey &) { record::currentHierarchyFocus().setCurrentForHierarchy(key); },
        }));
    };
}

// Whether the caller's record holds changes not yet saved.
bool hasPendingChanges(const CallerParameters &caller)
{
    // Two places can hold changes: the record handed over with the caller, and the state its
    // getter returns at this moment. Changes in either one count, and the getter is not called
    // when the first already has some.
    if (!caller.record.changes().empty())
        return true;
    const std::shared_ptr<const record::ObjectRecordState> state = caller.getState();
    // A caller without a state counts as having no pending changes, so a null pointer gives false
    // here and is not dereferenced.
    return state && !state->record().changes().empty();
}

// Used by the resource type move. The action category move has the same style and title but leaves
// resourcePicker unset, so the two destinations are not interchangeable.
const Destination resourceDestination{.style = listEditor, .title = "Select a destination", .resourcePicker = true};

// The body of the resource-type move's prepare step.
QCoro::Task<void> prepareCommandView(FormState form, QObject *context, SendFunction send)
{
    // Built on the first call and reused by each later one, so the callbacks must not capture
    // anything that belongs to a single call; context, form and send are passed in when it is run.
    // Being static, it also outlives the suspensions of the step it starts.
    static const PrepareCommand prepare = pickSendFollow(
        resourceDestination,
        [](FormState &state, const ObjectHeader &picked) {
            // The command in the form is copied before it is changed, so whoever still holds the
            // earlier form state does not see the new parent appear in it.
            auto command = std::make_shared<miravolt_api::MoveResourceTypeCommand>(
                commandOf<miravolt_api::MoveResourceTypeCommand>(state));
            *command->mutable_parentresourceobjectkey() = picked.objectkey();
            // The state parameter is a reference, and this assignment is how the destination
            // reaches the caller. Without it the updated state would be lost and the command would
            // go out with no parent set.
            state = state.update(std::move(command));
        },
        refreshResourceHierarchy());
    QCoro::Task<void> preparing = prepare(context, std::move(form), std::move(send));
    co_await std::move(preparing);
}

// The defect move: the new asset picked from the asset root, sent by itself without a command
// record; its failure posted for the command's key.
QCoro::Task<void> moveDefect(QObject *context, FormState form, SendFunction)
{
    const QPointer<QObject> guarded = context;
    // The asset root serves as both the top of the browser and its first selection, so the browser
    // does not open at the asset the defect now belongs to.
    const ObjectKey root = rootOf(miravolt_api::ObjectType_Asset);
    QCoro::Task<std::optional<ObjectHeader>> picking = CommandDependencies::current().showHierarchyBrowser(
        guarded.data(), HierarchyBrowserRequest{.root = root, .selected = root, .title = "Move Defect"});
    const std::optional<ObjectHeader> picked = co_await std::move(picking);
    // A pick whose id is 0 is treated like no pick at all: picking asset 41 goes on to the call,
    // while id 0 or a closed browser ends the move with nothing sent.
    if (!picked || picked->objectkey().int32value() == 0)
        co_return;
    // Built afresh from the form's key and the pick; the command that createAtOnce made is not
    // read. A new request field must therefore be filled in here as well, since setting it in
    // moveDefectCommand alone would not reach this call.
    miravolt_api::MoveDefectCommand command;
    command.set_defectid(form.recordKey().objectKey().int32value());
    command.set_assetid(picked->objectkey().int32value());
    QCoro::Task<meta::Result<Empty>> calling =
        api::currentApiClient().call([command](const api::Api &api) { return api.defect().moveDefect(command); });
    const meta::Result<Empty> result = co_await std::move(calling);
    // The send function handed to this step is not used, so the failure has to be posted here. The
    // return then keeps the record in the cache and holds back the success message.
    if (result.isFailure()) {
        meta::sendRecordError(form.recordKey(), result.error());
        co_return;
    }
    // The order differs from the asset move: here the record is cleared first and the message
    // posted afterwards, without waiting for it to be closed.
    QCoro::Task<void> clearing = clearAndForget(form.recordKey());
    co_await std::move(clearing);
    postInformation("The Move Defect operation completed successfully");
}

} // namespace move_detail

// Moves one asset. createAtOnce names the asset of the page, and executeMoveAsset then settles the
// real sources and the parent before it sends. The command is offered only where the caller's
// record may be edited.
RecordCommandPtr newMoveAssetRecordCommand()
{
    using namespace move_detail;
    return makeRecordCommand(RecordCommandSpec<MoveAssetCommand, Empty>{
        .caption = "Move",
        .objectTypes = {miravolt_api::ObjectType_Asset},
        .id = "move_asset",
        .createAtOnce = [](const meta::RecordKey &key, const CallerParameters &) -> MoveAssetCommand {
            MoveAssetCommand command;
            // The request names its asset in one of two ways. A server at 4.4.3 or later gets a
            // one-entry list of keys; one at 4.4.2 gets the plain id in assetid. Just one of the
            // two fields is filled.
            if (api::equalOrNewerThanApiVersion("4.4.3"))
                *command.add_assetobjectkeys() = key.objectKey();
            else
                command.set_assetid(key.objectKey().int32value());
            return command;
        },
        .prepareCommand = [](QObject *context, FormState form, SendFunction send) {
            // False lets an empty selection fall back to the page's own asset.
            return executeMoveAsset(context, std::move(form), std::move(send), false);
        },
        .sendCommand = [](FormState, MoveAssetCommand command) { return callMoveAsset(std::move(command)); },
        .icon = moveIcon(15),
        .commandAvailable = [](const CallerParameters &caller) { return creation::hasEditPermission(caller.record); },
    });
}

// Moves the assets selected in a list. It shares the sending and the prepare step with the single
// move but fills only the list of keys, which is why both availability checks demand 4.4.3: there
// is no assetid branch for older servers.
RecordCommandPtr newMoveAssetRecordCommandForMultiSelection()
{
    using namespace move_detail;
    return makeRecordCommand(RecordCommandSpec<MoveAssetCommand, Empty>{
        .caption = "Move",
        .objectTypes = {miravolt_api::ObjectType_Asset},
        .id = "move_asset_multi_selection",
        .createAtOnce = [](const meta::RecordKey &key, const CallerParameters &) -> MoveAssetCommand {
            MoveAssetCommand command;
            // The selected ids travel inside the record key. Ids 7 and 12 become two asset keys in
            // the request. The ids come as 64-bit numbers while the key takes 32 bits, and the
            // braces would reject the narrowing without the cast.
            for (const std::int64_t id : meta::getSelectedIds(key.objectKey()))
                *command.add_assetobjectkeys() =
                    meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = static_cast<std::int32_t>(id)});
            return command;
        },
        .prepareCommand = [](QObject *context, FormState form, SendFunction send) {
            // True makes an empty selection end the move instead of taking the page's own asset.
            return executeMoveAsset(context, std::move(form), std::move(send), true);
        },
        .sendCommand = [](FormState, MoveAssetCommand command) { return callMoveAsset(std::move(command)); },
        .icon = moveIcon(15),
        .isCommandAvailableOnRecordTab = [](ObjectType type) {
            return type == miravolt_api::ObjectType_Asset && api::equalOrNewerThanApiVersion("4.4.3");
        },
        .commandSupportsMultipleSelection = commandAlwaysMatches,
        .commandAvailable = [](const CallerParameters &) { return api::equalOrNewerThanApiVersion("4.4.3"); },
        // Only with an asset selected: otherwise the move would take the page's own asset.
        .commandEnabled = selectionHoldsAnAsset,
    });
}

// Works by plain ids: moving type 12 under type 30 sends assettypeid 12 and parentid 30.
// Afterwards the cached record is cleared and the node moved in the cached tree, in that order.
RecordCommandPtr newMoveAssetTypeRecordCommand()
{
    using namespace move_detail;
    using miravolt_api::MoveAssetTypeCommand;
    return member(Member<MoveAssetTypeCommand, Empty>{
        .id = "move_asset_type",
        .caption = "Move",
        .objectTypes = {miravolt_api::ObjectType_AssetType},
        .icon = moveIcon(15),
        .destination = {.style = treeById, .title = "Move Asset"},
        .available = knowledgeEditable,
        .create = [](const meta::RecordKey &key, const CallerParameters &) {
            // Only the source is known at this point. The parent keeps its default until
            // setDestination fills it in from the pick.
            MoveAssetTypeCommand command;
            command.set_assettypeid(key.objectKey().int32value());
            return command;
        },
        .setDestination = [](MoveAssetTypeCommand &command, const ObjectHeader &picked) {
            command.set_parentid(picked.objectkey().int32value());
        },
        .call = [](MoveAssetTypeCommand command) {
            return api::currentApiClient().call([command](const api::Api &api) { return api.assetType().moveAssetType(command); });
        },
        .followUp = moveInCachedTree(true),
    });
}

// Like the asset type move, but the follow-up leaves the cached record alone and only moves the
// node and its focus.
RecordCommandPtr newMoveLocationRecordCommand()
{
    using namespace move_detail;
    using miravolt_api::MoveLocationSetCommand;
    return member(Member<MoveLocationSetCommand, Empty>{
        .id = "move_location",
        .caption = "Move Location",
        .objectTypes = {miravolt_api::ObjectType_Location},
        .icon = moveIcon(15),
        .destination = {.style = treeById, .title = "Select inherited location to move to"},
        .available = knowledgeEditable,
        .create = [](const meta::RecordKey &key, const CallerParameters &) {
            MoveLocationSetCommand command;
            command.set_locationid(key.objectKey().int32value());
            return command;
        },
        .setDestination = [](MoveLocationSetCommand &command, const ObjectHeader &picked) {
            command.set_parentid(picked.objectkey().int32value());
        },
        .call = [](MoveLocationSetCommand command) {
            return api::currentApiClient().call([command](const api::Api &api) { return api.location().moveLocationSet(command); });
        },
        .followUp = moveInCachedTree(false),
    });
}

// Availability rests on knowledgePermitted, where the location and asset type moves use
// knowledgeEditable; keep the difference in mind when copying one of these blocks. The cached
// record is not cleared after the move.
RecordCommandPtr newMoveFunctionRecordCommand()
{
    using namespace move_detail;
    using miravolt_api::MoveFunctionCommand;
    return member(Member<MoveFunctionCommand, Empty>{
        .id = "move_function",
        .caption = "Move",
        .objectTypes = {miravolt_api::ObjectType_Function},
        .icon = moveIcon(15),
        .destination = {.style = treeById, .title = "Select inherited function to move to"},
        .available = knowledgePermitted,
        .create = [](const meta::RecordKey &key, const CallerParameters &) {
            MoveFunctionCommand command;
            command.set_functionid(key.objectKey().int32value());
            return command;
        },
        .setDestination = [](MoveFunctionCommand &command, const ObjectHeader &picked) {
            command.set_parentid(picked.objectkey().int32value());
        },
        .call = [](MoveFunctionCommand command) {
            return api::currentApiClient().call([command](const api::Api &api) { return api.function().moveFunction(command); });
        },
        .followUp = moveInCachedTree(false),
    });
}

// Same course as the function move: ids in the request, knowledgePermitted for availability, and a
// follow-up that touches only the cached tree.
RecordCommandPtr newMoveOrganisationUnitRecordCommand()
{
    using namespace move_detail;
    using miravolt_api::MoveOrganisationUnitCommand;
    return member(Member<MoveOrganisationUnitCommand, Empty>{
        .id = "move_organisation_unit",
        .caption = "Move",
        .objectTypes = {miravolt_api::ObjectType_OrganisationUnit},
        .icon = moveIcon(15),
        .destination = {.style = treeById, .title = "Select inherited organisationUnit to move to"},
        .available = knowledgePermitted,
        .create = [](const meta::RecordKey &key, const CallerParameters &) {
            MoveOrganisationUnitCommand command;
            command.set_organisationunitid(key.objectKey().int32value());
            return command;
        },
        .setDestination = [](MoveOrganisationUnitCommand &command, const ObjectHeader &picked) {
            command.set_parentid(picked.objectkey().int32value());
        },
        .call = [](MoveOrganisationUnitCommand command) {
            return api::currentApiClient().call(
                [command](const api::Api &api) { return api.organisationUnit().moveOrganisationUnit(command); });
        },
        .followUp = moveInCachedTree(false),
    });
}

// The destination is an asset type, not another standard inspection, so no node is moved in the
// cached tree afterwards. Both ends are sent as whole object keys, which carry the object type
// along with the number.
RecordCommandPtr moveStandardInspectionCommand()
{
    using namespace move_detail;
    using miravolt_api::MoveStandardInspectionCommand;
    return member(Member<MoveStandardInspectionCommand, Empty>{
        .id = "move_standard_inspection_command",
        .caption = "Move",
        .objectTypes = {miravolt_api::ObjectType_StandardInspection},
        .icon = moveIcon(15),
        .destination = {.style = assetTypeTarget, .title = "Move Standard Inspection"},
        .available = callerIsFrom(miravolt_api::ObjectType_StandardInspection, "4.3.7"),
        .create = [](const meta::RecordKey &key, const CallerParameters &) {
            MoveStandardInspectionCommand command;
            *command.mutable_stdinspectionobjectkey() = key.objectKey();
            return command;
        },
        .setDestination = [](MoveStandardInspectionCommand &command, const ObjectHeader &picked) {
            *command.mutable_targettypeobjectkey() = picked.objectkey();
        },
        .call = [](MoveStandardInspectionCommand command) {
            return api::currentApiClient().call(
                [command](const api::Api &api) { return api.standardInspection().moveStandardInspection(command); });
        },
        .followUp = clearForgetAndTell("The Move Standard Inspection operation completed successfully"),
    });
}

// The counterpart of the standard inspection move, with the same version gate, target style and
// kind of follow-up. A change in how one of them picks or finishes probably belongs in the other
// too.
RecordCommandPtr moveStandardDefectCommand()
{
    using namespace move_detail;
    using miravolt_api::MoveStandardDefectCommand;
    return member(Member<MoveStandardDefectCommand, Empty>{
        .id = "move_standard_defect_command",
        .caption = "Move",
        .objectTypes = {miravolt_api::ObjectType_StandardDefect},
        .icon = moveIcon(15),
        .destination = {.style = assetTypeTarget, .title = "Move Standard Defect"},
        .available = callerIsFrom(miravolt_api::ObjectType_StandardDefect, "4.3.7"),
        .create = [](const meta::RecordKey &key, const CallerParameters &) {
            MoveStandardDefectCommand command;
            *command.mutable_standarddefectobjectkey() = key.objectKey();
            return command;
        },
        .setDestination = [](MoveStandardDefectCommand &command, const ObjectHeader &picked) {
            *command.mutable_targettypeobjectkey() = picked.objectkey();
        },
        .call = [](MoveStandardDefectCommand command) {
            return api::currentApiClient().call(
                [command](const api::Api &api) { return api.standardDefect().moveStandardDefect(command); });
        },
        .followUp = clearForgetAndTell("The Move Standard Defect operation completed successfully"),
    });
}

// Built with makeRecordCommand directly because it brings its own prepare step,
// prepareCommandView, which adds the destination to the command and refreshes the resource
// hierarchy. The server answers with an Int32Value here, not with Empty.
RecordCommandPtr moveResourceTypeCommand()
{
    using namespace move_detail;
    using miravolt_api::MoveResourceTypeCommand;
    return makeRecordCommand(RecordCommandSpec<MoveResourceTypeCommand, Int32Value>{
        .caption = "Move",
        .objectTypes = copy_move::resourceTypes(),
        .id = "move_resource_type_command",
        .createAtOnce = [](const meta::RecordKey &key, const CallerParameters &) -> MoveResourceTypeCommand {
            // Holds only the resource to move; prepareCommandView sets parentresourceobjectkey
            // once a destination has been picked.
            MoveResourceTypeCommand command;
            *command.mutable_resourceobjectkey() = key.objectKey();
            return command;
        },
        .prepareCommand = [](QObject *context, FormState form, SendFunction send) {
            return prepareCommandView(std::move(form), context, std::move(send));
        },
        .sendCommand = [](FormState, MoveResourceTypeCommand command) {
            return api::currentApiClient().call([command](const api::Api &api) { return api.resources().moveResourceType(command); });
        },
        .icon = moveIcon(15),
        .commandAvailable = [](const CallerParameters &caller) {
            const ObjectType type = caller.recordKey.objectKey().objecttype();
            // This type is turned down before rights or pending changes are looked at, so no
            // permission makes the move available for it.
            if (type == miravolt_api::ObjectType_ResourceC)
                return false;
            // Edit rights alone are not enough: one unsaved change, in the caller's record or in
            // its current state, withdraws the command until it is saved or undone.
            return api::canEditResources() && !hasPendingChanges(caller);
        },
    });
}

// Moves a category under another one, both named by whole keys. The follow-up deals with the
// parent the category had before, and moveInCachedTree plays no part.
RecordCommandPtr moveActionCategoryCommand()
{
    using namespace move_detail;
    using miravolt_api::MoveActionCategoryCommand;
    return member(Member<MoveActionCategoryCommand, Int32Value>{
        .id = "move_action_category_command",
        .caption = "Move",
        .objectTypes = {miravolt_api::ObjectType_ActionCategory},
        .icon = moveIcon(std::nullopt),
        .destination = {.style = listEditor, .title = "Select a destination"},
        .available = [](const CallerParameters &caller) {
            return caller.recordKey.objectKey().objecttype() == miravolt_api::ObjectType_ActionCategory && api::canEditKnowledge();
        },
        .create = [](const meta::RecordKey &key, const CallerParameters &) {
            MoveActionCategoryCommand command;
            *command.mutable_categoryobjectkey() = key.objectKey();
            return command;
        },
        .setDestination = [](MoveActionCategoryCommand &command, const ObjectHeader &picked) {
            *command.mutable_parentobjectkey() = picked.objectkey();
        },
        .call = [](MoveActionCategoryCommand command) {
            return api::currentApiClient().call(
                [command](const api::Api &api) { return api.actionCategory().moveActionCategory(command); });
        },
        .followUp = reloadOldCategoryParent(),
    });
}

// The prepare step is moveDefect, which picks the asset, calls the server and reports the outcome
// on its own.
RecordCommandPtr moveDefectCommand()
{
    using namespace move_detail;
    using miravolt_api::MoveDefectCommand;
    return makeRecordCommand(RecordCommandSpec<MoveDefectCommand, Empty>{
        .caption = "Move",
        .objectTypes = {miravolt_api::ObjectType_Defect},
        .id = "move_defect_command",
        .createAtOnce = [](const meta::RecordKey &key, const CallerParameters &) -> MoveDefectCommand {
            MoveDefectCommand command;
            command.set_defectid(key.objectKey().int32value());
            return command;
        },
        .prepareCommand = moveDefect,
        .sendCommand = [](FormState, MoveDefectCommand command) {
            // Makes the same server call as moveDefect, but that step does not go through it.
            // Changes to how a defect move is sent have to be made in both places.
            return api::currentApiClient().call([command](const api::Api &api) { return api.defect().moveDefect(command); });
        },
        .icon = moveIcon(15),
        .commandAvailable = callerIsFrom(miravolt_api::ObjectType_Defect, "4.3.7"),
    });
}

} // namespace commands
