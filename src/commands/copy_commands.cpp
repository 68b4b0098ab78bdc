// The copies: the asset copies (one asset, or the assets selected in a list) pick the parent
// of the copies in the asset tree and open the copies afterwards; the others pick their
// destination in one of the shared styles and bring the cached trees in step.
#include "commands/copy_move_commands.h"

#include "commands/command_dependencies.h"
#include "commands/command_hierarchy_store.h"
#include "commands/command_store.h"
#include "commands/copy_move_support.h"
#include "commands/creation_support.h"
#include "commands/hierarchy_refresh.h"

#include "record/current_object.h"

#include "api/action_category_service_client.h"
#include "api/asset_service_client.h"
#include "api/asset_type_service_client.h"
#include "api/function_service_client.h"
#include "api/knowledge_base_service_client.h"
#include "api/location_set_service_client.h"
#include "api/organisation_unit_service_client.h"
#include "api/resource_service_client.h"
#include "api/session/version_gates.h"
#include "api/signin/current_api_client.h"
#include "api/standard_defect_service_client.h"
#include "api/standard_inspection_service_client.h"
#include "meta/keys/object_key.h"
#include "meta/values/attribute_set_value.h"

#include "miravolt_software/api_v4/action_category.pb.h"
#include "miravolt_software/api_v4/asset.pb.h"
#include "miravolt_software/api_v4/asset_type.pb.h"
#include "miravolt_software/api_v4/functions.pb.h"
#include "miravolt_software/api_v4/knowledgebase.pb.h"
#include "miravolt_software/api_v4/location_sets.pb.h"
#include "miravolt_software/api_v4/organisation_units.pb.h"
#include "miravolt_software/api_v4/resources.pb.h"
#include "miravolt_software/api_v4/standard_objects.pb.h"

#include <google/protobuf/empty.pb.h>
#include <google/protobuf/wrappers.pb.h>

#include <QPointer>

#include <stdexcept>

