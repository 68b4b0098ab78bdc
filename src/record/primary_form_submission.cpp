// The primary form submission of ObjectRecordService: the call is chosen by the key's object
// type. Standard objects, asset types, attribute sets, settings, action categories and
// extension configurations are sent here; the other types by their submitters.
#include "record/object_record_service.h"

#include "record/change_set_submission.h"
#include "record/extension_configurations.h"
#include "record/submission_rows.h"

#include "api/action_category_service_client.h"
#include "api/asset_type_service_client.h"
#include "api/extension_service_client.h"
#include "api/knowledge_base_service_client.h"
#include "api/session/version_gates.h"
#include "api/standard_action_service_client.h"
#include "api/standard_defect_service_client.h"
#include "api/standard_inspection_service_client.h"
#include "api/system_service_client.h"
#include "meta/future/future_value_store.h"
#include "meta/keys/object_key.h"
#include "meta/results/err.h"
#include "meta/runtime/clock.h"

#include "miravolt_software/api_v4/action_category.pb.h"
#include "miravolt_software/api_v4/asset_type.pb.h"
#include "miravolt_software/api_v4/extension.pb.h"
#include "miravolt_software/api_v4/knowledgebase.pb.h"
#include "miravolt_software/api_v4/standard_objects.pb.h"
#include "miravolt_software/api_v4/system.pb.h"
#include "miravolt_software/api_v4/enums.pb.h"
#include "miravolt_software/api_v4/shared_types.pb.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <google/protobuf/util/time_util.h>

#include <algorithm>

