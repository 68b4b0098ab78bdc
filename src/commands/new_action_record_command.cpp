/*
 * Builds the commands that put a new action under an asset, an action, a request or a defect. Each
 * builder fills a spec: createAtOnce writes the caller's key or id into a protobuf command,
 * prepareCommand runs the dialogs and sendCommand picks the service call. prepareActionRecord
 * joins them: the completed command goes back into the form, which is then either sent or,
 * offline, turned into a local ActionEntity from the caller's raw source. API version and offline
 * mode are read while a step runs, not when the command is built.
 */
#include "commands/new_action_record_command.h"

#include "commands/command_dependencies.h"
#include "commands/command_store.h"
#include "commands/creation_dependencies.h"
#include "commands/creation_support.h"
#include "commands/record_command_spec.h"

#include "api/action_service_client.h"
#include "api/asset_service_client.h"
#include "api/defect_service_client.h"
#include "record/offline_data.h"
#include "api/request_service_client.h"
#include "api/session/version_gates.h"
#include "api/standard_action_service_client.h"
#include "meta/keys/object_key.h"
#include "meta/settings/settings_store.h"
#include "meta/values/icon.h"
#include "meta/settings/system_preference.h"
#include "query/named_queries.h"
#include "record/header_service.h"
#include "record/lock_helper.h"
#include "record/object_state.h"
#include "record/record_value_reading.h"

#include "miravolt_software/api_v4/asset.pb.h"
#include "miravolt_software/api_v4/defect.pb.h"
#include "miravolt_software/api_v4/requests.pb.h"
#include "miravolt_software/api_v4/shared_types.pb.h"
#include "miravolt_software/api_v4/standard_objects.pb.h"

#include <QPointer>

#include <memory>
#include <stdexcept>
#include <variant>

