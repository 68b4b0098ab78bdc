// The per-type submitters of ObjectRecordService: each sends the record's pending changes in
// its type's change set over the common steps of change_set_submission.h.
#include "record/object_record_service.h"

#include "record/change_set_submission.h"

#include "api/defect_service_client.h"
#include "api/session/version_gates.h"
#include "meta/keys/object_key.h"
#include "meta/results/err.h"

#include "miravolt_software/api_v4/defect.pb.h"

namespace record {

namespace {

using miravolt_api::ObjectKey;

QCoro::Task<ChangeSetAnswer> answered(ChangeSetAnswer answer)
{
    co_return answer;
}

// A record factory whose nested inspection is present, so that paths such as
// "Inspection.InspectionDate" can be written.
std::unique_ptr<google::protobuf::Message> defectRecord()
{
    auto record = std::make_unique<miravolt_api::DefectRecord>();
    record->mutable_inspection();
    return record;
}

} // namespace

QCoro::Task<ChangeSetAnswer> ObjectRecordService::submitObjectTypeDefectData(ObjectKey key, meta::Record record)
{
    if (!key.has_int32value() || key.int32value() <= 0) {
        ChangeSetAnswer notBuilt(std::make_shared<const meta::Err>(
            meta::Err::notImplemented("creating " + meta::objectKeyString(key) + " is not implemented")));
        return answered(std::move(notBuilt));
    }
    const bool byKey = api::equalOrNewerThanApiVersion("4.3.0");
    ChangeSetSubmission submission{
        .makeMessage = [] { return std::make_unique<miravolt_api::DefectRecordChangeSet>(); },
        .setIdentity =
            [key, byKey](google::protobuf::Message &message) {
                auto &set = static_cast<miravolt_api::DefectRecordChangeSet &>(message);
                if (byKey)
                    *set.mutable_defectobjectkey() = key;
                else
                    set.set_defectid(key.int32value());
            },
        .send = changeSetCall<miravolt_api::DefectRecordChangeSet>(
            [](const api::Api &api, const miravolt_api::DefectRecordChangeSet &set) { return api.defect().updateDefect(set); }),
    };
    return submitChangeSet(meta::ChangeSet(key, std::move(record), defectRecord), std::move(submission));
}

} // namespace record
