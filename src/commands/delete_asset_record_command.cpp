// The asset deletions: one asset from its page, or the assets selected in a child-assets tab.
// Both bring the cached asset hierarchy in step: the deleted assets' parents are read from the
// cached tree before the call and their branches reloaded after it.
#include "commands/command_dependencies.h"
#include "commands/command_hierarchy_store.h"
#include "commands/command_store.h"
#include "commands/creation_support.h"
#include "commands/delete_commands.h"
#include "commands/delete_support.h"

#include "record/controller_seams.h"

#include "api/asset_service_client.h"
#include "api/session/version_gates.h"
#include "api/signin/current_api_client.h"
#include "meta/keys/object_key.h"
#include "meta/runtime/provider.h"

#include "miravolt_software/api_v4/asset.pb.h"

#include <set>

namespace commands {

namespace {

using google::protobuf::Empty;
using miravolt_api::DeleteAssetCommand;
using miravolt_api::ObjectKey;

// Both asset commands end in this call, so one asset and many reach the server the same way.
QCoro::Task<meta::Result<Empty>> callDeleteAsset(DeleteAssetCommand command)
{
    return api::currentApiClient().call([command](const api::Api &api) { return api.asset().deleteAsset(command); });
}

// Falls back to a default-constructed key when the type has no root key, so the caller need not
// handle an empty optional.
ObjectKey assetRoot()
{
    return meta::rootObjectKeyForType(miravolt_api::ObjectType_Asset).value_or(ObjectKey());
}

// Leaves both optional parts unset and the last string empty, so the record key rests on the
// object key alone. sendSelectedAssets needs this form to clear each deleted asset.
meta::RecordKey objectRecordKey(const ObjectKey &key)
{
    return meta::RecordKey(meta::RecordType::Object, key, std::nullopt, std::nullopt, "");
}

bool singleAssetAvailable(const CallerParameters &caller)
{
    // The type is tested first, so the record's disposal state and edit permission are looked at
    // only for an asset. All three conditions must hold.
    return caller.recordKey.objectKey().objecttype() == miravolt_api::ObjectType_Asset &&
           !creation::isDisposed(caller.record) && creation::hasEditPermission(caller.record);
}

// The form is handed over as a copy, because its record key is needed again after the deletion. A
// false answer from confirmedAndSent ends the method before the parent is reloaded or the page
// closed.
QCoro::Task<void> deleteOneAsset(QObject *context, FormState form, SendFunction send)
{
    QCoro::Task<bool> deleting = deletion::confirmedAndSent(context, "Please confirm the deletion of this Asset", form, std::move(send));
    if (!co_await std::move(deleting))
        co_return;
    QCoro::Task<void> following = deletion::reloadParentAndClose(context, form.recordKey());
    co_await std::move(following);
}

// The selected assets' deletion: the keys go into the message, and the confirmation names how
// many. Without an asset among the selected keys nothing is deleted.
QCoro::Task<void> deleteSelectedAssets(QObject *context, FormState form, SendFunction send)
{
    // With a null context, or when no SelectionSource is found, the key list stays empty and the
    // method ends below without asking.
    auto *selection = context ? meta::find<record::SelectionSource>(context) : nullptr;
    std::vector<ObjectKey> keys;
    if (selection)
        for (const ObjectKey &key : selection->selectedObjectKeys())
            if (key.objecttype() == miravolt_api::ObjectType_Asset)
                keys.push_back(key);
    // A selection without an asset would otherwise delete the page's own asset.
    if (keys.empty())
        co_return;
    // One key gives the singular sentence; three keys give "Please confirm the deletion of 3
    // Assets".
    const std::string text = keys.size() == 1 ? std::string("Please confirm the deletion of this Asset")
                                              : "Please confirm the deletion of " + std::to_string(keys.size()) + " Assets";
    QCoro::Task<bool> asking = deletion::confirm(context, text);
    if (!co_await std::move(asking))
        co_return;
    DeleteAssetCommand command = commandOf<DeleteAssetCommand>(form);
    // The command from createAtOnce already holds the key of the record it was made for. Clearing
    // the list first keeps that key out: made for asset 7 with 8 and 9 selected, the message
    // carries 8 and 9 only.
    command.clear_assetobjectkeys();
    for (const ObjectKey &key : keys)
        *command.add_assetobjectkeys() = key;
    // The chosen keys are put into the form itself, so sendSelectedAssets later works through the
    // same list that was confirmed. Bringing the cached tree in step is left to that function.
    QCoro::Task<SendResult> sending = send(form.update(std::make_shared<const DeleteAssetCommand>(std::move(command))));
    co_await std::move(sending);
}

// The call, then the cached tree brought in step: each asset cleared and forgotten, each
// parent's branch refreshed once, the store's listeners told once. A stored command sent
// again repeats it.
QCoro::Task<meta::Result<Empty>> sendSelectedAssets(FormState, DeleteAssetCommand command)
{
    std::vector<ObjectKey> parents;
    // Holds the parents' keys as strings, so siblings add their parent once. Assets 8 and 9 under
    // 5 and asset 12 under 6 give the parents 5 and 6, in that order; an asset without a cached
    // parent adds none.
    std::set<std::string> seen;
    for (const ObjectKey &key : command.assetobjectkeys())
        if (const std::optional<ObjectKey> parent = deletion::cachedParent(key); parent && seen.insert(meta::objectKeyString(*parent)).second)
            parents.push_back(*parent);
    QCoro::Task<meta::Result<Empty>> calling = callDeleteAsset(command);
    meta::Result<Empty> result = co_await std::move(calling);
    // A failed call returns before any record or branch is touched, so the local state still shows
    // the assets.
    if (result.isFailure())
        co_return result;
    // Each clearing is awaited before the next begins, so no branch is refreshed until all the
    // deleted assets have been dealt with.
    for (const ObjectKey &key : command.assetobjectkeys()) {
        QCoro::Task<void> clearing = deletion::clearAndForget(objectRecordKey(key));
        co_await std::move(clearing);
    }
    CommandHierarchyStore &hierarchies = *CommandDependencies::current().hierarchyStore;
    // What refresh returns is discarded, so the outcome of the command remains that of the server
    // call.
    for (const ObjectKey &parent : parents)
        static_cast<void>(hierarchies.refresh(assetRoot(), parent, false, deletion::focusOn));
    hierarchies.trigger();
    co_return result;
}

} // namespace

RecordCommandPtr newDeleteAssetCommand()
{
    // Here the follow-up sits in prepareCommand, through deleteOneAsset, and sendCommand is the
    // bare server call. The multi-selection command does its follow-up in sendCommand instead.
    return makeRecordCommand(RecordCommandSpec<DeleteAssetCommand, Empty>{
        .caption = "Delete",
        .objectTypes = {miravolt_api::ObjectType_Asset},
        .id = "delete_asset",
        .createAtOnce = [](const meta::RecordKey &key, const CallerParameters &) -> DeleteAssetCommand {
            DeleteAssetCommand command;
            // From API version 4.4.3 the asset goes into the key list, before that into the single
            // integer field. Asset 42 is sent as a list of one key to 4.4.3, but as the asset id
            // 42 to 4.4.2.
            if (api::equalOrNewerThanApiVersion("4.4.3"))
                *command.add_assetobjectkeys() = key.objectKey();
            else
                command.set_assetid(key.objectKey().int32value());
            return command;
        },
        .prepareCommand = deleteOneAsset,
        .sendCommand = [](FormState, DeleteAssetCommand command) { return callDeleteAsset(std::move(command)); },
        .icon = deletion::deleteIcon(),
        .commandAvailable = singleAssetAvailable,
    });
}

RecordCommandPtr newDeleteAssetCommandForMultiSelection()
{
    // Carries the same id and caption as the single-asset command but has no integer fallback:
    // several assets fit only into the key list, hence the 4.4.3 condition both on the tab and in
    // commandAvailable.
    return makeRecordCommand(RecordCommandSpec<DeleteAssetCommand, Empty>{
        .caption = "Delete",
        .objectTypes = {miravolt_api::ObjectType_Asset},
        .id = "delete_asset",
        .createAtOnce = [](const meta::RecordKey &key, const CallerParameters &) -> DeleteAssetCommand {
            DeleteAssetCommand command;
            *command.add_assetobjectkeys() = key.objectKey();
            return command;
        },
        .prepareCommand = deleteSelectedAssets,
        .sendCommand = sendSelectedAssets,
        .icon = deletion::deleteIcon(),
        .isCommandAvailableOnRecordTab = [](miravolt_api::ObjectType type) {
            return type == miravolt_api::ObjectType_Asset && api::equalOrNewerThanApiVersion("4.4.3");
        },
        .commandAvailable = [](const CallerParameters &) { return api::equalOrNewerThanApiVersion("4.4.3"); },
    });
}

} // namespace commands