namespace commands {

namespace {

using google::protobuf::Int32Value;
using miravolt_api::ActionEntity;
using miravolt_api::ObjectKey;
using miravolt_api::ObjectType;
using namespace creation;

using StandardActionStep = std::function<QCoro::Task<bool>(QObject *context, google::protobuf::Message &command)>;


// Gives the steps one kind of parent key, whichever way the command carries it. When keys are in
// use the command's key is returned whole; otherwise one is built from the type and the plain id,
// so id 42 with the asset type becomes the key of asset 42. Passing the wrong type would go
// unnoticed here.
ObjectKey keyOrId(const ObjectKey &key, std::int32_t id, ObjectType type)
{
    if (keysFromApi430())
        return key;
    return meta::objectKeyFor(type, {.id = id});
}

// Allows "<none>" in the selector: not when standard actions are forced, and only from 4.3.7.
bool shouldAllowAdHocActionSelection()
{
    if (meta::getSetting(&meta::SystemPreference::forceStdAction).value_or(false))
        return false;
    return api::equalOrNewerThanApiVersion("4.3.7");
}

// The ad hoc tile stands beside the query's results and carries a key of its own. Picking it
// therefore comes back as an ordinary chosen key, and the steps need no separate branch for it.
ObjectSelectorRequest standardActionSelector(query::ContextQuery query, bool adHoc, std::string title = {})
{
    ObjectSelectorRequest request{.query = std::move(query), .title = std::move(title)};
    request.titleType = miravolt_api::ObjectType_StandardAction;
    if (adHoc)
        request.adhocTile = std::pair<std::string, ObjectKey>("<none>", record::adHocObjectKey());
    return request;
}

// An empty answer means that nothing was chosen, and the steps end the creation on it. The ad hoc
// choice is not empty: it arrives as a key.
QCoro::Task<std::optional<ObjectKey>> selectStandardAction(QObject *context, ObjectSelectorRequest request)
{
    QCoro::Task<std::optional<ObjectKey>> selecting = deps().selectObject(context, std::move(request));
    co_return co_await std::move(selecting);
}

// The wording matters beyond display: for an action without a standard action, createActionEntity
// searches this text for "Master" to choose the action type. "Master Action" gives a master action
// and "Action" an unscheduled one, so a reworded or translated text would change the type.
void setActionDescription(bool master, miravolt_api::CreateActionForAssetCommand &command)
{
    if (record::offlineModeActive())
        command.set_actiondescription(master ? "Master Action" : "Action");
}

// Names an offline successor after the action it follows. The command is taken by reference and
// written after an await, so the caller must keep it alive until the task ends;
// succeedingStandardActionStep does so by awaiting the task at once.
QCoro::Task<void> setSucceedingActionDescription(ObjectKey preceding, miravolt_api::CreateSucceedingActionCommand &command)
{
    if (!record::offlineModeActive())
        co_return;
    std::optional<miravolt_api::ObjectHeader> header;
    // A preceding action that is itself new has no server id to look up, so its header comes from
    // the stash; a saved one is fetched by its id.
    if (meta::isNewItem(preceding)) {
        QCoro::Task<std::optional<miravolt_api::ObjectHeader>> reading = deps().stashedHeader(preceding);
        header = co_await std::move(reading);
    } else {
        QCoro::Task<std::optional<miravolt_api::ObjectHeader>> reading =
            deps().fetchHeader(miravolt_api::ObjectType_Action, preceding.int32value());
        header = co_await std::move(reading);
    }
    // A header named "Oil change" gives "Succeeding Action - Oil change". Without a header the
    // description stays as it was.
    if (header)
        command.set_actiondescription("Succeeding Action - " + header->objectname());
}

// Assigned means that the standard action names a department with an id above 0. An unset
// department reads as 0 and counts as unassigned, and so does a failed call or an empty answer, so
// an error here never stops the creation.
QCoro::Task<bool> isStdActionAssigned(std::int32_t id)
{
    const Int32Value request = int32(id);
    // The lambda holds the request by reference; that works because the request lives in this
    // coroutine's frame until the call has been awaited.
    const meta::Result<miravolt_api::StandardActionEntity> answer = co_await api::currentApiClient().call(
        [&request](const api::Api &api) { return api.standardAction().getStandardAction(request); });
    co_return answer.isSuccess() && answer.value() && answer.value()->record().department().value() > 0;
}

// Follows the same rule as isStdActionAssigned, but for the request's organisation unit: a
// failure, an empty answer or an unset unit all give false.
QCoro::Task<bool> isRequestAssigned(std::int32_t id)
{
    const Int32Value request = int32(id);
    const meta::Result<miravolt_api::RequestEntity> answer =
        co_await api::currentApiClient().call([&request](const api::Api &api) { return api.request().getRequest(request); });
    co_return answer.isSuccess() && answer.value() && answer.value()->record().organisationunitid().value() > 0;
}

// The e-mail question of a request's new action: yes without asking under "AutoSend".
QCoro::Task<bool> askToSendEmail(QObject *context)
{
    if (meta::getSetting(&meta::SystemPreference::autoSendEmail).value_or(false))
        co_return true;
    // The flag is shared because the Confirm handler is moved away with the dialog request. It
    // starts as false, so Cancel, or a dialog that ends without either handler running, counts as
    // no.
    auto answer = std::make_shared<bool>(false);
    MessageDialogRequest question{.message = "Do you want to email the recipient?"};
    question.actions = {{"Cancel", [] {}}, {"Confirm", [answer] { *answer = true; }}};
    QCoro::Task<void> asking = CommandDependencies::current().displayOptions(context, std::move(question));
    co_await std::move(asking);
    co_return *answer;
}

// Like the other steps, answers true to go on with the creation and false to stop it, and writes
// its choice into the command. The command belongs to prepareActionRecord, which awaits the step
// before using it.
QCoro::Task<bool> assetStandardActionStep(QObject *context, miravolt_api::CreateActionForAssetCommand &command, bool master)
{
    const ObjectKey asset = keyOrId(command.assetobjectkey(), command.assetid(), miravolt_api::ObjectType_Asset);
    QCoro::Task<std::optional<query::ContextQuery>> querying =
        query::contextQueryForStandardActionGivenAsset(asset, {.isMasterAction = master});
    std::optional<query::ContextQuery> query = co_await std::move(querying);
    // No query means there is nothing to select from: the creation goes on with no standard action
    // chosen here and no description set. The defect step treats the same case as a stop.
    if (!query)
        co_return true;
    const std::optional<ObjectKey> chosen =
        co_await selectStandardAction(context, standardActionSelector(std::move(*query), shouldAllowAdHocActionSelection()));
    if (!chosen)
        co_return false;
    *command.mutable_stdactionid() = int32(chosen->int32value());
    // Done only after a choice, so a cancelled selector leaves the command untouched.
    setActionDescription(master, command);
    co_return true;
}

// Works as the asset step does, except that the query starts from the preceding action and the
// offline description needs a header, which makes it a second await.
QCoro::Task<bool> succeedingStandardActionStep(QObject *context, miravolt_api::CreateSucceedingActionCommand &command)
{
    const ObjectKey preceding = keyOrId(command.actionobjectkey(), command.actionid(), miravolt_api::ObjectType_Action);
    QCoro::Task<std::optional<query::ContextQuery>> querying =
        query::contextQueryForSucceedingStandardActionGivenAction(preceding);
    std::optional<query::ContextQuery> query = co_await std::move(querying);
    // Without a query the creation goes on, and the description is not set either.
    if (!query)
        co_return true;
    const std::optional<ObjectKey> chosen =
        co_await selectStandardAction(context, standardActionSelector(std::move(*query), shouldAllowAdHocActionSelection()));
    if (!chosen)
        co_return false;
    *command.mutable_stdactionid() = int32(chosen->int32value());
    QCoro::Task<void> describing = setSucceedingActionDescription(preceding, command);
    co_await std::move(describing);
    co_return true;
}

// The query needs no parent key and cannot be missing, and the ad hoc tile is never offered. After
// the choice, one range of server versions also needs an answer about sending an e-mail.
QCoro::Task<bool> requestStandardActionStep(QObject *context, miravolt_api::CreateActionForRequestCommand &command)
{
    // The screen may be destroyed while the selector is open or the server is being asked; the
    // guarded pointer then reads as null instead of dangling.
    const QPointer<QObject> screen(context);
    const std::optional<ObjectKey> chosen =
        co_await selectStandardAction(context, standardActionSelector(query::contextQueryForRequestStandardAction(), false));
    if (!chosen)
        co_return false;
    *command.mutable_stdactionid() = int32(chosen->int32value());
    // The e-mail part runs only online and only from 4.1.21 up to, but not including, 4.1.22. On
    // 4.1.20 or 4.1.22 the step ends here and leaves the command's e-mail flag as it was.
    if (!api::equalOrNewerThanApiVersion("4.1.21") || !api::olderThanApiVersion("4.1.22") || record::offlineModeActive())
        co_return true;
    // Servers of this window take the request by its id: the key field is left unset below 4.3.0.
    const std::int32_t requestId =
        command.has_requestobjectkey() ? command.requestobjectkey().int32value() : command.requestid();
    // The request is looked up only when the standard action is unassigned, which spares a second
    // server call. One assignment of the two is enough to ask the question.
    bool assigned = co_await isStdActionAssigned(chosen->int32value());
    if (!assigned)
        assigned = co_await isRequestAssigned(requestId);
    bool answer = false;
    if (assigned) {
        QCoro::Task<bool> asking = askToSendEmail(screen.data());
        answer = co_await std::move(asking);
    }
    // Written in either case: when neither is assigned, the user is not asked and the flag goes
    // out as false.
    command.set_sendemail(answer);
    co_return true;
}

// The ad hoc tile is never offered for a defect, whatever the settings say, and the selector gets
// a title of its own.
QCoro::Task<bool> defectStandardActionStep(QObject *context, miravolt_api::CreateActionForDefectCommand &command)
{
    const ObjectKey defect = keyOrId(command.defectobjectkey(), command.defectid(), miravolt_api::ObjectType_Defect);
    QCoro::Task<std::optional<query::ContextQuery>> querying = query::contextQueryForStandardActionGivenDefect(defect);
    std::optional<query::ContextQuery> query = co_await std::move(querying);
    // A missing query ends the creation here, before any selector is shown.
    if (!query)
        co_return false;
    const std::optional<ObjectKey> chosen =
        co_await selectStandardAction(context, standardActionSelector(std::move(*query), false, "Select an Action"));
    if (!chosen)
        co_return false;
    *command.mutable_stdactionid() = int32(chosen->int32value());
    co_return true;
}

// The key is built from the server's id, so this serves actions the server has already created.
// Offline actions are opened by createOfflineNewAction, which hands over the entity itself.
QCoro::Task<void> showAction(QObject *context, std::int32_t id)
{
    ObjectRouteRequest request{
        .key = meta::RecordKey(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_Action, {.id = id}))};
    request.isNewAction = true;
    QCoro::Task<void> showing = CommandDependencies::current().showObject(context, std::move(request));
    co_await std::move(showing);
}

// The form must already hold the command completed by the step: its type decides the parent's
// type, and its fields fill the entity.
QCoro::Task<void> createOfflineNewAction(FormState form, QObject *context)
{
    const QPointer<QObject> screen(context);
    const ObjectKey parent = getTypeParameterParentObjectKey(form);
    QCoro::Task<ActionEntity> building = createActionEntity(parent.objecttype(), keptCaller(form.recordKey()), form);
    const ActionEntity entity = co_await std::move(building);
    // The action's key is made without an id, since no server has given one. The parent and the
    // form's type parameter travel in the record key, so the page still knows where the action
    // belongs.
    ObjectRouteRequest request{.title = entity.record().actiondescription().value(),
                               .key = meta::RecordKey(meta::RecordType::Object,
                                                      meta::objectKeyFor(miravolt_api::ObjectType_Action), std::nullopt,
                                                      parent, form.recordKey().typeParameter())};
    // The page gets the whole entity, because nothing can be fetched for an action that exists
    // only on this device.
    request.newItem = std::make_shared<const ActionEntity>(entity);
    QCoro::Task<void> showing = CommandDependencies::current().showObject(screen.data(), std::move(request));
    co_await std::move(showing);
}

// The prepare step of the five: the standard action, then the creation call (offline the
// local action) and the new action's page. A form reopened with a result skips both.
template <typename Command>
PrepareCommand prepareActionRecord(std::function<QCoro::Task<bool>(QObject *, Command &)> step)
{
    return [step](QObject *context, FormState form, SendFunction send) -> QCoro::Task<void> {
        const QPointer<QObject> screen(context);
        std::optional<SendResult> result = form.result();
        if (!result) {
            // The step works on a copy of the form's command. If it answers false, the form keeps
            // its old command and nothing is sent or stored.
            Command command = commandOf<Command>(form);
            QCoro::Task<bool> stepping = step(context, command);
            if (!co_await std::move(stepping))
                co_return;
            // The form must be updated before either branch, because both the send function and
            // the offline builder read the command from the form.
            form = form.update(std::make_shared<const Command>(std::move(command)));
            if (record::offlineModeActive()) {
                QCoro::Task<void> creating = createOfflineNewAction(form, screen.data());
                co_await std::move(creating);
                co_return;
            }
            QCoro::Task<SendResult> sending = send(form);
            result = co_await std::move(sending);
        }
        // On a failure the record state is not cleared and no page opens.
        if (result->isFailure())
            co_return;
        // Reached only with a success, whether just sent or already carried by the form. The state
        // kept under the form's key is cleared before the new action's page is opened.
        QCoro::Task<void> clearing = commandStore().clearRecordState(form.recordKey());
        co_await std::move(clearing);
        QCoro::Task<void> showing = showAction(screen.data(), createdId(*result).value_or(0));
        co_await std::move(showing);
    };
}


// The asset rule: a new asset always; else not disposed and edit permission on the asset or
// on its actions.
bool assetMemberAvailable(const CallerParameters &parameters)
{
    const ObjectKey &key = parameters.recordKey.objectKey();
    // A new asset is decided by its type alone, and a new item of another type is refused here
    // too. Disposal and permissions are therefore read only for saved assets.
    if (meta::isNewItem(key))
        return key.objecttype() == miravolt_api::ObjectType_Asset;
    if (key.objecttype() != miravolt_api::ObjectType_Asset || isDisposed(parameters.record))
        return false;
    return hasEditPermission(parameters.record, "Permission") || hasEditPermission(parameters.record, "ActionPermission");
}

// Serves both the plain and the master action. The version test is kept as a function because it
// is needed twice, each time against the server then in use: to offer the master action and to
// decide whether the action type is sent.
RecordCommandPtr buildActionForAssetRecordCommand(miravolt_api::ActionType type, const std::string &name,
                                                  std::function<bool()> versionTest, bool isMasterAction)
{
    using Command = miravolt_api::CreateActionForAssetCommand;
    RecordCommandSpec<Command, Int32Value> spec;
    spec.caption = "New " + name;
    spec.objectTypes = {miravolt_api::ObjectType_Asset};
    spec.id = "new_action_for_asset";
    // The colour is given alpha first: 0xFFFFA500 is fully opaque, with red FF, green A5 and blue
    // 00.
    if (isMasterAction)
        spec.icon.glyph = meta::Icon{.glyph = meta::IconGlyph{.codePoint = 0xF0E8, .fontFamily = "FontAwesome"},
                                     .color = meta::Color::fromArgb(0xFFFFA500),
                                     .size = 15};
    else
        spec.icon.imageAsset = "images/icons/action.png";
    spec.commandAvailable = [isMasterAction, versionTest](const CallerParameters &parameters) {
        if (!assetMemberAvailable(parameters))
            return false;
        // The plain action needs only the asset rule. The master action also needs a desktop and a
        // server that passes the version test, since an older one would not be sent the action
        // type.
        return !isMasterAction || (deps().isDesktop() && versionTest());
    };
    // One setter serves a caller known by key, the other a plain id. The action type is set only
    // beside the key: both builders test for 4.3.7, and a server that new already takes keys,
    // which start at 4.3.0.
    spec.createAtOnce = callerKeyOrId<Command>(
        [type, versionTest](Command &c, const ObjectKey &k) {
            *c.mutable_assetobjectkey() = k;
            if (versionTest())
                c.set_actiontype(type);
        },
        [](Command &c, std::int32_t id) { c.set_assetid(id); });
    spec.prepareCommand = prepareActionRecord<Command>([isMasterAction](QObject *context, Command &command) {
        return assetStandardActionStep(context, command, isMasterAction);
    });
    // Servers before 4.0.2 are called through createAction, later ones through
    // createActionForAsset; both take the same message.
    spec.sendCommand = [](FormState, Command command) {
        if (api::olderThanApiVersion("4.0.2"))
            return createCall(std::move(command), [](const api::Api &api, const Command &c) { return api.asset().createAction(c); });
        return createCall(std::move(command), [](const api::Api &api, const Command &c) { return api.asset().createActionForAsset(c); });
    };
    return makeRecordCommand(std::move(spec));
}



// Serves asset, action and defect parents, whose style and coordinates are read by shared helpers.
// The request case in createActionEntity copies its own fields instead.
template <typename Parent>
void assignMapStyleCommonProperties(ActionEntity &entity, const Parent &parent)
{
    *entity.mutable_parentmapstyle() = mapStyleOf(parent);
    *entity.mutable_record()->mutable_parentlocationcoordinates() = coordinatesOf(parent);
}

// The caller record's "OrganisationUnitID": an integer or the key of a unit.
std::optional<std::int32_t> callerOrganisationUnit(const std::optional<meta::Record> &record)
{
    // No caller, or no value in the field, gives an empty answer, which makes createActionEntity
    // fall back to the asset's department.
    if (!record || !record->currentValue("OrganisationUnitID"))
        return std::nullopt;
    return record::looseObjectId((*record)["OrganisationUnitID"]);
}

// Returns the base message type so that one pointer in createActionEntity can hold any of the four
// parents. The caller must cast back to the very type it parsed.
template <typename Message>
std::unique_ptr<google::protobuf::Message> parsedParent(const std::string &rawSource)
{
    auto parent = std::make_unique<Message>();
    mergeRawSource(rawSource, *parent);
    return parent;
}

} // namespace

