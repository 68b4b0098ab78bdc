#pragma once

// What the submitters of the object record service share (private to the record library):
// the factory of a type's record message and one row of the submitters' table, the record
// message, the change set with its identity and the call.

#include "record/change_set_submission.h"

#include "meta/records/change_set.h"
#include "meta/records/record.h"

#include "miravolt_software/api_v4/value.pb.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <string>
#include <type_traits>

namespace record {

// The ApplicationUsername of the current API session's summary; "" without one.
std::string applicationUsername();

} // namespace record

namespace record::rows {

inline QCoro::Task<ChangeSetAnswer> answered(ChangeSetAnswer answer)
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

// The submission of a change set of type Set whose identity `identity` sets, sent with `call`
// (nullptr: the caller sets `send`).
template <typename Set, typename Call>
ChangeSetSubmission submissionOf(std::function<void(Set &)> identity, Call call)
{
    ChangeSetSubmission submission{
        .makeMessage = [] { return std::make_unique<Set>(); },
        .setIdentity = [identity](google::protobuf::Message &message) {
            if (identity)
                identity(static_cast<Set &>(message));
        },
        .send = {},
    };
    if constexpr (!std::is_same_v<Call, std::nullptr_t>)
        submission.send = changeSetCall<Set>(call);
    return submission;
}

// One row of the submitters' table: the record message, the change set with its identity and
// the update call.
template <typename Set, typename Record, typename Call>
QCoro::Task<ChangeSetAnswer> submitRow(miravolt_api::ObjectKey key, meta::Record record,
                                       std::function<void(Set &)> identity, Call call, bool inspection = false)
{
    return submitChangeSet(meta::ChangeSet(std::move(key), std::move(record), recordFactory<Record>(inspection)),
                           submissionOf<Set>(std::move(identity), call));
}

// A key with a creation time: an object the server does not know yet.
inline bool isNewObject(const miravolt_api::ObjectKey &key)
{
    return key.has_timestampvalue();
}

} // namespace record::rows
