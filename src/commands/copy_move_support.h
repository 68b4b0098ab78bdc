#pragma once

// What the copies and moves of objects share: where a destination is picked (the four styles as
// data), the picker call, the result a restored command already holds, the assets selected above
// the calling screen, the focus callback and the members built from one description.

#include "commands/record_command_spec.h"

#include "miravolt_software/api_v4/shared_types.pb.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QObject;

namespace commands::copy_move {

// How a destination is picked, as data.
struct DestinationStyle {
    // The picker opens at the root of this type; none: of the object's own type.
    std::optional<miravolt_api::ObjectType> rootType;
    // The picker starts at its root instead of at the object.
    bool startAtRoot = false;
    // Which picked ids are taken.
    enum class Accept { AboveRoot, NotRoot, Any } accept = Accept::Any;
    // A result the form state already holds stands in for the send.
    bool reusesResult = false;
    // False: nothing is picked, the command sends at once.
    bool picks = true;
};

// Tree by id: the object's own tree, opened on it; the root is refused; always sends.
inline constexpr DestinationStyle treeById{.accept = DestinationStyle::Accept::AboveRoot};
// Asset-type target: the asset-type tree from its root; id 0 is refused; results reused.
inline constexpr DestinationStyle assetTypeTarget{.rootType = miravolt_api::ObjectType_AssetType,
                                                   .startAtRoot = true,
                                                   .accept = DestinationStyle::Accept::NotRoot,
                                                   .reusesResult = true};
// List editor: the object's own tree, opened on it; any node, the root included; results reused.
inline constexpr DestinationStyle listEditor{.accept = DestinationStyle::Accept::Any, .reusesResult = true};
// No destination: results reused, sent at once.
inline constexpr DestinationStyle noDestination{.reusesResult = true, .picks = false};

// The picker of a member: its title and the browser's options beyond the defaults.
struct Destination {
    DestinationStyle style;
    std::string title;
    // The resource picker: the organisation root offered, deleted nodes and the object hidden.
    bool resourcePicker = false;
};

// The root key of `type` (id 0 for the id-keyed trees).
miravolt_api::ObjectKey rootOf(miravolt_api::ObjectType type);
// An Object record key of `key`, without type parameter.
meta::RecordKey plainRecordKey(const miravolt_api::ObjectKey &key);
// Makes an Object record key of `key` current in the hierarchy focus.
void focusOnKey(const miravolt_api::ObjectKey &key);
// Whether the style takes a picked node of id `id`.
bool accepts(const DestinationStyle &style, std::int32_t id);

// The picker of `destination` for `object`: the picked header, none when the user closed it or
// picked a node the style refuses.
QCoro::Task<std::optional<miravolt_api::ObjectHeader>> pickDestination(QObject *context, const Destination &destination,
                                                                     const miravolt_api::ObjectKey &object);

// The asset keys selected in the selection above `context`, in selection order; none when no
// selection is provided there.
std::optional<std::vector<miravolt_api::ObjectKey>> selectedAssets(QObject *context);
// The assets selected above `context`, in selection order; throws std::runtime_error when no
// selection is provided there (`caption` names the command).
std::vector<miravolt_api::ObjectKey> selectedAssetsOrThrow(QObject *context, const std::string &caption);
// The asset picker titled `title` at the asset root, opened on `first`: the picked header, none
// when the user closed it or picked the root.
QCoro::Task<std::optional<miravolt_api::ObjectHeader>> pickParentAsset(QObject *context, miravolt_api::ObjectKey first,
                                                                     std::string title);
// The server takes lists of asset keys (API 4.4.3).
bool assetKeysSupported();
// `command` sent for `sources` under the asset `parent`: from API 4.4.3 its AssetObjectKeys are
// the sources; ParentID is the parent.
template <typename Command>
std::shared_ptr<const Command> underParent(Command command, const std::vector<miravolt_api::ObjectKey> &sources,
                                           std::int32_t parent)
{
    if (assetKeysSupported()) {
        command.clear_assetobjectkeys();
        for (const miravolt_api::ObjectKey &source : sources)
            *command.add_assetobjectkeys() = source;
    }
    command.set_parentid(parent);
    return std::make_shared<const Command>(std::move(command));
}
// The message dialog with `message` and one button "OK"; completes when it has closed.
QCoro::Task<void> tellDone(QObject *context, std::string message);

// Whether the selection above the caller's context holds an asset.
bool selectionHoldsAnAsset(const CallerParameters &caller);

// The parent of `key`'s node in the cached tree; none when no cached tree holds it.
std::optional<miravolt_api::ObjectKey> cachedParentOf(const miravolt_api::ObjectKey &key);

// What a successful copy or move is followed by: the calling screen (null once it is gone),
// the form as sent, the picked node (none without destination or for a held result) and the
// result.
using FollowUp = std::function<QCoro::Task<void>(QObject *context, FormState form,
                                                 std::optional<miravolt_api::ObjectHeader> picked, SendResult result)>;

// The write of the picked node into the form's command.
using WriteDestination = std::function<void(FormState &form, const miravolt_api::ObjectHeader &picked)>;
using WriteDestinationThrough = void (*)(detail::AnyFunctionPointer set, FormState &form, const miravolt_api::ObjectHeader &picked);
WriteDestination writeDestinationThrough(WriteDestinationThrough typed, detail::AnyFunctionPointer set);

template <typename Command>
using SetDestinationPointer = void (*)(Command &command, const miravolt_api::ObjectHeader &picked);

template <typename Command>
void setDestinationOf(detail::AnyFunctionPointer set, FormState &form, const miravolt_api::ObjectHeader &picked)
{
    auto command = std::make_unique<Command>(commandOf<Command>(form));
    reinterpret_cast<SetDestinationPointer<Command>>(set)(*command, picked);
    form = form.update(detail::sharedMessage(std::move(command)));
}

// A member's setDestination, which writes the picked node into the message, erased where it is
// given as the write of the form's command (a function without captures through
// setDestinationOf, one function for each command type).
template <typename Command>
struct DestinationWrite {
    DestinationWrite() = default;
    template <typename Set>
        requires(!std::is_same_v<std::remove_cvref_t<Set>, DestinationWrite> &&
                 std::is_constructible_v<std::function<void(Command &command, const miravolt_api::ObjectHeader &picked)>, Set>)
    DestinationWrite(Set &&set)
    {
        if constexpr (std::is_convertible_v<Set, SetDestinationPointer<Command>>) {
            if (const auto pointer = static_cast<SetDestinationPointer<Command>>(set))
                erased = writeDestinationThrough(&setDestinationOf<Command>, reinterpret_cast<detail::AnyFunctionPointer>(pointer));
        } else {
            std::function<void(Command &command, const miravolt_api::ObjectHeader &picked)> typed(std::forward<Set>(set));
            if (typed)
                erased = [typed = std::move(typed)](FormState &form, const miravolt_api::ObjectHeader &picked) {
                    auto command = std::make_unique<Command>(commandOf<Command>(form));
                    typed(*command, picked);
                    form = form.update(detail::sharedMessage(std::move(command)));
                };
        }
    }