ObjectKey getTypeParameterParentObjectKey(const FormState &form)
{
    // Only the message type decides, so a new kind of creation command needs a branch here and a
    // case in createActionEntity. A form without a command fails every cast too and ends in the
    // throw.
    const google::protobuf::Message *command = form.command().get();
    if (dynamic_cast<const miravolt_api::CreateActionForAssetCommand *>(command))
        return parentKeyOfType(form, miravolt_api::ObjectType_Asset);
    if (dynamic_cast<const miravolt_api::CreateSucceedingActionCommand *>(command))
        return parentKeyOfType(form, miravolt_api::ObjectType_Action);
    if (dynamic_cast<const miravolt_api::CreateActionForRequestCommand *>(command))
        return parentKeyOfType(form, miravolt_api::ObjectType_Request);
    if (dynamic_cast<const miravolt_api::CreateActionForDefectCommand *>(command))
        return parentKeyOfType(form, miravolt_api::ObjectType_Defect);
    throw std::invalid_argument("Unsupported ViewModelState type");
}

// The record and form are taken by value because the coroutine may suspend and still needs them
// afterwards. It first parses the parent, then fills what all actions share, and last copies what
// depends on the parent. Being a coroutine, it delivers its exceptions to whoever awaits the task.
QCoro::Task<ActionEntity> createActionEntity(ObjectType type, std::optional<meta::Record> record, FormState form)
{
    const std::string rawSource = record && record->rawSource() ? *record->rawSource() : std::string();
    std::unique_ptr<google::protobuf::Message> parent;
    // This switch also guards the later one: an unsupported type throws here, before any header is
    // fetched.
    switch (type) {
    case miravolt_api::ObjectType_Asset:
        parent = parsedParent<miravolt_api::AssetEntity>(rawSource);
        break;
    case miravolt_api::ObjectType_Action:
        parent = parsedParent<ActionEntity>(rawSource);
        break;
    case miravolt_api::ObjectType_Request:
        parent = parsedParent<miravolt_api::RequestEntity>(rawSource);
        break;
    case miravolt_api::ObjectType_Defect:
        parent = parsedParent<miravolt_api::DefectEntity>(rawSource);
        break;
    default:
        throw std::invalid_argument("Unsupported Object Type");
    }

    // The standard action and the description the commands share.
    const google::protobuf::Message &command = *form.command();
    // The command messages have no common base with these fields, so they are found by name
    // through reflection. The names are matched exactly as the message definition spells them, and
    // a renamed field would be skipped silently, not fail to compile. A missing or unset standard
    // action leaves the id at 0, and a message without a description field leaves the text empty.
    const auto *fields = command.GetDescriptor();
    const auto *reflection = command.GetReflection();
    Int32Value standardAction;
    if (const auto *field = fields->FindFieldByName("StdActionID"); field && reflection->HasField(command, field))
        standardAction.CopyFrom(reflection->GetMessage(command, field));
    std::string description;
    if (const auto *field = fields->FindFieldByName("ActionDescription"))
        description = reflection->GetString(command, field);

    ActionEntity entity;
    entity.set_cancomplete(true);
    miravolt_api::ActionRecord &action = *entity.mutable_record();
    action.set_actiontype(miravolt_api::ActionType_Unscheduled);
    // An id below 1 means no standard action, so the command's own description is used. With id 0
    // and "Master Action" the entity becomes a master action of that name; with "Action" it stays
    // unscheduled.
    if (standardAction.value() < 1) {
        if (description.find("Master") != std::string::npos)
            action.set_actiontype(miravolt_api::ActionType_Master);
        action.mutable_actiondescription()->set_value(description);
    } else {
        QCoro::Task<std::optional<miravolt_api::ObjectHeader>> reading =
            deps().fetchHeader(miravolt_api::ObjectType_StandardAction, standardAction.value());
        const std::optional<miravolt_api::ObjectHeader> header = co_await std::move(reading);
        // Creates the wrapper even when no header is found, so the attribute id is then present
        // with the value 0 and not absent.
        entity.mutable_attributeid();
        if (header)
            entity.mutable_attributeid()->set_value(header->attributesetkey().int32value());
        // A header that cannot be had does not stop the creation: the action is called "New
        // Action" and keeps the chosen standard action's id.
        action.mutable_actiondescription()->set_value(header ? header->objectname() : "New Action");
        *action.mutable_stdactionid() = standardAction;
    }
    if (api::equalOrNewerThanApiVersion("4.3.7"))
        entity.set_permission(miravolt_api::Permission_Edit);

    // The static casts are unchecked, so the type passed in must match the command in the form.
    // createOfflineNewAction ensures this by deriving the type from that same command.
    switch (type) {
    case miravolt_api::ObjectType_Asset: {
        const auto &asset = static_cast<const miravolt_api::AssetEntity &>(*parent);
        const auto &typed = static_cast<const miravolt_api::CreateActionForAssetCommand &>(command);
        assignMapStyleCommonProperties(entity, asset);
        *entity.mutable_assetid() = int32(typed.has_assetobjectkey() ? typed.assetobjectkey().int32value() : typed.assetid());
        *entity.mutable_typeid_() = asset.record().typeid_();
        // The caller's unit wins over the parsed asset's department: with unit 12 on the caller
        // and department 5 on the asset the action gets 12, and without a caller unit it gets 5.
        if (const std::optional<std::int32_t> unit = callerOrganisationUnit(record))
            *action.mutable_organisationunitid() = int32(*unit);
        else
            *action.mutable_organisationunitid() = asset.record().departmentid();
        break;
    }
    case miravolt_api::ObjectType_Action: {
        const auto &preceding = static_cast<const ActionEntity &>(*parent);
        const auto &typed = static_cast<const miravolt_api::CreateSucceedingActionCommand &>(command);
        assignMapStyleCommonProperties(entity, preceding);
        // The entity's action id names the action being followed, not the new one. Asset and type
        // are taken over from that action, while no organisation unit is set in this case.
        entity.set_actionid(typed.has_actionobjectkey() ? typed.actionobjectkey().int32value() : typed.actionid());
        *entity.mutable_assetid() = preceding.assetid();
        *entity.mutable_typeid_() = preceding.typeid_();
        break;
    }
    case miravolt_api::ObjectType_Request: {
        // A request parent supplies map style, coordinates and organisation unit; asset and type
        // ids stay unset.
        const auto &request = static_cast<const miravolt_api::RequestEntity &>(*parent);
        *entity.mutable_parentmapstyle() = request.mapstyle();
        *action.mutable_parentlocationcoordinates() = request.record().locationcoordinates();
        // As for an asset, the caller's own unit comes first and the parsed request's unit is the
        // fallback. Here the value is read as an object key, from which the id is taken.
        std::optional<std::int32_t> unit;
        if (record && record->currentValue("OrganisationUnitID"))
            if (const std::optional<ObjectKey> key = record::looseObjectKey((*record)["OrganisationUnitID"]))
                unit = key->int32value();
        if (unit)
            *action.mutable_organisationunitid() = int32(*unit);
        else
            *action.mutable_organisationunitid() = request.record().organisationunitid();
        break;
    }
    // Only a defect can get here, because the first switch has thrown for all other types.
    default: {
        const auto &defect = static_cast<const miravolt_api::DefectEntity &>(*parent);
        assignMapStyleCommonProperties(entity, defect);
        // The asset's type is taken from the asset's header. If that cannot be had, the type id
        // becomes 0, while the asset id is still set from the defect.
        QCoro::Task<std::optional<miravolt_api::ObjectHeader>> reading =
            deps().fetchHeader(miravolt_api::ObjectType_Asset, defect.assetid());
        const std::optional<miravolt_api::ObjectHeader> asset = co_await std::move(reading);
        *entity.mutable_assetid() = int32(defect.assetid());
        *entity.mutable_typeid_() = int32(asset ? asset->typekey().int32value() : 0);
        break;
    }
    }
    co_return entity;
}

