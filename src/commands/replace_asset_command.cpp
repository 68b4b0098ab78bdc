// "Replace": a valuation asset reused under a new type, or replaced by another asset; once the
// server answers with an asset, that asset's page opens.
#include "commands/asset_lifecycle_commands.h"

#include "commands/asset_lifecycle_dialogs.h"
#include "commands/caller_rules.h"
#include "commands/command_dependencies.h"
#include "commands/record_command_spec.h"

#include "api/asset_service_client.h"
#include "api/session/version_gates.h"
#include "api/signin/current_api_client.h"
#include "meta/values/font_style_extensions.h"
#include "meta/values/key_value.h"
#include "record/header_service.h"
#include "record/record_value_reading.h"

#include "miravolt_software/api_v4/asset.pb.h"
#include "miravolt_software/api_v4/shared_types.pb.h"

#include <google/protobuf/wrappers.pb.h>

#include <QPointer>


namespace commands {

namespace {

using miravolt_api::ReplaceAssetCommand;

// "TypeID" names a type: a key, or a plain id, above 0.
bool hasType(const meta::Record &record)
{
    // When the field holds a key, the key alone decides: one without a value, or with an id of 0,
    // answers false and the plain id below is not tried.
    if (const auto *key = dynamic_cast<const meta::KeyValue *>(record.currentValue("TypeID").get()))
        return key->value() && key->value()->int32value() > 0;
    // A missing id counts as 0, so it fails in the same way as an id of 0, while an id of 12
    // passes.
    return record::looseObjectId(record["TypeID"]).value_or(0) > 0;
}

bool replaceAvailable(const CallerParameters &caller)
{
    // The server version and the object type are tested first, so the record's fields are read
    // only for an asset on a server that knows the call.
    if (!api::equalOrNewerThanApiVersion("4.3.4"))
        return false;
    if (caller.recordKey.objectKey().objecttype() != miravolt_api::ObjectType_Asset)
        return false;
    // The status must be exactly "Existing"; a record without a status text yields an empty
    // optional, which does not match.
    return hasType(caller.record) && asset_lifecycle::mayChangeValuation(caller) &&
           fieldText(caller.record, "Status") == std::optional<std::string>("Existing");
}

// Fetches the asset's header for its name, then shows the dialog on a copy of the form's command.
// The form and the send function are taken by value, so they live in the coroutine across both
// waits.
QCoro::Task<void> prepareReplace(QObject *context, FormState form, SendFunction send)
{
    // The fetch suspends, and the context may be destroyed meanwhile; the guarded pointer then
    // turns null, where a raw one would dangle.
    const QPointer<QObject> guarded(context);
    QCoro::Task<std::optional<miravolt_api::ObjectHeader>> fetching =
        record::fetchHeader(miravolt_api::ObjectType_Asset, form.recordKey().objectKey().int32value(), true);
    const std::optional<miravolt_api::ObjectHeader> header = co_await std::move(fetching);
    ReplaceAssetDialogRequest request;
    request.command = std::make_shared<ReplaceAssetCommand>(commandOf<ReplaceAssetCommand>(form));
    // The name is only shown, so a header that could not be had leaves it empty and the dialog
    // still opens.
    request.existingAssetName = header ? QString::fromStdString(header->objectname()) : QString();
    // The handler keeps its own copies of the form and the send function and does not wait for the
    // sending. The edited command is put into the form first, so that the edit is sent and not the
    // command the dialog started with.
    request.confirm = [guarded, form, send](const ReplaceAssetCommand &edited) {
        static_cast<void>(asset_lifecycle::sendThenOpen(
            guarded, form.update(std::make_shared<const ReplaceAssetCommand>(edited)), send, "Asset"));
    };
    QCoro::Task<void> shown = CommandDependencies::current().replaceAssetDialog(guarded.data(), std::move(request));
    co_await std::move(shown);
}

} // namespace

RecordCommandPtr replaceAssetRecordCommand()
{
    return makeRecordCommand(RecordCommandSpec<ReplaceAssetCommand, google::protobuf::Int32Value>{
        .caption = "Replace",
        .objectTypes = {miravolt_api::ObjectType_Asset},
        .id = "replace_asset",
        .createAtOnce = [](const meta::RecordKey &, const CallerParameters &caller) -> ReplaceAssetCommand {
            // Only the asset to be replaced is known at this point; the other choices come with
            // the edited command from the dialog.
            ReplaceAssetCommand command;
            *command.mutable_originalassetobjectkey() = caller.recordKey.objectKey();
            return command;
        },
        .prepareCommand = prepareReplace,
        .sendCommand = [](FormState, ReplaceAssetCommand command) {
            // The command is captured by copy because the parameter ends as soon as this function
            // returns.
            return api::currentApiClient().call(
                [command](const api::Api &api) { return api.asset().replaceAsset(command); });
        },
        .icon = {.glyph = meta::Icon{.glyph = meta::IconGlyph{.codePoint = 0xE580,
                                                              .fontFamily = std::string(meta::defaultFontFamily),
                                                              .fontPackage = std::string(meta::defaultFontPackage)},
                                     .size = 15}},
        .commandAvailable = replaceAvailable,
    });
}

} // namespace commands
