/*
 * Checks what an object record state answers when an operation is run on it, and how the helpers
 * around it read errors, locks and form fields. A test takes a start state, the full one of
 * richState() or the bare one of plainState(), runs an operation and compares the fields of the
 * state that comes back. The expected counter `i` shows whether the operation counts as a step,
 * and an unchanged pointer shows that there was nothing to do. The last test drives such states
 * through a form field, with a dispatcher that feeds published states back to the controller.
 */
#include "record/lock_helper.h"
#include "record/object_state.h"

#include "record_state_fixture.h"
#include "support/fake_clock.h"

#include "meta/records/field_state.h"
#include "meta/metadata/form_attribute.h"
#include "meta/metadata/object_attribute.h"
#include "meta/results/err.h"
#include "meta/results/grpc_service_error.h"
#include "meta/values/date_format.h"

#include <google/protobuf/empty.pb.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <unordered_set>

using namespace record;
using namespace record_test;
using meta::RecordStatePtr;
using meta::StashItemStatus;
using Op = meta::StashItemOperationStatus;

namespace {

// With the default status errorIsNotFound() can match on the message text alone; a not_found
// status would match whatever the text says.
meta::FailurePtr err(std::string message, meta::ErrStatusCode status = meta::ErrStatusCode::failed_precondition)
{
    return std::make_shared<const meta::Err>(status, std::move(message));
}

std::shared_ptr<const miravolt_api::Lock> lockOf(std::string status)
{
    auto lock = std::make_shared<miravolt_api::Lock>();
    lock->add_status(std::move(status));
    return lock;
}

// Adds to the changes `record` already has: with Status pending, the result has both changes. A
// second call for the same field replaces its change, so A1 followed by A3 leaves A3 pending.
meta::Record pending(const meta::Record &record, std::string description = "Pump 2")
{
    return record.updated({{"AssetDescription", meta::makeUpdate(text(std::move(description)))}});
}

// Counter 57, stashed with one pending change, busy, with a failure, a conflict, a lock and
// dirty changes: every field set.
ObjectRecordState::Ptr richState()
{
    const meta::Record record = pending(assetRecord());
    // The dirty entry pairs a NoChange original with the change now pending, so undoing it leaves
    // no pending change, which is the 0 in the clearDirtyChanges(false) row. An operation is
    // running although a failure is already held, so a row can show which of the two its operation
    // drops.
    return std::make_shared<const ObjectRecordState>(
        meta::RecordStateFields{.i = 57,
                                .status = StashItemStatus::SavedModifiedForLater,
                                .lastEdit = stamp(1600000000),
                                .op = meta::OpState{Op::Submitting, "save"},
                                .result = meta::StateResult(err("x")),
                                .resultReceivedAt = stamp(1650000000)},
        record,
        ObjectRecordState::ObjectFields{
            .conflictingRevision = meta::Revision("bob", stamp(1690000000)),
            .conflictingRecord = assetRecord(1690000000),
            .recordLock = lockOf("Completed"),
            .dirtyChanges = DirtyChanges{{"AssetDescription", {meta::makeNoChange(), record.changes()["AssetDescription"]}}}});
}

// Counter 3 is the base of the rows that expect 4, and of the 4 and 5 in the field state test.
// Beyond counter, status and record nothing is set, so a true column in such a row comes from the
// operation itself.
ObjectRecordState::Ptr plainState(StashItemStatus status = StashItemStatus::NotStashed, meta::Record record = assetRecord())
{
    return std::make_shared<const ObjectRecordState>(meta::RecordStateFields{.i = 3, .status = status}, std::move(record));
}

ObjectRecordState::Ptr object(const RecordStatePtr &state)
{
    auto cast = ObjectRecordState::cast(state);
    EXPECT_NE(cast, nullptr);
    return cast;
}

class ObjectRecordStateTest : public ::testing::Test {
protected:
    // Stands at 2024-03-01 08:00 UTC. The time at which a failure is received is taken from it,
    // which lets LastEditFollowsPendingChanges compare that stamp with clock.now().
    testing_support::FakeClock clock{QDateTime(QDate(2024, 3, 1), QTime(8, 0), Qt::UTC)};
};

TEST_F(ObjectRecordStateTest, OperationsTable)
{
    // The bool columns tell whether a field is present afterwards, not what it holds; values are
    // compared after the loop. A row that leaves out the last two columns starts from richState
    // and expects its one pending change to survive.
    struct Row {
        std::string name;
        std::function<RecordStatePtr(const ObjectRecordState &)> run;
        std::int64_t i;
        StashItemStatus status;
        bool op, result, receivedAt, conflictingRevision, conflictingRecord, recordLock, dirty;
        std::size_t pendingChanges = 1;
        std::function<ObjectRecordState::Ptr()> from = richState;
    };
    using S = StashItemStatus;
    // An empty message is enough, since the rows look at what a success does to the status. A
    // stashed state with a pending change ends as SavedModifiedForLater, one without changes goes
    // from PendingNetworkConnectivity to CacheUnmodifiedForLater, and a NotStashed state stays as
    // it is.
    const auto success = std::make_shared<const google::protobuf::Empty>();
    // Read the rows as rules for what an operation drops. A plain update clears op, result and
    // dirty changes but keeps conflict and lock; withResultValue clears op and conflict but keeps
    // lock and dirty changes; markAsDeleted clears them all, yet keeps the pending change. The
    // counter goes from 57 to 58 in most rows, to 59 for commit and to 1 for a checkout, and stays
    // at 57 for updateRecordKey.
    const std::vector<Row> rows{
        {"update", [](auto &s) { return s.update(s.record()); }, 58, S::SavedModifiedForLater, false, false, false, true, true, true, false},
        {"update keepResult", [](auto &s) { return s.update(s.record(), {.keepResult = true}); }, 58, S::SavedModifiedForLater, false, true, true, true, true, true, false},
        {"commit", [](auto &s) { return s.commit(meta::Revision("srv", stamp(1710000000))); }, 59, S::CacheUnmodifiedForLater, false, false, false, false, false, true, false, 0},
        {"clearDirtyChanges(true)", [](auto &s) { return s.clearDirtyChanges(true); }, 58, S::SavedModifiedForLater, false, false, false, true, true, true, false},
        {"clearDirtyChanges(false)", [](auto &s) { return s.clearDirtyChanges(false); }, 58, S::SavedModifiedForLater, false, false, false, true, true, true, false, 0},
        {"markAsDeleted", [](auto &s) { return s.markAsDeleted(); }, 58, S::Deleted, false, false, false, false, false, false, false},
        {"stashWorkingCopy", [](auto &s) { return s.stashWorkingCopy(); }, 58, S::SavedModifiedForLater, false, true, true, false, false, true, true},
        {"unstash", [](auto &s) { return s.unstash(); }, 58, S::NotStashed, false, true, true, true, true, true, true},
        {"unstash(checkout)", [](auto &s) { return s.unstash(true); }, 1, S::NotStashed, false, true, true, true, true, true, true},
        {"setActiveOpState(op)", [](auto &s) { return s.setActiveOpState(meta::OpState{Op::Retrieving, "LOAD"}); }, 58, S::NotStashed, true, true, true, true, true, true, true},
        {"setActiveOpState(none)", [](auto &s) { return s.setActiveOpState(std::nullopt); }, 58, S::NotStashed, false, true, true, true, true, true, true},
        {"setActiveOpState(none) on a NotStashed state", [](auto &s) { return s.setActiveOpState(std::nullopt); }, 4, S::NotStashed, false, false, false, false, false, false, false, 0, [] { return plainState(); }},
        {"clearResult", [](auto &s) { return s.clearResult(); }, 58, S::SavedModifiedForLater, false, false, false, false, false, true, true},
        {"clearResult(ifError) of a failure", [](auto &s) { return s.clearResult(true); }, 58, S::SavedModifiedForLater, false, false, false, false, false, true, true},
        {"withResultValue", [&](auto &s) { return s.withResultValue(success); }, 58, S::SavedModifiedForLater, false, true, true, false, false, true, true},
        {"withResultValue on a NotStashed state", [&](auto &s) { return s.withResultValue(success); }, 4, S::NotStashed, false, true, true, false, false, false, false, 0, [] { return plainState(); }},
        {"withResultValue without changes", [&](auto &s) { return s.withResultValue(success); }, 4, S::CacheUnmodifiedForLater, false, true, true, false, false, false, false, 0, [] { return plainState(S::PendingNetworkConnectivity); }},
        {"pendingConnectivity", [](auto &s) { return s.pendingConnectivity(err("offline")); }, 58, S::PendingNetworkConnectivity, false, true, true, false, false, true, true},
        {"businessRuleViolation", [](auto &s) { return s.businessRuleViolation(err("rule")); }, 58, S::BusinessRuleViolationOrServerFailure, false, true, true, false, false, true, true},
        {"setRecordLock", [](auto &s) { return s.setRecordLock(nullptr); }, 58, S::SavedModifiedForLater, true, true, true, true, true, false, true},
        {"setConflictingRevision", [](auto &s) { return s.setConflictingRevision(meta::Revision("eve", stamp(1))); }, 58, S::ChangeConflict, false, false, false, true, false, true, true},
        {"updateRecordKey", [](auto &s) { return s.updateRecordKey(assetRecordKey(13)); }, 57, S::SavedModifiedForLater, true, true, true, true, true, true, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const auto before = row.from();
        const auto after = object(row.run(*before));
        // Compares pointers, because states of one key count as equal and would hide a missing
        // step. Both states are still held here, so the new one cannot sit at the old one's
        // address.
        ASSERT_NE(after, before);
        EXPECT_EQ(after->i(), row.i);
        EXPECT_EQ(after->status(), row.status);
        EXPECT_EQ(after->op().has_value(), row.op);
        EXPECT_EQ(after->result().has_value(), row.result);
        // This column equals the result column in each row: a result and its time of receipt come
        // and go together.
        EXPECT_EQ(after->resultReceivedAt() != nullptr, row.receivedAt);
        EXPECT_EQ(after->conflictingRevision().has_value(), row.conflictingRevision);
        EXPECT_EQ(after->conflictingRecord().has_value(), row.conflictingRecord);
        EXPECT_EQ(after->recordLock() != nullptr, row.recordLock);
        EXPECT_EQ(after->dirtyChanges().has_value(), row.dirty);
        EXPECT_EQ(after->record().changes().size(), row.pendingChanges);
    }

    const auto rich = richState();
    const auto keyed = object(rich->updateRecordKey(assetRecordKey(13)));
    EXPECT_EQ(keyed->recordKey(), assetRecordKey(13));
    EXPECT_EQ(*keyed->op(), *rich->op());
    EXPECT_EQ(object(rich->withResultValue(success))->result()->value(), std::optional<meta::MessagePtr>(success));
    // The second argument moves the committed record to another key. The pending change turns into
    // a stored value: the table expects 0 changes after a commit, and the description still reads
    // "Pump 2".
    const auto committed = object(rich->commit(meta::Revision("srv", stamp(1710000000)), assetRecordKey(20)));
    EXPECT_EQ(committed->recordKey(), assetRecordKey(20));
    EXPECT_EQ(committed->record().revision(), meta::Revision("srv", stamp(1710000000)));
    EXPECT_EQ(std::get<std::string>(committed->record()["AssetDescription"]), "Pump 2");
}

TEST_F(ObjectRecordStateTest, OperationsWithNothingToChangeAnswerTheSameState)
{
    const auto success = std::make_shared<const google::protobuf::Empty>();
    // The fourth state holds a success, which clearResult(true) leaves alone. The table has the
    // counterpart, where the same call drops a failure and counts from 57 to 58.
    const std::vector<std::pair<std::string, ObjectRecordState::Ptr>> unchanged{
        {"unstash of a NotStashed state", plainState()},
        {"markAsDeleted of a Deleted state", plainState(StashItemStatus::Deleted)},
        {"clearResult without a result", plainState(StashItemStatus::SavedModifiedForLater)},
        {"clearResult(ifError) of a success", object(plainState(StashItemStatus::SavedModifiedForLater)->withResultValue(success))},
        {"clearDirtyChanges without dirty changes", plainState()},
    };
    // Matched to `unchanged` by position: the first call belongs to the NotStashed state, the last
    // to the one without dirty changes. A row added to one list needs its partner at the same
    // place in the other.
    const std::vector<std::function<RecordStatePtr(const ObjectRecordState &)>> runs{
        [](auto &s) { return s.unstash(); },
        [](auto &s) { return s.markAsDeleted(); },
        [](auto &s) { return s.clearResult(); },
        [](auto &s) { return s.clearResult(true); },
        [](auto &s) { return s.clearDirtyChanges(false); },
    };
    for (std::size_t row = 0; row < unchanged.size(); ++row) {
        SCOPED_TRACE(unchanged[row].first);
        // Expects the very same pointer; a copy with equal fields would fail.
        EXPECT_EQ(runs[row](*unchanged[row].second), unchanged[row].second);
    }
    const auto clean = plainState();
    EXPECT_EQ(clean->clearDirtyChanges(true), clean);
}

// While a change is pending, lastEdit stays as it was, 1600000000 here. Once none is pending it is
// taken from the record's revision, 1700000000, and it is null if the revision has no date.
TEST_F(ObjectRecordStateTest, LastEditFollowsPendingChanges)
{
    const meta::Record withChange = pending(assetRecord());
    const auto state = std::make_shared<const ObjectRecordState>(
        meta::RecordStateFields{.i = 1, .status = StashItemStatus::SavedModifiedForLater, .lastEdit = stamp(1600000000)},
        withChange);

    const auto kept = object(state->update(pending(withChange, "Pump 4")));
    ASSERT_NE(kept->lastEdit(), nullptr);
    EXPECT_EQ(kept->lastEdit()->seconds(), 1600000000);

    // Setting a field to NoChange takes its pending change away, so this update leaves the record
    // without one and the revision's date applies.
    const auto saved = object(state->update(withChange.updated({{"AssetDescription", meta::makeNoChange()}})));
    ASSERT_NE(saved->lastEdit(), nullptr);
    EXPECT_EQ(saved->lastEdit()->seconds(), 1700000000) << "the revision's edit date";

    // Built from the stored values, with no changes and a null edit date. There is no date to
    // take, so lastEdit becomes null instead of staying at 1600000000.
    const meta::Record undated(assetRecordKey(), assetRecord().record(), meta::Revision("ann", nullptr));
    EXPECT_EQ(object(state->update(undated))->lastEdit(), nullptr);

    // Without pending changes: an unavailable service keeps lastEdit and stamps the time now.
    const auto clean = std::make_shared<const ObjectRecordState>(
        meta::RecordStateFields{.i = 1, .lastEdit = stamp(1600000000)}, assetRecord());
    // 14 is UNAVAILABLE among the gRPC status codes. The start state has no pending change, so
    // without the exception lastEdit would move to 1700000000.
    const auto offline = object(clean->pendingConnectivity(std::make_shared<const meta::GrpcServiceError>(14, "down", "h")));
    EXPECT_EQ(offline->lastEdit()->seconds(), 1600000000);
    ASSERT_NE(offline->resultReceivedAt(), nullptr);
    EXPECT_EQ(offline->resultReceivedAt()->seconds(), clock.now().toSecsSinceEpoch());
    const auto refused = object(clean->businessRuleViolation(err("rule")));
    EXPECT_EQ(refused->lastEdit()->seconds(), 1700000000) << "other failures follow the rule";
}

TEST_F(ObjectRecordStateTest, DirtyChangesNameTheFieldsWhoseChangeDiffers)
{
    const meta::Record withA = pending(assetRecord(), "A1");
    // A1 is already pending but not marked as dirty, so what is marked below is a difference from
    // A1, not from the stored description.
    const auto state = plainState(StashItemStatus::NotStashed, withA);

    const auto same = object(state->update(withA, {.markAsDirty = true}));
    EXPECT_FALSE(same->dirtyChanges().has_value()) << "absent, not empty";

    const meta::Record changed = withA.updated({{"Status", meta::makeUpdate(text("Sold"))},
                                                {"AssetDescription", meta::makeUpdate(text("A2"))}});
    const auto marked = object(state->update(changed, {.markAsDirty = true}));
    ASSERT_TRUE(marked->dirtyChanges().has_value());
    const DirtyChanges &dirty = *marked->dirtyChanges();
    ASSERT_EQ(dirty.size(), 2u);
    EXPECT_EQ(dirty[0].first, "AssetDescription") << "old names first";
    EXPECT_EQ(dirty[1].first, "Status");
    // Status had no pending change before, hence the original of type none. Undoing such an entry
    // removes the change, as `removed` shows further down.
    EXPECT_EQ(dirty[1].second.original->type(), meta::ChangeType::none);

    // A marked update of A over pending A and B: undoing restores A's previous change only.
    const meta::Record withAB = withA.updated({{"Status", meta::makeUpdate(text("Sold"))}});
    // Just AssetDescription differs, from A1 to A3, so the dirty changes keep its A1 change and
    // say nothing about Status. That is why "Sold" outlives the undo.
    const auto editedA = object(plainState(StashItemStatus::NotStashed, withAB)
                                    ->update(pending(withAB, "A3"), {.markAsDirty = true}));
    const auto undone = object(editedA->clearDirtyChanges(false));
    EXPECT_EQ(std::get<std::string>(undone->record()["AssetDescription"]), "A1");
    EXPECT_EQ(std::get<std::string>(undone->record()["Status"]), "Sold");
    EXPECT_FALSE(undone->dirtyChanges().has_value());

    const auto newField = object(plainState()->update(pending(assetRecord(), "B"), {.markAsDirty = true}));
    const auto removed = object(newField->clearDirtyChanges(false));
    EXPECT_FALSE(removed->record().hasChange("AssetDescription")) << "a NoChange original removes the change";

    // With true the edit stays and the note of what to restore is dropped, so a later undo has
    // nothing to go back to.
    const auto kept = object(editedA->clearDirtyChanges(true));
    EXPECT_EQ(std::get<std::string>(kept->record()["AssetDescription"]), "A3");
    EXPECT_FALSE(kept->dirtyChanges().has_value());
}

TEST_F(ObjectRecordStateTest, LockWhileAnOperationRunsAndLoaded)
{
    const auto locked = object(plainState()->setRecordLock(lockOf("Completed")));
    ASSERT_NE(locked->lock(), nullptr);
    EXPECT_EQ(locked->lock()->status(0), "Completed");
    for (const auto &[status, name] : {std::pair{Op::Retrieving, "Retrieving"}, std::pair{Op::Submitting, "Submitting"}}) {
        // While an operation runs, lock() answers a lock with the operation's status name as its
        // sole entry, in place of "Completed". The record's own lock is kept underneath: the
        // setActiveOpState rows of the table still expect recordLock().
        const auto busy = object(locked->setActiveOpState(meta::OpState{status, "op"}));
        ASSERT_NE(busy->lock(), nullptr);
        ASSERT_EQ(busy->lock()->status_size(), 1);
        EXPECT_EQ(busy->lock()->status(0), name);
    }
    EXPECT_TRUE(plainState()->loaded());
    EXPECT_FALSE(ObjectRecordState::notLoaded(assetRecordKey())->loaded());
    EXPECT_EQ(ObjectRecordState::notLoaded(assetRecordKey())->i(), 0);
}

TEST_F(ObjectRecordStateTest, StatesOfOneKeyAreEqualWhateverTheirCounters)
{
    const auto three = plainState();
    // Differs from `three` in counter, status and pending changes, so the equality below has to
    // rest on the key.
    const auto nine = object(std::make_shared<const ObjectRecordState>(
        meta::RecordStateFields{.i = 9, .status = StashItemStatus::Deleted}, pending(assetRecord())));
    EXPECT_TRUE(*three == *nine);
    // Equal states must hash alike, or an unordered set could hold both. It follows that such a
    // set keeps one state per key; to tell an old state from a new one, compare pointers or
    // counters.
    EXPECT_EQ(std::hash<meta::RecordState>()(*three), std::hash<meta::RecordState>()(*nine));
    const auto other = plainState(StashItemStatus::NotStashed, assetRecord().withRecordKey(assetRecordKey(13)));
    EXPECT_FALSE(*three == *other);
}

TEST(ErrorIsNotFoundTest, MatchesTheTypeAndTheWholeId)
{
    const auto key = assetKey(12);
    // The type name has to match in letter case and the id as a whole: 12 is found in "id 12." but
    // not in "123" or "A12". A not_found status decides by itself, so "anything" is enough there.
    const std::vector<std::tuple<std::string, meta::FailurePtr, bool>> cases{
        {"type and id", err("no Asset with id 12"), true},
        {"other letter case", err("No asset 12"), false},
        {"not found status", err("anything", meta::ErrStatusCode::not_found), true},
        {"a longer id", err("no Asset with id 123"), false},
        {"id inside a word", err("no Asset with id A12"), false},
        {"id at the end of a sentence", err("no Asset with id 12."), true},
    };
    for (const auto &[name, failure, expected] : cases)
        EXPECT_EQ(errorIsNotFound(key, *failure), expected) << name;
    EXPECT_FALSE(errorIsNotFound(meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.stringValue = ""}),
                                 *err("no Asset with id")))
        << "a key without id text";
}

