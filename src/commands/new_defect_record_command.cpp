/*
 * Builds two commands that create a defect, one for an asset and one for an asset inspection, on a
 * shared path. The prepare step first asks for the standard defect and writes the choice into a
 * copy of the command. It then either sends the updated form and opens the created defect by its
 * id, or, while offline, builds the defect entity locally and opens that. The parents differ in
 * command message, key fields and service call, which the two factory functions supply as lambdas.
 * The choice has to be in the form before sending or building, because both read it from there.
 */
#include "commands/new_defect_record_command.h"

#include "commands/command_dependencies.h"
#include "commands/command_store.h"
#include "commands/creation_dependencies.h"
#include "commands/creation_support.h"
#include "commands/record_command_spec.h"

#include "api/asset_inspection_service_client.h"
#include "api/asset_service_client.h"
#include "record/offline_data.h"
#include "api/session/version_gates.h"
#include "meta/keys/object_key.h"
#include "query/named_queries.h"
#include "record/command_state.h"

#include "miravolt_software/api_v4/asset.pb.h"
#include "miravolt_software/api_v4/asset_inspection.pb.h"
#include "miravolt_software/api_v4/shared_types.pb.h"
#include "miravolt_software/api_v4/view.pb.h"

#include <QPointer>
#include <QString>

#include <memory>
#include <stdexcept>

