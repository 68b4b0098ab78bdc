// Delete a node of a user hierarchy, or a whole hierarchy (a negative id): confirmed by its
// name. The cached tree follows inside the send, so that a stored deletion sent again repeats
// it: a root leaves no node focused, an inner node leaves its cached tree and its parent is
// focused. The recent items and the page stay as they are.
#include "commands/command_dependencies.h"
#include "commands/command_hierarchy_store.h"
#include "commands/command_store.h"
#include "commands/delete_commands.h"
#include "commands/delete_support.h"

#include "record/current_object.h"

#include "api/signin/current_api_client.h"
#include "api/user_hierarchy_service_client.h"

#include "miravolt_software/api_v4/user_hierarchy.pb.h"

namespace commands {

namespace delete_hierarchy_detail {

using google::protobuf::Empty;
using miravolt_api::DeleteUserHierarchyCommand;

void followDeletedNode(const meta::RecordKey &key)
{
    const std::optional<miravolt_api::ObjectKey> parent = key.parentObjectKey();
    if (!parent)
        return;
    const miravolt_api::ObjectKey node = key.objectKey();
    static_cast<void>(commandStore().clearRecordState(meta::RecordKey(meta::RecordType::Object, node, std::nullopt, parent, "")));
    CommandHierarchyStore &hierarchies = *CommandDependencies::current().hierarchyStore;
    if (node.int32value() < 0) {
        record::currentHierarchyFocus().setCurrentForHierarchy(record::NoRecordKey());
        hierarchies.trigger();
        return;
    }
    const std::optional<meta::RecordKey> root = hierarchies.getRootKeyFromRecordKey(key);
    if (!root)
        return;
    const record::HierarchyStoreKey treeKey = record::HierarchyStoreKey::fromObjectKey(root->objectKey());
    const std::optional<CachedHierarchy> cached = hierarchies.getHierarchyByKey(treeKey);
    if (!cached || !cached->hierarchy)
        return;
    HierarchyPtr without = cached->hierarchy->dropChild(*parent, node);
    deletion::focusOn(*parent);
    hierarchies.updateHierarchyByKey(treeKey, std::move(without), cached->error);
    hierarchies.trigger();
}

} // namespace delete_hierarchy_detail


RecordCommandPtr newDeleteUserHierarchyCommand()
{
    using namespace delete_hierarchy_detail;
    return makeRecordCommand(RecordCommandSpec<DeleteUserHierarchyCommand, Empty>{
        .caption = "Delete",
        .objectTypes = {miravolt_api::ObjectType_Hierarchy},
        .id = "delete_hierarchy",
        .createAtOnce = deletion::idCommand(&DeleteUserHierarchyCommand::set_userhierarchyid),
        .prepareCommand = deletion::confirmNamedNode("this Hierarchy"),
        .sendCommand = [](FormState form, DeleteUserHierarchyCommand command) -> QCoro::Task<meta::Result<Empty>> {
            QCoro::Task<meta::Result<Empty>> calling = api::currentApiClient().call(
                [command](const api::Api &api) { return api.userHierarchy().deleteUserHierarchy(command); });
            meta::Result<Empty> result = co_await std::move(calling);
            if (result.isSuccess())
                followDeletedNode(form.recordKey());
            co_return result;
        },
        .icon = deletion::deleteIcon(),
    });
}

} // namespace commands
