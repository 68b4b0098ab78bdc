// Delete a user or group account from the accounts editor: asked nothing; afterwards the user
// tree is reloaded with inactive accounts and the editor shows no account. The page stays.
// A restored deletion that holds its outcome is not sent again.
#include "commands/delete_commands.h"
#include "commands/delete_support.h"
#include "commands/hierarchy_refresh.h"

#include "api/account_service_client.h"
#include "api/signin/current_api_client.h"
#include "meta/keys/object_key.h"

#include "miravolt_software/api_v4/accounts.pb.h"

#include <QPointer>

#include <algorithm>

namespace commands {

RecordCommandPtr deleteUserOrGroupCommand()
{
    using google::protobuf::Empty;
    using miravolt_api::DeleteAccountCommand;
    const std::vector<miravolt_api::ObjectType> accounts{miravolt_api::ObjectType_Group, miravolt_api::ObjectType_User};
    return makeRecordCommand(RecordCommandSpec<DeleteAccountCommand, Empty>{
        .caption = "Delete",
        .objectTypes = accounts,
        .id = "delete_user_or_group",
        .createAtOnce = [](const meta::RecordKey &key, const CallerParameters &) -> DeleteAccountCommand {
            DeleteAccountCommand command;
            *command.mutable_accountobjectkey() = key.objectKey();
            return command;
        },
        .prepareCommand = [](QObject *context, FormState form, SendFunction send) -> QCoro::Task<void> {
            const QPointer<QObject> guarded = context;
            QCoro::Task<bool> deleting = deletion::deletedAndCleared(form, std::move(send));
            if (!co_await std::move(deleting))
                co_return;
            const miravolt_api::ObjectKey users = meta::objectKeyFor(miravolt_api::ObjectType_User, {.id = 0});
            deletion::loadBranchAndFocus(users, users, true);
            if (guarded)
                showResourceType(guarded.data(), meta::objectKeyFor(miravolt_api::ObjectType_None, {.id = 0}));
        },
        .sendCommand = [](FormState, DeleteAccountCommand command) {
            return api::currentApiClient().call([command](const api::Api &api) { return api.account().deleteAccount(command); });
        },
        .icon = deletion::deleteIcon(),
        .commandAvailable =
            [accounts](const CallerParameters &caller) {
                return std::ranges::find(accounts, caller.recordKey.objectKey().objecttype()) != accounts.end();
            },
    });
}

} // namespace commands
