#pragma once

#include "meta/records/record.h"
#include "meta/results/result.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <google/protobuf/message.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace meta {

// One save of a record: the names of its pending changes and two messages of the object's
// record type, one with the stored values of those fields and one with the new values of
// its updates. Each message is built once and kept.
class ChangeSet {
public:
    using Factory = std::function<std::unique_ptr<google::protobuf::Message>()>;
    using MessagePtr = std::shared_ptr<const google::protobuf::Message>;

    ChangeSet(miravolt_api::ObjectKey objectKey, Record record, Factory factory);

    template <typename M>
    static ChangeSet of(miravolt_api::ObjectKey objectKey, Record record)
    {
        return ChangeSet(std::move(objectKey), std::move(record), [] { return std::make_unique<M>(); });
    }

    const miravolt_api::ObjectKey &objectKey() const { return m_objectKey; }
    const Record &record() const { return m_record; }
    // The names of the pending changes, in their order.
    const std::vector<std::string> &changes() const { return m_changes; }
    // The names a change set sends: changes() without the fields whose path the message
    // lacks, which would otherwise read as cleared. Builds original() first.
    std::vector<std::string> sentChanges() const;
    // The fields skipped while building original(), in their order.
    const std::vector<std::string> &skipped() const;

    // A field path the message lacks is printed and skipped. Any other error is posted with
    // sendRecordError for (RecordType.Object, objectKey, "") and fails the message: a field
    // left unwritten in `updated` would otherwise read as cleared.
    const Result<MessagePtr> &original() const;
    // Only the updates are written; a cleared field is named in `changes` alone.
    const Result<MessagePtr> &updated() const;

    // "<message type>(<the record's change map>)".
    std::string toString() const;

private:
    Result<MessagePtr> build(bool updates, std::vector<std::string> *skipped) const;

    miravolt_api::ObjectKey m_objectKey;
    Record m_record;
    Factory m_factory;
    std::vector<std::string> m_changes;
    mutable std::optional<Result<MessagePtr>> m_original;
    mutable std::optional<Result<MessagePtr>> m_updated;
    mutable std::vector<std::string> m_skipped;
};

} // namespace meta
