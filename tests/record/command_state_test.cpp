/*
 * Checks how the state of a command record moves from one operation to the next. Small builders
 * make a starting state with fixed contents, a table runs one operation per row on such a state,
 * and one loop compares the outcome with the row. An operation that changes nothing has to return
 * the very same object, while a change has to return another one with a new counter. The checks
 * after the table look at what deleted, answered and not yet loaded states hold.
 */
#include "record/command_state.h"

#include "record_state_fixture.h"
#include "support/fake_clock.h"

#include "meta/results/err.h"

#include <google/protobuf/empty.pb.h>
#include <google/protobuf/wrappers.pb.h>
#include <gtest/gtest.h>

#include <functional>

using namespace record;
using namespace record_test;
using meta::RecordStatePtr;
using meta::StashItemStatus;
using Op = meta::StashItemOperationStatus;

namespace {

// Built anew at each call, so comparing a state's key with it tests equal contents and not the
// same object.
meta::RecordKey commandKey()
{
    return meta::RecordKey(meta::RecordType::Command, assetKey(12), std::nullopt, std::nullopt, "delete_object");
}

// Wraps the text in a StringValue, a type other than Empty, so a test can tell by the type name
// whether the stored command was replaced.
meta::MessagePtr command(std::string text)
{
    auto message = std::make_shared<google::protobuf::StringValue>();
    message->set_value(std::move(text));
    return message;
}

meta::FailurePtr failure()
{
    return std::make_shared<const meta::Err>(meta::ErrStatusCode::failed_precondition, "x");
}

// The counter starts at 7 and the status at PendingNetworkConnectivity, so an expected i of 8
// means one step on. The caller chooses just the operation and the result, and either may be
// absent.
CommandRecordState::Ptr state(std::optional<meta::OpState> op, std::optional<meta::StateResult> result)
{
    return std::make_shared<const CommandRecordState>(
        7, commandKey(), StashItemStatus::PendingNetworkConnectivity,
        CommandRecordFormState(commandKey(), command("stored")), stamp(1600000000), std::move(op), std::move(result),
        stamp(1650000000));
}

const meta::OpState submitting{Op::Submitting, "submitting"};

TEST(CommandRecordStateTest, OperationsTable)
{
    // Lives for the whole test, so the receipt time checked at the end can be compared with its
    // now() to the second.
    testing_support::FakeClock clock;
    struct Row {
        std::string name;
        std::function<RecordStatePtr(const CommandRecordState &)> run;
        // When set, the operation must return its input and the columns after this one are not
        // compared, which is why such rows may leave them out.
        bool same;
        std::int64_t i = 0;
        StashItemStatus status = StashItemStatus::NotStashed;
        bool op = false, result = false, lastEdit = true;
        // By default a row starts with both an operation and a failed result. A false in the op or
        // result column therefore shows that the operation removed it, not that it was missing
        // before.
        std::function<CommandRecordState::Ptr()> from = [] { return state(submitting, meta::StateResult(failure())); };
    };
    using S = StashItemStatus;
    // Setting no operation is a no-op only where none is active, so that row needs this start
    // instead of the default.
    const auto withoutOp = [] { return state(std::nullopt, meta::StateResult(failure())); };
    const auto withSuccess = [] { return state(submitting, meta::StateResult::success(command("done"))); };
    // From 7, update gives 8, commit gives 9 and unstash(true) restarts at 1. The rows for a
    // repeated markAsDeleted and for unstash of a NotStashed state take one step in their own
    // setup, 7 to 8, so they expect 9. clearResult() keeps the same state even with a failure;
    // with true it drops a failure but leaves a success alone.
    const std::vector<Row> rows{
        {"update", [](auto &s) { return s.update([](auto &) { return CommandRecordFormState::fresh(commandKey()); }); }, false, 8, S::PendingNetworkConnectivity},
        {"commit", [](auto &s) { return s.commit(meta::Revision()); }, false, 9, S::CacheUnmodifiedForLater},
        {"markAsDeleted", [](auto &s) { return s.markAsDeleted(); }, false, 8, S::Deleted, false, false, false},
        {"markAsDeleted again", [](auto &s) { return s.markAsDeleted(); }, false, 9, S::Deleted, false, false, false,
         [] { return CommandRecordState::cast(state(std::nullopt, std::nullopt)->markAsDeleted()); }},
        {"stashWorkingCopy", [](auto &s) { return s.stashWorkingCopy(); }, false, 8, S::SavedModifiedForLater, false, true},
        {"unstash", [](auto &s) { return s.unstash(); }, false, 8, S::NotStashed, true, true},
        {"unstash(checkout)", [](auto &s) { return s.unstash(true); }, false, 1, S::NotStashed, false, true},
        {"unstash of a NotStashed state", [](auto &s) { return s.unstash(); }, false, 9, S::NotStashed, true, true, true,
         [] { return CommandRecordState::cast(state(submitting, meta::StateResult(failure()))->unstash()); }},
        {"setActiveOpState of the same status", [](auto &s) { return s.setActiveOpState(meta::OpState{Op::Submitting, "other"}); }, true},
        {"setActiveOpState(none) on none", [](auto &s) { return s.setActiveOpState(std::nullopt); }, true, 0, S::NotStashed, false, false, true, withoutOp},
        {"setActiveOpState(other)", [](auto &s) { return s.setActiveOpState(meta::OpState{Op::Retrieving, "load"}); }, false, 8, S::PendingNetworkConnectivity, true, true},
        {"clearResult", [](auto &s) { return s.clearResult(); }, true},
        {"clearResult(ifError) of a success", [](auto &s) { return s.clearResult(true); }, true, 0, S::NotStashed, false, false, true, withSuccess},
        {"clearResult(ifError) of a failure", [](auto &s) { return s.clearResult(true); }, false, 8, S::SavedModifiedForLater},
        {"withResultValue", [](auto &s) { return s.withResultValue(command("done")); }, false, 8, S::CacheUnmodifiedForLater, false, true},
        {"pendingConnectivity", [](auto &s) { return s.pendingConnectivity(failure()); }, false, 8, S::PendingNetworkConnectivity, false, true},
        {"businessRuleViolation", [](auto &s) { return s.businessRuleViolation(failure()); }, false, 8, S::BusinessRuleViolationOrServerFailure, false, true},
    };
    for (const Row &row : rows) {
        // The rows share the same assertions, so the name is what tells which row failed.
        SCOPED_TRACE(row.name);
        const auto before = row.from();
        const auto after = CommandRecordState::cast(row.run(*before));
        ASSERT_NE(after, nullptr);
        if (row.same) {
            // Compares the pointers: a copy with equal fields would fail here.
            EXPECT_EQ(after, before);
            continue;
        }
        ASSERT_NE(after, before);
        EXPECT_EQ(after->i(), row.i);
        EXPECT_EQ(after->status(), row.status);
        EXPECT_EQ(after->op().has_value(), row.op);
        EXPECT_EQ(after->result().has_value(), row.result);
        EXPECT_EQ(after->lastEdit() != nullptr, row.lastEdit);
        EXPECT_EQ(after->recordKey(), commandKey());
    }

    // Deleting replaces the stored StringValue command with an Empty message instead of a null
    // one, so readers of the command still get an object.
    const auto deleted = CommandRecordState::cast(state(submitting, std::nullopt)->markAsDeleted());
    ASSERT_NE(deleted->record().command(), nullptr);
    EXPECT_EQ(deleted->record().command()->GetTypeName(), "google.protobuf.Empty");
    EXPECT_FALSE(deleted->record().result().has_value());
    EXPECT_THROW(deleted->update(assetRecord()), std::logic_error);

    const auto answered = CommandRecordState::cast(state(submitting, std::nullopt)->withResultValue(command("done")));
    EXPECT_EQ(answered->resultReceivedAt()->seconds(), clock.now().toSecsSinceEpoch());
}

TEST(CommandRecordStateTest, NotLoadedHoldsAFreshFormState)
{
    // A state that was never loaded has counter 0 and an Empty command, so its record can be read
    // without a null check on the command.
    const auto fresh = CommandRecordState::notLoaded(commandKey());
    EXPECT_EQ(fresh->i(), 0);
    EXPECT_EQ(fresh->status(), StashItemStatus::NotStashed);
    EXPECT_EQ(fresh->record().command()->GetTypeName(), "google.protobuf.Empty");
    EXPECT_EQ(fresh->lock(), nullptr);
    EXPECT_EQ(fresh->objectRecord().recordKey(), commandKey());
    // The lock follows the active operation: null without one, present once it is set. Its text is
    // "Submitting", not the "submitting" given with the operation.
    const auto busy = fresh->setActiveOpState(submitting);
    ASSERT_NE(busy->lock(), nullptr);
    EXPECT_EQ(busy->lock()->status(0), "Submitting");
}

} // namespace
