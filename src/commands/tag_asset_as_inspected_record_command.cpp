/*
 * Builds the two commands that record one inspection on the open asset or on the selected ones.
 * Both share one spec and differ in where the asset ids come from and when the command is offered.
 * The command message is filled first, then prepare shows it in a dialog; the dialog's submit goes
 * to submitTagging, which closes the dialog, calls the send it was given and reports the outcome.
 * sendTagging makes the network call, or does nothing while offline. Inspector and organisation
 * come from session values, the date from the clock.
 */
#include "commands/tag_asset_as_inspected_record_command.h"

#include "commands/caller_rules.h"
#include "commands/command_dependencies.h"
#include "commands/command_store.h"
#include "commands/creation_support.h"
#include "commands/record_command_spec.h"

#include "api/asset_service_client.h"
#include "api/helpers/command_helpers.h"
#include "api/helpers/info_notification.h"
#include "api/signin/current_api_client.h"
#include "record/offline_data.h"
#include "record/tag_as_inspected_result_stream.h"

#include "meta/keys/object_key.h"
#include "meta/metadata/form_attribute.h"
#include "meta/runtime/clock.h"
#include "meta/settings/session_value.h"
#include "meta/settings/unknown_error_notification.h"
#include "meta/values/date_format.h"

#include "miravolt_software/api_v4/asset.pb.h"

#include <google/protobuf/empty.pb.h>
#include <google/protobuf/wrappers.pb.h>

#include <QPointer>