TEST(LockHelperTest, AnswersFromTheStatusEntries)
{
    // A null lock is allowed and answers no to each question asked here.
    const LockHelper none(nullptr);
    EXPECT_FALSE(none.locked() || none.completed() || none.readOnly() || none.atIssue() ||
                 none.lockedByIssueOrRequestApproval() || none.hasStatus(""));
    // The phrase is found within a longer entry, as "by x" follows it, and a read-only lock counts
    // as locked too.
    const LockHelper readOnly(lockOf("READ ONLY by x"));
    EXPECT_TRUE(readOnly.readOnly());
    EXPECT_TRUE(readOnly.locked());
    EXPECT_FALSE(readOnly.completed());
    EXPECT_TRUE(LockHelper(lockOf("AtRequestApproval")).lockedByIssueOrRequestApproval());
    EXPECT_FALSE(LockHelper(lockOf("AtRequestApproval")).atIssue());
    EXPECT_TRUE(LockHelper(lockOf("Completed")).completed());
}

// A controller that holds one state and takes every published one.
class StoreController final : public meta::RecordController {
public:
    RecordStatePtr state;
    RecordStatePtr currentState() const override { return state; }
    meta::RecordModel *model() const override { return nullptr; }
    std::optional<std::vector<meta::FormFieldData>> formItems() const override { return std::nullopt; }
    void markAsDirty(const meta::Field &, bool) override {}
    bool hasRunningJob() const override { return false; }
    void refresh() override {}
    // Hands out a fixed id and drops the callback, so a new `state` is noticed when it is next
    // read, not through a notification.
    int subscribe(std::function<void()>) override { return 1; }
    void unsubscribe(int) override {}
};