// For the plain action the version test decides only whether the type is sent; the command itself
// is also offered on older servers.
RecordCommandPtr newActionForAssetRecordCommand()
{
    return buildActionForAssetRecordCommand(miravolt_api::ActionType_Unscheduled, "Action",
                                            [] { return api::equalOrNewerThanApiVersion("4.3.7"); }, false);
}

// Here the same version test also hides the command on servers before 4.3.7.
RecordCommandPtr newMasterActionForAssetRecordCommand()
{
    return buildActionForAssetRecordCommand(miravolt_api::ActionType_Master, "Master Action",
                                            [] { return api::equalOrNewerThanApiVersion("4.3.7"); }, true);
}

// Sets no availability rule of its own beyond the object type, and uses one service call for all
// server versions.
RecordCommandPtr newActionSucceedingActionRecordCommand()
{
    using Command = miravolt_api::CreateSucceedingActionCommand;
    RecordCommandSpec<Command, Int32Value> spec;
    spec.caption = "New Succeeding Action";
    spec.objectTypes = {miravolt_api::ObjectType_Action};
    spec.id = "new_succeeding_action";
    spec.icon.imageAsset = "images/icons/succeeding_action.png";
    spec.createAtOnce = callerKeyOrId<Command>([](Command &c, const ObjectKey &k) { *c.mutable_actionobjectkey() = k; },
                                                [](Command &c, std::int32_t id) { c.set_actionid(id); });
    spec.prepareCommand = prepareActionRecord<Command>(succeedingStandardActionStep);
    spec.sendCommand = [](FormState, Command command) {
        return createCall(std::move(command),
                      [](const api::Api &api, const Command &c) { return api.action().createSucceedingAction(c); });
    };
    return makeRecordCommand(std::move(spec));
}

