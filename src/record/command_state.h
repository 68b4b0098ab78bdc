#pragma once

#include "record/command_form_state.h"

#include "meta/records/record_state.h"

#include <functional>
#include <memory>

namespace record {

// The state of one command form.
class CommandRecordState final : public meta::RecordState {
public:
    using Ptr = std::shared_ptr<const CommandRecordState>;
    using FormUpdate = std::function<CommandRecordFormState(const CommandRecordState &)>;

    CommandRecordState(std::int64_t i, meta::RecordKey recordKey, meta::StashItemStatus status,
                       CommandRecordFormState record, meta::TimestampPtr lastEdit = nullptr,
                       std::optional<meta::OpState> op = std::nullopt,
                       std::optional<meta::StateResult> result = std::nullopt,
                       meta::TimestampPtr resultReceivedAt = nullptr);

    // Counter 0, not stashed, a fresh form state of `key`.
    static Ptr notLoaded(const meta::RecordKey &key);
    // Reads the stash form; throws std::invalid_argument for a missing or non-integer "i", a
    // missing or malformed "recordKey", an unknown "status", a missing "record" or a
    // malformed member.
    static Ptr fromJson(const nlohmann::ordered_json &json);
    static Ptr cast(const meta::RecordStatePtr &state) { return std::dynamic_pointer_cast<const CommandRecordState>(state); }

    Kind kind() const override { return Kind::Command; }
    const meta::RecordKey &recordKey() const override { return m_recordKey; }
    // An empty record of the command's key.
    const meta::Record &objectRecord() const override { return m_emptyRecord; }
    const CommandRecordFormState &record() const { return m_record; }

    nlohmann::ordered_json toJson() const override;
    // "CommandRecordState(<key>, <i>, <status>, <last edit or no last edit>, err=<failure or null>)".
    std::string toString() const override;

    // A command form holds no object record: throws std::logic_error.
    meta::RecordStatePtr update(meta::Record next, UpdateOptions options = {}) const override;
    meta::RecordStatePtr update(const FormUpdate &next) const;
    // The arguments take no effect: the same form, stashed as unmodified.
    meta::RecordStatePtr commit(meta::Revision revision, std::optional<meta::RecordKey> recordKey = std::nullopt) const override;
    meta::RecordStatePtr markAsDeleted() const override;
    meta::RecordStatePtr stashWorkingCopy() const override;
    meta::RecordStatePtr unstash(bool checkout = false) const override;
    meta::RecordStatePtr setActiveOpState(std::optional<meta::OpState> op) const override;
    meta::RecordStatePtr clearResult(bool ifError = false) const override;
    meta::RecordStatePtr withResultValue(meta::MessagePtr value) const override;
    meta::RecordStatePtr pendingConnectivity(meta::FailurePtr failure) const override;
    meta::RecordStatePtr businessRuleViolation(meta::FailurePtr failure) const override;

private:
    std::shared_ptr<CommandRecordState> copy() const { return std::make_shared<CommandRecordState>(*this); }
    meta::RecordStatePtr setStashedState(meta::StashItemStatus status,
                                         std::optional<meta::StateResult> result = std::nullopt,
                                         meta::TimestampPtr resultReceivedAt = nullptr) const;

    meta::RecordKey m_recordKey;
    CommandRecordFormState m_record;
    meta::Record m_emptyRecord;
};

} // namespace record
