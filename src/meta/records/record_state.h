#pragma once

// The immutable snapshot of one open record: an object record or the working copy of a
// command form. The kinds themselves live in the record library; the record store and the
// field states hold them through this base.

#include "meta/keys/record_key.h"
#include "meta/records/record.h"
#include "meta/records/revision.h"
#include "meta/records/stash_status.h"
#include "meta/results/result.h"
#include "miravolt_software/api_v4/shared_types.pb.h"

#include <google/protobuf/message.h>
#include <google/protobuf/timestamp.pb.h>
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace meta {

class RecordState;
using RecordStatePtr = std::shared_ptr<const RecordState>;
using MessagePtr = std::shared_ptr<const google::protobuf::Message>;
using TimestampPtr = std::shared_ptr<const google::protobuf::Timestamp>;
// The outcome of a record's last operation: a failure, or a success holding a wire message.
using StateResult = Result<MessagePtr>;

// What both kinds of state hold besides their record.
struct RecordStateFields {
    // The edit counter: grows with every derived state.
    std::int64_t i = 0;
    StashItemStatus status = StashItemStatus::NotStashed;
    TimestampPtr lastEdit;
    std::optional<OpState> op;
    std::optional<StateResult> result;
    TimestampPtr resultReceivedAt;
};

struct RecordUpdateOptions {
    // Keep the result and the time it arrived.
    bool keepResult = false;
    // Note which fields' pending changes the update altered, for the controller.
    bool markAsDirty = false;
};

// Every operation answers a new state, or this very state (shared_from_this) when it has
// nothing to change; nothing is changed in place except the title, which only the record
// store assigns. Two states are equal when they are of one kind and one record key: the
// counter tells a newer state from an older one, a pointer comparison a changed one.
class RecordState : public std::enable_shared_from_this<RecordState> {
public:
    enum class Kind { Object, Command };
    using UpdateOptions = RecordUpdateOptions;

    virtual ~RecordState() = default;

    virtual Kind kind() const = 0;
    virtual const RecordKey &recordKey() const = 0;
    // The object record; a command form's state answers an empty record of its key.
    virtual const Record &objectRecord() const = 0;

    std::int64_t i() const { return m_fields.i; }
    StashItemStatus status() const { return m_fields.status; }
    const TimestampPtr &lastEdit() const { return m_fields.lastEdit; }
    const std::optional<OpState> &op() const { return m_fields.op; }
    const std::optional<StateResult> &result() const { return m_fields.result; }
    const TimestampPtr &resultReceivedAt() const { return m_fields.resultReceivedAt; }
    const RecordStateFields &fields() const { return m_fields; }

    // While an operation runs, a lock whose one status is the operation's ("Retrieving",
    // "Submitting"); otherwise none here (an object state answers the server's lock).
    virtual std::shared_ptr<const miravolt_api::Lock> lock() const;

    // The display title; the object kind computes it while its record is loaded.
    virtual std::optional<std::string> title() const { return m_title; }
    const std::optional<std::string> &storedTitle() const { return m_title; }
    // The record store's title action; no other member changes after construction.
    void setTitle(std::optional<std::string> title) const { m_title = std::move(title); }

    // The stash form.
    virtual nlohmann::ordered_json toJson() const = 0;
    // The console form.
    virtual std::string toString() const = 0;

    // The state holding `next` (the object kind; a command state throws std::logic_error).
    virtual RecordStatePtr update(Record next, UpdateOptions options = {}) const = 0;
    // The pending changes folded in under `revision` (and `recordKey`), stashed as unmodified.
    virtual RecordStatePtr commit(Revision revision, std::optional<RecordKey> recordKey = std::nullopt) const = 0;
    virtual RecordStatePtr markAsDeleted() const = 0;
    virtual RecordStatePtr stashWorkingCopy() const = 0;
    // Not stashed; `checkout` gives counter 1, the copy just taken out of the stash.
    virtual RecordStatePtr unstash(bool checkout = false) const = 0;
    virtual RecordStatePtr setActiveOpState(std::optional<OpState> op) const = 0;
    virtual RecordStatePtr clearResult(bool ifError = false) const = 0;
    virtual RecordStatePtr withResultValue(MessagePtr value) const = 0;
    virtual RecordStatePtr pendingConnectivity(FailurePtr failure) const = 0;
    virtual RecordStatePtr businessRuleViolation(FailurePtr failure) const = 0;

    friend bool operator==(const RecordState &a, const RecordState &b)
    {
        return a.kind() == b.kind() && a.recordKey() == b.recordKey();
    }
    std::size_t hash() const { return recordKey().hash(); }

protected:
    explicit RecordState(RecordStateFields fields) : m_fields(std::move(fields)) {}
    // A derived state starts without a title.
    RecordState(const RecordState &other) : std::enable_shared_from_this<RecordState>(), m_fields(other.m_fields) {}
    RecordState &operator=(const RecordState &) = delete;

    RecordStateFields m_fields;

private:
    mutable std::optional<std::string> m_title;
};

} // namespace meta

template <>
struct std::hash<meta::RecordState> {
    std::size_t operator()(const meta::RecordState &state) const noexcept { return state.hash(); }
};
