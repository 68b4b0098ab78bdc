// The per-type submitters of ObjectRecordService: each sends the record's pending changes in
// its type's change set over the common steps of change_set_submission.h.
#include "record/object_record_service.h"

#include "record/change_set_submission.h"
#include "record/submission_rows.h"
#include "record/offline_data.h"

#include "api/account_service_client.h"
#include "api/contractor_service_client.h"
#include "api/function_service_client.h"
#include "api/location_set_service_client.h"
#include "api/organisation_unit_service_client.h"
#include "api/user_hierarchy_service_client.h"
#include "api/asset_inspection_service_client.h"
#include "api/defect_service_client.h"
#include "api/resource_service_client.h"
#include "api/session/version_gates.h"
#include "meta/keys/object_key.h"
#include "meta/results/err.h"

#include "miravolt_software/api_v4/accounts.pb.h"
#include "miravolt_software/api_v4/contractor.pb.h"
#include "miravolt_software/api_v4/functions.pb.h"
#include "miravolt_software/api_v4/location_sets.pb.h"
#include "miravolt_software/api_v4/organisation_units.pb.h"
#include "miravolt_software/api_v4/user_hierarchy.pb.h"
#include "miravolt_software/api_v4/asset_inspection.pb.h"
#include "miravolt_software/api_v4/defect.pb.h"
#include "miravolt_software/api_v4/resources.pb.h"
#include "miravolt_software/api_v4/enums.pb.h"
#include "miravolt_software/api_v4/shared_types.pb.h"
#include "miravolt_software/api_v4/value.pb.h"