namespace commands {

namespace copy_detail {

using namespace copy_move;
using google::protobuf::Empty;
using google::protobuf::Int32Value;
using miravolt_api::ObjectHeader;
using miravolt_api::ObjectKey;
using miravolt_api::ObjectType;

// The prepare step of both asset copies. The sources are the assets selected above the screen,
// else (single) the command's own asset or (multiple) the assets the caller's key names.
QCoro::Task<void> executeCopyAsset(QObject *context, FormState form, SendFunction send)
{
    using miravolt_api::CopyAssetCommand;
    // The screen can be destroyed while this coroutine waits for the picker, the server or the
    // message. The guarded pointer then turns null, which is why it is tested again before later
    // steps that need a screen.
    const QPointer<QObject> guarded = context;
    const ObjectKey root = rootOf(form.recordKey().objectKey().objecttype());
    // Assets selected on the screen take precedence over the key in the form; the branch below is
    // the fallback when there are none.
    std::vector<ObjectKey> sources = selectedAssetsOrThrow(context, "Copy");
    const CopyAssetCommand &command = commandOf<CopyAssetCommand>(form);
    if (sources.empty()) {
        // For a multiple selection the keys were put into the command when it was created, one for
        // each selected id. A single asset needs no such list, since the form's own key names it.
        if (meta::hasMultipleSelection(form.recordKey().objectKey()))
            sources.assign(command.assetobjectkeys().begin(), command.assetobjectkeys().end());
        else
            sources.push_back(form.recordKey().objectKey());
    }
    // A multiple selection can still turn out empty. Going on would call front() on an empty
    // vector, which is undefined behaviour.
    if (sources.empty())
        co_return;
    // One parent is picked for the whole batch, and the picker is given just the first source.
    // With sources 11, 12 and 13 it sees 11, and the answer applies to the three of them.
    QCoro::Task<std::optional<ObjectHeader>> picking = pickParentAsset(guarded.data(), sources.front(), "Copy Asset");
    const std::optional<ObjectHeader> picked = co_await std::move(picking);
    if (!picked)
        co_return;
    // The command gets the complete source list and the parent's integer id here, so the keys set
    // at creation are not the final word on what is copied.
    QCoro::Task<SendResult> sending = send(form.update(underParent(command, sources, picked->objectkey().int32value())));
    const SendResult result = co_await std::move(sending);
    // After a failure the sources keep their command records, and neither the tree nor the screen
    // is touched.
    if (result.isFailure())
        co_return;
    // The loop goes over the sources and not the form's key, because that key may stand for a
    // whole selection: three copied assets mean three records to clear.
    for (const ObjectKey &source : sources) {
        QCoro::Task<void> clearing = clearAndForget(plainRecordKey(source));
        co_await std::move(clearing);
    }
    // The reload comes before the screen check on purpose of order: the cached tree is brought up
    // to date even if the screen has gone. This load purges the existing branch, while the other
    // branch loads below keep it.
    const CommandDependencies &dependencies = CommandDependencies::current();
    // Started and not awaited: the focus follows when the branch has loaded.
    static_cast<void>(dependencies.hierarchyStore->loadHierarchyNode(LoadHierarchyParameters{
        .objectKey = root,
        .nodeKey = picked->objectkey(),
        .workstation = dependencies.workstationMode(),
        .purgeExisting = true,
        .onLoaded = focusOnKey,
    }));
    // From here on the steps need a living screen. The copy itself is already done on the server,
    // so stopping now loses only the message and the opened pages.
    if (!guarded)
        co_return;
    QCoro::Task<void> telling = tellDone(guarded.data(), "The copy operation completed successfully.");
    co_await std::move(telling);
    // Telling the user was awaited, and the screen may have closed in the meantime.
    if (!guarded)
        co_return;
    // A reply that holds no copy result gives a null pointer, and then no page is opened.
    if (const auto *copied = resultOf<miravolt_api::CopyAssetResult>(result))
        for (const ObjectKey &key : copied->copiedobjectkeys()) {
            // Only the integer value of a returned key is used, and the key is rebuilt with the
            // asset type. A returned value of 57 thus opens asset 57 whatever type the reply
            // carried.
            const ObjectKey asset = meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = key.int32value()});
            // Each page opens in turn; none waits for another to close.
            static_cast<void>(CommandDependencies::current().showObject(
                guarded.data(), ObjectRouteRequest{.title = "Asset", .key = plainRecordKey(asset)}));
        }
}

QCoro::Task<meta::Result<miravolt_api::CopyAssetResult>> callCopyAsset(miravolt_api::CopyAssetCommand command)
{
    // This is a plain function that hands back the task without awaiting it, so the lambda
    // captures the command by value. A reference could outlive the parameter it points to.
    return api::currentApiClient().call([command](const api::Api &api) { return api.asset().copyAsset(command); });
}

// After a tree node was copied by id: its branch under the picked parent loaded, rooted at the
// copied object's own key, the command's key focused; the record store left alone.
FollowUp loadCopiedBranch()
{
    return [](QObject *, FormState form, std::optional<ObjectHeader> picked, SendResult) -> QCoro::Task<void> {
        // The load goes on after this follow-up has ended, so onLoaded captures the record key by
        // value and not the form. It ignores the key it is called with and focuses the object that
        // was copied.
        const CommandDependencies &dependencies = CommandDependencies::current();
        // Without a picked destination the node key is a default one. The existing branch is not
        // purged here.
        static_cast<void>(dependencies.hierarchyStore->loadHierarchyNode(LoadHierarchyParameters{
            .objectKey = form.recordKey().objectKey(),
            .nodeKey = picked ? picked->objectkey() : ObjectKey(),
            .workstation = dependencies.workstationMode(),
            .purgeExisting = false,
            .onLoaded = [key = form.recordKey()](const ObjectKey &) { record::currentHierarchyFocus().setCurrentForHierarchy(key); },
        }));
        // Nothing is awaited above, so this statement is what makes the lambda a coroutine and
        // lets it return a task.
        co_return;
    };
}

} // namespace copy_detail


