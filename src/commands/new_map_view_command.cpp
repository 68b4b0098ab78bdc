// New Map View: a map view named in the command's own small form, in a dialog of the screen's
// width and 0.8 of its height; once made, the map-view filters are reloaded and the new map
// view opens.
#include "commands/command_dependencies.h"
#include "commands/command_for_record_model_page.h"
#include "commands/command_store.h"
#include "commands/creation_commands.h"
#include "commands/inline_command_record_model.h"
#include "commands/map_view_filters_request.h"
#include "commands/record_command_spec.h"

#include "api/map_view_service_client.h"
#include "api/signin/current_api_client.h"
#include "api/view_service_client.h"
#include "record/record_model.h"

#include "meta/keys/object_key.h"
#include "meta/metadata/form_attribute.h"
#include "meta/records/record.h"
#include "meta/records/record_controller.h"
#include "meta/runtime/provider.h"
#include "meta/values/loose_value.h"

#include "miravolt_software/api_v4/map_view.pb.h"
#include "miravolt_software/api_v4/shared_types.pb.h"

#include <QObject>
#include <QPointer>

namespace commands {

namespace new_map_view_detail {

using miravolt_api::ChangeSetResult;
using miravolt_api::MapViewRecord;
using miravolt_api::MapViewRecordChangeSet;

constexpr auto caption = "New Map View";

// The owner of the last caller, sent as the change set's user.
std::string &owner()
{
    // One string for the whole process: create overwrites it on each run and sendMapView reads it
    // when sending. It exists because the form's message, MapViewRecord, is not used to carry the
    // owner.
    static std::string text;
    return text;
}

// The form of the new map view: its name and its user views.
std::unique_ptr<record::RecordModel> newMapViewModel(const meta::RecordKey &key, meta::MessagePtr command)
{
    using meta::FormAttribute;
    // The paths are field names of MapViewRecord, the same two that sendMapView lists as changes,
    // so a field added here has to be added there too. The name is required, the user views are
    // not.
    return std::make_unique<InlineCommandRecordModel>(
        key, std::move(command),
        InlineCommandRecordModel::Attributes{
            FormAttribute::makeInline("Name", miravolt_api::ValueType_String, "Map View Name", {.required = true}),
            FormAttribute::makeInline("Filters", miravolt_api::ValueType_Unknown, "User Views",
                                      {.dataType = "GeneratedMessage",
                                       .inputType = "multiline",
                                       .objectType = miravolt_api::ObjectType_MapView})},
        " ");
}

// After a successful send: the dialog closes, the remembered controller refreshes, the command
// record and its recent item go, the map-view filters are reloaded and the new map view opens.
QCoro::Task<void> submitted(QPointer<QObject> page, QPointer<QObject> caller, QPointer<QObject> controllerObject,
                            meta::RecordController *controller, FormState form, SendFunction send)
{
    // The form is passed as a copy because its record key is needed again below to clear the
    // command record.
    QCoro::Task<SendResult> sending = send(form);
    const SendResult result = co_await std::move(sending);
    // A failure keeps the dialog open with what was typed; the recording send has posted it.
    if (result.isFailure() || !result.value() || !*result.value())
        co_return;
    // The answer has to be the ChangeSetResult that sendMapView builds. Anything else ends here,
    // with the dialog still open.
    const auto *answer = dynamic_cast<const ChangeSetResult *>(result.value()->get());
    if (!answer)
        co_return;
    const std::int32_t id = answer->objectkey().int32value();
    const CommandDependencies &dependencies = CommandDependencies::current();
    dependencies.closeNavigation(page.data());
    // The raw controller pointer cannot show that its object is gone, so the QPointer to the same
    // object is tested first. A controller destroyed during the send is skipped.
    if (controllerObject && controller)
        controller->refresh();
    QCoro::Task<void> clearing = commandStore().clearRecordState(form.recordKey());
    co_await std::move(clearing);
    commandStore().forgetPinned(form.recordKey());
    // The clearing goes to the same key that mapViewFiltersRequest uses and is awaited before the
    // new request starts, so the reload does not overlap with it.
    QCoro::Task<void> forgetting = meta::clearFutureValue.dispatch(std::string(mapViewFiltersKey)).wait();
    co_await std::move(forgetting);
    QCoro::Task<meta::FutureValueStatePtr<std::vector<miravolt_api::Filter>>> reloading =
        mapViewFiltersRequest().nextState();
    // Awaited so that the reload has finished before the map view opens. Its outcome is not
    // examined, so an error state does not keep the new map view from opening.
    co_await std::move(reloading);
    // Shown from the caller's screen, because the dialog's own page was closed above.
    QCoro::Task<void> opening = dependencies.showMapView(caller.data(), id);
    co_await std::move(opening);
}

// Returns an empty record for the form to fill and notes the caller's owner on the side. An owner
// that is missing or not a string is stored as empty text, so the value of an earlier run does not
// linger.
MapViewRecord create(const meta::RecordKey &, const CallerParameters &caller)
{
    const meta::LooseValue value = caller.record["owner"];
    const auto *text = std::get_if<std::string>(&value);
    owner() = text ? *text : std::string();
    return MapViewRecord();
}

// Collects what the submit will need later, then shows the form. The controller is looked up now,
// from the context the command was started in, so that it can be refreshed after the dialog has
// closed.
QCoro::Task<void> prepare(QObject *context, FormState form, SendFunction send)
{
    const QPointer<QObject> caller = context;
    meta::RecordController *controller = context ? meta::find<meta::RecordController>(context) : nullptr;
    // The controller is found through its interface, which has no lifetime tracking, so it is cast
    // to QObject for the guard. With no controller the cast yields null and the refresh is
    // skipped.
    const QPointer<QObject> controllerObject = dynamic_cast<QObject *>(controller);
    CommandForRecordModelPage::Fields fields{
        .title = caption,
        .model = form,
        .buildRecordModel = newMapViewModel,
        .send = send,
        .context = context,
        .onSubmit =
            [caller, controllerObject, controller, send](QObject *page, FormState updated) {
                // The submit callback is not a coroutine, so the task is started and let go; a
                // QCoro task runs on after its handle is dropped. The arguments are passed by
                // value and live in the coroutine's own frame, independent of this lambda.
                static_cast<void>(submitted(page, caller, controllerObject, controller, std::move(updated), send));
            },
    };
    const auto page = std::make_shared<const CommandForRecordModelPage>(std::move(fields));
    // Unlike a dialog that a tap outside dismisses, this one stays until it is closed on purpose,
    // which protects a half-typed name.
    QCoro::Task<void> shown = CommandDependencies::current().showCommandPageInDialog(
        caller.data(), page, CommandPageDialog{.barrierDismissible = false, .widthFraction = 1, .heightFraction = 0.8});
    co_await std::move(shown);
}

// Wraps the record in a change set and translates the service's plain integer answer into a
// ChangeSetResult, the type submitted looks for.
QCoro::Task<meta::Result<ChangeSetResult>> sendMapView(FormState form, MapViewRecord command)
{
    MapViewRecordChangeSet changeSet;
    changeSet.set_mapviewid(form.recordKey().objectKey().int32value());
    // Both fields are listed whether or not the user filled them in, so empty user views are also
    // sent as a change.
    changeSet.add_changes("Name");
    changeSet.add_changes("Filters");
    *changeSet.mutable_updated() = std::move(command);
    changeSet.set_usr(owner());
    // Called for its effect: it makes the original part present as an empty message. Without the
    // call the field would be absent from what is sent.
    changeSet.mutable_original();
    QCoro::Task<meta::Result<google::protobuf::Int32Value>> call = api::currentApiClient().call(
        [changeSet](const api::Api &api) { return api.mapView().createMapView(changeSet); });
    const meta::Result<google::protobuf::Int32Value> created = co_await std::move(call);
    // The error is carried over unchanged into the other result type, so submitted sees the
    // failure and leaves the dialog open.
    if (created.isFailure())
        co_return created.castError<ChangeSetResult>();
    // The key is built from the returned id: an answer of 42 becomes the map view key with id 42,
    // and a success without a value gives id 0. The accepted flag is set here and does not come
    // from the service.
    ChangeSetResult result;
    *result.mutable_objectkey() =
        meta::objectKeyFor(miravolt_api::ObjectType_MapView, {.id = created.value() ? created.value()->value() : 0});
    result.set_accepted(true);
    co_return meta::Result<ChangeSetResult>::success(std::move(result));
}

} // namespace new_map_view_detail

// Describes how the filters of the "MapViews" context are loaded under mapViewFiltersKey. The
// loader ignores the earlier value it is offered and asks the service each time it runs.
meta::FutureValue<std::vector<miravolt_api::Filter>> mapViewFiltersRequest()
{
    return meta::FutureValue<std::vector<miravolt_api::Filter>>(
        mapViewFiltersKey, [](std::optional<std::vector<miravolt_api::Filter>>) -> QCoro::Task<meta::Result<std::vector<miravolt_api::Filter>>> {
            miravolt_api::ListFiltersQuery query;
            query.set_context("MapViews");
            QCoro::Task<meta::Result<miravolt_api::ListFiltersResult>> call = api::currentApiClient().call(
                [query](const api::Api &api) { return api.view().listFilters(query); });
            const meta::Result<miravolt_api::ListFiltersResult> answer = co_await std::move(call);
            if (answer.isFailure())
                co_return answer.castError<std::vector<miravolt_api::Filter>>();
            std::vector<miravolt_api::Filter> filters;
            // A successful answer without a value counts as an empty list, not as an error; an
            // actual failure has already been returned above.
            if (answer.value())
                filters.assign(answer.value()->filters().begin(), answer.value()->filters().end());
            co_return meta::Result<std::vector<miravolt_api::Filter>>::success(std::move(filters));
        });
}

RecordCommandPtr newMapViewRecordCommand()
{
    using namespace new_map_view_detail;
    return makeRecordCommand(RecordCommandSpec<MapViewRecord, ChangeSetResult>{
        .caption = caption,
        .objectTypes = {miravolt_api::ObjectType_MapView},
        .id = "new_map_view",
        .createAtOnce = create,
        .prepareCommand = prepare,
        .sendCommand = sendMapView,
        .icon = {.materialName = "add"},
    });
}

} // namespace commands
