/*
 * Carries a delete command from its confirmation to its clean-up. The two erased builders turn a
 * filled member into a RecordCommand, and both ask through confirmedAndSent, so a declined dialog
 * sends nothing. The plain shape cleans up in its prepare step after the send, while the named
 * node does it inside the send itself. Tree work goes through the shared hierarchy store and is
 * started without being awaited. The command record is cleared before the object is forgotten.
 */
#include "commands/delete_support.h"

#include "commands/command_dependencies.h"
#include "commands/command_hierarchy_store.h"
#include "commands/command_store.h"

#include "record/current_object.h"
#include "record/header_service.h"

#include "api/session/miravolt_api_session.h"
#include "api/session/session_dependencies.h"
#include "api/signin/session_roles.h"
#include "meta/keys/object_key.h"
#include "meta/settings/settings_store.h"
#include "meta/settings/system_preference.h"

#include <QPointer>

#include <memory>

namespace commands::deletion {

QCoro::Task<bool> confirm(QObject *context, std::string text, std::string cancel, std::string confirm)
{
    // The flag is shared with the button's callback, which therefore stays valid even if it
    // outlives this coroutine. It starts as false, so a dialog closed without a button counts as a
    // refusal.
    auto confirmed = std::make_shared<bool>(false);
    MessageDialogRequest request{.message = std::move(text)};
    request.actions.emplace_back(std::move(cancel), [] {});
    request.actions.emplace_back(std::move(confirm), [confirmed] { *confirmed = true; });
    QCoro::Task<void> showing = CommandDependencies::current().displayOptions(context, std::move(request));
    co_await std::move(showing);
    co_return *confirmed;
}

// False stands for both a declined dialog and a failed send, so a caller cannot tell the two apart
// from the result.
QCoro::Task<bool> confirmedAndSent(QObject *context, std::string text, FormState form, SendFunction send, std::string cancel,
                                   std::string confirming)
{
    QCoro::Task<bool> asking = confirm(context, std::move(text), std::move(cancel), std::move(confirming));
    if (!co_await std::move(asking))
        co_return false;
    QCoro::Task<SendResult> sending = send(std::move(form));
    const SendResult result = co_await std::move(sending);
    co_return result.isSuccess();
}

record::RecordCommandIcon deleteIcon()
{
    return {.materialName = "delete_forever"};
}

bool requestDeletionAllowed()
{
    // Despite its name, a true setting restricts deletion to administrators. A missing or false
    // setting lets everyone delete; with true, the role decides.
    if (!meta::getSetting(&meta::SystemPreference::allowDeleteRequestForAdmin).value_or(false))
        return true;
    return api::isApplicationAdmin();
}

bool knowledgeBaseEditable(const CallerParameters &)
{
    // Without a current session the answer is no, and the permission is not read.
    const api::MiravoltApiSession *session = api::SessionDependencies::current().currentApiSession();
    return session && session->knowledgePermission() == miravolt_api::Permission_Edit;
}

// The key is taken by value because it is needed again after the suspension, when a caller's
// reference might no longer be valid.
QCoro::Task<void> clearAndForget(meta::RecordKey key)
{
    QCoro::Task<void> clearing = commandStore().clearRecordState(key);
    co_await std::move(clearing);
    commandStore().forgetPinned(key);
}

PrepareCommand confirmSendCleanClose(std::string text, bool closePage, std::function<void(const FormState &form)> afterClear)
{
    // The returned lambda is a coroutine whose captures live in the closure and not in the
    // coroutine's frame. The PrepareCommand must therefore stay alive until the task it returned
    // has ended, since closePage and afterClear are read after the awaits.
    return [text = std::move(text), closePage, afterClear = std::move(afterClear)](
               QObject *context, FormState form, SendFunction send) -> QCoro::Task<void> {
        // The form is copied into the send because its record key is still needed for the
        // clean-up.
        QCoro::Task<bool> deleting = confirmedAndSent(context, text, form, std::move(send));
        if (!co_await std::move(deleting))
            co_return;
        QCoro::Task<void> clearing = commandStore().clearRecordState(form.recordKey());
        co_await std::move(clearing);
        // An empty std::function throws when called, so the default of no extra step has to be
        // tested for.
        if (afterClear)
            afterClear(form);
        commandStore().forgetPinned(form.recordKey());
        if (closePage)
            CommandDependencies::current().closeNavigation(context);
    };
}

PrepareCommand confirmNamedNode(std::string fallback)
{
    return [fallback = std::move(fallback)](QObject *context, FormState form, SendFunction send) -> QCoro::Task<void> {
        // A header named Pump 3 gives "Please confirm the deletion of 'Pump 3'"; without a header
        // or a name the fallback is inserted unquoted.
        const std::optional<miravolt_api::ObjectHeader> header = record::HeaderService::getHeader(form.recordKey().objectKey());
        const std::string name = header && header->has_objectname() ? "'" + header->objectname() + "'" : fallback;
        // The send's own follow-up keeps the trees in step.
        QCoro::Task<bool> deleting = confirmedAndSent(context, "Please confirm the deletion of " + name, form, std::move(send));
        co_await std::move(deleting);
    };
}

// The parent comes from the key itself, not from the cached tree as in cachedParent, so a key
// without a parent leaves the tree untouched.
void dropNodeAndRefresh(const meta::RecordKey &key)
{
    const std::optional<miravolt_api::ObjectKey> parent = key.parentObjectKey();
    if (!parent)
        return;
    CommandHierarchyStore &hierarchies = *CommandDependencies::current().hierarchyStore;
    const miravolt_api::ObjectKey node = key.objectKey();
    const miravolt_api::ObjectKey root = meta::rootObjectKeyForType(node.objecttype()).value_or(miravolt_api::ObjectKey());
    // Started and not awaited: the focus follows when the branch has loaded.
    static_cast<void>(hierarchies.dropHierarchyNodeChild(node, *parent));
    // The callback may run after this function has returned, so it owns a copy of the parent key.
    // It ignores the key it is given and focuses the parent, because the node itself has been
    // deleted.
    static_cast<void>(hierarchies.refresh(root, node, true, [focus = *parent](const miravolt_api::ObjectKey &) { focusOn(focus); }));
    // This runs without waiting for the two tasks started above.
    hierarchies.trigger();
}

QCoro::Task<void> dropNodeClearAndForget(meta::RecordKey key)
{
    // The tree step comes first because the next line moves the key away.
    dropNodeAndRefresh(key);
    QCoro::Task<void> clearing = clearAndForget(std::move(key));
    co_await std::move(clearing);
}

QCoro::Task<SendResult> heldOrSent(FormState form, SendFunction send)
{
    // The held result must be looked at before the form is moved into the send.
    if (std::optional<SendResult> held = form.result())
        co_return *held;
    QCoro::Task<SendResult> sending = send(std::move(form));
    co_return co_await std::move(sending);
}

// A form restored with a successful outcome skips the send but still goes through the clean-up. A
// failure returns early and keeps the command record.
QCoro::Task<bool> deletedAndCleared(FormState form, SendFunction send)
{
    QCoro::Task<SendResult> sending = heldOrSent(form, std::move(send));
    const SendResult result = co_await std::move(sending);
    if (result.isFailure())
        co_return false;
    QCoro::Task<void> clearing = clearAndForget(form.recordKey());
    co_await std::move(clearing);
    co_return true;
}

// Besides a missing tree or node, a node without a parent key, such as a root, also gives none.
std::optional<miravolt_api::ObjectKey> cachedParent(const miravolt_api::ObjectKey &key)
{
    const std::optional<CachedHierarchy> cached = CommandDependencies::current().hierarchyStore->getHierarchy(key);
    if (!cached || !cached->hierarchy)
        return std::nullopt;
    const std::optional<miravolt_api::ObjectHeader> node = cached->hierarchy->get(key);
    if (!node || !node->has_parentkey())
        return std::nullopt;
    return node->parentkey();
}

void focusOn(const miravolt_api::ObjectKey &key)
{
    record::currentHierarchyFocus().setCurrentForHierarchy(
        meta::RecordKey(meta::RecordType::Object, key, std::nullopt, std::nullopt, ""));
}

void loadBranchAndFocus(const miravolt_api::ObjectKey &root, const miravolt_api::ObjectKey &branch, bool includeInactive)
{
    const CommandDependencies &dependencies = CommandDependencies::current();
    // Started and not awaited: the focus follows when the branch has loaded.
    static_cast<void>(dependencies.hierarchyStore->loadHierarchyNode(LoadHierarchyParameters{
        .objectKey = root,
        .nodeKey = branch,
        .workstation = dependencies.workstationMode(),
        .purgeExisting = true,
        .onLoaded = focusOn,
        .includeFiles = false,
        .nodes = {},
        .includeInactive = includeInactive,
    }));
}

QCoro::Task<void> reloadParentAndClose(QObject *context, meta::RecordKey key)
{
    const QPointer<QObject> guarded = context;
    // The node and its parent are read before the key is moved and before the first suspension,
    // while the cached tree can still name the parent.
    const miravolt_api::ObjectKey node = key.objectKey();
    const std::optional<miravolt_api::ObjectKey> parent = cachedParent(node);
    QCoro::Task<void> clearing = clearAndForget(std::move(key));
    co_await std::move(clearing);
    // With no cached parent there is no branch to reload, and only the page is closed.
    if (parent)
        loadBranchAndFocus(meta::rootObjectKeyForType(node.objecttype()).value_or(miravolt_api::ObjectKey()), *parent);
    // The context may be destroyed during the await; the QPointer then yields null instead of a
    // dangling pointer.
    CommandDependencies::current().closeNavigation(guarded.data());
}

namespace {

// Moves the prototype, id, create function and availability test out of the member, leaving
// confirmation and call for the builder. A builder must not read the moved fields afterwards.
RecordCommandFields plainMemberFields(ErasedPlainMember &member)
{
    RecordCommandFields fields;
    fields.caption = "Delete";
    fields.resultPrototype = std::make_unique<google::protobuf::Empty>();
    fields.commandPrototype = std::move(member.commandPrototype);
    fields.objectTypes = {member.objectType};
    fields.id = std::move(member.id);
    fields.initKey = InitKey(initEntityKey);
    fields.createCommand = detail::createdAtOnce(std::move(member.create));
    fields.icon = deleteIcon();
    fields.commandAvailable = std::move(member.available);
    return fields;
}

// The named node's send: the call, then after a success the trees brought in step.
QCoro::Task<SendResult> sendDroppingNode(std::function<QCoro::Task<meta::Result<google::protobuf::Empty>>(FormState form)> call,
                                         FormState form)
{
    // The key is copied out before the form is moved into the call, as the follow-up needs it.
    const meta::RecordKey key = form.recordKey();
    QCoro::Task<meta::Result<google::protobuf::Empty>> calling = call(std::move(form));
    const meta::Result<google::protobuf::Empty> result = co_await std::move(calling);
    // The upkeep is awaited before the result is returned, so whoever awaits the send resumes with
    // the command record already cleared. A failed call skips it.
    if (result.isSuccess()) {
        QCoro::Task<void> following = dropNodeClearAndForget(key);
        co_await std::move(following);
    }
    // A failure passes its error on, a success without a value becomes the empty result, and a
    // success with a value is copied into a shared message.
    if (result.isFailure())
        co_return SendResult(result.error());
    if (!result.value())
        co_return SendResult::empty();
    co_return SendResult::success(std::make_shared<const google::protobuf::Empty>(*result.value()));
}

} // namespace

RecordCommandPtr erasedPlainMember(ErasedPlainMember member)
{
    RecordCommandFields fields = plainMemberFields(member);
    fields.prepareCommand = confirmSendCleanClose(std::move(member.confirmation));
    fields.sendCommand = detail::typedCallSend<google::protobuf::Empty>(std::move(member.call));
    return std::make_shared<const RecordCommand>(std::move(fields));
}

// Differs from erasedPlainMember in two fields: the confirmation serves as a fallback name, and
// the call is wrapped in the tree upkeep. No page is closed.
RecordCommandPtr erasedNamedNodeMember(ErasedPlainMember member)
{
    RecordCommandFields fields = plainMemberFields(member);
    fields.prepareCommand = confirmNamedNode(std::move(member.confirmation));
    // The lambda keeps its call and hands a copy to each send, so the same command can be sent
    // again and a running send does not depend on the lambda's lifetime.
    fields.sendCommand = [call = std::move(member.call)](FormState form) { return sendDroppingNode(call, std::move(form)); };
    return std::make_shared<const RecordCommand>(std::move(fields));
}

} // namespace commands::deletion