RecordCommandPtr newCopyAssetRecordCommand()
{
    using namespace copy_detail;
    using miravolt_api::CopyAssetCommand;
    // Both asset copies share the prepare step and the server call. They differ in how the command
    // is first filled and in when it is offered.
    return makeRecordCommand(RecordCommandSpec<CopyAssetCommand, miravolt_api::CopyAssetResult>{
        .caption = "Copy",
        .objectTypes = {miravolt_api::ObjectType_Asset},
        .id = "copy_asset",
        .createAtOnce = [](const meta::RecordKey &key, const CallerParameters &) -> CopyAssetCommand {
            CopyAssetCommand command;
            // From 4.4.3 the source goes into the list of keys, even for one asset; older servers
            // know a single integer id.
            if (api::equalOrNewerThanApiVersion("4.4.3"))
                *command.add_assetobjectkeys() = key.objectKey();
            else
                command.set_assetid(key.objectKey().int32value());
            return command;
        },
        .prepareCommand = executeCopyAsset,
        .sendCommand = [](FormState, CopyAssetCommand command) { return callCopyAsset(std::move(command)); },
        .icon = copyIcon(),
        .commandAvailable =
            [](const CallerParameters &caller) {
                // The type is checked next to the state of the record: a disposed asset, or one
                // the user may not edit, is not offered for copying. The version limit is
                // inclusive, so 4.0.2 has the command and 4.0.1 does not.
                return caller.recordKey.objectKey().objecttype() == miravolt_api::ObjectType_Asset &&
                       !creation::isDisposed(caller.record) && creation::hasEditPermission(caller.record) &&
                       !api::olderThanApiVersion("4.0.2");
            },
    });
}

RecordCommandPtr newCopyAssetRecordCommandForMultipleSelection()
{
    using namespace copy_detail;
    using miravolt_api::CopyAssetCommand;
    return makeRecordCommand(RecordCommandSpec<CopyAssetCommand, miravolt_api::CopyAssetResult>{
        .caption = "Copy",
        .objectTypes = {miravolt_api::ObjectType_Asset},
        .id = "copy_asset_multi",
        .createAtOnce = [](const meta::RecordKey &key, const CallerParameters &) -> CopyAssetCommand {
            CopyAssetCommand command;
            // A selection of 11 and 12 yields two asset keys in that order, which the prepare step
            // uses when the screen itself reports no selection. The ids arrive as 64-bit numbers
            // but must fit into 32 bits, the width of the key.
            for (const std::int64_t id : meta::getSelectedIds(key.objectKey()))
                *command.add_assetobjectkeys() =
                    meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = static_cast<std::int32_t>(id)});
            return command;
        },
        .prepareCommand = executeCopyAsset,
        .sendCommand = [](FormState, CopyAssetCommand command) { return callCopyAsset(std::move(command)); },
        .icon = copyIcon(),
        .isCommandAvailableOnRecordTab = [](ObjectType type) {
            // This check sees only an object type, so it repeats the version limit that
            // commandAvailable applies. Copying several assets needs the key list of 4.4.3. With
            // nothing selected the command is still offered but disabled, since emptiness is
            // tested by commandEnabled alone.
            return type == miravolt_api::ObjectType_Asset && api::equalOrNewerThanApiVersion("4.4.3");
        },
        .commandSupportsMultipleSelection = commandAlwaysMatches,
        .commandAvailable = [](const CallerParameters &) { return api::equalOrNewerThanApiVersion("4.4.3"); },
        .commandEnabled = [](const CallerParameters &caller) { return !meta::getSelectedIds(caller.recordKey.objectKey()).empty(); },
    });
}

