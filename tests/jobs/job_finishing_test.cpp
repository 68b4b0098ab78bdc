// What the monitor does with a job that has ended: the result or the failure on the record's
// state in the record store, the notifications, the clearing of the record 100 ms later, and
// a completion callback in place of all of it.

#include "job_test_support.h"

#include "record/object_state.h"

namespace job_finishing_test {

using namespace jobs_testing;

// A job's course is given as an array of steps; with one entry the job is already in its final
// state when the monitor first sees it.
QJsonArray oneStep(const QJsonObject &s)
{
    return QJsonArray{s};
}

// The tests read a null pointer from here as a record that has no active state, either because it
// was cleared or because it was never activated.
meta::RecordStatePtr activeOf(const meta::RecordKey &key)
{
    return store::recordStore().get(key);
}

// The states handed to the record store.
class SetStates final : public meta::StoreBase {
public:
    // Listens from construction on, so it must exist before the job is monitored. The handler
    // holds a pointer to this object, which therefore must stay where it was made.
    SetStates()
    {
        on(store::setRecordState, [this](const meta::RecordStatePtr &state) { states.push_back(state); });
    }
    // Kept in the order of arrival, so the last entry is the state the monitor's finishing left
    // behind.
    std::vector<meta::RecordStatePtr> states;
};

// A result is enough to end a job: the row still processing at 0.5 is finished like a failed one.
// A success is cleared after the delay even when it brought no result, while a failure stays on
// the record so that the user can still see it.
TEST_F(JobMonitorTest, AnEndedJobLeavesItsResultOrFailureOnTheRecordAndClearsItAfterASuccess)
{
    struct Row {
        const char *name;
        QJsonObject step;
        // Right after the end: the status of the state the monitor gave the record store, and
        // the active copy's result.
        meta::StashItemStatus status;
        bool result;
        std::string error;
        bool clearedAfter100ms;
    };
    const std::vector<Row> table {
        { "ok with a result", step("JobStatus_Completed", 1, succeeded()), meta::StashItemStatus::NotStashed, true, "",
            true },
        { "sync pending with a result", step("JobStatus_SyncPending", 1, succeeded()),
            meta::StashItemStatus::NotStashed, true, "", true },
        {"ok without a result", step("JobStatus_Completed", 1), meta::StashItemStatus::NotStashed, false, "", true},
        { "failed with a result", step("JobStatus_CompletedWithError", 1, failedWith("Asset is locked")),
            meta::StashItemStatus::BusinessRuleViolationOrServerFailure, true, "Asset is locked", false },
        { "a result while processing", step("JobStatus_Processing", 0.5, failedWith("Asset is locked")),
            meta::StashItemStatus::BusinessRuleViolationOrServerFailure, true, "Asset is locked", false },
    };
    // Each row takes the next asset number, because the failing rows leave their record active and
    // a shared key would carry that state into the next row.
    int asset = 3;
    for (const Row &row : table) {
        SCOPED_TRACE(row.name);
        // The recorder belongs to the fixture and outlives a row, so what an earlier row was told
        // must go before the counts are checked.
        told.clear();
        SetStates given;
        const meta::RecordKey key = assetRecord(asset++);
        // The record has to be active before the job ends; without an active state the monitor
        // takes the other path, tested further down.
        activate(record::ObjectRecordState::notLoaded(key));
        monitorAndSettle(addJob("JobType_ConditionRecalculation", oneStep(row.step)), key);
        const meta::RecordStatePtr ended = activeOf(key);
        ASSERT_TRUE(ended);
        ASSERT_FALSE(given.states.empty());
        EXPECT_EQ(given.states.back()->status(), row.status);
        ASSERT_EQ(ended->result().has_value(), row.result);
        if (row.result && row.error.empty()) {
            EXPECT_TRUE(dynamic_cast<const miravolt_api::JobResult *>(ended->result()->value()->get()));
        }
        if (!row.error.empty()) {
            // Stops the test if the result is no failure, since the next line reads the error from
            // it.
            ASSERT_TRUE(ended->result()->isFailure());
            EXPECT_EQ(ended->result()->error()->message(), row.error) << "validationFailed of the result's error";
            ASSERT_EQ(told.records.size(), 1u);
            EXPECT_EQ(told.records[0].recordKey, key.storageKey());
            EXPECT_EQ(told.records[0].text, row.error);
            EXPECT_FALSE(told.records[0].alwaysShow) << "the force flag is unset";
        } else {
            EXPECT_EQ(told.count(), 0u);
        }
        // Goes to one millisecond before the delay and then over it, so that both a clearing that
        // comes too early and one that comes too late fail. Pending events are processed after
        // each step to let the due work run before the store is read.
        clock.advance(jobs::kClearDelay - std::chrono::milliseconds(1));
        testing_support::processPendingEvents();
        EXPECT_TRUE(activeOf(key));
        clock.advance(std::chrono::milliseconds(1));
        testing_support::processPendingEvents();
        EXPECT_EQ(activeOf(key) == nullptr, row.clearedAfter100ms);
    }
}

// The key is built by hand because assetRecord makes keys for assets. Unlike the asset rows above,
// which stay silent on success, this type also sends an info made of the job's title and the word
// "completed".
TEST_F(JobMonitorTest, AFinancialUtilityAlsoTellsItsTitleCompleted)
{
    miravolt_api::ObjectKey objectKey;
    objectKey.set_objecttype(miravolt_api::ObjectType_ExpiryDateCalculator);
    objectKey.set_int32value(1);
    const meta::RecordKey key(meta::RecordType::Object, objectKey);
    activate(record::ObjectRecordState::notLoaded(key));
    monitorAndSettle(addJob("JobType_ExpiryDateCalculator", oneStep(step("JobStatus_Completed", 1, succeeded())),
                         QStringLiteral("Expiry date calculation")),
        key);
    EXPECT_EQ(told.infos, (std::vector<std::string>{"Expiry date calculation completed"}));
    EXPECT_TRUE(activeOf(key)->result().has_value());
}

// With a callback the failure is neither put on the record nor told; the caller gets the job with
// its result and does the rest.
TEST_F(JobMonitorTest, ACompletionCallbackReplacesTheFinishingAndLeavesTheRecordStoreAlone)
{
    const meta::RecordKey key = assetRecord(3);
    const meta::RecordStatePtr before = record::ObjectRecordState::notLoaded(key);
    activate(before);
    std::vector<std::string> completed;
    // Starts below any count, so the comparison at the end would hold even if the callback never
    // ran; the check of the completed list is what proves that it ran exactly once.
    int changesSeenByCallback = -1;
    monitorAndSettle(addJob("JobType_ConditionRecalculation",
                         oneStep(step("JobStatus_CompletedWithError", 1, failedWith("Asset is locked")))),
        key, [&](const record::MonitoredJob &job) {
            completed.push_back(job.state.result().error().error().value());
            // Takes the fixture's change count at the moment of the call. A higher count
            // afterwards shows that the listeners were told later.
            changesSeenByCallback = changes;
        });
    // A full second is well past the clearing delay, so a clearing that was scheduled in spite of
    // the callback would have happened by now.
    clock.advance(std::chrono::seconds(1));
    testing_support::processPendingEvents();
    EXPECT_EQ(completed, (std::vector<std::string>{"Asset is locked"}));
    EXPECT_LT(changesSeenByCallback, changes) << "called before the listeners are told";
    EXPECT_EQ(activeOf(key), before);
    EXPECT_EQ(told.count(), 0u);
}

TEST_F(JobMonitorTest, ARecordWithoutActiveStateIsClearedAndTheFailureStillTold)
{
    // Judged: the record's page is gone, but the user still hears of a job that failed.
    const meta::RecordKey key = assetRecord(3);
    monitorAndSettle(addJob("JobType_ConditionRecalculation",
                         oneStep(step("JobStatus_CompletedWithError", 1, failedWith("Asset is locked")))),
        key);
    EXPECT_FALSE(activeOf(key));
    // With no active state the message arrives in the unknown list instead of the records list,
    // but with the same text.
    ASSERT_EQ(told.unknown.size(), 1u);
    EXPECT_EQ(told.unknown[0].text, "Asset is locked");
    EXPECT_FALSE(told.unknown[0].alwaysShow);

    // The second job runs on the same key, so the failure told above must be removed before the
    // count can show that a success is silent.
    told.clear();
    monitorAndSettle(
        addJob("JobType_ConditionRecalculation", oneStep(step("JobStatus_Completed", 1, succeeded()))), key);
    EXPECT_FALSE(activeOf(key));
    EXPECT_EQ(told.count(), 0u) << "a success on a record no longer open says nothing";
}

// Without a result there is no error text to pass on, so the message is put together from the
// job's title, its status name and its status description.
TEST_F(JobMonitorTest, AJobEndingWithoutSuccessOrResultIsToldAlwaysOnItsRecord)
{
    const meta::RecordKey key = assetRecord(3);
    const meta::RecordStatePtr before = record::ObjectRecordState::notLoaded(key);
    activate(before);
    auto ending = step("JobStatus_CompletedWithError", 0.5);
    ending["statusDescription"] = "3 of 10 assets failed";
    monitorAndSettle(addJob("JobType_ConditionRecalculation", oneStep(ending), QStringLiteral("Recalculation")), key);
    ASSERT_EQ(told.records.size(), 1u);
    EXPECT_EQ(told.records[0].text,
        "The job \"Recalculation\" ended without success (CompletedWithError): 3 of 10 assets failed");
    // This message carries the force flag, unlike a failure that came with a result, because
    // nothing on the record itself shows what happened.
    EXPECT_TRUE(told.records[0].alwaysShow);
    EXPECT_EQ(activeOf(key), before) << "the record is left as it is";
}

} // namespace job_finishing_test