RecordCommandPtr newActionForRequestRecordCommand()
{
    using Command = miravolt_api::CreateActionForRequestCommand;
    RecordCommandSpec<Command, Int32Value> spec;
    spec.caption = "New Action";
    spec.objectTypes = {miravolt_api::ObjectType_Request};
    spec.id = "new_action_for_request";
    spec.icon.imageAsset = "images/icons/action.png";
    spec.commandAvailable = [](const CallerParameters &parameters) {
        const std::shared_ptr<const record::ObjectRecordState> state = parameters.getState();
        // A request without a loaded state, or one whose lock lacks the "Completed" status, always
        // allows a new action. A completed one needs both the setting for editing completed
        // requests and edit permission on requests; either alone is not enough.
        if (!state || !record::LockHelper(state->lock()).hasStatus("Completed"))
            return true;
        return meta::getSetting(&meta::SystemPreference::completedRequestEditing).value_or(false) &&
               deps().requestPermission() == miravolt_api::Permission_Edit;
    };
    spec.createAtOnce = callerKeyOrId<Command>([](Command &c, const ObjectKey &k) { *c.mutable_requestobjectkey() = k; },
                                                [](Command &c, std::int32_t id) { c.set_requestid(id); });
    spec.prepareCommand = prepareActionRecord<Command>(requestStandardActionStep);
    spec.sendCommand = [](FormState, Command command) {
        return createCall(std::move(command),
                      [](const api::Api &api, const Command &c) { return api.request().createRequestAction(c); });
    };
    return makeRecordCommand(std::move(spec));
}

