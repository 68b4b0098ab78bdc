// "Split": one valuation asset divided into two. The dialog balances the two new measurements;
// "Split" sends them and, once the server has made the new asset, opens its page.
#include "commands/asset_lifecycle_commands.h"

#include "commands/asset_lifecycle_dialogs.h"
#include "commands/caller_rules.h"
#include "commands/command_dependencies.h"
#include "commands/record_command_spec.h"

#include "api/asset_service_client.h"
#include "api/session/version_gates.h"
#include "api/signin/current_api_client.h"
#include "meta/json/message_json.h"
#include "meta/values/font_style_extensions.h"
#include "record/header_service.h"

#include "miravolt_software/api_v4/asset.pb.h"
#include "miravolt_software/api_v4/shared_types.pb.h"

#include <google/protobuf/wrappers.pb.h>

#include <QPointer>

namespace commands {

namespace {

using miravolt_api::SplitAssetCommand;

// The conditions for offering "Split"; each failed one ends the check.
bool splitAvailable(const CallerParameters &caller)
{
    if (!api::equalOrNewerThanApiVersion("4.3.4"))
        return false;
    // From 4.3.7 on, a record with a raw source is enough, whatever its date; on 4.3.4 to 4.3.6
    // the LastTranDate field itself must be filled. createSplit looks in the same two places.
    const bool dateKnown = api::equalOrNewerThanApiVersion("4.3.7") ? caller.record.rawSource().has_value()
                                                                     : !fieldIsNull(caller.record, "LastTranDate");
    if (!dateKnown)
        return false;
    // There must be something to divide: a missing measurement, 0 and -2 are refused, 0.5 passes.
    const std::optional<double> measurement = asset_lifecycle::numberField(caller.record, "Measurement");
    if (!measurement || *measurement <= 0)
        return false;
    if (caller.recordKey.objectKey().objecttype() != miravolt_api::ObjectType_Asset)
        return false;
    // A record without a status fails as well, since an empty optional does not equal a filled
    // one.
    return asset_lifecycle::mayChangeValuation(caller) &&
           fieldText(caller.record, "Status") == std::optional<std::string>("Existing");
}

// Prefills the command with the last transaction date and the asset's whole measurement. Each
// value comes from the raw source when it is set there, else from the record's own field; with
// neither it stays unset.
SplitAssetCommand createSplit(const meta::RecordKey &, const CallerParameters &caller)
{
    miravolt_api::AssetEntity entity;
    const std::string source = caller.record.rawSource().value_or(std::string());
    // An empty text is not JSON, so it is not parsed; the entity then has nothing set and both
    // values fall back to the record's fields.
    if (!source.empty())
        meta::mergeMessageFromJsonText(source, entity);
    SplitAssetCommand command;
    *command.mutable_assetobjectkey() = caller.recordKey.objectKey();
    // An older server's record carries no raw source: its own fields stand in.
    if (entity.record().has_lasttrandate())
        *command.mutable_lasttrandate() = entity.record().lasttrandate();
    else if (const auto date = asset_lifecycle::timeField(caller.record, "LastTranDate"))
        *command.mutable_lasttrandate() = *date;
    // Tests whether the measurement is present, not its size: a 0 in the raw source is taken and
    // does not fall back to the field.
    if (entity.record().has_measurement())
        *command.mutable_newmeasurementforcurrentasset() = entity.record().measurement();
    else if (const auto measurement = asset_lifecycle::numberField(caller.record, "Measurement"))
        command.mutable_newmeasurementforcurrentasset()->set_value(*measurement);
    command.mutable_comments();
    return command;
}

// Fetches the asset's header, then shows the dialog. Nothing is sent from here directly: the send
// step is reached only through the request's `confirm`.
QCoro::Task<void> prepareSplit(QObject *context, FormState form, SendFunction send)
{
    // The context may be destroyed while the header is fetched; the dialog is then given null
    // instead of a dangling pointer.
    const QPointer<QObject> guarded(context);
    // Held by a shared pointer because the dialog's request takes the same command object and may
    // outlive this coroutine.
    auto command = std::make_shared<SplitAssetCommand>(commandOf<SplitAssetCommand>(form));
    QCoro::Task<std::optional<miravolt_api::ObjectHeader>> fetching =
        record::fetchHeader(miravolt_api::ObjectType_Asset, form.recordKey().objectKey().int32value());
    const std::optional<miravolt_api::ObjectHeader> header = co_await std::move(fetching);
    SplitAssetDialogRequest request;
    request.command = command;
    // A failed fetch or a header without a type key leaves the asset type null, and the dialog is
    // shown all the same.
    if (header && header->has_typekey())
        request.assetType = std::make_shared<const miravolt_api::ObjectKey>(header->typekey());
    // Taken before the dialog is shown, so it keeps the measurement from before the split: with
    // 120 prefilled it is 120, whatever is later written to the command. An unset measurement
    // reads as 0.
    request.currentMeasurement = command->newmeasurementforcurrentasset().value();
    // Captures copies of the form and the send step, so it can be called after this coroutine has
    // ended. The edited command replaces the prefilled one in the form; the task is started and
    // not awaited, so the dialog does not wait for the server.
    request.confirm = [guarded, form, send](const SplitAssetCommand &edited) {
        static_cast<void>(asset_lifecycle::sendThenOpen(
            guarded, form.update(std::make_shared<const SplitAssetCommand>(edited)), send, "New Asset"));
    };
    QCoro::Task<void> shown = CommandDependencies::current().splitAssetDialog(guarded.data(), std::move(request));
    co_await std::move(shown);
}

} // namespace

RecordCommandPtr splitAssetRecordCommand()
{
    return makeRecordCommand(RecordCommandSpec<SplitAssetCommand, google::protobuf::Int32Value>{
        .caption = "Split",
        .objectTypes = {miravolt_api::ObjectType_Asset},
        .id = "split_asset",
        .createAtOnce = createSplit,
        .prepareCommand = prepareSplit,
        .sendCommand = [](FormState, SplitAssetCommand command) {
            return api::currentApiClient().call([command](const api::Api &api) { return api.asset().splitAsset(command); });
        },
        .icon = {.glyph = meta::Icon{.glyph = meta::IconGlyph{.codePoint = 0xF6F1,
                                                              .fontFamily = std::string(meta::defaultFontFamily),
                                                              .fontPackage = std::string(meta::defaultFontPackage)},
                                     .size = 15}},
        .commandAvailable = splitAvailable,
    });
}

} // namespace commands
