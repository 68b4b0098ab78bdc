/*
 * Models one command form as a state whose transitions leave the object they are called on as it
 * was and hand back a successor. An edit, a send outcome, stashing or a new operation works on a
 * copy with a raised counter, so a holder of the older pointer keeps what it had. Stashing and the
 * send outcomes go through setStashedState, which also ends the running operation. toJson and
 * fromJson carry a state to JSON and back, with the form nested under "record".
 */
#include "record/command_state.h"

#include "record/state_json.h"

#include "meta/text/timestamp_format.h"

#include <stdexcept>

namespace record {

using meta::RecordStatePtr;
using meta::StashItemStatus;
using namespace state_json;

// The key is copied into m_recordKey first and moved into m_emptyRecord last. That holds because
// members initialize in declaration order, so moving m_emptyRecord ahead of m_recordKey in the
// class would leave the latter a moved-from key.
CommandRecordState::CommandRecordState(std::int64_t i, meta::RecordKey recordKey, StashItemStatus status,
                                       CommandRecordFormState record, meta::TimestampPtr lastEdit,
                                       std::optional<meta::OpState> op, std::optional<meta::StateResult> result,
                                       meta::TimestampPtr resultReceivedAt)
    : RecordState(meta::RecordStateFields{.i = i,
                                          .status = status,
                                          .lastEdit = std::move(lastEdit),
                                          .op = std::move(op),
                                          .result = std::move(result),
                                          .resultReceivedAt = std::move(resultReceivedAt)}),
      m_recordKey(recordKey), m_record(std::move(record)), m_emptyRecord(meta::Record::empty(std::move(recordKey)))
{
}

CommandRecordState::Ptr CommandRecordState::notLoaded(const meta::RecordKey &key)
{
    return std::make_shared<const CommandRecordState>(0, key, StashItemStatus::NotStashed,
                                                      CommandRecordFormState::fresh(key));
}

RecordStatePtr CommandRecordState::update(meta::Record, UpdateOptions) const
{
    throw std::logic_error("a command form holds no object record: " + toString());
}

// The callback gets the old state, not the half-changed copy, and if it throws this state is
// untouched. An operation or result belongs to the form as it was sent, so both go with the edit,
// while status and last edit carry over.
RecordStatePtr CommandRecordState::update(const FormUpdate &next) const
{
    auto successor = copy();
    ++successor->m_fields.i;
    successor->m_record = next(*this);
    successor->m_fields.op.reset();
    successor->m_fields.result.reset();
    successor->m_fields.resultReceivedAt.reset();
    return successor;
}

// Result and receipt time are replaced even when the caller omits them: the defaults clear both. A
// caller that wants to keep them has to pass them in, as stashWorkingCopy does.
RecordStatePtr CommandRecordState::setStashedState(StashItemStatus status, std::optional<meta::StateResult> result,
                                                   meta::TimestampPtr resultReceivedAt) const
{
    auto successor = copy();
    ++successor->m_fields.i;
    successor->m_fields.status = status;
    successor->m_fields.op.reset();
    successor->m_fields.result = std::move(result);
    successor->m_fields.resultReceivedAt = std::move(resultReceivedAt);
    return successor;
}

RecordStatePtr CommandRecordState::commit(meta::Revision, std::optional<meta::RecordKey>) const
{
    // The identity update serves to drop the operation, result and receipt time. Each of the two
    // steps raises the counter, so a state at 4 comes out at 6. The cast is needed because
    // setStashedState is not part of the base interface.
    const auto updated = cast(update([](const CommandRecordState &state) { return state.record(); }));
    return updated->setStashedState(StashItemStatus::CacheUnmodifiedForLater);
}

RecordStatePtr CommandRecordState::markAsDeleted() const
{
    // Built from scratch instead of copied, so the typed command, last edit, operation and result
    // are all left behind; just the keys and the running counter survive.
    return std::make_shared<const CommandRecordState>(i() + 1, m_recordKey, StashItemStatus::Deleted,
                                                      CommandRecordFormState::fresh(m_record.recordKey()));
}

RecordStatePtr CommandRecordState::stashWorkingCopy() const
{
    return setStashedState(StashItemStatus::SavedModifiedForLater, result(), resultReceivedAt());
}

RecordStatePtr CommandRecordState::unstash(bool checkout) const
{
    auto successor = copy();
    // A checkout restarts the counter at 1 and drops the operation; otherwise both carry on. From
    // counter 7, a checkout gives 1 and a plain unstash gives 8. The result and its receipt time
    // stay in either case.
    successor->m_fields.i = checkout ? 1 : i() + 1;
    successor->m_fields.status = StashItemStatus::NotStashed;
    if (checkout)
        successor->m_fields.op.reset();
    return successor;
}

RecordStatePtr CommandRecordState::setActiveOpState(std::optional<meta::OpState> op) const
{
    // An equal operation answers this same object, so the counter does not move for a repeated
    // report. shared_from_this needs the state to be owned by a shared_ptr.
    if (op == this->op())
        return shared_from_this();
    auto successor = copy();
    ++successor->m_fields.i;
    successor->m_fields.op = std::move(op);
    return successor;
}

RecordStatePtr CommandRecordState::clearResult(bool ifError) const
{
    if (!ifError || !result() || !result()->isFailure())
        return shared_from_this();
    return setStashedState(StashItemStatus::SavedModifiedForLater);
}

RecordStatePtr CommandRecordState::withResultValue(meta::MessagePtr value) const
{
    return setStashedState(StashItemStatus::CacheUnmodifiedForLater, meta::StateResult::success(std::move(value)),
                           currentTimestamp());
}

RecordStatePtr CommandRecordState::pendingConnectivity(meta::FailurePtr failure) const
{
    // The failure is stored in the state's own result, not in the form's, and the command message
    // stays in place.
    return setStashedState(StashItemStatus::PendingNetworkConnectivity, meta::StateResult(std::move(failure)), currentTimestamp());
}

RecordStatePtr CommandRecordState::businessRuleViolation(meta::FailurePtr failure) const
{
    return setStashedState(StashItemStatus::BusinessRuleViolationOrServerFailure,
                           meta::StateResult(std::move(failure)), currentTimestamp());
}

nlohmann::ordered_json CommandRecordState::toJson() const
{
    Json json = Json::object();
    json["title"] = titleJson(title());
    json["i"] = i();
    json["recordKey"] = m_recordKey.toJson();
    json["status"] = meta::stashItemStatusName(status());
    json["lastEdit"] = timestampJson(lastEdit());
    json["op"] = opJson(op());
    json["result"] = resultJson(result());
    json["resultReceivedAt"] = timestampJson(resultReceivedAt());
    json["record"] = m_record.toJson();
    return json;
}

CommandRecordState::Ptr CommandRecordState::fromJson(const nlohmann::ordered_json &json)
{
    if (!json.is_object())
        throw std::invalid_argument("a command state is no JSON object");
    const std::int64_t i = counterFromJson(json);
    const Json &key = required(json, "recordKey");
    if (!key.is_object())
        throw std::invalid_argument("a command state's \"recordKey\" is no object");
    meta::RecordKey recordKey = meta::RecordKey::fromJson(key);
    const StashItemStatus status = statusFromJson(json);
    CommandRecordFormState record = CommandRecordFormState::fromJson(required(json, "record"));
    // Members read through required must be present, whereas those read through member go to
    // readers that also accept an absent one.
    auto state = std::make_shared<const CommandRecordState>(
        i, std::move(recordKey), status, std::move(record), timestampFromJson(member(json, "lastEdit")),
        opFromJson(member(json, "op")), resultFromJson(member(json, "result")),
        timestampFromJson(member(json, "resultReceivedAt")));
    // The constructor takes no title, so it is set afterwards, on the finished state and without
    // raising the counter.
    state->setTitle(titleFromJson(member(json, "title")));
    return state;
}

std::string CommandRecordState::toString() const
{
    const std::string edited = lastEdit() ? meta::formatTimestamp(*lastEdit()).toStdString() : "no last edit";
    return "CommandRecordState(" + m_recordKey.toString() + ", " + std::to_string(i()) + ", " +
           meta::stashItemStatusText(status()) + ", " + edited + ", err=" + failureText(result()) + ")";
}

} // namespace record
