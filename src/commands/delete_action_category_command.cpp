// Delete an action category from its list editor: asked nothing; with the parent known, the
// node leaves the cached tree and the tree is refreshed with the parent focused. The page stays.
// A restored deletion that holds its outcome is not sent again.
#include "commands/delete_commands.h"
#include "commands/delete_support.h"

#include "api/action_category_service_client.h"
#include "api/session/version_gates.h"
#include "api/signin/current_api_client.h"
#include "meta/records/record.h"

#include "miravolt_software/api_v4/action_category.pb.h"

namespace commands {

RecordCommandPtr deleteActionCategoryCommand()
{
    using google::protobuf::Empty;
    using miravolt_api::DeleteActionCategoryCommand;
    return makeRecordCommand(RecordCommandSpec<DeleteActionCategoryCommand, Empty>{
        .caption = "Delete",
        .objectTypes = {miravolt_api::ObjectType_ActionCategory},
        .id = "delete_action_category_command",
        .createAtOnce = [](const meta::RecordKey &, const CallerParameters &caller) -> DeleteActionCategoryCommand {
            DeleteActionCategoryCommand command;
            *command.mutable_categoryobjectkey() = caller.record.recordKey().objectKey();
            return command;
        },
        .prepareCommand = [](QObject *, FormState form, SendFunction send) -> QCoro::Task<void> {
            QCoro::Task<bool> deleting = deletion::deletedAndCleared(form, std::move(send));
            if (!co_await std::move(deleting))
                co_return;
            deletion::dropNodeAndRefresh(form.recordKey());
        },
        .sendCommand = [](FormState, DeleteActionCategoryCommand command) {
            return api::currentApiClient().call(
                [command](const api::Api &api) { return api.actionCategory().deleteActionCategory(command); });
        },
        .icon = deletion::deleteIcon(),
        .commandAvailable =
            [](const CallerParameters &caller) {
                return caller.recordKey.objectKey().objecttype() == miravolt_api::ObjectType_ActionCategory &&
                       api::canEditKnowledge();
            },
    });
}

} // namespace commands