namespace commands {

namespace {

using google::protobuf::Int32Value;
using miravolt_api::DefectEntity;
using miravolt_api::ObjectKey;
using namespace creation;

using AssetCommand = miravolt_api::CreateDefectForAssetCommand;
using InspectionCommand = miravolt_api::CreateDefectForAssetInspectionCommand;


// The raw source of each defect run's caller, kept with the run.
std::optional<std::string> keptRawSource(const meta::RecordKey &commandKey)
{
    // The caller is looked up by the key of the command run, not by the key of the parent. No kept
    // caller gives no source, which createNewDefectForOffline turns into an empty text.
    const std::optional<meta::Record> caller = keptCaller(commandKey);
    if (!caller)
        return std::nullopt;
    return caller->rawSource();
}

// The question of the default standard action of the chosen standard defect.
QCoro::Task<bool> askToCreateDefaultStandardAction(QObject *context, std::string name, std::string noteMessage = {})
{
    // The answer is shared with the button callbacks, which run while this coroutine is suspended.
    // It starts as false, so a dialog closed without pressing a button counts as NO.
    auto answer = std::make_shared<bool>(false);
    MessageDialogRequest question{.message = "Would you like to create a default Standard Action '" + name +
                                             "' for this defect?" + noteMessage};
    question.actions = {{"NO", [answer] { *answer = false; }}, {"YES", [answer] { *answer = true; }}};
    QCoro::Task<void> asking = CommandDependencies::current().displayOptions(context, std::move(question));
    co_await std::move(asking);
    co_return *answer;
}

// Finds the standard action linked to the standard defect and asks whether to create it, with a
// note that it can be seen and edited once online. Returns false without asking when there is no
// link, when the linked id is 0, or when no header for the action is found, since the question
// needs the action's name.
QCoro::Task<bool> checkHasStandardActionForStandardDefectForOffline(QObject *context, ObjectKey standardDefect)
{
    // The screen may be destroyed during the two lookups below. The QPointer then yields null
    // instead of a dangling pointer when the question is shown.
    const QPointer<QObject> screen(context);
    QCoro::Task<std::optional<std::int32_t>> linking = deps().linkedStandardAction(standardDefect);
    const std::optional<std::int32_t> linked = co_await std::move(linking);
    if (!linked || *linked == 0)
        co_return false;
    QCoro::Task<std::optional<miravolt_api::ObjectHeader>> reading =
        deps().fetchHeader(miravolt_api::ObjectType_StandardAction, *linked);
    const std::optional<miravolt_api::ObjectHeader> header = co_await std::move(reading);
    if (!header)
        co_return false;
    QCoro::Task<bool> asking = askToCreateDefaultStandardAction(
        screen.data(), header->objectname(), "\n\n You can able to see and edit this action once you get online.");
    co_return co_await std::move(asking);
}

// The standard defect of the parent, and whether to create its default standard action.
template <typename Command>
QCoro::Task<bool> standardDefectStep(QObject *context, Command &command, ObjectKey parent,
                                std::function<void(Command &, bool)> setCreateDefault)
{
    // The return value tells the caller whether to go on, not whether an action is to be created;
    // that answer goes through setCreateDefault. False means the user left the selector without
    // choosing, and the whole command stops.
    const QPointer<QObject> screen(context);
    std::optional<query::ContextQuery> query;
    // The query depends on the parent's type. Anything that is not an asset is treated as an asset
    // inspection, so a third parent type would need its own branch here.
    if (parent.objecttype() == miravolt_api::ObjectType_Asset) {
        QCoro::Task<std::optional<query::ContextQuery>> querying = query::contextQueryForStandardDefectGivenAsset(parent);
        query = co_await std::move(querying);
    } else {
        QCoro::Task<std::optional<query::ContextQuery>> querying =
            query::contextQueryForStandardDefectGivenAssetInspection(parent);
        query = co_await std::move(querying);
    }
    // Without a query there is nothing to choose from. The command still goes on, with its
    // standard defect left as it was.
    if (!query)
        co_return true;
    // Filled by the row callback and read after the selector returns. Shared ownership keeps it
    // valid for the callback even if that outlives this coroutine.
    auto remembered = std::make_shared<std::optional<std::int32_t>>();
    ObjectSelectorRequest request{.query = std::move(*query)};
    request.titleType = miravolt_api::ObjectType_StandardDefect;
    // The selector returns just the key of the chosen defect, so the linked standard action is
    // picked out of the row here. The column is found by its alias, and its own index, not its
    // place in the loop, gives the cell to read.
    request.onRowSelected = [remembered](const miravolt_api::RecordSet &recordSet, int row) {
        // Clears what an earlier selection left behind. Otherwise choosing a row with an action
        // and then one without would still offer the first row's action.
        remembered->reset();
        for (const miravolt_api::RecordColumn &column : recordSet.columns()) {
            if (column.alias() != "__StandardActionID")
                continue;
            // Both the row and the column index are checked against the actual sizes before the
            // cell is read. A row or index out of range leaves nothing remembered, so the online
            // path asks no question.
            if (row < 0 || row >= recordSet.rows_size() || column.index() < 0 ||
                column.index() >= recordSet.rows(row).columns_size())
                return;
            const std::int32_t id = recordSet.rows(row).columns(column.index()).int32value();
            // Ids start at 1 here: a cell holding 0, which is also what an unset protobuf integer
            // reads as, means no linked action, while a cell holding 7 is remembered as 7.
            if (id >= 1)
                *remembered = id;
            return;
        }
    };
    QCoro::Task<std::optional<ObjectKey>> selecting = deps().selectObject(context, std::move(request));
    const std::optional<ObjectKey> chosen = co_await std::move(selecting);
    if (!chosen)
        co_return false;
    *command.mutable_stddefectid() = int32(chosen->int32value());
    // Offline the link is looked up through the dependencies and the remembered row value is not
    // used. Online the remembered id decides; if there is none, setCreateDefault is not called and
    // the flag keeps the value the command came with.
    if (record::offlineModeActive()) {
        QCoro::Task<bool> checking = checkHasStandardActionForStandardDefectForOffline(screen.data(), *chosen);
        setCreateDefault(command, co_await std::move(checking));
    } else if (*remembered) {
        QCoro::Task<std::optional<miravolt_api::ObjectHeader>> reading =
            deps().fetchHeader(miravolt_api::ObjectType_StandardAction, **remembered);
        const std::optional<miravolt_api::ObjectHeader> header = co_await std::move(reading);
        QCoro::Task<bool> asking = askToCreateDefaultStandardAction(screen.data(), header ? header->objectname() : "");
        setCreateDefault(command, co_await std::move(asking));
    }
    co_return true;
}



// Turns the filled form into a defect entity and opens it as a new item under its parent, without
// calling the service. The context is guarded because building the entity suspends before the page
// is shown.
QCoro::Task<void> createNewDefectForOffline(FormState form, QObject *context)
{
    const QPointer<QObject> screen(context);
    // The parent type is derived from the concrete command message, the only place where the form
    // tells the two cases apart. createDefectEntity casts by this type, so type and message have
    // to agree; a message of another kind throws before anything is built or stored.
    miravolt_api::ObjectType type;
    if (dynamic_cast<const AssetCommand *>(form.command().get()))
        type = miravolt_api::ObjectType_Asset;
    else if (dynamic_cast<const InspectionCommand *>(form.command().get()))
        type = miravolt_api::ObjectType_AssetInspection;
    else
        throw std::invalid_argument("Unsupported ViewModelState type");
    const ObjectKey parent = parentKeyOfType(form, type);
    QCoro::Task<DefectEntity> building = createDefectEntity(type, keptRawSource(form.recordKey()).value_or(""), form);
    const DefectEntity defect = co_await std::move(building);
    // The key carries the defect type without an id, plus the parent's key and the type parameter
    // of the command run, so the new item stays linked to where it was started.
    const meta::RecordKey key(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_Defect), std::nullopt,
                              parent, form.recordKey().typeParameter());
    // The command stays with the new defect, which the sync creates with it; it is kept as
    // done, so that the sync does not send it on its own as well.
    commandStore().setRecordState(form.toRecordState()->withResultValue(nullptr));
    // Trimming removes the blanks createDefectEntity puts around the description: "  Corrosion  "
    // gives the title "Corrosion".
    ObjectRouteRequest request{.title = QString::fromStdString(defect.record().defectdescription()).trimmed().toStdString(),
                               .key = key};
    // The entity travels with the request, as the key has no id by which the defect could be
    // fetched.
    request.newItem = std::make_shared<const DefectEntity>(defect);
    QCoro::Task<void> showing = CommandDependencies::current().showObject(screen.data(), std::move(request));
    co_await std::move(showing);
}

// Opens a created defect by id. The sendEmail argument is the user's answer about the default
// standard action, handed on to the defect's page through the request.
QCoro::Task<void> showDefect(QObject *context, std::int32_t id, bool sendEmail)
{
    ObjectRouteRequest request{
        .key = meta::RecordKey(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_Defect, {.id = id}))};
    request.shouldSendEmailWhenActionIsCreatedFromNewDefect = sendEmail;
    QCoro::Task<void> showing = CommandDependencies::current().showObject(context, std::move(request));
    co_await std::move(showing);
}

