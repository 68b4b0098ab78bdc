// Move Up and Move Down of a user hierarchy's node among its siblings: one call, no question;
// after it the cached hierarchy is refreshed and the node stays focused.
#include "commands/copy_move_commands.h"

#include "commands/command_dependencies.h"
#include "commands/command_hierarchy_store.h"
#include "commands/copy_move_support.h"
#include "commands/record_command_spec.h"

#include "api/signin/current_api_client.h"
#include "api/user_hierarchy_service_client.h"

#include "miravolt_software/api_v4/user_hierarchy.pb.h"

#include <google/protobuf/empty.pb.h>

namespace commands {

namespace hierarchy_order_detail {

using miravolt_api::UpdateUserHierarchyOrderCommand;

// Move Up focuses the node before looking for its tree's root; Move Down only once one is found.
QCoro::Task<void> sendThenRefresh(FormState form, SendFunction send, bool focusFirst)
{
    QCoro::Task<SendResult> sending = send(form);
    const SendResult result = co_await std::move(sending);
    if (result.isFailure())
        co_return;
    const meta::RecordKey key = form.recordKey();
    const miravolt_api::ObjectKey node = key.objectKey();
    if (focusFirst)
        copy_move::focusOnKey(node);
    const std::shared_ptr<CommandHierarchyStore> hierarchies = CommandDependencies::current().hierarchyStore;
    const std::optional<meta::RecordKey> root = hierarchies->getRootKeyFromRecordKey(key);
    if (!root)
        co_return;
    if (!focusFirst)
        copy_move::focusOnKey(node);
    QCoro::Task<void> refreshing = hierarchies->refresh(root->objectKey(), node);
    co_await std::move(refreshing);
    hierarchies->trigger();
}

RecordCommandPtr orderCommand(std::string id, std::string caption, std::string icon, std::int32_t offset)
{
    return makeRecordCommand(RecordCommandSpec<UpdateUserHierarchyOrderCommand, google::protobuf::Empty>{
        .caption = std::move(caption),
        .objectTypes = {miravolt_api::ObjectType_Hierarchy},
        .id = std::move(id),
        .createAtOnce = [offset](const meta::RecordKey &key, const CallerParameters &) -> UpdateUserHierarchyOrderCommand {
            UpdateUserHierarchyOrderCommand command;
            command.set_userhierarchyid(key.objectKey().int32value());
            command.set_orderoffset(offset);
            return command;
        },
        .prepareCommand = [offset](QObject *, FormState form, SendFunction send) {
            return sendThenRefresh(std::move(form), std::move(send), offset < 0);
        },
        .sendCommand = [](FormState, UpdateUserHierarchyOrderCommand command) {
            return api::currentApiClient().call(
                [command](const api::Api &api) { return api.userHierarchy().updateUserHierarchyOrder(command); });
        },
        .icon = {.materialName = std::move(icon)},
        // A hierarchy's root (a negative id) keeps its place.
        .commandAvailable = [](const CallerParameters &caller) { return caller.recordKey.objectKey().int32value() >= 0; },
    });
}

} // namespace hierarchy_order_detail

RecordCommandPtr newMoveHierarchyRecordUpCommand()
{
    return hierarchy_order_detail::orderCommand("move_hierarchy_up", "Move Up", "move_up", -1);
}

RecordCommandPtr newMoveHierarchyRecordDownCommand()
{
    return hierarchy_order_detail::orderCommand("move_hierarchy_down", "Move Down", "move_down", 1);
}

} // namespace commands