RecordCommandPtr newCopyAssetTypeRecordCommand()
{
    using namespace copy_detail;
    using miravolt_api::CopyAssetTypeCommand;
    using miravolt_api::CopyAssetTypeResult;
    // The source is set by create and the target by setDestination, so neither of them yields a
    // complete command alone.
    return member(Member<CopyAssetTypeCommand, CopyAssetTypeResult>{
        .id = "copy_asset_type",
        .caption = "Copy",
        .objectTypes = {miravolt_api::ObjectType_AssetType},
        .icon = copyIcon(),
        .destination = {.style = treeById, .title = "Copy Asset Type"},
        .available = [](const CallerParameters &) { return !api::olderThanApiVersion("4.0.2") && api::canEditKnowledge(); },
        .create = [](const meta::RecordKey &key, const CallerParameters &) {
            // The parent is left unset until the user has picked one.
            CopyAssetTypeCommand command;
            command.set_assettypeid(key.objectKey().int32value());
            return command;
        },
        .setDestination = [](CopyAssetTypeCommand &command, const ObjectHeader &picked) {
            // Only the integer id of the picked header is sent, so the picker has to deliver an
            // asset type with an integer key.
            command.set_parentid(picked.objectkey().int32value());
        },
        .call = [](CopyAssetTypeCommand command) {
            return api::currentApiClient().call([command](const api::Api &api) { return api.assetType().copyAssetType(command); });
        },
        .followUp = [](QObject *, FormState form, std::optional<ObjectHeader> picked, SendResult result) -> QCoro::Task<void> {
            // The command record is cleared before the tree load starts, and this step is awaited
            // while the load is not.
            QCoro::Task<void> clearing = clearAndForget(form.recordKey());
            co_await std::move(clearing);
            // The first copy is focused once the branch has loaded; without one nothing is.
            std::optional<ObjectKey> first;
            // Both tests are needed: the reply may hold no result, and a result may list no
            // copies, in which case reading element 0 would be out of range.
            if (const auto *copied = resultOf<CopyAssetTypeResult>(result); copied && copied->copiedobjectkeys_size() > 0)
                first = copied->copiedobjectkeys(0);
            const CommandDependencies &dependencies = CommandDependencies::current();
            // The tree is addressed by the root of the asset types, with the picked parent as the
            // node to load. Without a picked parent a default key is passed.
            static_cast<void>(dependencies.hierarchyStore->loadHierarchyNode(LoadHierarchyParameters{
                .objectKey = rootOf(miravolt_api::ObjectType_AssetType),
                .nodeKey = picked ? picked->objectkey() : ObjectKey(),
                .workstation = dependencies.workstationMode(),
                .purgeExisting = false,
                .onLoaded = [first](const ObjectKey &) {
                    // The callback receives a key of its own but ignores it in favour of the first
                    // copy. That key is captured by value because the load can finish after this
                    // follow-up has returned.
                    if (first)
                        focusOnKey(*first);
                },
            }));
        },
    });
}

RecordCommandPtr newCopyLocationSetCommand()
{
    using namespace copy_detail;
    using miravolt_api::CopyLocationSetCommand;
    // The server answers with an empty message, so the key of the new location is unknown here.
    // That is why the follow-up focuses the location that was copied and not the copy.
    return member(Member<CopyLocationSetCommand, Empty>{
        .id = "copy_location",
        .caption = "Copy",
        .objectTypes = {miravolt_api::ObjectType_Location},
        .icon = copyIcon(),
        .destination = {.style = treeById, .title = "Select location to copy"},
        .available = knowledgeEditable,
        .create = [](const meta::RecordKey &key, const CallerParameters &) {
            CopyLocationSetCommand command;
            command.set_locationid(key.objectKey().int32value());
            return command;
        },
        .setDestination = [](CopyLocationSetCommand &command, const ObjectHeader &picked) {
            // The source and the target travel as plain integer ids; the object types are implied
            // by the command.
            command.set_targetid(picked.objectkey().int32value());
        },
        .call = [](CopyLocationSetCommand command) {
            return api::currentApiClient().call([command](const api::Api &api) { return api.location().copyLocationSet(command); });
        },
        .followUp = loadCopiedBranch(),
    });
}