// Wraps the step of one parent type in the flow both commands share. The step edits a command copy
// and returns false to stop, in which case the form is left unchanged and nothing is sent or
// built.
template <typename Command>
PrepareCommand prepareDefectRecord(std::function<QCoro::Task<bool>(QObject *, Command &)> step)
{
    return [step](QObject *context, FormState form, SendFunction send) -> QCoro::Task<void> {
        // The step, the send and the clearing of the record all suspend, and the screen can go
        // away in any of them. Later uses take the pointer from this guard, not from the raw
        // argument.
        const QPointer<QObject> screen(context);
        if (record::offlineModeActive()) {
            Command command = commandOf<Command>(form);
            QCoro::Task<bool> stepping = step(context, command);
            if (!co_await std::move(stepping))
                co_return;
            // The form is updated with the edited copy first, because createNewDefectForOffline
            // reads the standard defect from the form's command.
            QCoro::Task<void> creating =
                createNewDefectForOffline(form.update(std::make_shared<const Command>(std::move(command))), screen.data());
            co_await std::move(creating);
            co_return;
        }
        // A form that already carries a result skips the question and the send, so resuming such a
        // run does not create a second defect. It goes straight to the failure check and, on
        // success, to opening the defect.
        std::optional<SendResult> result = form.result();
        if (!result) {
            Command command = commandOf<Command>(form);
            QCoro::Task<bool> stepping = step(context, command);
            if (!co_await std::move(stepping))
                co_return;
            // The form itself is replaced, not just the argument of send, because the default
            // action flag is read back from it further down.
            form = form.update(std::make_shared<const Command>(std::move(command)));
            QCoro::Task<SendResult> sending = send(form);
            result = co_await std::move(sending);
        }
        // A failure ends the run before the clearing below, so the command record is not removed
        // here and no page opens.
        if (result->isFailure())
            co_return;
        const bool createDefault = commandOf<Command>(form).createdefaultstandardaction();
        // The record of the run is removed once the defect exists, and the removal is awaited
        // before the defect's page opens.
        QCoro::Task<void> clearing = commandStore().clearRecordState(form.recordKey());
        co_await std::move(clearing);
        QCoro::Task<void> showing = showDefect(screen.data(), createdId(*result).value_or(0), createDefault);
        co_await std::move(showing);
    };
}


} // namespace

