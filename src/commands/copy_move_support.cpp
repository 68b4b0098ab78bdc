/*
 * Supplies the shared steps from which copy and move commands are put together. erasedMember
 * installs pickSendFollow as a command's prepare step, which picks a destination, writes it into
 * the form, sends the form and then runs a follow-up if the send succeeded. The follow-up
 * factories clear, refresh or reload what the change affected, using the id that valueOf reads
 * from the result. The remaining helpers read the list selection, test whether a command applies
 * to its caller, and show messages and icons.
 */
#include "commands/copy_move_support.h"

#include "commands/command_dependencies.h"
#include "commands/command_hierarchy_store.h"
#include "commands/command_store.h"
#include "commands/delete_support.h"
#include "commands/hierarchy_refresh.h"

#include "record/controller_seams.h"
#include "record/current_object.h"

#include "api/helpers/info_notification.h"
#include "api/session/version_gates.h"
#include "meta/keys/object_key.h"
#include "meta/runtime/provider.h"
#include "meta/values/font_style_extensions.h"

#include <QPointer>

#include <google/protobuf/wrappers.pb.h>

#include <algorithm>
#include <stdexcept>

namespace commands::copy_move {

using miravolt_api::ObjectHeader;
using miravolt_api::ObjectKey;

// Falls back to a key of the same type with id 0 when no root key is defined for the type.
ObjectKey rootOf(miravolt_api::ObjectType type)
{
    return meta::rootObjectKeyForType(type).value_or(meta::objectKeyFor(type, {.id = 0}));
}

meta::RecordKey plainRecordKey(const ObjectKey &key)
{
    return meta::RecordKey(meta::RecordType::Object, key, std::nullopt, std::nullopt, "");
}

void focusOnKey(const ObjectKey &key)
{
    record::currentHierarchyFocus().setCurrentForHierarchy(plainRecordKey(key));
}

// For example, id -5 passes NotRoot but fails AboveRoot, and id 0 passes only Any. The final
// return covers a value outside the enum.
bool accepts(const DestinationStyle &style, std::int32_t id)
{
    switch (style.accept) {
    case DestinationStyle::Accept::AboveRoot:
        return id > 0;
    case DestinationStyle::Accept::NotRoot:
        return id != 0;
    case DestinationStyle::Accept::Any:
        return true;
    }
    return false;
}

// Returns nothing both when the picker gives no answer and when the style refuses the picked id,
// so callers treat a refused node as a cancelled pick.
QCoro::Task<std::optional<ObjectHeader>> pickDestination(QObject *context, const Destination &destination,
                                                        const ObjectKey &object)
{
    const DestinationStyle &style = destination.style;
    // The style can name another type's hierarchy to browse; otherwise the object's own type
    // decides. The picker opens on the root or on the object itself.
    const ObjectKey root = rootOf(style.rootType.value_or(object.objecttype()));
    HierarchyBrowserRequest request{.root = root, .selected = style.startAtRoot ? root : object, .title = destination.title};
    if (destination.resourcePicker) {
        request.shouldShowOrganizationRoot = true;
        request.shouldHideDeletedNode = true;
        request.shouldHideSelectedNode = true;
    }
    QCoro::Task<std::optional<ObjectHeader>> picking =
        CommandDependencies::current().showHierarchyBrowser(context, std::move(request));
    const std::optional<ObjectHeader> picked = co_await std::move(picking);
    if (!picked || !accepts(style, picked->objectkey().int32value()))
        co_return std::nullopt;
    co_return picked;
}

// No value means there is no selection to read, because the context is null or offers no source.
// An empty list means the selection exists but holds no assets.
std::optional<std::vector<ObjectKey>> selectedAssets(QObject *context)
{
    const auto *selection = context ? meta::find<record::SelectionSource>(context) : nullptr;
    if (!selection)
        return std::nullopt;
    std::vector<ObjectKey> keys = selection->selectedObjectKeys();
    // Other object types are dropped without notice: two assets and one location leave two keys.
    std::erase_if(keys, [](const ObjectKey &key) { return key.objecttype() != miravolt_api::ObjectType_Asset; });
    return keys;
}

// Throws only when there is no selection source. An empty list is returned normally, so the caller
// has to handle it.
std::vector<ObjectKey> selectedAssetsOrThrow(QObject *context, const std::string &caption)
{
    std::optional<std::vector<ObjectKey>> assets = selectedAssets(context);
    if (!assets)
        throw std::runtime_error(caption + " needs the list selection of the screen it is run from");
    return std::move(*assets);
}

// Applies the same limit as AboveRoot: ids of 0 or below count as no choice, so the result is
// always an asset below the root.
QCoro::Task<std::optional<ObjectHeader>> pickParentAsset(QObject *context, ObjectKey first, std::string title)
{
    QCoro::Task<std::optional<ObjectHeader>> picking = CommandDependencies::current().showHierarchyBrowser(
        context, HierarchyBrowserRequest{.root = rootOf(miravolt_api::ObjectType_Asset), .selected = first, .title = std::move(title)});
    const std::optional<ObjectHeader> picked = co_await std::move(picking);
    if (!picked || picked->objectkey().int32value() <= 0)
        co_return std::nullopt;
    co_return picked;
}

bool assetKeysSupported()
{
    return api::equalOrNewerThanApiVersion("4.4.3");
}

QCoro::Task<void> tellDone(QObject *context, std::string message)
{
    MessageDialogRequest request{.message = std::move(message)};
    request.actions.emplace_back("OK", [] {});
    QCoro::Task<void> showing = CommandDependencies::current().displayOptions(context, std::move(request));
    co_await std::move(showing);
}

// Uses the variant that does not throw, so a screen without a selection source simply yields
// false.
bool selectionHoldsAnAsset(const CallerParameters &caller)
{
    const std::optional<std::vector<ObjectKey>> assets = selectedAssets(caller.context.data());
    return assets && !assets->empty();
}

// Looks only in the cached hierarchy and requests nothing. No value can mean that the hierarchy is
// not cached, that the node is not in it, or that the node has no parent.
std::optional<ObjectKey> cachedParentOf(const ObjectKey &key)
{
    const std::optional<CachedHierarchy> cached = CommandDependencies::current().hierarchyStore->getHierarchy(key);
    if (!cached || !cached->hierarchy)
        return std::nullopt;
    const std::optional<ObjectHeader> node = cached->hierarchy->get(key);
    if (!node || !node->has_parentkey())
        return std::nullopt;
    return node->parentkey();
}

PrepareCommand pickSendFollow(Destination destination, std::function<void(FormState &, const ObjectHeader &)> write,
                              FollowUp followUp)
{
    // The coroutine reads destination, write and followUp from the closure even after it has been
    // suspended, so the stored function must stay alive until the returned task has finished.
    return [destination = std::move(destination), write = std::move(write), followUp = std::move(followUp)](
               QObject *context, FormState form, SendFunction send) -> QCoro::Task<void> {
        const QPointer<QObject> guarded = context;
        std::optional<ObjectHeader> picked;
        // With reusesResult set and a result already in the form, picking, writing and sending are
        // all skipped, and only the follow-up runs on the stored result. This keeps a second run
        // from repeating the change.
        const bool held = destination.style.reusesResult && form.result().has_value();
        if (!held && destination.style.picks) {
            QCoro::Task<std::optional<ObjectHeader>> picking =
                pickDestination(guarded.data(), destination, form.recordKey().objectKey());
            picked = co_await std::move(picking);
            // Leaves before write, so a cancelled pick neither changes the form nor sends
            // anything.
            if (!picked)
                co_return;
            write(form, *picked);
        }
        SendResult result = held ? *form.result() : SendResult::empty();
        if (!held) {
            QCoro::Task<SendResult> sending = send(form);
            result = co_await std::move(sending);
        }
        if (result.isFailure() || !followUp)
            co_return;
        // picked is empty when a stored result was reused or the style does not pick, so a
        // follow-up must cope without a destination.
        QCoro::Task<void> following = followUp(guarded.data(), form, picked, result);
        co_await std::move(following);
    };
}

// Nothing here checks what kind of function set points to. It is handed to typed unchanged, so the
// caller must pair the two correctly.
WriteDestination writeDestinationThrough(WriteDestinationThrough typed, detail::AnyFunctionPointer set)
{
    return [typed, set](FormState &form, const ObjectHeader &picked) { typed(set, form, picked); };
}

// Overwrites any initKey and prepareCommand already in fields; the other fields are kept as given.
RecordCommandPtr erasedMember(RecordCommandFields fields, Destination destination,
                              std::function<void(FormState &, const ObjectHeader &)> write, FollowUp followUp)
{
    fields.initKey = InitKey(initEntityKey);
    fields.prepareCommand = pickSendFollow(std::move(destination), std::move(write), std::move(followUp));
    return std::make_shared<const RecordCommand>(std::move(fields));
}

record::RecordCommandIcon copyIcon()
{
    return {.materialName = "content_copy"};
}

record::RecordCommandIcon moveIcon(std::optional<double> size)
{
    return {.glyph = meta::Icon{.glyph = meta::IconGlyph{.codePoint = 0xE4D1,
                                                         .fontFamily = std::string(meta::defaultFontFamily),
                                                         .fontPackage = std::string(meta::defaultFontPackage)},
                                .size = size}};
}

const std::vector<miravolt_api::ObjectType> &resourceTypes()
{
    static const std::vector<miravolt_api::ObjectType> types{miravolt_api::ObjectType_ResourceL, miravolt_api::ObjectType_ResourceE,
                                                             miravolt_api::ObjectType_ResourceM, miravolt_api::ObjectType_ResourceC};
    return types;
}

CallerTest callerIs(miravolt_api::ObjectType type)
{
    return [type](const CallerParameters &caller) { return caller.recordKey.objectKey().objecttype() == type; };
}

// Captures the version as a bare pointer, so the text must outlive the test, as a string literal
// does. The version is compared on each call, not when the test is made.
CallerTest callerIsFrom(miravolt_api::ObjectType type, const char *version)
{
    return [type, version](const CallerParameters &caller) {
        return caller.recordKey.objectKey().objecttype() == type && api::equalOrNewerThanApiVersion(version);
    };
}

bool knowledgeEditable(const CallerParameters &)
{
    return api::canEditKnowledge();
}

bool knowledgePermitted(const CallerParameters &caller)
{
    return deletion::knowledgeBaseEditable(caller);
}

QCoro::Task<void> clearAndForget(meta::RecordKey key)
{
    QCoro::Task<void> clearing = deletion::clearAndForget(std::move(key));
    co_await std::move(clearing);
}

// Returns without waiting for the user, unlike tellDone, whose task lasts as long as the dialog's.
void postInformation(const std::string &message)
{
    api::sendInfoNotification({.message = QString::fromStdString(message)});
}

// Gives 0 when the result holds no Int32Value, which callers cannot tell apart from a real value
// of 0.
std::int32_t valueOf(const SendResult &result)
{
    const auto *value = resultOf<google::protobuf::Int32Value>(result);
    return value ? value->value() : 0;
}

// The message is posted only after the clearing has finished.
FollowUp clearForgetAndTell(std::string message)
{
    return [message = std::move(message)](QObject *, FormState form, std::optional<ObjectHeader>, SendResult) -> QCoro::Task<void> {
        QCoro::Task<void> clearing = clearAndForget(form.recordKey());
        co_await std::move(clearing);
        postInformation(message);
    };
}

FollowUp refreshResourceHierarchy()
{
    return [](QObject *context, FormState form, std::optional<ObjectHeader>, SendResult result) -> QCoro::Task<void> {
        refreshHierarchy(form.recordKey(), context, valueOf(result));
        co_return;
    };
}

FollowUp reloadOldCategoryParent()
{
    return [](QObject *context, FormState form, std::optional<ObjectHeader>, SendResult result) -> QCoro::Task<void> {
        const QPointer<QObject> guarded = context;
        // Read before the clearing below, because the parent is known only from the cache and the
        // node may no longer be there afterwards.
        const std::optional<ObjectKey> parent = cachedParentOf(form.recordKey().objectKey());
        QCoro::Task<void> clearing = clearAndForget(form.recordKey());
        co_await std::move(clearing);
        const CommandDependencies &dependencies = CommandDependencies::current();
        if (parent)
            // Started and not awaited: the focus follows when the branch has loaded.
            static_cast<void>(dependencies.hierarchyStore->loadHierarchyNode(LoadHierarchyParameters{
                .objectKey = rootOf(miravolt_api::ObjectType_ActionCategory),
                .nodeKey = *parent,
                .workstation = dependencies.workstationMode(),
                .purgeExisting = true,
                .onLoaded = focusOnKey,
            }));
        // Runs even when no parent was found, and does not wait for the branch load started above.
        showActionCategory(guarded.data(), valueOf(result));
    };
}

} // namespace commands::copy_move