RecordCommandPtr newCopyFunctionCommand()
{
    using namespace copy_detail;
    using miravolt_api::CopyFunctionCommand;
    // Built like the location copy, again with an empty reply and the focus on the copied object,
    // but offered under knowledgePermitted instead of knowledgeEditable.
    return member(Member<CopyFunctionCommand, Empty>{
        .id = "copy_function",
        .caption = "Copy",
        .objectTypes = {miravolt_api::ObjectType_Function},
        .icon = copyIcon(),
        .destination = {.style = treeById, .title = "Select location to copy"},
        .available = knowledgePermitted,
        .create = [](const meta::RecordKey &key, const CallerParameters &) {
            CopyFunctionCommand command;
            command.set_functionid(key.objectKey().int32value());
            return command;
        },
        .setDestination = [](CopyFunctionCommand &command, const ObjectHeader &picked) {
            // The picked node's integer id becomes the target; its type is not sent along.
            command.set_targetid(picked.objectkey().int32value());
        },
        .call = [](CopyFunctionCommand command) {
            return api::currentApiClient().call([command](const api::Api &api) { return api.function().copyFunction(command); });
        },
        .followUp = loadCopiedBranch(),
    });
}

RecordCommandPtr newCopyOrganisationUnitCommand()
{
    using namespace copy_detail;
    using miravolt_api::CopyOrganisationUnitCommand;
    // Follows the function copy in its availability rule, its tree picker and its follow-up; the
    // id fields and the service called are what differ.
    return member(Member<CopyOrganisationUnitCommand, Empty>{
        .id = "copy_organisationUnit",
        .caption = "Copy",
        .objectTypes = {miravolt_api::ObjectType_OrganisationUnit},
        .icon = copyIcon(),
        .destination = {.style = treeById, .title = "Select organisationUnit to copy"},
        .available = knowledgePermitted,
        .create = [](const meta::RecordKey &key, const CallerParameters &) {
            CopyOrganisationUnitCommand command;
            // The id is read from the integer part of the key, so a key without one would send 0.
            command.set_organisationunitid(key.objectKey().int32value());
            return command;
        },
        .setDestination = [](CopyOrganisationUnitCommand &command, const ObjectHeader &picked) {
            command.set_targetid(picked.objectkey().int32value());
        },
        .call = [](CopyOrganisationUnitCommand command) {
            return api::currentApiClient().call(
                [command](const api::Api &api) { return api.organisationUnit().copyOrganisationUnit(command); });
        },
        .followUp = loadCopiedBranch(),
    });
}

RecordCommandPtr copyStandardInspectionCommand()
{
    using namespace copy_detail;
    using miravolt_api::CopyStandardInspectionCommand;
    // The destination is an asset type and not a node of the object's own tree. The availability
    // rule takes both the expected type and the first server version, 4.3.7.
    return member(Member<CopyStandardInspectionCommand, Empty>{
        .id = "copy_standard_inspection_command",
        .caption = "Copy",
        .objectTypes = {miravolt_api::ObjectType_StandardInspection},
        .icon = copyIcon(),
        .destination = {.style = assetTypeTarget, .title = "Copy Standard Inspection"},
        .available = callerIsFrom(miravolt_api::ObjectType_StandardInspection, "4.3.7"),
        .create = [](const meta::RecordKey &key, const CallerParameters &) {
            // Source and target are whole object keys here, unlike the integer ids of the tree
            // copies above, so no version switch is needed when filling them.
            CopyStandardInspectionCommand command;
            *command.mutable_stdinspectionobjectkey() = key.objectKey();
            return command;
        },
        .setDestination = [](CopyStandardInspectionCommand &command, const ObjectHeader &picked) {
            *command.mutable_targettypeobjectkey() = picked.objectkey();
        },
        .call = [](CopyStandardInspectionCommand command) {
            return api::currentApiClient().call(
                [command](const api::Api &api) { return api.standardInspection().copyStandardInspection(command); });
        },
        .followUp = clearForgetAndTell("The Copy Standard Inspection operation completed successfully"),
    });
}

