// New Asset: a child asset of the caller. From API 4.0.2 the new-asset form fills it in and
// sends it; before, it is sent at once and the new asset opens.
#include "commands/command_dependencies.h"
#include "commands/command_store.h"
#include "commands/creation_commands.h"
#include "commands/creation_support.h"
#include "commands/record_command_spec.h"

#include "api/asset_service_client.h"
#include "record/offline_data.h"
#include "api/session/version_gates.h"
#include "api/signin/current_api_client.h"

#include "meta/keys/object_key.h"
#include "meta/records/record.h"
#include "meta/values/geography_data_value.h"

#include "miravolt_software/api_v4/asset.pb.h"

#include <google/protobuf/wrappers.pb.h>

#include <QPointer>

namespace commands {

namespace new_asset_detail {

using miravolt_api::CreateAssetCommand;
using google::protobuf::Int32Value;

constexpr auto caption = "New Asset";

bool available(const CallerParameters &caller)
{
    const miravolt_api::ObjectKey &key = caller.recordKey.objectKey();
    if (key.objecttype() != miravolt_api::ObjectType_Asset)
        return false;
    const bool offline = record::offlineModeActive();
    // Offline, a new asset can be made only beneath an asset that was itself made offline.
    if (meta::isNewItem(key) && offline)
        return true;
    return !creation::isDisposed(caller.record) && creation::hasEditPermission(caller.record) && !offline;
}

CreateAssetCommand create(const meta::RecordKey &key, const CallerParameters &caller)
{
    CreateAssetCommand command;
    command.set_assetdescription(caption);
    if (api::equalOrNewerThanApiVersion("4.3.0"))
        *command.mutable_parentassetobjectkey() = key.objectKey();
    else
        command.set_parentid(key.objectKey().int32value());
    // The stored location, not a pending change: the new asset starts where its parent is.
    const auto geography =
        std::dynamic_pointer_cast<const meta::GeographyDataValue>(caller.record.originalValue("GeographyData"));
    if (geography && geography->hasValue())
        *command.mutable_geographydata() = *geography->value();
    return command;
}

QCoro::Task<void> prepare(QObject *context, FormState form, SendFunction send)
{
    const QPointer<QObject> guarded = context;
    if (form.result() && form.result()->isFailure())
        co_return;
    if (api::equalOrNewerThanApiVersion("4.0.2")) {
        // The client runs on the desktop only: the form opens in a dialog as large as the
        // screen, which a tap outside does not close.
        QCoro::Task<void> shown = CommandDependencies::current().newAssetForm(
            guarded.data(), std::move(form), std::move(send),
            CommandPageDialog{.barrierDismissible = false, .widthFraction = 1, .heightFraction = 1});
        co_await std::move(shown);
        co_return;
    }
    QCoro::Task<SendResult> sending = send(form);
    const SendResult result = co_await std::move(sending);
    const std::optional<std::int32_t> id = creation::createdId(result);
    if (!id)
        co_return;
    QCoro::Task<void> clearing = commandStore().clearRecordState(form.recordKey());
    co_await std::move(clearing);
    QCoro::Task<void> opening = showAsset(guarded.data(), commandOf<CreateAssetCommand>(form).assetdescription(), *id);
    co_await std::move(opening);
}

QCoro::Task<meta::Result<Int32Value>> sendCreate(FormState, CreateAssetCommand command)
{
    QCoro::Task<meta::Result<Int32Value>> call =
        api::currentApiClient().call([command](const api::Api &api) { return api.asset().createAsset(command); });
    co_return co_await std::move(call);
}

} // namespace new_asset_detail

QCoro::Task<void> showAsset(QObject *context, std::string title, std::int32_t id)
{
    QCoro::Task<void> shown = creation::showCreated(context, miravolt_api::ObjectType_Asset, std::move(title), id);
    co_await std::move(shown);
}

RecordCommandPtr newAssetCommand()
{
    using namespace new_asset_detail;
    return makeRecordCommand(RecordCommandSpec<CreateAssetCommand, Int32Value>{
        .caption = caption,
        .objectTypes = {miravolt_api::ObjectType_Asset},
        .id = "new_asset",
        .createAtOnce = create,
        .prepareCommand = prepare,
        .sendCommand = sendCreate,
        .icon = {.imageAsset = "images/icons/asset.png"},
        .commandAvailable = available,
    });
}

} // namespace commands