namespace commands {

namespace tag_as_inspected {

using miravolt_api::TagAsInspectedCommand;
using google::protobuf::Empty;

constexpr auto caption = "Tag as Inspected";

// Material "sell", the price tag.
record::RecordCommandIcon priceTagIcon()
{
    return {.glyph = meta::Icon{.glyph = meta::IconGlyph{.codePoint = 0xF05B, .fontFamily = "MaterialIcons"}, .size = 18}};
}

bool isAsset(const CallerParameters &caller)
{
    return caller.recordKey.objectKey().objecttype() == miravolt_api::ObjectType_Asset;
}

// The order of the tests matters: a new asset while offline is accepted before its record is
// looked at for disposal or permission. For other assets, disposal rules the command out even when
// the user may edit. After that either right is enough, edit permission on the object or on the
// field "ActionPermission".
bool singleAvailable(const CallerParameters &caller)
{
    if (!isAsset(caller))
        return false;
    // A new asset made offline: nothing of it can be tested yet.
    if (meta::isNewItem(caller.recordKey.objectKey()) && record::offlineModeActive())
        return true;
    if (creation::isDisposed(caller.record))
        return false;
    return api::hasObjectEditPermission(caller.record) || fieldIsEditPermission(caller.record, "ActionPermission");
}

bool multipleEnabled(const CallerParameters &caller)
{
    // An empty selection disables the command, so that createMultiple is not started without ids.
    return !meta::getSelectedIds(caller.recordKey.objectKey()).empty();
}

// The inspection of now by the inspector and organisation of the session, on `ids`.
TagAsInspectedCommand tagging(const std::vector<std::int64_t> &ids)
{
    // Type and notes stay unset here, since the user fills them in on the form. The ids {4, 7}
    // give two assetids under one shared inspection.
    TagAsInspectedCommand command;
    // The message holds 32-bit ids, so an id has to fit that range before the cast.
    for (const std::int64_t id : ids)
        command.add_assetids(static_cast<std::int32_t>(id));
    miravolt_api::InspectionRecord &inspection = *command.mutable_inspection();
    // A session without a stored inspector leaves the field unset instead of writing an empty
    // text; the organisation below is treated the same way.
    if (const std::optional<std::string> inspector = meta::lastEnteredInspector().value())
        inspection.set_inspector(*inspector);
    if (const std::optional<std::string> organisation = meta::lastEnteredInspectorOrganisation().value())
        inspection.set_inspectororganisation(*organisation);
    *inspection.mutable_inspectiondate() = meta::dateTimeToTimestamp(meta::clock().now());
    return command;
}

TagAsInspectedCommand createSingle(const meta::RecordKey &key, const CallerParameters &)
{
    return tagging({key.objectKey().int32value()});
}

TagAsInspectedCommand createMultiple(const meta::RecordKey &key, const CallerParameters &)
{
    // The selection is read when the command is created; selecting other assets afterwards does
    // not change this message.
    return tagging(meta::getSelectedIds(key.objectKey()));
}

// Only shows the form. The send is passed on to the page and runs from its submit, so the end of
// this task does not mean that anything was sent.
QCoro::Task<void> prepare(QObject *context, FormState form, SendFunction send)
{
    const QPointer<QObject> guarded = context;
    QCoro::Task<void> shown = CommandDependencies::current().showCommandPageInDialog(
        guarded.data(), commandPage(std::move(form), std::move(send), guarded.data()),
        CommandPageDialog{.barrierDismissible = false, .widthFraction = 0.4, .heightFraction = 0.6});
    co_await std::move(shown);
}

QCoro::Task<meta::Result<Empty>> sendTagging(FormState, TagAsInspectedCommand command)
{
    // Offline nothing is sent: the recording send keeps the working copy in the stash, which
    // the sync sends once the network is back.
    if (record::offlineModeActive())
        co_return meta::Result<Empty>::empty();
    // The lambda holds its own copy of the command, so the request does not depend on a local of
    // this coroutine.
    QCoro::Task<meta::Result<google::protobuf::Int32Value>> call = api::currentApiClient().call(
        [command](const api::Api &api) { return api.asset().tagAsInspected(command); });
    // The Int32Value of the answer is dropped: the caller learns of success or gets the error,
    // nothing more.
    const meta::Result<google::protobuf::Int32Value> result = co_await std::move(call);
    if (result.isFailure())
        co_return meta::Result<Empty>(result.error());
    co_return meta::Result<Empty>::empty();
}

// The send is copied into the page's own field and into onSubmit, because submitTagging needs it
// long after this function has returned.
std::shared_ptr<const CommandForRecordModelPage> commandPage(FormState form, SendFunction send, QObject *context)
{
    return std::make_shared<const CommandForRecordModelPage>(CommandForRecordModelPage::Fields{
        .title = caption,
        .model = std::move(form),
        .buildRecordModel = [](const meta::RecordKey &key, meta::MessagePtr command) -> std::unique_ptr<record::RecordModel> {
            return std::make_unique<TagAsInspectedRecordModel>(key, std::move(command));
        },
        .send = send,
        .context = context,
        .onSubmit = [send](QObject *pageContext, FormState updated) {
            // Started, not awaited: the submit reports its own outcome.
            static_cast<void>(submitTagging(pageContext, std::move(updated), send));
        },
    });
}

QCoro::Task<void> submitTagging(QObject *context, FormState form, SendFunction send)
{
    // Closing comes first, so the dialog does not stay open during the call. The context is not
    // touched after this, as the pop may end its life. Without a popRoute the step is skipped.
    if (const auto &pop = CommandDependencies::current().popRoute)
        pop(context);
    // Key and count are taken before the form is moved into the send; `command` points into the
    // message held by the form and must not be read afterwards.
    const meta::RecordKey key = form.recordKey();
    const auto *command = dynamic_cast<const TagAsInspectedCommand *>(form.command().get());
    // One id leads to "Asset has", three lead to "Assets have". A message of another type counts
    // as 0 and takes the plural.
    const int count = command ? command->assetids_size() : 0;
    QCoro::Task<SendResult> sending = send(std::move(form));
    const SendResult result = co_await std::move(sending);
    // Returning from this branch skips clearRecordState, so the type and notes the user entered
    // are not cleared after a failed send.
    if (result.isFailure()) {
        record::tagAsInspectedResultStream().add(false);
        meta::sendNotification(meta::UnknownErrorNotification::of(result.error()));
        co_return;
    }
    record::tagAsInspectedResultStream().add(true);
    api::sendInfoNotification({QString::fromLatin1(count == 1 ? "Asset has" : "Assets have") +
                               QStringLiteral(" been marked as inspected!")});
    // Offline the tagging was not sent: its record stays in the stash until the sync sends it.
    if (!record::offlineModeActive())
        co_await commandStore().clearRecordState(key);
}

// createAtOnce and the availability tests are left for the two factories to set on the returned
// spec.
RecordCommandSpec<TagAsInspectedCommand, Empty> spec(std::string id)
{
    return RecordCommandSpec<TagAsInspectedCommand, Empty>{
        .caption = caption,
        .objectTypes = {miravolt_api::ObjectType_Asset},
        .id = std::move(id),
        .prepareCommand = prepare,
        .sendCommand = sendTagging,
        .icon = priceTagIcon(),
    };
}

} // namespace tag_as_inspected

// The three read-only rows show what tagging() put into the inspection; type and notes are the two
// the user can edit. The names are paths into the command message, so they have to follow its
// fields.
TagAsInspectedRecordModel::TagAsInspectedRecordModel(meta::RecordKey key, meta::MessagePtr command)
    : InlineCommandRecordModel(
          std::move(key), std::move(command),
          Attributes{
              meta::FormAttribute::makeInline("Inspection.Inspector", miravolt_api::ValueType_String, "Inspector",
                                              {.readOnly = true}),
              meta::FormAttribute::makeInline("Inspection.InspectionDate", miravolt_api::ValueType_DateTime,
                                              "Inspection Date", {.readOnly = true}),
              meta::FormAttribute::makeInline("Inspection.InspectorOrganisation", miravolt_api::ValueType_String,
                                              "Organisation", {.readOnly = true}),
              meta::FormAttribute::makeInline("Inspection.InspectionType", miravolt_api::ValueType_Code, "Inspection Type",
                                              {.parameter = "InspectionType",
                                               .parameterType = miravolt_api::ObjectAttributeParameterType_CodeListName}),
              meta::FormAttribute::makeInline("Inspection.InspectionNotes", miravolt_api::ValueType_String, "Notes")},
          " ")
{
}

RecordCommandPtr newTagAssetAsInspectedRecordCommand()
{
    using namespace tag_as_inspected;
    auto single = spec("tag_asset_as_inspected");
    single.createAtOnce = createSingle;
    single.commandAvailable = singleAvailable;
    return makeRecordCommand(std::move(single));
}

RecordCommandPtr newTagAssetAsInspectedRecordCommandForMultipleSelection()
{
    using namespace tag_as_inspected;
    auto multiple = spec("tag_asset_as_inspected_for_multiple");
    multiple.createAtOnce = createMultiple;
    // The type alone decides whether the command is offered; the selection only decides whether it
    // is enabled.
    multiple.commandAvailable = isAsset;
    multiple.commandEnabled = multipleEnabled;
    multiple.commandSupportsMultipleSelection = commandAlwaysMatches;
    return makeRecordCommand(std::move(multiple));
}

} // namespace commands
