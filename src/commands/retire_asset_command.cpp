// "Retire": an asset disposed of on a date, with a reason and who retired it. "Retire" sends
// without waiting; a success then clears the command record and forgets the asset's recent
// items, a failure stays on the record.
#include "commands/asset_lifecycle_commands.h"

#include "commands/asset_lifecycle_dialogs.h"
#include "commands/caller_rules.h"
#include "commands/command_dependencies.h"
#include "commands/command_store.h"
#include "commands/record_command_spec.h"

#include "api/asset_service_client.h"
#include "api/session/version_gates.h"
#include "api/signin/current_api_client.h"
#include "meta/runtime/clock.h"
#include "meta/values/date_format.h"

#include "miravolt_software/api_v4/asset.pb.h"
#include "miravolt_software/api_v4/shared_types.pb.h"

#include <google/protobuf/empty.pb.h>

namespace commands {

namespace {

using miravolt_api::RetireAssetCommand;

bool retireAvailable(const CallerParameters &caller)
{
    if (caller.recordKey.objectKey().objecttype() != miravolt_api::ObjectType_Asset)
        return false;
    if (fieldText(caller.record, "Status") == std::optional<std::string>("Disposed") ||
        !fieldIsEditPermission(caller.record))
        return false;
    return api::equalOrNewerThanApiVersion("4.2.5");
}

RetireAssetCommand createRetire(const meta::RecordKey &, const CallerParameters &caller)
{
    RetireAssetCommand command;
    command.set_assetid(caller.recordKey.objectKey().int32value());
    *command.mutable_retirementdate() = asset_lifecycle::timeField(caller.record, "RetirementDate")
                                            .value_or(meta::dateTimeToTimestamp(meta::clock().now()));
    command.mutable_retirementreason()->set_value(fieldText(caller.record, "RetirementReason").value_or(""));
    command.mutable_retiredby()->set_value(fieldText(caller.record, "RetirementUser").value_or(""));
    return command;
}

// After "Retire": the record is cleared and forgotten only once the recording send has stored
// the success, so no finished retirement comes back as a command record.
QCoro::Task<void> finishRetire(FormState sent, SendFunction send)
{
    QCoro::Task<SendResult> sending = send(sent);
    const SendResult result = co_await std::move(sending);
    if (result.isFailure())
        co_return;
    QCoro::Task<void> clearing = commandStore().clearRecordState(sent.recordKey());
    co_await std::move(clearing);
    commandStore().forgetPinned(sent.recordKey());
}

QCoro::Task<void> prepareRetire(QObject *context, FormState form, SendFunction send)
{
    RetireAssetDialogRequest request;
    request.command = std::make_shared<const RetireAssetCommand>(commandOf<RetireAssetCommand>(form));
    request.asset = std::make_shared<const miravolt_api::ObjectKey>(form.recordKey().objectKey());
    request.retire = [form, send](const RetireAssetCommand &edited) {
        static_cast<void>(finishRetire(form.update(std::make_shared<const RetireAssetCommand>(edited)), send));
    };
    QCoro::Task<void> shown = CommandDependencies::current().retireAssetDialog(context, std::move(request));
    co_await std::move(shown);
}

} // namespace

RecordCommandPtr newRetireAssetCommand()
{
    return makeRecordCommand(RecordCommandSpec<RetireAssetCommand, google::protobuf::Empty>{
        .caption = "Retire",
        .objectTypes = {miravolt_api::ObjectType_Asset},
        .id = "retire_asset",
        .createAtOnce = createRetire,
        .prepareCommand = prepareRetire,
        .sendCommand = [](FormState, RetireAssetCommand command) {
            return api::currentApiClient().call([command](const api::Api &api) { return api.asset().retireAsset(command); });
        },
        .icon = {.imageAsset = "images/icons/asset_disposed.png"},
        .commandAvailable = retireAvailable,
    });
}

} // namespace commands
