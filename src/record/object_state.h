#pragma once

#include "meta/records/record_state.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace record {

// A field's pending change before and after a marked update; NoChange where there was none.
struct DirtyChange {
    meta::ChangePtr original;
    meta::ChangePtr update;
};
// Field name to dirty change, in the order of the calculation.
using DirtyChanges = std::vector<std::pair<std::string, DirtyChange>>;

// The state of one object record.
class ObjectRecordState final : public meta::RecordState {
public:
    using Ptr = std::shared_ptr<const ObjectRecordState>;
    using RecordUpdate = std::function<meta::Record(const ObjectRecordState &)>;

    struct ObjectFields {
        // What the server answered when it refused a submit as conflicting.
        std::optional<meta::Revision> conflictingRevision;
        // A conflicting copy of the record; only passed on.
        std::optional<meta::Record> conflictingRecord;
        // The server's lock, from the record's form description.
        std::shared_ptr<const miravolt_api::Lock> recordLock;
        // The changes of the last marked update the controller has not handled; never empty.
        std::optional<DirtyChanges> dirtyChanges;
    };

    ObjectRecordState(meta::RecordStateFields fields, meta::Record record, ObjectFields objectFields = {});

    // Counter 0, not stashed, the empty record of `key`.
    static Ptr notLoaded(const meta::RecordKey &key);
    // Reads the stash form; throws std::invalid_argument for a missing or non-integer "i", an
    // unknown "status", a missing "record" or a malformed member.
    static Ptr fromJson(const nlohmann::ordered_json &json);
    // `state` as an object state; null for a command state.
    static Ptr cast(const meta::RecordStatePtr &state) { return std::dynamic_pointer_cast<const ObjectRecordState>(state); }

    Kind kind() const override { return Kind::Object; }
    const meta::RecordKey &recordKey() const override { return m_record.recordKey(); }
    const meta::Record &objectRecord() const override { return m_record; }
    const meta::Record &record() const { return m_record; }
    const std::optional<meta::Revision> &conflictingRevision() const { return m_object.conflictingRevision; }
    const std::optional<meta::Record> &conflictingRecord() const { return m_object.conflictingRecord; }
    const std::shared_ptr<const miravolt_api::Lock> &recordLock() const { return m_object.recordLock; }
    const std::optional<DirtyChanges> &dirtyChanges() const { return m_object.dirtyChanges; }

    // Whether the record holds at least one field value.
    bool loaded() const;
    // The running operation's lock, else the server's.
    std::shared_ptr<const miravolt_api::Lock> lock() const override;
    // While loaded, the object's summary title (see object_state_title.h), else the stored
    // title; none while not loaded.
    std::optional<std::string> title() const override;

    nlohmann::ordered_json toJson() const override;
    // "ObjectRecordState(<key>, <i>, <revision>, <status>, <last edit or null>, changes=<n> err=<failure or null>)".
    std::string toString() const override;

    using RecordState::update;
    meta::RecordStatePtr update(meta::Record next, UpdateOptions options = {}) const override;
    meta::RecordStatePtr update(const RecordUpdate &next, UpdateOptions options = {}) const;
    meta::RecordStatePtr commit(meta::Revision revision, std::optional<meta::RecordKey> recordKey = std::nullopt) const override;
    // With `keepRecord`, the same record without dirty changes; else each dirty field set back
    // to its original change. The same state when there are no dirty changes.
    meta::RecordStatePtr clearDirtyChanges(bool keepRecord) const;
    meta::RecordStatePtr markAsDeleted() const override;
    meta::RecordStatePtr stashWorkingCopy() const override;
    meta::RecordStatePtr unstash(bool checkout = false) const override;
    meta::RecordStatePtr setActiveOpState(std::optional<meta::OpState> op) const override;
    meta::RecordStatePtr clearResult(bool ifError = false) const override;
    meta::RecordStatePtr withResultValue(meta::MessagePtr value) const override;
    meta::RecordStatePtr pendingConnectivity(meta::FailurePtr failure) const override;
    meta::RecordStatePtr businessRuleViolation(meta::FailurePtr failure) const override;
    meta::RecordStatePtr setRecordLock(std::shared_ptr<const miravolt_api::Lock> lock) const;
    meta::RecordStatePtr setConflictingRevision(meta::Revision revision) const;
    // The record under `key`; counter, status, operation and result kept.
    meta::RecordStatePtr updateRecordKey(meta::RecordKey key) const;

private:
    std::shared_ptr<ObjectRecordState> copy() const { return std::make_shared<ObjectRecordState>(*this); }
    meta::RecordStatePtr setStashedState(meta::StashItemStatus status,
                                         std::optional<meta::Revision> conflictingRevision = std::nullopt,
                                         std::optional<meta::StateResult> result = std::nullopt,
                                         meta::TimestampPtr resultReceivedAt = nullptr) const;
    // CacheUnmodifiedForLater without pending changes, else SavedModifiedForLater.
    meta::StashItemStatus noErrorStatus() const;
    meta::StashItemStatus unstashedOrNoErrorStatus() const;

    meta::Record m_record;
    ObjectFields m_object;
};

// Whether `failure` says that the object of `key` does not exist: a not-found failure, or a
// display text holding "no " and the key's type name ("no Asset") and the key's id text as
// a whole word. Case-sensitive; false for a key without id text.
bool errorIsNotFound(const miravolt_api::ObjectKey &key, const meta::Failure &failure);

} // namespace record
