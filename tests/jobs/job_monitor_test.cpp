// The job monitors, the banner's model and the recalculation strip's model over the job
// monitor store, against the fixture server's scripted jobs on the fake clock.

#include "job_test_support.h"

#include "jobs/job_monitor.h"
#include "jobs/job_monitor_scope_model.h"

namespace monitor_views {

using namespace jobs_testing;

// Checks what a view sees of the job monitor store: monitors for one object or one job key, the
// banner's model and the recalculation strip's model. Jobs are scripted on the fixture server, and
// each answered poll changes the store, which the monitors and models then read again. An object
// monitor follows the store only while it has a listener, so the tests add one before they expect
// updates. Advancing the fake clock and settling carries each job to its next scripted step.
QJsonArray steps(std::initializer_list<QJsonObject> list)
{
    QJsonArray array;
    for (const QJsonObject &s : list)
        array.append(s);
    return array;
}

const char *recalculation = "JobType_ConditionRecalculation";

// Gives the word none when the monitor has no value, so a failed comparison prints a readable text
// and no empty optional is read.
std::string shownId(const jobs::JobMonitor &monitor)
{
    return monitor.value() ? monitor.value()->job_key().job_id() : std::string("none");
}

// Shares the asset's object key but is a different record from assetRecord of the same id. Two
// jobs can thus be monitored on one object without the second replacing the first.
meta::RecordKey commandOn(int assetId)
{
    return meta::RecordKey(meta::RecordType::Command, assetRecord(assetId).objectKey(), std::nullopt, std::nullopt,
                           "complete_action");
}

// Jobs a and b each run for two answers and complete on the third, but a is monitored one call
// later. There is thus one answer in which b has ended and a still runs, and that is where the
// monitor must move.
TEST_F(JobMonitorTest, AnObjectMonitorKeepsItsJobWhileItRunsThenMovesToTheFirstRunningAndIsNullWhenNoneRuns)
{
    const QJsonArray twoRunsThenDone =
        steps({step("JobStatus_Processing"), step("JobStatus_Processing"), step("JobStatus_Completed", 1)});
    const auto first = addJob(recalculation, steps({step("JobStatus_Processing")}));
    const auto b = addJob(recalculation, twoRunsThenDone);
    const auto a = addJob(recalculation, twoRunsThenDone);
    follow(a);
    monitorAndSettle(first, assetRecord(3));
    monitorAndSettle(b, commandOn(3));
    // The timer already runs when b is monitored, so b is not asked for at once. This tick brings
    // its first Processing answer.
    tick();

    // Asset 3's record takes a new job, which keeps the record's place before the command's.
    testing_support::runTask(jobs::monitorJob(a, assetRecord(3)).wait());
    jobs::JobMonitorForObject monitor(assetRecord(3));
    int heard = 0;
    const int listener = monitor.addListener([&] { ++heard; });
    // Subscribed and evaluated before addListener returned; the job just handed over has no
    // answer yet and does not count as running.
    EXPECT_TRUE(monitor.following());
    EXPECT_EQ(shownId(monitor), b.job_id());
    EXPECT_EQ(monitor.jobStates().size(), 2u);

    tick();
    EXPECT_EQ(shownId(monitor), b.job_id()) << "the job shown keeps being shown while it runs";
    tick();
    EXPECT_EQ(shownId(monitor), a.job_id()) << "the first running job once the shown one ended";
    EXPECT_GE(heard, 2);

    // Without listeners the monitor stops following and keeps its value.
    monitor.removeListener(listener);
    EXPECT_FALSE(monitor.following());
    // This answer completes a. The monitor no longer follows the store, so it still shows the job
    // that has ended.
    tick();
    EXPECT_EQ(shownId(monitor), a.job_id());
    // The store saw the job end (it may have dropped it already).
    EXPECT_EQ(reached[a.job_id()], miravolt_api::JobStatus_Completed);
    monitor.addListener([] {});
    EXPECT_EQ(shownId(monitor), "none") << "a new first listener evaluates at once";
}

// Follows one job from running through success to the moment the store drops it. The banner is
// built from the job key alone, so it depends on no record.
TEST_F(JobMonitorTest, AJobKeyMonitorFollowsTheStoresStateUntilTheStoreDropsTheJob)
{
    const auto job = addJob("JobType_IssueWorkOrder",
                            steps({step("JobStatus_Processing"), step("JobStatus_Completed", 1, succeeded())}));
    monitorAndSettle(job, assetRecord(7));
    jobs::JobMonitorForJobKey monitor(job);
    jobs::JobMonitorScopeModel banner(std::nullopt, job);
    monitor.addListener([] {});
    ASSERT_TRUE(monitor.value());
    EXPECT_EQ(monitor.value()->progress().status(), miravolt_api::JobStatus_Processing);
    EXPECT_EQ(banner.text(), "Issuing ...");

    std::vector<std::string> texts;
    // Connected after the first text was checked, so the list holds only what changes from then
    // on: the ended text, then the empty one.
    QObject::connect(&banner, &jobs::JobMonitorScopeModel::changed, &banner,
                     [&] { texts.push_back(banner.text()); });
    tick();
    // Ended, the job stays with its ended text until its record's state is cleared.
    testing_support::waitFor([&] {
        clock.advance(jobs::kClearDelay);
        return !monitor.value();
    });
    EXPECT_EQ(texts, (std::vector<std::string>{"Issued", ""}));
    EXPECT_FALSE(banner.bannerVisible());
}

// The first banner is given only a record and finds the job monitored on a command of the same
// object. The second is given a job key and shows that having a job to show and being visible are
// separate: a failed job counts as shown but leaves the banner hidden and its text empty.
TEST_F(JobMonitorTest, TheBannerShowsARunningJobOfItsRecordAndHidesAFailedOne)
{
    const auto running = addJob("JobType_CompleteMasterAction",
                                steps({step("JobStatus_Processing"), step("JobStatus_Processing", 3)}));
    jobs::JobMonitorScopeModel banner(assetRecord(5), std::nullopt);
    int changes = 0;
    QObject::connect(&banner, &jobs::JobMonitorScopeModel::changed, &banner, [&] { ++changes; });
    EXPECT_FALSE(banner.bannerVisible()) << "no job";
    monitorAndSettle(running, commandOn(5));
    EXPECT_TRUE(banner.bannerVisible());
    EXPECT_EQ(banner.text(), "Completing master action ...");
    EXPECT_FALSE(banner.offersView());

    const auto failing = addJob("JobType_IssueWorkOrder",
                                steps({step("JobStatus_CompletedWithError", 0, failedWith("No contractor"))}));
    jobs::JobMonitorScopeModel other(std::nullopt, failing);
    monitorAndSettle(failing, assetRecord(8));
    EXPECT_TRUE(other.shown());
    EXPECT_FALSE(other.bannerVisible()) << "a failed job hides the banner";
    EXPECT_EQ(other.text(), "");
    EXPECT_GE(changes, 1);
}

// The strip is given neither a record nor a key and finds the recalculation by its type. It is
// hidden before, while queued and after the end, and its fraction returns to zero with the end.
TEST_F(JobMonitorTest, TheRecalculationStripShowsOnlyWhileARecalculationIsProcessing)
{
    QJsonObject processing = step("JobStatus_Processing", 3);
    // The step helper writes no total, so it is added here. With 3 of 8 done the fraction is 3 / 8
    // = 0.375.
    processing["totalWork"] = 8;
    const auto job = addJob(recalculation,
                            steps({step("JobStatus_Queued"), processing, step("JobStatus_Completed", 8, succeeded())}));
    jobs::ConditionRecalculationModel strip;
    EXPECT_FALSE(strip.recalculating());
    monitorAndSettle(job, assetRecord(9));
    EXPECT_FALSE(strip.recalculating()) << "a queued job keeps the strip hidden";
    tick();
    EXPECT_TRUE(strip.recalculating());
    EXPECT_DOUBLE_EQ(strip.fraction(), 0.375);
    EXPECT_EQ(strip.semanticLabel(), "0.375");
    tick();
    EXPECT_FALSE(strip.recalculating());
    EXPECT_EQ(strip.fraction(), 0);
}

} // namespace monitor_views
