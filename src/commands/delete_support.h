#pragma once

// What the delete commands share: the confirmation dialog with its two buttons, the delete
// icon, the request-deletion rule and the shape of the members that confirm, send, clear the
// command record, forget the object and close the page.

#include "commands/record_command_spec.h"

#include <google/protobuf/empty.pb.h>

#include <QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

class QObject;

namespace commands::deletion {

// The message dialog with `text` and the buttons `cancel` (first) and `confirm` (second, the
// primary one); true only when `confirm` was pressed (a dismissed dialog counts as cancelling).
QCoro::Task<bool> confirm(QObject *context, std::string text, std::string cancel = "Cancel",
                          std::string confirm = "Confirm Deletion");

// The confirmation, then, when confirmed, the send; true only for a confirmed, successful
// send.
QCoro::Task<bool> confirmedAndSent(QObject *context, std::string text, FormState form, SendFunction send,
                                   std::string cancel = "Cancel", std::string confirm = "Confirm Deletion");

// The Material glyph "delete_forever".
record::RecordCommandIcon deleteIcon();

// Requests may be deleted unless the system setting "DeleteRequestForAdministrator" is true and
// the signed-in user is no application administrator.
bool requestDeletionAllowed();

// The command record is cleared, then the object forgotten in the recent items.
QCoro::Task<void> clearAndForget(meta::RecordKey key);

// The prepare step of the plain members: the confirmation `text` with "Cancel" and "Confirm
// Deletion", the send, then on success clear and forget the command record key and, when
// `closePage`, close the current page. `afterClear` runs between the clearing and the
// forgetting (the map view's upkeep). A cancelled confirmation or a failed send ends it.
PrepareCommand confirmSendCleanClose(std::string text, bool closePage = true,
                                     std::function<void(const FormState &form)> afterClear = {});

// The prepare step of the tree nodes named in their confirmation (organisation units, functions,
// locations): "Please confirm the deletion of '<name>'" from the header in memory, else of
// `fallback`, with "Cancel" and "Confirm Deletion"; then the send, whose own follow-up keeps the
// trees in step.
PrepareCommand confirmNamedNode(std::string fallback);

// The follow-up of a deleted tree node after a successful call: with a parent key, the node is
// dropped from its parent in the cached tree, the branch refreshed with the focus on the parent
// and the store's listeners told; then the command record is cleared and the object forgotten.
QCoro::Task<void> dropNodeClearAndForget(meta::RecordKey key);
// The tree part of dropNodeClearAndForget alone; nothing without a parent key.
void dropNodeAndRefresh(const meta::RecordKey &key);

// The result the form already holds (a command restored with its outcome), else the awaited
// send: a restored deletion is not sent twice.
QCoro::Task<SendResult> heldOrSent(FormState form, SendFunction send);

// heldOrSent, then after a success the command record cleared and the object forgotten; true
// for a success.
QCoro::Task<bool> deletedAndCleared(FormState form, SendFunction send);

// The parent of the key's node in the cached hierarchy; none when no cached tree holds it.
std::optional<miravolt_api::ObjectKey> cachedParent(const miravolt_api::ObjectKey &key);

// Makes an Object key of `key` (type parameter "") the hierarchy focus.
void focusOn(const miravolt_api::ObjectKey &key);

// Starts, without awaiting, the load of `branch` in the tree of `root`: the workstation flag,
// cached nodes purged, no files, no nodes, inactive items only when asked; the loaded node is
// focused.
void loadBranchAndFocus(const miravolt_api::ObjectKey &root, const miravolt_api::ObjectKey &branch,
                        bool includeInactive = false);

// After a node deleted from its own page: its parent read from the cached tree, the command
// record cleared and the object forgotten, the parent's branch reloaded and focused when the
// node was cached, then the page closed.
QCoro::Task<void> reloadParentAndClose(QObject *context, meta::RecordKey key);

// A member of the plain shape: the command message is `Command`, whose id field `setId` takes
// the caller's id, sent through `call`.
template <typename Command>
struct PlainMember {
    std::string id;
    miravolt_api::ObjectType objectType = miravolt_api::ObjectType_None;
    // The confirmation; for a named node, the fallback name.
    std::string confirmation;
    void (Command::*setId)(std::int32_t);
    detail::CommandCall<Command, google::protobuf::Empty> call;
    detail::FunctionField<CallerTest> available;
};

// A createAtOnce that puts the caller's id into the command's id field.
template <typename Command>
auto idCommand(void (Command::*setId)(std::int32_t))
{
    return [setId](const meta::RecordKey &key, const CallerParameters &) -> Command {
        Command command;
        (command.*setId)(key.objectKey().int32value());
        return command;
    };
}

// A plain member with its message type erased: what plainMember and namedNodeMember hand on,
// so that the command is built by code written once (a coroutine's code is generated for every
// type it is written for).
struct ErasedPlainMember {
    std::string id;
    miravolt_api::ObjectType objectType = miravolt_api::ObjectType_None;
    std::string confirmation;
    CallerTest available;
    std::unique_ptr<google::protobuf::Message> commandPrototype;
    // The command message with the caller's id in its id field.
    std::function<meta::MessagePtr(const meta::RecordKey &key, const CallerParameters &caller)> create;
    // `call` of the form's command.
    std::function<QCoro::Task<meta::Result<google::protobuf::Empty>>(FormState form)> call;
};

// The commands of plainMember and namedNodeMember.
RecordCommandPtr erasedPlainMember(ErasedPlainMember member);
RecordCommandPtr erasedNamedNodeMember(ErasedPlainMember member);

template <typename Command>
ErasedPlainMember erasedPlainMemberOf(PlainMember<Command> member)
{
    static_assert(std::is_base_of_v<google::protobuf::Message, Command>);
    return ErasedPlainMember{
        .id = std::move(member.id),
        .objectType = member.objectType,
        .confirmation = std::move(member.confirmation),
        .available = std::move(member.available.function),
        .commandPrototype = std::make_unique<Command>(),
        .create = [setId = member.setId](const meta::RecordKey &key, const CallerParameters &) -> meta::MessagePtr {
            auto command = std::make_unique<Command>();
            ((*command).*setId)(key.objectKey().int32value());
            return detail::sharedMessage(std::move(command));
        },
        .call = std::move(member.call.erased),
    };
}

template <typename Command>
RecordCommandPtr plainMember(PlainMember<Command> member)
{
    return erasedPlainMember(erasedPlainMemberOf(std::move(member)));
}

// The session's knowledge-base permission is Permission_Edit.
bool knowledgeBaseEditable(const CallerParameters &caller);

// A tree node named in its confirmation (confirmNamedNode) whose send keeps the trees in step
// (dropNodeClearAndForget), so that a stored deletion sent again repeats it.
template <typename Command>
RecordCommandPtr namedNodeMember(PlainMember<Command> member)
{
    return erasedNamedNodeMember(erasedPlainMemberOf(std::move(member)));
}

} // namespace commands::deletion
