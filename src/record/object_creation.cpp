// Creation of new objects (keys with a creation time) on the server. Requests are created
// from their change set alone; assets, asset inspections, defects and actions are created
// under the parent their stash entry names, actions and defects with the command that made
// them. Every creation answers the new key with Accepted and no parent key.
#include "record/object_record_service.h"

#include "record/change_set_submission.h"
#include "record/controller_seams.h"
#include "record/offline_data.h"
#include "record/record_value_reading.h"
#include "record/submission_rows.h"

#include "api/action_service_client.h"
#include "api/asset_inspection_service_client.h"
#include "api/asset_service_client.h"
#include "api/defect_service_client.h"
#include "api/request_service_client.h"
#include "api/session/version_gates.h"
#include "meta/keys/object_key.h"
#include "meta/results/err.h"
#include "wire/forms/numbered_json.h"

#include "miravolt_software/api_v4/actions.pb.h"
#include "miravolt_software/api_v4/asset.pb.h"
#include "miravolt_software/api_v4/asset_inspection.pb.h"
#include "miravolt_software/api_v4/defect.pb.h"
#include "miravolt_software/api_v4/enums.pb.h"
#include "miravolt_software/api_v4/requests.pb.h"
#include "miravolt_software/api_v4/shared_types.pb.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <QPointer>

#include <algorithm>