RecordCommandPtr copyStandardDefectCommand()
{
    using namespace copy_detail;
    using miravolt_api::CopyStandardDefectCommand;
    // The counterpart of the standard inspection copy, with the same target style and version
    // limit. A change to one of them probably belongs in the other as well.
    return member(Member<CopyStandardDefectCommand, Empty>{
        .id = "copy_standard_defect_command",
        .caption = "Copy",
        .objectTypes = {miravolt_api::ObjectType_StandardDefect},
        .icon = copyIcon(),
        .destination = {.style = assetTypeTarget, .title = "Copy Standard Defect"},
        .available = callerIsFrom(miravolt_api::ObjectType_StandardDefect, "4.3.7"),
        .create = [](const meta::RecordKey &key, const CallerParameters &) {
            // The source key is copied whole; the target type follows once it has been picked.
            CopyStandardDefectCommand command;
            *command.mutable_standarddefectobjectkey() = key.objectKey();
            return command;
        },
        .setDestination = [](CopyStandardDefectCommand &command, const ObjectHeader &picked) {
            *command.mutable_targettypeobjectkey() = picked.objectkey();
        },
        .call = [](CopyStandardDefectCommand command) {
            return api::currentApiClient().call(
                [command](const api::Api &api) { return api.standardDefect().copyStandardDefect(command); });
        },
        .followUp = clearForgetAndTell("The Copy Standard Defect operation completed successfully"),
    });
}

RecordCommandPtr copyResourceTypeCommand()
{
    using namespace copy_detail;
    using miravolt_api::CopyResourceTypeCommand;
    // One command serves several object types, so the list comes from resourceTypes() and is used
    // again in the availability check. Keeping a single list prevents the two from drifting apart.
    return member(Member<CopyResourceTypeCommand, Int32Value>{
        .id = "copy_resource_type_command",
        .caption = "Copy",
        .objectTypes = copy_move::resourceTypes(),
        .icon = copyIcon(),
        .destination = {.style = listEditor, .title = "Select a destination", .resourcePicker = true},
        .available = [](const CallerParameters &caller) {
            // The search result is compared with the end from a separate call, which works only as
            // long as resourceTypes() yields the same container each time. The right to edit
            // resources is required as well.
            const ObjectType type = caller.recordKey.objectKey().objecttype();
            return std::ranges::find(copy_move::resourceTypes(), type) != copy_move::resourceTypes().end() && api::canEditResources();
        },
        .create = [](const meta::RecordKey &key, const CallerParameters &) {
            // The whole key is sent because the resource may be of more than one type, which an
            // integer id alone would not tell.
            CopyResourceTypeCommand command;
            *command.mutable_resourceobjectkey() = key.objectKey();
            return command;
        },
        .setDestination = [](CopyResourceTypeCommand &command, const ObjectHeader &picked) {
            *command.mutable_parentresourceobjectkey() = picked.objectkey();
        },
        .call = [](CopyResourceTypeCommand command) {
            return api::currentApiClient().call([command](const api::Api &api) { return api.resources().copyResourceType(command); });
        },
        .followUp = refreshResourceHierarchy(),
    });
}

