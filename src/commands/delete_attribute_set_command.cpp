// Delete an attribute set: asked nothing (the explorer's own tree shows what goes); afterwards
// the attribute-set tree is reloaded from its root, the root focused, and the set's page
// closed. A restored deletion that holds its outcome is not sent again.
#include "commands/delete_commands.h"
#include "commands/delete_support.h"

#include "api/knowledge_base_service_client.h"
#include "api/session/version_gates.h"
#include "api/signin/current_api_client.h"
#include "meta/keys/object_key.h"
#include "meta/records/record.h"
#include "meta/values/attribute_set_value.h"

#include "miravolt_software/api_v4/knowledgebase.pb.h"

#include <QPointer>

#include <stdexcept>

namespace commands {

namespace delete_attribute_set_detail {

using google::protobuf::Empty;
using miravolt_api::DeleteAttributeSetCommand;

// The id sent to the server is taken from the loaded attribute set, not from the record key, so
// the record must hold its "AttributeSet" value before the command can be made.
DeleteAttributeSetCommand create(const meta::RecordKey &key, const CallerParameters &caller)
{
    const auto stored = std::dynamic_pointer_cast<const meta::AttributeSetValue>(caller.record.originalValue("AttributeSet"));
    // The cast gives null both for a missing value and for one of another type. Throwing here
    // prevents a command whose attribute id was never set.
    if (!stored || !stored->hasValue())
        throw std::runtime_error("The attribute set of " + key.toString() + " is not loaded");
    DeleteAttributeSetCommand command;
    command.set_attributeid(stored->value()->attributeid());
    return command;
}

QCoro::Task<void> deleteAttributeSet(QObject *context, FormState form, SendFunction send)
{
    // Keeps the later closing step from using a context that was destroyed while the deletion was
    // awaited.
    const QPointer<QObject> guarded = context;
    // Unlike the other deletions here, this helper gets neither a context nor a text to ask with.
    // When it answers false, the tree and the page stay as they are.
    QCoro::Task<bool> deleting = deletion::deletedAndCleared(form, std::move(send));
    if (!co_await std::move(deleting))
        co_return;
    // The tree's root is addressed by id 0. It is passed twice below, once as the branch to load
    // and once as the node to focus.
    const miravolt_api::ObjectKey root = meta::objectKeyFor(miravolt_api::ObjectType_AttributeSet, {.id = 0});
    deletion::loadBranchAndFocus(root, root);
    CommandDependencies::current().closeNavigation(guarded.data());
}

} // namespace delete_attribute_set_detail


RecordCommandPtr deleteAttributeSetCommand()
{
    using namespace delete_attribute_set_detail;
    return makeRecordCommand(RecordCommandSpec<DeleteAttributeSetCommand, Empty>{
        .caption = "Delete",
        .objectTypes = {miravolt_api::ObjectType_AttributeSet},
        .id = "delete_attribute_set",
        .createAtOnce = create,
        .prepareCommand = deleteAttributeSet,
        .sendCommand = [](FormState, DeleteAttributeSetCommand command) {
            return api::currentApiClient().call(
                [command](const api::Api &api) { return api.knowledgeBase().deleteAttributeSet(command); });
        },
        .icon = deletion::deleteIcon(),
        .commandAvailable =
            [](const CallerParameters &caller) {
                // Both the type of the caller's own key and the permission must fit.
                return caller.recordKey.objectKey().objecttype() == miravolt_api::ObjectType_AttributeSet && api::canEditKnowledge();
            },
    });
}

} // namespace commands
