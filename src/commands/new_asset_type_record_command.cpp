// New Asset Type: a child type of the caller's asset type, sent at once; the new type's page
// opens.
#include "commands/command_dependencies.h"
#include "commands/command_store.h"
#include "commands/creation_commands.h"
#include "commands/creation_support.h"
#include "commands/explorer_action_bar_marker.h"
#include "commands/record_command_spec.h"

#include "api/asset_type_service_client.h"
#include "api/session/version_gates.h"
#include "api/signin/current_api_client.h"

#include "meta/runtime/provider.h"
#include "wire/forms/text_form.h"

#include "miravolt_software/api_v4/asset_type.pb.h"

#include <google/protobuf/wrappers.pb.h>

#include <QPointer>

#include <algorithm>

namespace commands {

namespace new_asset_type_detail {

using miravolt_api::CreateAssetTypeCommand;
using google::protobuf::Int32Value;

// The error dialog shows only for a run from the asset-type explorer's action bar while no
// open tab shows the parent type; otherwise the record error is all there is.
void reportFailure(QObject *context, const FormState &form, const meta::FailurePtr &error)
{
    // The context is null when the screen has gone during the send, and the marker lookup needs
    // one, so that test comes first.
    if (!context || !meta::find<NewAssetTypeExplorerActionBarMarker>(context))
        return;
    const CommandDependencies &dependencies = CommandDependencies::current();
    // Tab labels are compared as plain strings with the text form of the parent key, so this must
    // produce the same text as the labels to find a match.
    const std::string parent = wire::textForm(form.recordKey().objectKey());
    const std::vector<std::string> labels = dependencies.openTabLabels(context);
    if (std::ranges::find(labels, parent) != labels.end())
        return;
    dependencies.showError(context, error);
}

// Sends first and opens the new type's page last. The QPointer turns null if the screen is
// destroyed during a wait, so later calls receive null instead of a dangling pointer.
QCoro::Task<void> prepare(QObject *context, FormState form, SendFunction send)
{
    const QPointer<QObject> guarded = context;
    QCoro::Task<SendResult> sending = send(form);
    const SendResult result = co_await std::move(sending);
    // Leaves before clearRecordState, so a failed run keeps its record state.
    if (result.isFailure()) {
        reportFailure(guarded.data(), form, result.error());
        co_return;
    }
    // An answer without an id also stops here, with the record state not cleared, since there is
    // no page to open.
    const std::optional<std::int32_t> id = creation::createdId(result);
    if (!id)
        co_return;
    QCoro::Task<void> clearing = commandStore().clearRecordState(form.recordKey());
    co_await std::move(clearing);
    // The title is read from the command that was sent, so it matches the description given to the
    // new type.
    QCoro::Task<void> opening = creation::showCreated(guarded.data(), miravolt_api::ObjectType_AssetType,
                                                      commandOf<CreateAssetTypeCommand>(form).assettypedescription(), *id);
    co_await std::move(opening);
}

} // namespace new_asset_type_detail

// The command is offered from API 4.3.7 on and just to users who may edit knowledge; the caller's
// own record plays no part in that check.
RecordCommandPtr newAssetTypeCommand()
{
    using namespace new_asset_type_detail;
    return makeRecordCommand(RecordCommandSpec<CreateAssetTypeCommand, Int32Value>{
        .caption = "New Asset Type",
        .objectTypes = {miravolt_api::ObjectType_AssetType},
        .id = "new_asset_type",
        .createAtOnce = [](const meta::RecordKey &key, const CallerParameters &) -> CreateAssetTypeCommand {
            // The caller's key becomes the parent key, which places the new type beneath the type
            // the command was started on.
            CreateAssetTypeCommand command;
            *command.mutable_parentassettypeobjectkey() = key.objectKey();
            command.set_assettypedescription("New Type");
            return command;
        },
        .prepareCommand = prepare,
        .sendCommand = [](FormState, CreateAssetTypeCommand command) {
            // This lambda hands back the client's task without waiting for it, so its own
            // parameter is gone before the call finishes; the inner lambda therefore captures the
            // command by copy.
            return api::currentApiClient().call(
                [command](const api::Api &api) { return api.assetType().createAssetType(command); });
        },
        .icon = {.imageAsset = "images/icons/inspection.png"},
        .commandAvailable =
            [](const CallerParameters &) { return api::equalOrNewerThanApiVersion("4.3.7") && api::canEditKnowledge(); },
    });
}

} // namespace commands