namespace record {

namespace {

using miravolt_api::ObjectKey;
using namespace rows;

// An object named by its object key from API 4.3.0 and by its id before; a new one is created
// by `create` from the change set.
template <typename Set, typename Record, typename Call>
QCoro::Task<ChangeSetAnswer> submitByVersion(ObjectKey key, meta::Record record,
                                             void (*byKey)(Set &, const ObjectKey &),
                                             void (*byId)(Set &, std::int32_t), Call call,
                                             QCoro::Task<ChangeSetAnswer> (*create)(ObjectKey, meta::Record, Set))
{
    const bool newer = api::equalOrNewerThanApiVersion("4.3.0");
    ChangeSetSubmission submission = submissionOf<Set>(
        [key, newer, byKey, byId](Set &set) {
            if (newer)
                byKey(set, key);
            else
                byId(set, key.int32value());
        },
        call);
    if (isNewObject(key)) {
        submission.send = [create, key, record](ChangeSetMessage message) {
            return create(key, record, static_cast<const Set &>(*message));
        };
    }
    return submitChangeSet(meta::ChangeSet(std::move(key), std::move(record), recordFactory<Record>(true)),
                           std::move(submission));
}

// A new defect is created by the command its stash entry names, under the entry's parent.
QCoro::Task<ChangeSetAnswer> createDefect(ObjectKey key, meta::Record record, miravolt_api::DefectRecordChangeSet set)
{
    QCoro::Task<std::optional<store::StashEntryInfo>> read = offlineData().getStashItemByObjectKey(key);
    const std::optional<store::StashEntryInfo> entry = co_await std::move(read);
    if (!entry || !entry->recordKey.parentObjectKey())
        co_return ChangeSetAnswer(
            std::make_shared<const meta::Err>(meta::ErrStatusCode::not_found, "Record not found in the local db"));
    const std::string commandId = entry->recordKey.typeParameter();
    const ObjectKey parent = *entry->recordKey.parentObjectKey();
    QCoro::Task<ChangeSetAnswer> creating =
        ObjectRecordService::submitOfflineCreatedDefect(key, commandId, parent, record, set);
    co_return co_await std::move(creating);
}

QCoro::Task<ChangeSetAnswer> createAssetInspection(ObjectKey key, meta::Record record,
                                                   miravolt_api::AssetInspectionRecordChangeSet set)
{
    return ObjectRecordService::submitOfflineCreatedAssetInspection(std::move(key), std::move(record), std::move(set));
}

// A new object's change set sent inside the type's create command; the new id comes back as
// the type's key, with the record key's parent key for the hierarchical types.
template <typename Create, typename Set, typename Call>
QCoro::Task<ChangeSetAnswer> sendCreate(ChangeSetMessage message, Call call, miravolt_api::ObjectType type,
                                        std::optional<ObjectKey> parent)
{
    Create command;
    *command.mutable_changeset() = static_cast<const Set &>(*message);
    if constexpr (requires { command.mutable_parentid(); })
        command.mutable_parentid()->set_value(parent ? parent->int32value() : 0);
    else
        parent.reset();
    const meta::Result<google::protobuf::Int32Value> id =
        co_await api::currentApiClient().call([&command, &call](const api::Api &api) { return call(api, command); });
    if (id.isFailure())
        co_return id.template castError<miravolt_api::ChangeSetResult>();
    co_return ChangeSetAnswer::success(createdObjectResult(type, *id.value(), parent));
}

// A type whose existing objects are named by their id and whose new ones are created.
template <typename Set, typename Record, typename Create, typename UpdateCall, typename CreateCall>
QCoro::Task<ChangeSetAnswer> submitWithCreate(ObjectKey key, meta::Record record, void (*byId)(Set &, std::int32_t),
                                              UpdateCall update, CreateCall create)
{
    const std::int32_t id = key.int32value();
    ChangeSetSubmission submission{
        .makeMessage = [] { return std::make_unique<Set>(); },
        .setIdentity = [id, byId](google::protobuf::Message &message) { byId(static_cast<Set &>(message), id); },
        .send = changeSetCall<Set>(update),
    };
    if (isNewObject(key)) {
        const miravolt_api::ObjectType type = key.objecttype();
        const std::optional<ObjectKey> parent = record.recordKey().parentObjectKey();
        submission.send = [create, type, parent](ChangeSetMessage message) {
            return sendCreate<Create, Set>(std::move(message), create, type, parent);
        };
    }
    return submitChangeSet(meta::ChangeSet(std::move(key), std::move(record), recordFactory<Record>()),
                           std::move(submission));
}

} // namespace

QCoro::Task<ChangeSetAnswer> ObjectRecordService::submitFunctionData(ObjectKey key, meta::Record record)
{
    using Set = miravolt_api::UpdateFunctionRecordChangeSet;
    return submitWithCreate<Set, miravolt_api::FunctionRecord, miravolt_api::CreateFunctionCommand>(
        std::move(key), std::move(record), [](Set &set, std::int32_t id) { set.set_functionid(id); },
        [](const api::Api &api, const Set &set) { return api.function().updateFunction(set); },
        [](const api::Api &api, const miravolt_api::CreateFunctionCommand &c) { return api.function().createFunction(c); });
}

QCoro::Task<ChangeSetAnswer> ObjectRecordService::submitOrganisationUnitData(ObjectKey key, meta::Record record)
{
    using Set = miravolt_api::UpdateOrganisationUnitRecordChangeSet;
    using Create = miravolt_api::CreateOrganisationUnitCommand;
    return submitWithCreate<Set, miravolt_api::OrganisationUnitRecord, Create>(
        std::move(key), std::move(record), [](Set &set, std::int32_t id) { set.set_organisationunitid(id); },
        [](const api::Api &api, const Set &set) { return api.organisationUnit().updateOrganisationUnit(set); },
        [](const api::Api &api, const Create &c) { return api.organisationUnit().createOrganisationUnit(c); });
}

QCoro::Task<ChangeSetAnswer> ObjectRecordService::submitHierarchyData(ObjectKey key, meta::Record record)
{
    using Set = miravolt_api::UpdateUserHierarchyRecordChangeSet;
    using Create = miravolt_api::CreateUserHierarchyCommand;
    return submitWithCreate<Set, miravolt_api::UserHierarchyRecord, Create>(
        std::move(key), std::move(record), [](Set &set, std::int32_t id) { set.set_userhierarchyid(id); },
        [](const api::Api &api, const Set &set) { return api.userHierarchy().updateUserHierarchy(set); },
        [](const api::Api &api, const Create &c) { return api.userHierarchy().createUserHierarchy(c); });
}

QCoro::Task<ChangeSetAnswer> ObjectRecordService::submitLocationData(ObjectKey key, meta::Record record)
{
    using Set = miravolt_api::UpdateLocationRecordChangeSet;
    using Create = miravolt_api::CreateLocationSetCommand;
    return submitWithCreate<Set, miravolt_api::LocationSetRecord, Create>(
        std::move(key), std::move(record), [](Set &set, std::int32_t id) { set.set_locationid(id); },
        [](const api::Api &api, const Set &set) { return api.location().updateLocationSet(set); },
        [](const api::Api &api, const Create &c) { return api.location().createLocationSet(c); });
}

QCoro::Task<ChangeSetAnswer> ObjectRecordService::submitContractorData(ObjectKey key, meta::Record record)
{
    using Set = miravolt_api::UpdateContractorRecordChangeSet;
    return submitWithCreate<Set, miravolt_api::ContractorRecord, miravolt_api::CreateContractorCommand>(
        std::move(key), std::move(record), [](Set &set, std::int32_t id) { set.set_contractorid(id); },
        [](const api::Api &api, const Set &set) { return api.contractor().updateContractor(set); },
        [](const api::Api &api, const miravolt_api::CreateContractorCommand &c) {
            return api.contractor().createContractor(c);
        });
}

QCoro::Task<ChangeSetAnswer> ObjectRecordService::submitObjectTypeDefectData(ObjectKey key, meta::Record record)
{
    using Set = miravolt_api::DefectRecordChangeSet;
    return submitByVersion<Set, miravolt_api::DefectRecord>(
        std::move(key), std::move(record), [](Set &set, const ObjectKey &k) { *set.mutable_defectobjectkey() = k; },
        [](Set &set, std::int32_t id) { set.set_defectid(id); },
        [](const api::Api &api, const Set &set) { return api.defect().updateDefect(set); }, &createDefect);
}

QCoro::Task<ChangeSetAnswer> ObjectRecordService::submitAssetInspectionData(ObjectKey key, meta::Record record)
{
    using Set = miravolt_api::AssetInspectionRecordChangeSet;
    return submitByVersion<Set, miravolt_api::AssetInspectionRecord>(
        std::move(key), std::move(record),
        [](Set &set, const ObjectKey &k) { *set.mutable_assetinspectionobjectkey() = k; },
        [](Set &set, std::int32_t id) { set.set_assetinspectionid(id); },
        [](const api::Api &api, const Set &set) { return api.assetInspection().updateAssetInspection(set); },
        &createAssetInspection);
}

QCoro::Task<ChangeSetAnswer> ObjectRecordService::submitGroupData(ObjectKey key, meta::Record record)
{
    using Set = miravolt_api::GroupRecordChangeSet;
    return submitRow<Set, miravolt_api::GroupRecord>(
        key, std::move(record), [key](Set &set) { *set.mutable_groupobjectkey() = key; },
        [](const api::Api &api, const Set &set) { return api.account().updateGroup(set); });
}

QCoro::Task<ChangeSetAnswer> ObjectRecordService::submitUserData(ObjectKey key, meta::Record record)
{
    using Set = miravolt_api::UserRecordChangeSet;
    return submitRow<Set, miravolt_api::UserRecord>(
        key, std::move(record), [key](Set &set) { *set.mutable_userobjectkey() = key; },
        [](const api::Api &api, const Set &set) { return api.account().updateUser(set); });
}

QCoro::Task<ChangeSetAnswer> ObjectRecordService::submitResourceLibraryData(ObjectKey key, meta::Record record)
{
    using Set = miravolt_api::ResourceRecordChangeSet;
    return submitRow<Set, miravolt_api::ResourceRecord>(
        key, std::move(record), [key](Set &set) { *set.mutable_resourcetypekey() = key; },
        [](const api::Api &api, const Set &set) { return api.resources().updateResourceType(set); });
}

} // namespace record