namespace record {

namespace {

using miravolt_api::ObjectKey;
using namespace rows;

// This one awaits its submission instead of handing the task back, because what follows depends on
// the answer. The other row submissions have no such step and return submitRow's task directly.
QCoro::Task<ChangeSetAnswer> submitStandardInspection(ObjectKey key, meta::Record record)
{
    using Set = miravolt_api::StandardInspectionRecordChangeSet;
    // The changed names have to be copied out here: the record is moved into submitRow below, and
    // after that its changes can no longer be read.
    const std::vector<std::string> changes = record.changes().names();
    const std::int32_t id = key.int32value();
    // The text must match the key under which the headers are stored, character for character;
    // with any other text the clearing below would leave the old headers in place.
    const std::string headersKey = "Headers(" + meta::objectKeyString(key) + ")";
    QCoro::Task<ChangeSetAnswer> sending = submitRow<Set, miravolt_api::StandardInspectionRecord>(
        key, std::move(record), [id](Set &set) { set.set_stdinspectionid(id); },
        [](const api::Api &api, const Set &set) { return api.standardInspection().updateStandardInspection(set); });
    // The headers are cleared only when both conditions hold. A successful save that changed
    // "AttributeID" among other fields clears them; a successful save without it, or a failed one
    // with it, leaves them alone.
    const ChangeSetAnswer answer = co_await std::move(sending);
    // A new attribute set changes the object's headers; the next read fetches them again.
    if (answer.isSuccess() && std::find(changes.begin(), changes.end(), "AttributeID") != changes.end())
        meta::clearFutureValue.dispatch(headersKey);
    // The answer goes back unchanged in every case, failures included; clearing the headers has no
    // influence on it.
    co_return answer;
}

// A new category is created under the record key's parent, or under the root category (id 0).
QCoro::Task<ChangeSetAnswer> createActionCategory(ChangeSetMessage message, std::optional<ObjectKey> parent)
{
    // The command is a local of the coroutine, so it stays alive across the await below. That is
    // what allows the call's lambda to capture it by reference.
    miravolt_api::CreateActionCategoryCommand command;
    if (parent) {
        *command.mutable_parentobjectkey() = *parent;
    } else {
        meta::ObjectKeyParts root;
        root.id = 0;
        *command.mutable_parentobjectkey() = meta::objectKeyFor(miravolt_api::ObjectType_ActionCategory, root);
    }
    *command.mutable_actioncategoryrecord() =
        static_cast<const miravolt_api::ActionCategoryChangeSet &>(*message).updated();
    // The service answers a create with the bare number of the new category, not with a
    // ChangeSetResult as an update does, so the result has to be composed afterwards.
    const meta::Result<google::protobuf::Int32Value> id = co_await api::currentApiClient().call(
        [&command](const api::Api &api) { return api.actionCategory().createActionCategory(command); });
    // The failure is passed on under the result type of the submission; there is no id to read in
    // this case.
    if (id.isFailure())
        co_return id.template castError<miravolt_api::ChangeSetResult>();
    // `parent` is handed on as it came in: for a category under the root it is still empty here,
    // although the command itself carried the root key with id 0.
    co_return ChangeSetAnswer::success(createdObjectResult(miravolt_api::ObjectType_ActionCategory, *id.value(), parent));
}

// Prepares the update of an existing category first and, for a new object, swaps only the sending
// step. Message creation and the change set are therefore the same on both paths, and
// createActionCategory can rely on receiving an ActionCategoryChangeSet.
QCoro::Task<ChangeSetAnswer> submitActionCategory(ObjectKey key, meta::Record record)
{
    using Set = miravolt_api::ActionCategoryChangeSet;
    // The category key set here matters for the update only. createActionCategory takes nothing
    // but updated() from the message, so a new object's key does not reach the create command.
    ChangeSetSubmission submission = submissionOf<Set>(
        [key](Set &set) { *set.mutable_categoryobjectkey() = key; },
        [](const api::Api &api, const Set &set) { return api.actionCategory().updateActionCategory(set); });
    if (isNewObject(key)) {
        // The parent must be read before the record is moved into the change set below. The lambda
        // keeps its own copy, since this function returns a task and its locals are gone once it
        // has returned.
        const std::optional<ObjectKey> parent = record.recordKey().parentObjectKey();
        submission.send = [parent](ChangeSetMessage message) { return createActionCategory(std::move(message), parent); };
    }
    return submitChangeSet(
        meta::ChangeSet(std::move(key), std::move(record), recordFactory<miravolt_api::ActionCategoryRecord>()),
        std::move(submission));
}

// The configurations are saved as one form; the run's copy is loaded again after a success.
QCoro::Task<ChangeSetAnswer> saveExtensionConfigurations(ChangeSetMessage message, ObjectKey key)
{
    // The cast relies on submitExtensionConfigurations, whose makeMessage creates exactly this
    // type. Changing the type there means changing it here as well.
    const miravolt_api::ExtensionConfigurationChangeSet request =
        static_cast<const miravolt_api::ExtensionConfigurationChangeSet &>(*message);
    const meta::Result<google::protobuf::Empty> saved = co_await api::currentApiClient().call(
        [&request](const api::Api &api) { return api.extensionService().saveExtensionConfigurations(request); });
    // Returning here skips the reload, so a failed save does not touch the configurations the run
    // already holds.
    if (saved.isFailure())
        co_return saved.template castError<miravolt_api::ChangeSetResult>();
    // The reload is awaited before the answer is given, so a caller that continues after a success
    // does so when the reload has ended.
    co_await extensionConfigurations().reload();
    // The service answers with an empty message, so the result is put together here: accepted,
    // with the key that was submitted.
    miravolt_api::ChangeSetResult result;
    result.set_accepted(true);
    *result.mutable_objectkey() = key;
    co_return ChangeSetAnswer::success(result);
}

// The submission is filled in field by field because it differs from the row submissions twice:
// the message is stamped with a time instead of an object key, and sending it includes a reload.
QCoro::Task<ChangeSetAnswer> submitExtensionConfigurations(ObjectKey key, meta::Record record)
{
    using Set = miravolt_api::ExtensionConfigurationChangeSet;
    // The clock's milliseconds since the epoch become a protobuf timestamp of seconds and
    // nanoseconds: 1500 ms is stored as 1 second and 500000000 nanoseconds. The key travels only
    // in the send lambda, which needs it for the result.
    ChangeSetSubmission submission{
        .makeMessage = [] { return std::make_unique<Set>(); },
        .setIdentity = [](google::protobuf::Message &message) {
            *static_cast<Set &>(message).mutable_lastedit() =
                google::protobuf::util::TimeUtil::MillisecondsToTimestamp(meta::clock().now().toMSecsSinceEpoch());
        },
        .send = [key](ChangeSetMessage message) { return saveExtensionConfigurations(std::move(message), key); },
    };
    // Moving the key is possible at this point because the send lambda above has already taken its
    // own copy.
    return submitChangeSet(meta::ChangeSet(std::move(key), std::move(record),
                                           recordFactory<miravolt_api::GetExtensionConfigurationsResult>()),
                           std::move(submission));
}

// Reports the unsupported type as a failed answer rather than an exception, so callers handle it
// like any other failure. The key is read while this plain function runs, so the returned task
// does not depend on the reference.
QCoro::Task<ChangeSetAnswer> notImplementedChangeSet(const ObjectKey &key)
{
    ChangeSetAnswer failure(std::make_shared<const meta::Err>(meta::Err::notImplemented(
        "submitPrimaryFormRecord for " + meta::objectKeyString(key) + " is not implemented")));
    return answered(std::move(failure));
}

} // namespace

// A plain function, not a coroutine: each branch returns the task of its submitter, and the caller
// awaits that one. `context` is passed on for actions, requests and log books only; the other
// branches leave it unused.
QCoro::Task<ChangeSetAnswer> ObjectRecordService::submitPrimaryFormRecord(ObjectKey key, meta::Record record,
                                                                          UiContext *context)
{
    // Taken before the switch because several branches move the key in the same call that creates
    // the lambda. The order in which arguments are evaluated is not fixed, so reading the key
    // inside those calls could find it already moved from.
    const std::int32_t id = key.int32value();
    switch (key.objecttype()) {
    case miravolt_api::ObjectType_StandardInspection:
        return submitStandardInspection(std::move(key), std::move(record));
    case miravolt_api::ObjectType_StandardDefect: {
        using Set = miravolt_api::StandardDefectRecordChangeSet;
        return submitRow<Set, miravolt_api::StandardDefectRecord>(
            std::move(key), std::move(record), [id](Set &set) { set.set_stddefectid(id); },
            [](const api::Api &api, const Set &set) { return api.standardDefect().updateStandardDefect(set); });
    }
    case miravolt_api::ObjectType_StandardAction: {
        using Set = miravolt_api::StandardActionRecordChangeSet;
        return submitRow<Set, miravolt_api::StandardActionRecord>(
            std::move(key), std::move(record), [id](Set &set) { set.set_stdactionid(id); },
            [](const api::Api &api, const Set &set) { return api.standardAction().updateStandardAction(set); });
    }
    case miravolt_api::ObjectType_AssetType: {
        using Set = miravolt_api::AssetTypeRecordChangeSet;
        return submitRow<Set, miravolt_api::AssetTypeRecord>(
            std::move(key), std::move(record), [id](Set &set) { set.set_typeid_(id); },
            [](const api::Api &api, const Set &set) { return api.assetType().updateAssetType(set); });
    }
    case miravolt_api::ObjectType_AttributeSet: {
        using Set = miravolt_api::AttributeSetChangeSet;
        // Servers from 4.3.4 on, that version included, get the full object key; older ones get
        // the number. The choice is made once per submission and captured, so the identity setter
        // does not ask for the version again.
        const bool byKey = api::equalOrNewerThanApiVersion("4.3.4");
        // The key is copied instead of moved, since the lambda in the same call needs the whole
        // key and not just its number.
        return submitRow<Set, miravolt_api::AttributeSetEntity>(
            key, std::move(record),
            [key, byKey](Set &set) {
                // Exactly one of the two identity fields is filled, never both.
                if (byKey)
                    *set.mutable_attributeobjectkey() = key;
                else
                    set.set_attributeid(key.int32value());
            },
            [](const api::Api &api, const Set &set) { return api.knowledgeBase().updateAttributeSet(set); });
    }
    case miravolt_api::ObjectType_Settings: {
        using Set = miravolt_api::SettingsChangeSet;
        // Settings are identified by their full key, whatever the server version, so the key is
        // copied here too.
        return submitRow<Set, miravolt_api::SettingsRecord>(
            key, std::move(record), [key](Set &set) { *set.mutable_settingobjectkey() = key; },
            [](const api::Api &api, const Set &set) { return api.system().updateSettings(set); });
    }
    case miravolt_api::ObjectType_ActionCategory:
        return submitActionCategory(std::move(key), std::move(record));
    case miravolt_api::ObjectType_ExtensionConfiguration:
        return submitExtensionConfigurations(std::move(key), std::move(record));
    case miravolt_api::ObjectType_Asset:
        return submitObjectTypeAssetData(std::move(key), std::move(record));
    case miravolt_api::ObjectType_Action:
        return submitObjectTypeActionData(std::move(key), std::move(record), context);
    case miravolt_api::ObjectType_Defect:
        return submitObjectTypeDefectData(std::move(key), std::move(record));
    case miravolt_api::ObjectType_Request:
        return submitObjectTypeRequestData(std::move(key), std::move(record), context);
    case miravolt_api::ObjectType_AssetInspection:
        return submitAssetInspectionData(std::move(key), std::move(record));
    case miravolt_api::ObjectType_Contractor:
        return submitContractorData(std::move(key), std::move(record));
    case miravolt_api::ObjectType_MapView:
        return submitMapviewData(std::move(key), std::move(record));
    case miravolt_api::ObjectType_LogBook:
        return submitObjectTypeLogBookData(std::move(key), std::move(record), context);
    case miravolt_api::ObjectType_Location:
        return submitLocationData(std::move(key), std::move(record));
    case miravolt_api::ObjectType_Hierarchy:
        return submitHierarchyData(std::move(key), std::move(record));
    case miravolt_api::ObjectType_OrganisationUnit:
        return submitOrganisationUnitData(std::move(key), std::move(record));
    case miravolt_api::ObjectType_Function:
        return submitFunctionData(std::move(key), std::move(record));
    // The four resource types share one submitter; the object type inside the key still tells them
    // apart there.
    case miravolt_api::ObjectType_ResourceL:
    case miravolt_api::ObjectType_ResourceE:
    case miravolt_api::ObjectType_ResourceM:
    case miravolt_api::ObjectType_ResourceC:
        return submitResourceLibraryData(std::move(key), std::move(record));
    case miravolt_api::ObjectType_EmailMergeEditor:
        return submitEmailMergeData(std::move(key), std::move(record));
    case miravolt_api::ObjectType_User:
        return submitUserData(std::move(key), std::move(record));
    case miravolt_api::ObjectType_Group:
        return submitGroupData(std::move(key), std::move(record));
    // A type added to the enum without a case here ends up in this branch and is answered with a
    // failure that names its key.
    default:
        return notImplementedChangeSet(key);
    }
}

} // namespace record