// Assembles the defect from three sources: the parent entity read from its JSON text, the header
// of the chosen standard defect, and the command for the parent's id. The type must match the
// form's command, since the last part casts both parent and command by it without a check.
QCoro::Task<DefectEntity> createDefectEntity(miravolt_api::ObjectType type, std::string rawSource, FormState form)
{
    // The message is created by type before the text is merged into it, which is what makes the
    // later static_casts on the parent valid.
    std::unique_ptr<google::protobuf::Message> parent;
    if (type == miravolt_api::ObjectType_Asset)
        parent = std::make_unique<miravolt_api::AssetEntity>();
    else if (type == miravolt_api::ObjectType_AssetInspection)
        parent = std::make_unique<miravolt_api::AssetInspectionEntity>();
    else
        throw std::invalid_argument("Unsupported Object Type");
    mergeRawSource(rawSource, *parent);

    const google::protobuf::Message &command = *form.command();
    // Stays at 0, the protobuf default, when no standard defect was chosen. The check further down
    // then leaves the record's standard defect unset.
    Int32Value standardDefect;
    if (const auto *asset = dynamic_cast<const AssetCommand *>(&command))
        standardDefect = asset->stddefectid();
    else if (const auto *inspection = dynamic_cast<const InspectionCommand *>(&command))
        standardDefect = inspection->stddefectid();
    QCoro::Task<std::optional<miravolt_api::ObjectHeader>> reading =
        deps().fetchHeader(miravolt_api::ObjectType_StandardDefect, standardDefect.value());
    const std::optional<miravolt_api::ObjectHeader> header = co_await std::move(reading);

    // An inspection names its asset only by id, so the asset is loaded from local data for its map
    // style and coordinates. If it is not there, this stays an empty entity and both are derived
    // from that, while the asset id still comes from the inspection.
    miravolt_api::AssetEntity inspectedAsset;
    if (type == miravolt_api::ObjectType_AssetInspection) {
        const auto &inspection = static_cast<const miravolt_api::AssetInspectionEntity &>(*parent);
        QCoro::Task<meta::MessagePtr> loading =
            deps().localObject(meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = inspection.assetid()}));
        const meta::MessagePtr local = co_await std::move(loading);
        if (const auto *asset = dynamic_cast<const miravolt_api::AssetEntity *>(local.get()))
            inspectedAsset = *asset;
    }

    DefectEntity defect;
    // The defect takes its attribute set from the standard defect's header. Without a header the
    // attribute id stays unset and the description falls back to "New Defect".
    if (header)
        defect.mutable_attributeid()->set_value(header->attributesetkey().int32value());
    miravolt_api::DefectRecord &record = *defect.mutable_record();
    if (form.command() && standardDefect.value() != 0)
        *record.mutable_stddefectid() = standardDefect;
    // Blanks around the name: the new defect's own default description (this text trimmed)
    // then differs from it and stands as a change, so the defect can be saved as it comes.
    record.set_defectdescription("  " + (header ? header->objectname() : std::string("New Defect")) + "  ");
    // The permission is filled in just for API 4.3.7 and newer; for older ones the field is left
    // alone.
    if (api::equalOrNewerThanApiVersion("4.3.7"))
        defect.set_permission(miravolt_api::Permission_Edit);
    if (type == miravolt_api::ObjectType_Asset) {
        const auto &asset = static_cast<const miravolt_api::AssetEntity &>(*parent);
        const auto &typed = static_cast<const AssetCommand &>(command);
        // A command holds either the object key or the plain id, depending on the API version at
        // its creation. The presence of the key decides, so a command made with an id still
        // resolves to its asset.
        defect.set_assetid(typed.has_assetobjectkey() ? typed.assetobjectkey().int32value() : typed.assetid());
        *defect.mutable_parentmapstyle() = mapStyleOf(asset);
        *record.mutable_parentlocationcoordinates() = coordinatesOf(asset);
    } else {
        const auto &inspection = static_cast<const miravolt_api::AssetInspectionEntity &>(*parent);
        const auto &typed = static_cast<const InspectionCommand &>(command);
        *defect.mutable_inspectionid() = int32(typed.has_assetinspectionobjectkey()
                                                   ? typed.assetinspectionobjectkey().int32value()
                                                   : typed.assetinspectionid());
        // The asset id comes from the inspection entity, because the inspection command names the
        // inspection and not its asset.
        defect.set_assetid(inspection.assetid());
        *defect.mutable_parentmapstyle() = mapStyleOf(inspectedAsset);
        *record.mutable_parentlocationcoordinates() = coordinatesOf(inspectedAsset);
    }
    co_return defect;
}