namespace record {

namespace {

using miravolt_api::ObjectKey;
using google::protobuf::Int32Value;
using namespace rows;

// Stands for two cases that callers cannot tell apart: no stash entry for the key, or an entry
// that names no parent. stashEntryWithParent folds both into an empty result.
meta::FailurePtr notFoundInLocalDb()
{
    return std::make_shared<const meta::Err>(meta::ErrStatusCode::not_found, "Record not found in the local db");
}

// Answers a command id that the defect and action creations have no branch for. The text carries
// the object key, not the command id that failed to match.
meta::FailurePtr notImplementedFor(const ObjectKey &key)
{
    return std::make_shared<const meta::Err>(
        meta::Err::notImplemented("submitPrimaryFormRecord for " + meta::objectKeyString(key) + " is not implemented"));
}

// A value the creation needs and the form left unset.
meta::FailurePtr requiredValueUnset(const std::string &name)
{
    // This failure is answered before any create command is sent, so it means the server was not
    // asked to create anything.
    return std::make_shared<const meta::Err>(meta::ErrStatusCode::failed_precondition, name + " is not set");
}

// The id of the object the record's field `name` refers to.
std::optional<std::int32_t> referencedId(const meta::Record &record, const std::string &name)
{
    // An empty result means the field gave no id, and each caller decides what that means: the
    // asset type is left out, a standard inspection fails the creation, and a defect's standard
    // falls back to 0.
    return looseObjectId(record[name]);
}

// The wrapper is a message, so an unset field stays distinct from one holding 0. Call this only
// when a value is meant to travel, because assigning even int32(0) makes the field present.
Int32Value int32(std::int32_t value)
{
    Int32Value wrapped;
    wrapped.set_value(value);
    return wrapped;
}

// The parent the new object's stash entry names; none without an entry or parent.
QCoro::Task<std::optional<store::StashEntryInfo>> stashEntryWithParent(ObjectKey key)
{
    QCoro::Task<std::optional<store::StashEntryInfo>> read = offlineData().getStashItemByObjectKey(key);
    const std::optional<store::StashEntryInfo> entry = co_await std::move(read);
    // Callers dereference parentObjectKey() without testing it again and rely on this check. If it
    // is loosened, each of those dereferences needs its own test.
    if (!entry || !entry->recordKey.parentObjectKey())
        co_return std::nullopt;
    co_return entry;
}

// Sends one create command and answers the new key of `type`.
template <typename Command, typename Call>
QCoro::Task<ChangeSetAnswer> sendCreation(Command command, Call call, miravolt_api::ObjectType type)
{
    // The lambda holds references to command and call. Both are by-value parameters, so they live
    // in this coroutine's frame until the awaited call has finished. Taking them by reference
    // instead would tie them to the caller's objects across the suspension.
    const meta::Result<Int32Value> id =
        co_await api::currentApiClient().call([&command, &call](const api::Api &api) { return call(api, command); });
    // The error is passed on as it is; only the result type changes from a number to a change set
    // result.
    if (id.isFailure())
        co_return id.template castError<miravolt_api::ChangeSetResult>();
    // The server answers just a number, so the caller's type is what completes it. With
    // ObjectType_Defect and an answer of 512, the result is built for defect 512. A wrong type
    // here would give the form a key to some other object.
    co_return ChangeSetAnswer::success(createdObjectResult(type, *id.value()));
}

// A defect's create command: the one its creating command kept for the parent, else one
// under the parent with the form's standard defect; the form's change set in either.
template <typename Command>
QCoro::Task<Command> defectCommand(std::string commandId, ObjectKey parent, meta::Record record,
                                   miravolt_api::DefectRecordChangeSet changeSet,
                                   void (*underParent)(Command &, const ObjectKey &))
{
    Command command;
    // The kept command is looked up by command id and parent together, so both must be the values
    // it was stored under. Otherwise the lookup finds nothing and the command is built from the
    // form instead.
    QCoro::Task<std::optional<nlohmann::ordered_json>> read =
        offlineData().getCacheUnmodifiedForLaterCommandStashItemData(commandId, parent);
    const std::optional<nlohmann::ordered_json> cached = co_await std::move(read);
    if (cached) {
        // The kept JSON is merged into an empty command, so the parent and the standard defect
        // come from what was kept; neither underParent nor the record is consulted. The change set
        // is assigned after this, so the form's version replaces one that came with the JSON.
        wire::mergeFromNumberedJsonValue(*cached, command);
    } else {
        // Each command type has its own parent field, so the caller supplies the setter. It is a
        // plain function pointer, which means the lambdas passed for it cannot capture anything.
        underParent(command, parent);
        // Only a command built here asks for the default standard action; a kept one retains its
        // own setting. The standard defect below is sent even when the record has none, as a
        // wrapper holding 0 and not as an absent field.
        command.set_createdefaultstandardaction(true);
        *command.mutable_stddefectid() = int32(referencedId(record, "StdDefectID").value_or(0));
    }
    *command.mutable_changeset() = changeSet;
    co_return command;
}

} // namespace

// Needs no stash entry, since a request has no parent to look up. The e-mail step runs only after
// a successful creation because it reads the new key from the answer, and its outcome does not
// alter the answer returned.
QCoro::Task<ChangeSetAnswer> ObjectRecordService::submitOfflineCreatedRequest(miravolt_api::RequestRecordChangeSet changeSet,
                                                                              bool sendEmail, bool autoSend,
                                                                              UiContext *context, meta::Record record,
                                                                              ObjectKey key)
{
    (void)record;
    // The screen may be destroyed while the creation is awaited. QPointer then turns null, so the
    // e-mail step receives a null pointer and not a dangling one. It has to be set up before the
    // first suspension.
    const QPointer<UiContext> screen(context);
    miravolt_api::CreateRequestCommand command;
    *command.mutable_changeset() = changeSet;
    // The type of the new key is taken from the key the request had offline, where the other
    // creations name a fixed type.
    QCoro::Task<ChangeSetAnswer> sending = sendCreation(
        command, [](const api::Api &api, const miravolt_api::CreateRequestCommand &c) { return api.request().createRequest(c); },
        key.objecttype());
    const ChangeSetAnswer created = co_await std::move(sending);
    // The e-mail rule of an updated request, for the new one (sendEmail is only set when the
    // organisation unit changed).
    if (created.isSuccess() && sendEmail && !autoSend && api::equalOrNewerThanApiVersion("4.1.22"))
        sendEmailForActionOrRequest(created.value()->objectkey(), screen.data());
    co_return created;
}

QCoro::Task<ChangeSetAnswer> ObjectRecordService::submitOfflineCreatedAsset(miravolt_api::AssetRecordChangeSet changeSet,
                                                                            meta::Record record, ObjectKey key)
{
    // The asset type travels even when the form did not change it.
    const std::optional<std::int32_t> type = referencedId(record, "TypeID");
    const auto &names = changeSet.changes();
    // TypeID is added only when the record has a type and the change set does not list it yet,
    // which avoids a duplicate name and keeps a value the form did change. With changes
    // [AssetDescription] and type 7, the result lists AssetDescription and TypeID, and the updated
    // record holds 7.
    if (type && std::find(names.begin(), names.end(), "TypeID") == names.end()) {
        changeSet.add_changes("TypeID");
        *changeSet.mutable_updated()->mutable_typeid_() = int32(*type);
    }
    QCoro::Task<std::optional<store::StashEntryInfo>> read = stashEntryWithParent(key);
    const std::optional<store::StashEntryInfo> entry = co_await std::move(read);
    if (!entry)
        co_return ChangeSetAnswer(notFoundInLocalDb());
    // The description is a field of the command itself, besides whatever the change set says, so
    // it is read from the record even if the form did not change it.
    const std::optional<std::string> description = looseText(record["AssetDescription"]);
    if (!description)
        co_return ChangeSetAnswer(requiredValueUnset("AssetDescription"));
    const ObjectKey parent = *entry->recordKey.parentObjectKey();
    miravolt_api::CreateAssetCommand command;
    command.set_assetdescription(*description);
    *command.mutable_changeset() = changeSet;
    // From 4.3.0 on the parent travels as a whole key. Older servers get only its number, so a
    // parent key with number 42 becomes parentid 42 and its object type is lost.
    if (api::equalOrNewerThanApiVersion("4.3.0"))
        *command.mutable_parentassetobjectkey() = parent;
    else
        command.set_parentid(parent.int32value());
    QCoro::Task<ChangeSetAnswer> sent = sendCreation(
        command, [](const api::Api &api, const miravolt_api::CreateAssetCommand &c) { return api.asset().createAsset(c); },
        miravolt_api::ObjectType_Asset);
    co_return co_await std::move(sent);
}

QCoro::Task<ChangeSetAnswer> ObjectRecordService::submitOfflineCreatedAssetInspection(
    ObjectKey key, meta::Record record, miravolt_api::AssetInspectionRecordChangeSet changeSet)
{
    QCoro::Task<std::optional<store::StashEntryInfo>> read = stashEntryWithParent(key);
    const std::optional<store::StashEntryInfo> entry = co_await std::move(read);
    if (!entry)
        co_return ChangeSetAnswer(notFoundInLocalDb());
    // The standard inspection is mandatory here, unlike the standard of a defect or an action, so
    // a missing one ends the creation before the command is built.
    const std::optional<std::int32_t> standard = referencedId(record, "StdInspectionID");
    if (!standard)
        co_return ChangeSetAnswer(requiredValueUnset("StdInspectionID"));
    miravolt_api::CreateAssetInspectionCommand command;
    command.set_stdassetinspectionid(*standard);
    *command.mutable_changeset() = changeSet;
    if (api::equalOrNewerThanApiVersion("4.3.0")) {
        *command.mutable_assetobjectkey() = *entry->recordKey.parentObjectKey();
    } else {
        // For older servers the asset comes from the record's AssetID and not from the stash
        // entry's parent. The entry must still exist, since its absence has already ended the
        // creation above.
        const std::optional<std::int32_t> asset = referencedId(record, "AssetID");
        if (!asset)
            co_return ChangeSetAnswer(requiredValueUnset("AssetID"));
        command.set_assetid(*asset);
    }
    QCoro::Task<ChangeSetAnswer> sent = sendCreation(
        command,
        [](const api::Api &api, const miravolt_api::CreateAssetInspectionCommand &c) {
            return api.assetInspection().createAssetInspection(c);
        },
        miravolt_api::ObjectType_AssetInspection);
    co_return co_await std::move(sent);
}

// The command id and the parent are handed in by the caller; this method does not read the stash
// entry for them. The id selects both the command type and the service that receives it.
QCoro::Task<ChangeSetAnswer> ObjectRecordService::submitOfflineCreatedDefect(ObjectKey key, std::string commandId,
                                                                             ObjectKey parent, meta::Record record,
                                                                             miravolt_api::DefectRecordChangeSet changeSet)
{
    if (commandId == "new_defect_for_asset") {
        using Command = miravolt_api::CreateDefectForAssetCommand;
        // The command type is spelled out because it cannot be deduced from a lambda passed for
        // the function pointer parameter.
        QCoro::Task<Command> made = defectCommand<Command>(
            commandId, parent, record, changeSet,
            [](Command &c, const ObjectKey &p) { *c.mutable_assetobjectkey() = p; });
        const Command command = co_await std::move(made);
        QCoro::Task<ChangeSetAnswer> sent = sendCreation(
            command, [](const api::Api &api, const Command &c) { return api.asset().createDefectForAsset(c); },
            miravolt_api::ObjectType_Defect);
        co_return co_await std::move(sent);
    }
    if (commandId == "new_defect_for_asset_inspection") {
        using Command = miravolt_api::CreateDefectForAssetInspectionCommand;
        // Same path as for an asset, but the parent key goes into the inspection field, so parent
        // has to be an asset inspection's key.
        QCoro::Task<Command> made = defectCommand<Command>(
            commandId, parent, record, changeSet,
            [](Command &c, const ObjectKey &p) { *c.mutable_assetinspectionobjectkey() = p; });
        const Command command = co_await std::move(made);
        QCoro::Task<ChangeSetAnswer> sent = sendCreation(
            command,
            [](const api::Api &api, const Command &c) { return api.assetInspection().createDefectForAssetInspection(c); },
            miravolt_api::ObjectType_Defect);
        co_return co_await std::move(sent);
    }
    // Reached for every other command id, before the kept command is looked up or anything is
    // sent.
    co_return ChangeSetAnswer(notImplementedFor(key));
}

QCoro::Task<ChangeSetAnswer> ObjectRecordService::submitOfflineCreatedAction(ObjectKey key, meta::Record record,
                                                                             miravolt_api::ActionRecordChangeSet changeSet)
{
    QCoro::Task<std::optional<store::StashEntryInfo>> read = stashEntryWithParent(key);
    const std::optional<store::StashEntryInfo> entry = co_await std::move(read);
    if (!entry)
        co_return ChangeSetAnswer(notFoundInLocalDb());
    // The id of the command that made the action is kept as the type parameter of the stash
    // entry's record key. It decides which kind of object the parent is.
    const std::string &commandId = entry->recordKey.typeParameter();
    const ObjectKey parent = *entry->recordKey.parentObjectKey();
    // Unknown ids are turned away here because the last block of this method has no test of its
    // own. A new id needs an entry in this list and its own branch; with the entry alone it would
    // be sent as an action for a defect.
    const bool known = commandId == "new_action_for_asset" || commandId == "new_succeeding_action" ||
                       commandId == "new_action_for_request" || commandId == "new_action_for_defect";
    if (!known)
        co_return ChangeSetAnswer(notImplementedFor(key));
    // An action made without a standard action (none offered, or "<none>" chosen) carries
    // none and is created without one.
    const std::optional<std::int32_t> standard = referencedId(record, "StdActionID");
    const miravolt_api::ObjectType type = miravolt_api::ObjectType_Action;
    if (commandId == "new_action_for_asset") {
        miravolt_api::CreateActionForAssetCommand command;
        *command.mutable_assetobjectkey() = parent;
        // Without a standard action the field stays absent, whereas a defect built from the form
        // sends 0. The other branches follow the same rule.
        if (standard)
            *command.mutable_stdactionid() = int32(*standard);
        *command.mutable_changeset() = changeSet;
        QCoro::Task<ChangeSetAnswer> sent = sendCreation(
            command,
            [](const api::Api &api, const miravolt_api::CreateActionForAssetCommand &c) {
                return api.asset().createActionForAsset(c);
            },
            type);
        co_return co_await std::move(sent);
    }
    // Here the parent is itself an action, the one the new action follows.
    if (commandId == "new_succeeding_action") {
        miravolt_api::CreateSucceedingActionCommand command;
        *command.mutable_actionobjectkey() = parent;
        if (standard)
            *command.mutable_stdactionid() = int32(*standard);
        *command.mutable_changeset() = changeSet;
        QCoro::Task<ChangeSetAnswer> sent = sendCreation(
            command,
            [](const api::Api &api, const miravolt_api::CreateSucceedingActionCommand &c) {
                return api.action().createSucceedingAction(c);
            },
            type);
        co_return co_await std::move(sent);
    }
    // The parent is a request, and the call goes through the request client, not the action
    // client.
    if (commandId == "new_action_for_request") {
        miravolt_api::CreateActionForRequestCommand command;
        *command.mutable_requestobjectkey() = parent;
        if (standard)
            *command.mutable_stdactionid() = int32(*standard);
        *command.mutable_changeset() = changeSet;
        QCoro::Task<ChangeSetAnswer> sent = sendCreation(
            command,
            [](const api::Api &api, const miravolt_api::CreateActionForRequestCommand &c) {
                return api.request().createRequestAction(c);
            },
            type);
        co_return co_await std::move(sent);
    }
    // Only new_action_for_defect gets this far: the list above rejected unknown ids and the other
    // known ones have returned.
    miravolt_api::CreateActionForDefectCommand command;
    *command.mutable_defectobjectkey() = parent;
    if (standard)
        *command.mutable_stdactionid() = int32(*standard);
    *command.mutable_changeset() = changeSet;
    QCoro::Task<ChangeSetAnswer> sent = sendCreation(
        command,
        [](const api::Api &api, const miravolt_api::CreateActionForDefectCommand &c) {
            return api.defect().createActionForDefect(c);
        },
        type);
    co_return co_await std::move(sent);
}

} // namespace record