RecordCommandPtr copyAttributeSetCommand()
{
    using namespace copy_detail;
    using miravolt_api::CopyAttributeSetCommand;
    using miravolt_api::CopyAttributeSetResult;
    // An attribute set is copied without a destination, so setDestination does nothing and the
    // follow-up ignores the picked header. The copy is opened afterwards instead of a tree being
    // refreshed.
    return member(Member<CopyAttributeSetCommand, CopyAttributeSetResult>{
        .id = "copy_attribute_set",
        .caption = "Copy",
        .objectTypes = {miravolt_api::ObjectType_AttributeSet},
        .icon = copyIcon(),
        .destination = {.style = noDestination},
        .available = [](const CallerParameters &caller) {
            return caller.recordKey.objectKey().objecttype() == miravolt_api::ObjectType_AttributeSet && api::canEditKnowledge();
        },
        .create = [](const meta::RecordKey &key, const CallerParameters &caller) {
            // The command needs the attribute type, which the key does not carry, so it is read
            // from the value stored in the caller's record. The cast gives null when the field is
            // absent or holds another kind of value.
            const auto stored = std::dynamic_pointer_cast<const meta::AttributeSetValue>(caller.record.originalValue("AttributeSet"));
            // Creation fails with an exception here, so the dereference below can rely on a loaded
            // value.
            if (!stored || !stored->hasValue())
                throw std::runtime_error("The attribute set of " + key.toString() + " is not loaded");
            // The key is rebuilt from its integer id with the attribute set type, so other parts
            // of the caller's key are not passed on.
            CopyAttributeSetCommand command;
            *command.mutable_attributesetkey() =
                meta::objectKeyFor(miravolt_api::ObjectType_AttributeSet, {.id = key.objectKey().int32value()});
            command.set_attributetype(stored->value()->attributetype());
            return command;
        },
        .setDestination = [](CopyAttributeSetCommand &, const ObjectHeader &) {},
        .call = [](CopyAttributeSetCommand command) {
            return api::currentApiClient().call(
                [command](const api::Api &api) { return api.knowledgeBase().copyAttributeSet(command); });
        },
        .followUp = [](QObject *context, FormState form, std::optional<ObjectHeader>, SendResult result) -> QCoro::Task<void> {
            // Clearing is awaited before the page is shown, and the screen may be destroyed
            // meanwhile; the guarded pointer then passes null on.
            const QPointer<QObject> guarded = context;
            // Just the record state is cleared here, directly through the store and without the
            // clearAndForget helper that the asset type copy uses.
            QCoro::Task<void> clearing = commandStore().clearRecordState(form.recordKey());
            co_await std::move(clearing);
            const auto *copied = resultOf<CopyAttributeSetResult>(result);
            // When the reply holds no copy result, the id handed over is 0.
            QCoro::Task<void> showing = showAttributeSet(guarded.data(), copied ? copied->attributesetkey().int32value() : 0);
            co_await std::move(showing);
        },
    });
}

RecordCommandPtr copyActionCategoryCommand()
{
    using namespace copy_detail;
    using miravolt_api::CopyActionCategoryCommand;
    // The destination is picked in the list editor, as for resource types but without the resource
    // picker. The integer in the reply is not read here; the follow-up is a ready-made one.
    return member(Member<CopyActionCategoryCommand, Int32Value>{
        .id = "copy_action_category_command",
        .caption = "Copy",
        .objectTypes = {miravolt_api::ObjectType_ActionCategory},
        .icon = copyIcon(),
        .destination = {.style = listEditor, .title = "Select a destination"},
        .available = [](const CallerParameters &caller) {
            // Both the category type and the right to edit knowledge are required; there is no
            // version limit of its own.
            return caller.recordKey.objectKey().objecttype() == miravolt_api::ObjectType_ActionCategory && api::canEditKnowledge();
        },
        .create = [](const meta::RecordKey &key, const CallerParameters &) {
            // Only the source is known at this point. The parent is added as a whole key when the
            // user has picked it.
            CopyActionCategoryCommand command;
            *command.mutable_categoryobjectkey() = key.objectKey();
            return command;
        },
        .setDestination = [](CopyActionCategoryCommand &command, const ObjectHeader &picked) {
            *command.mutable_parentobjectkey() = picked.objectkey();
        },
        .call = [](CopyActionCategoryCommand command) {
            // The lambda keeps its own copy of the command, since the task is returned without
            // being awaited and the parameter ends with this function.
            return api::currentApiClient().call(
                [command](const api::Api &api) { return api.actionCategory().copyActionCategory(command); });
        },
        .followUp = reloadOldCategoryParent(),
    });
}

} // namespace commands