meta::Field formField(const std::string &path)
{
    auto data = std::make_shared<const meta::AttrData>("Asset", path, std::nullopt, std::nullopt, false, false);
    auto attribute = std::make_shared<const meta::ObjectAttribute>(
        meta::AttributeLookup(), meta::ObjectAttributeData{.path = path, .dataType = "String"},
        miravolt_api::ObjectType_Asset);
    return meta::Field(std::make_shared<meta::FormAttribute>(data, "asset_details", attribute, meta::FormAttributeOptions{}));
}

TEST_F(ObjectRecordStateTest, FieldStatesPublishObjectStateUpdates)
{
    auto controller = std::make_shared<StoreController>();
    controller->state = plainState();
    std::vector<RecordStatePtr> published;
    // Closes the loop: a published state becomes the controller's current one, so the next edit
    // starts from it and the counter runs 3, 4, 5. The call answers the dispatcher it replaces,
    // which is put back at the end because this one refers to locals of the test.
    const auto previous = meta::setRecordStateDispatcher([&](RecordStatePtr next) {
        published.push_back(next);
        controller->state = next;
    });

    meta::FieldState description(formField("AssetDescription"), controller);
    description.performUpdate(meta::makeUpdate(text("Pump 9")));
    ASSERT_EQ(published.size(), 1u);
    const auto first = object(published[0]);
    EXPECT_EQ(first->i(), 4);
    ASSERT_TRUE(first->dirtyChanges().has_value());
    ASSERT_EQ(first->dirtyChanges()->size(), 1u);
    EXPECT_EQ(first->dirtyChanges()->front().first, "AssetDescription");

    // Two fields change in one call and one state is published, with counter 5. Unlike
    // performUpdate(), this call does not mark its changes as dirty, and the entry left by the
    // first edit is gone as well.
    description.performUpdates({{"AssetNumber", meta::makeUpdate(text("4"))}, {"Status", meta::makeUpdate(text("Sold"))}});
    ASSERT_EQ(published.size(), 2u);
    EXPECT_EQ(published[1]->i(), 5);
    EXPECT_FALSE(object(published[1])->dirtyChanges().has_value());

    // Set on the controller directly, past the dispatcher. readOnly() looks at the current state
    // when it is asked, so the existing field sees the running operation.
    controller->state = published[1]->setActiveOpState(meta::OpState{Op::Submitting, "save"});
    EXPECT_TRUE(description.readOnly()) << "every field is read-only while an operation runs";
    meta::setRecordStateDispatcher(previous);
}

} // namespace