    WriteDestination erased;
};

// One member of the copies and moves that pick in a tree, by its differences.
template <typename Command, typename Result>
struct Member {
    std::string id;
    std::string caption;
    std::vector<miravolt_api::ObjectType> objectTypes;
    record::RecordCommandIcon icon;
    Destination destination;
    detail::FunctionField<CallerTest> available;
    // The command message for the command's record key.
    detail::CreateAtOnce<Command> create;
    // Writes the picked node into the message.
    DestinationWrite<Command> setDestination;
    detail::CommandCall<Command, Result> call;
    detail::FunctionField<FollowUp> followUp;
};

// The prepare step of a member: the picker of its destination (none for a held result where
// the style reuses it), the send, then the follow-up after a success.
PrepareCommand pickSendFollow(Destination destination, std::function<void(FormState &form, const miravolt_api::ObjectHeader &picked)> write,
                              FollowUp followUp);

// The command of a member from its fields with the message types erased (caption, id, object
// types, prototypes, createCommand, sendCommand, icon, availability): the default initKey and
// the prepare step of `destination`, so that the command is built by code written once.
RecordCommandPtr erasedMember(RecordCommandFields fields, Destination destination,
                              std::function<void(FormState &form, const miravolt_api::ObjectHeader &picked)> write,
                              FollowUp followUp);

template <typename Command, typename Result>
RecordCommandPtr member(Member<Command, Result> m)
{
    RecordCommandFields fields =
        detail::typedCommandFields<Command, Result>(std::move(m.caption), std::move(m.objectTypes), std::move(m.id));
    fields.createCommand = std::move(m.create.erased);
    fields.sendCommand = detail::typedCallSend<Result>(std::move(m.call.erased));
    fields.icon = std::move(m.icon);
    fields.commandAvailable = std::move(m.available.function);
    return erasedMember(std::move(fields), std::move(m.destination), std::move(m.setDestination.erased), std::move(m.followUp.function));
}

// The copy icon (Material content_copy).
record::RecordCommandIcon copyIcon();
// The move icon (Font Awesome solid 0xE4D1) at `size`; none: the default size.
record::RecordCommandIcon moveIcon(std::optional<double> size);

// The four resource types, in this order: labour, equipment, material, contractor.
const std::vector<miravolt_api::ObjectType> &resourceTypes();

// The caller's key is of `type`.
CallerTest callerIs(miravolt_api::ObjectType type);
// The caller's key is of `type` and the server's API is `version` or newer.
CallerTest callerIsFrom(miravolt_api::ObjectType type, const char *version);
// The session may edit the knowledge base (canEditKnowledge).
bool knowledgeEditable(const CallerParameters &caller);
// The session's knowledge-base permission is Permission_Edit.
bool knowledgePermitted(const CallerParameters &caller);

// A message typed as `Result` out of a send's success; null for another type or no value.
template <typename Result>
const Result *resultOf(const SendResult &result)
{
    if (result.isFailure() || !result.value() || !*result.value())
        return nullptr;
    return dynamic_cast<const Result *>(result.value()->get());
}
// The value of an Int32Value result; 0 without one.
std::int32_t valueOf(const SendResult &result);

// After a standard item was copied or moved: the record cleared and forgotten, then `message`
// as an information.
FollowUp clearForgetAndTell(std::string message);
// After a resource type was copied or moved: refreshHierarchy with the result's id.
FollowUp refreshResourceHierarchy();
// After an action category was copied or moved: its old parent read from the cached tree, the
// record cleared and forgotten, that parent's branch loaded again (purged, the loaded node
// focused), the result's category shown in the list editor.
FollowUp reloadOldCategoryParent();

// The command's record is cleared, then its object forgotten in the recent items.
QCoro::Task<void> clearAndForget(meta::RecordKey key);
// An information (not an error) posted to the notification store.
void postInformation(const std::string &message);

} // namespace commands::copy_move
