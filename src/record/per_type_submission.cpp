// The per-type submitters of ObjectRecordService: each sends the record's pending changes in
// its type's change set over the common steps of change_set_submission.h.
#include "record/object_record_service.h"

#include "record/change_set_submission.h"

#include "api/account_service_client.h"
#include "api/asset_inspection_service_client.h"
#include "api/defect_service_client.h"
#include "api/resource_service_client.h"
#include "api/session/version_gates.h"
#include "meta/keys/object_key.h"
#include "meta/results/err.h"

#include "miravolt_software/api_v4/accounts.pb.h"
#include "miravolt_software/api_v4/asset_inspection.pb.h"
#include "miravolt_software/api_v4/defect.pb.h"
#include "miravolt_software/api_v4/resources.pb.h"

namespace record {

namespace {

using miravolt_api::ObjectKey;

QCoro::Task<ChangeSetAnswer> answered(ChangeSetAnswer answer)
{
    co_return answer;
}

// The factory of a type's record message; with `inspection` its nested inspection is present,
// so that paths such as "Inspection.InspectionDate" can be written.
template <typename Record>
meta::ChangeSet::Factory recordFactory(bool inspection = false)
{
    return [inspection]() -> std::unique_ptr<google::protobuf::Message> {
        auto record = std::make_unique<Record>();
        if constexpr (requires { record->mutable_inspection(); }) {
            if (inspection)
                record->mutable_inspection();
        }
        return record;
    };
}

// One row of the submitters' table: the record message, the change set with its identity and
// the update call.
template <typename Set, typename Record, typename Call>
QCoro::Task<ChangeSetAnswer> submitRow(ObjectKey key, meta::Record record, std::function<void(Set &)> identity,
                                       Call call, bool inspection = false)
{
    ChangeSetSubmission submission{
        .makeMessage = [] { return std::make_unique<Set>(); },
        .setIdentity = [identity](google::protobuf::Message &message) { identity(static_cast<Set &>(message)); },
        .send = changeSetCall<Set>(call),
    };
    return submitChangeSet(meta::ChangeSet(std::move(key), std::move(record), recordFactory<Record>(inspection)),
                           std::move(submission));
}

bool isNewObject(const ObjectKey &key)
{
    return !key.has_int32value() || key.int32value() <= 0;
}

QCoro::Task<ChangeSetAnswer> notBuiltCreation(const ObjectKey &key)
{
    ChangeSetAnswer notBuilt(std::make_shared<const meta::Err>(
        meta::Err::notImplemented("creating " + meta::objectKeyString(key) + " is not implemented")));
    return answered(std::move(notBuilt));
}

} // namespace

namespace {

// An existing object named by its object key from API 4.3.0 and by its id before; a new one
// is not sent here.
template <typename Set, typename Record, typename Call>
QCoro::Task<ChangeSetAnswer> submitExistingByVersion(ObjectKey key, meta::Record record,
                                                     void (*byKey)(Set &, const ObjectKey &),
                                                     void (*byId)(Set &, std::int32_t), Call call)
{
    if (isNewObject(key))
        return notBuiltCreation(key);
    const bool newer = api::equalOrNewerThanApiVersion("4.3.0");
    return submitRow<Set, Record>(
        key, std::move(record),
        [key, newer, byKey, byId](Set &set) {
            if (newer)
                byKey(set, key);
            else
                byId(set, key.int32value());
        },
        call, true);
}

} // namespace

QCoro::Task<ChangeSetAnswer> ObjectRecordService::submitObjectTypeDefectData(ObjectKey key, meta::Record record)
{
    using Set = miravolt_api::DefectRecordChangeSet;
    return submitExistingByVersion<Set, miravolt_api::DefectRecord>(
        std::move(key), std::move(record), [](Set &set, const ObjectKey &k) { *set.mutable_defectobjectkey() = k; },
        [](Set &set, std::int32_t id) { set.set_defectid(id); },
        [](const api::Api &api, const Set &set) { return api.defect().updateDefect(set); });
}

QCoro::Task<ChangeSetAnswer> ObjectRecordService::submitAssetInspectionData(ObjectKey key, meta::Record record)
{
    using Set = miravolt_api::AssetInspectionRecordChangeSet;
    return submitExistingByVersion<Set, miravolt_api::AssetInspectionRecord>(
        std::move(key), std::move(record),
        [](Set &set, const ObjectKey &k) { *set.mutable_assetinspectionobjectkey() = k; },
        [](Set &set, std::int32_t id) { set.set_assetinspectionid(id); },
        [](const api::Api &api, const Set &set) { return api.assetInspection().updateAssetInspection(set); });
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
