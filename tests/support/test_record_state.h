/*
 * Backs the field-state tests with a record state whose kind, record and lock are plain public
 * members that the overridden getters read back. update works on a copy and leaves the receiver as
 * it was, while the other transitions hand back the same object through self(). An instance must
 * be owned by a shared_ptr before one of those transitions is called.
 */
#pragma once

// A record state whose members the field-state tests set directly; its operations other than
// update answer the state itself.

#include "meta/records/record_state.h"

#include <memory>

namespace testing_support {

class TestRecordState final : public meta::RecordState {
public:
    Kind stateKind = Kind::Object;
    meta::Record record = meta::Record::empty(meta::RecordKey(meta::RecordType::Object, miravolt_api::ObjectKey()));
    std::shared_ptr<miravolt_api::Lock> recordLock;

    TestRecordState() : RecordState({}) {}
    // With the given counter, status, operation and result.
    explicit TestRecordState(meta::RecordStateFields fields) : RecordState(std::move(fields)) {}
    TestRecordState(const TestRecordState &other) = default;

    // A copy of `state`, which must be a TestRecordState.
    static std::shared_ptr<TestRecordState> copyOf(const meta::RecordStatePtr &state)
    {
        // The cast to a reference throws std::bad_cast for another kind of state, so a wrong
        // argument cannot pass as null. A null `state` must not be given, as it is dereferenced
        // first.
        return std::make_shared<TestRecordState>(dynamic_cast<const TestRecordState &>(*state));
    }

    Kind kind() const override { return stateKind; }
    const meta::RecordKey &recordKey() const override { return record.recordKey(); }
    const meta::Record &objectRecord() const override { return record; }
    std::shared_ptr<const miravolt_api::Lock> lock() const override
    {
        // While recordLock is unset, the base class decides the lock.
        return recordLock ? recordLock : RecordState::lock();
    }
    nlohmann::ordered_json toJson() const override { return nullptr; }
    std::string toString() const override { return "TestRecordState"; }

    meta::RecordStatePtr update(meta::Record next, UpdateOptions) const override
    {
        auto successor = std::make_shared<TestRecordState>(*this);
        successor->record = std::move(next);
        // Only the successor's i goes up: from a state with i at 3 comes one with 4, and the
        // receiver still has 3.
        ++successor->m_fields.i;
        return successor;
    }
    meta::RecordStatePtr commit(meta::Revision, std::optional<meta::RecordKey>) const override { return self(); }
    meta::RecordStatePtr markAsDeleted() const override { return self(); }
    meta::RecordStatePtr stashWorkingCopy() const override { return self(); }
    meta::RecordStatePtr unstash(bool) const override { return self(); }
    meta::RecordStatePtr setActiveOpState(std::optional<meta::OpState>) const override { return self(); }
    meta::RecordStatePtr clearResult(bool) const override { return self(); }
    meta::RecordStatePtr withResultValue(meta::MessagePtr) const override { return self(); }
    meta::RecordStatePtr pendingConnectivity(meta::FailurePtr) const override { return self(); }
    meta::RecordStatePtr businessRuleViolation(meta::FailurePtr) const override { return self(); }

private:
    // shared_from_this needs an existing shared_ptr owner, so a state made on the stack cannot use
    // this.
    meta::RecordStatePtr self() const { return shared_from_this(); }
};

} // namespace testing_support