RecordCommandPtr newActionForDefectRecordCommand()
{
    using Command = miravolt_api::CreateActionForDefectCommand;
    RecordCommandSpec<Command, Int32Value> spec;
    spec.caption = "New Action";
    spec.objectTypes = {miravolt_api::ObjectType_Defect};
    spec.id = "new_action_for_defect";
    spec.icon.imageAsset = "images/icons/action.png";
    spec.commandAvailable = [](const CallerParameters &parameters) {
        // An empty variant means that the defect has no completion date and is still open. Any
        // value in the field, whatever its type, takes the command away.
        return std::holds_alternative<std::monostate>(parameters.record["CompletionDate"]);
    };
    spec.createAtOnce = callerKeyOrId<Command>([](Command &c, const ObjectKey &k) { *c.mutable_defectobjectkey() = k; },
                                                [](Command &c, std::int32_t id) { c.set_defectid(id); });
    spec.prepareCommand = prepareActionRecord<Command>(defectStandardActionStep);
    spec.sendCommand = [](FormState, Command command) {
        // The version split is the same as for assets: before 4.0.2 the service's createAction,
        // from then on createActionForDefect, with an unchanged message.
        if (api::olderThanApiVersion("4.0.2"))
            return createCall(std::move(command), [](const api::Api &api, const Command &c) { return api.defect().createAction(c); });
        return createCall(std::move(command),
                      [](const api::Api &api, const Command &c) { return api.defect().createActionForDefect(c); });
    };
    return makeRecordCommand(std::move(spec));
}

} // namespace commands