RecordCommandPtr newDefectForAssetRecordCommand()
{
    RecordCommandSpec<AssetCommand, Int32Value> spec;
    spec.caption = "New Defect";
    spec.objectTypes = {miravolt_api::ObjectType_Asset};
    spec.id = "new_defect_for_asset";
    spec.icon.imageAsset = "images/icons/defect.png";
    // An unsaved asset is always accepted, before its record is consulted. A saved one must not be
    // disposed of and needs edit permission under "DefectPermission" instead of the default
    // permission field.
    spec.commandAvailable = [](const CallerParameters &parameters) {
        const ObjectKey &key = parameters.recordKey.objectKey();
        if (key.objecttype() != miravolt_api::ObjectType_Asset)
            return false;
        if (meta::isNewItem(key))
            return true;
        return !isDisposed(parameters.record) && hasEditPermission(parameters.record, "DefectPermission");
    };
    // The first two functions write the caller as an object key or as an id, and the third sets
    // the default action flag to false, the value that stands if the question is never asked.
    spec.createAtOnce = callerKeyOrId<AssetCommand>(
        [](AssetCommand &c, const ObjectKey &k) { *c.mutable_assetobjectkey() = k; },
        [](AssetCommand &c, std::int32_t id) { c.set_assetid(id); },
        [](AssetCommand &c) { c.set_createdefaultstandardaction(false); });
    spec.prepareCommand = prepareDefectRecord<AssetCommand>([](QObject *context, AssetCommand &command) {
        // Reads the parent back from the field that matches the API version. This must agree with
        // the way createAtOnce filled the command, or the query for standard defects would run on
        // an empty key.
        const ObjectKey parent = keysFromApi430()
                                     ? command.assetobjectkey()
                                     : meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = command.assetid()});
        return standardDefectStep<AssetCommand>(context, command, parent,
                                           [](AssetCommand &c, bool value) { c.set_createdefaultstandardaction(value); });
    });
    // Before API 4.0.2 the same command message goes to createDefect, from then on to
    // createDefectForAsset. The return types match, so nothing after the send has to know which
    // one ran.
    spec.sendCommand = [](FormState, AssetCommand command) {
        if (api::olderThanApiVersion("4.0.2"))
            return createCall(std::move(command),
                          [](const api::Api &api, const AssetCommand &c) { return api.asset().createDefect(c); });
        return createCall(std::move(command),
                      [](const api::Api &api, const AssetCommand &c) { return api.asset().createDefectForAsset(c); });
    };
    return makeRecordCommand(std::move(spec));
}

// Follows the asset variant with the inspection's message and key fields. It sets no availability
// rule of its own, and it leaves the default action flag at the protobuf default, false, until the
// question is answered.
RecordCommandPtr newDefectForAssetInspectionRecordCommand()
{
    RecordCommandSpec<InspectionCommand, Int32Value> spec;
    spec.caption = "New Defect";
    spec.objectTypes = {miravolt_api::ObjectType_AssetInspection};
    spec.id = "new_defect_for_asset_inspection";
    spec.icon.imageAsset = "images/icons/defect.png";
    spec.createAtOnce = callerKeyOrId<InspectionCommand>(
        [](InspectionCommand &c, const ObjectKey &k) { *c.mutable_assetinspectionobjectkey() = k; },
        [](InspectionCommand &c, std::int32_t id) { c.set_assetinspectionid(id); });
    spec.prepareCommand = prepareDefectRecord<InspectionCommand>([](QObject *context, InspectionCommand &command) {
        const ObjectKey parent =
            keysFromApi430()
                ? command.assetinspectionobjectkey()
                : meta::objectKeyFor(miravolt_api::ObjectType_AssetInspection, {.id = command.assetinspectionid()});
        return standardDefectStep<InspectionCommand>(
            context, command, parent, [](InspectionCommand &c, bool value) { c.set_createdefaultstandardaction(value); });
    });
    spec.sendCommand = [](FormState, InspectionCommand command) {
        return createCall(std::move(command), [](const api::Api &api, const InspectionCommand &c) {
            return api.assetInspection().createDefectForAssetInspection(c);
        });
    };
    return makeRecordCommand(std::move(spec));
}

} // namespace commands
