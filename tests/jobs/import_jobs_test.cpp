// The import jobs against the fixture server: the tracker's refresh (one call for the five
// import types, at least 2 s on the fake clock, failed calls, empty answers, newest first), the
// deletion of each kind of import, and the error summary that the card's button fetches, writes
// inside its folder and opens.

#include "job_test_support.h"

#include "jobs/import_job_state.h"
#include "jobs/import_tracker.h"
#include "jobs/job_card_rules.h"

#include "meta/future/clear_session_cache.h"
#include "meta/log/console.h"

#include <QDir>
#include <QFile>

namespace import_jobs_test {

using namespace jobs_testing;

// Checks the import tracker and the error summary against a server whose calls are journaled and a
// clock that moves when the test advances it. A refresh runs in two stages: the answer replaces
// the list at once, but the refresh ends, and listeners are told, after kImportRefreshMinimum has
// passed on the clock. Tests therefore wait first for the list or the journaled call and then call
// finishRefresh. `notified` counts what listeners were told and `granted` decides the storage
// permission, both read again at each check.
class ImportTrackerTest : public JobMonitorTest {
protected:
    ImportTrackerTest()
    {
        jobs::importStatusStoreToken.listen(&tracker(), [this] { ++notified; });
        // The lambda reads `granted` when it is asked, so a test can change the answer midway. The
        // setter hands back the request it replaces, which the destructor needs.
        m_previousPermission = jobs::setStoragePermissionRequest([this]() -> QCoro::Task<bool> { co_return granted; });
        processTemporaryFolder();
        // A summary left on the disk would be opened without a download and upset the call counts.
        QDir(jobs::importErrorSummaryDirectory()).removeRecursively();
    }
    ~ImportTrackerTest() override
    {
        // The installed lambda captures this fixture, so it has to be replaced before the
        // fixture's members are gone.
        jobs::setStoragePermissionRequest(std::move(m_previousPermission));
        QDir(jobs::importErrorSummaryDirectory()).removeRecursively();
    }

    jobs::ImportTracker &tracker() { return scopedTracker.tracker(); }
    // The journal accumulates, so the tests compare with running totals: 1, then 2, then 3.
    int calls(const QString &method) { return int(server.journal(method).size()); }
    int importQueries() { return calls(QStringLiteral("JobsService/GetJobState")); }

    // Keeps the tracker's order, so that a comparison also checks the sorting.
    std::vector<std::string> listedIds()
    {
        std::vector<std::string> ids;
        for (const auto &state : tracker().states())
            ids.push_back(state->jobId());
        return ids;
    }

    // Runs the refresh of the 2 s to its end on the fake clock.
    void finishRefresh()
    {
        // Advancing helps only once the refresh waits on the clock; callers first wait for the
        // answer or the journaled call. The events processed at the end let late notifications
        // arrive before a test counts them.
        clock.advance(jobs::kImportRefreshMinimum);
        testing_support::waitFor([&] { return !tracker().refreshing(); });
        testing_support::processPendingEvents();
    }

    jobs::ScopedImportTracker scopedTracker;
    int notified = 0;
    bool granted = true;

private:
    jobs::StoragePermissionRequest m_previousPermission;
};

// Dispatches made while a refresh is running join it. The test then stops the clock 1 ms short of
// the minimum to fix the exact moment at which the refresh ends.
TEST_F(ImportTrackerTest, TenRefreshesWithinTwoSecondsSendOneCallAndTheRefreshLastsTwoSeconds)
{
    server.control("POST", QStringLiteral("import_jobs"));
    for (int i = 0; i < 10; ++i)
        jobs::refreshImportJobStates.dispatch();
    // The list is filled as soon as the answer arrives, with no time passed on the clock.
    testing_support::waitFor([&] { return !tracker().states().empty(); });
    ASSERT_EQ(importQueries(), 1);
    const QJsonObject query = server.journal(QStringLiteral("JobsService/GetJobState")).first().toObject()["request"].toObject();
    EXPECT_EQ(query["jobTypes"].toArray(), (QJsonArray{"JobType_CsvImport", "JobType_GeoPackageImport", "JobType_GeoUpdate",
                                               "JobType_RetireAssets", "JobType_ImportDocuments"}));
    // The query asks by job type and names no single jobs, so new imports are found as well.
    EXPECT_FALSE(query.contains("jobKeys"));
    EXPECT_EQ(listedIds(), (std::vector<std::string>{"csv-42", "csv-43", "gpkg-7", "geo-8", "retire-9", "docs-10", "csv-44"}))
        << "newest first";

    // The clock goes to 1999 ms here and to 2000 ms below. At 1999 ms the list is already filled,
    // yet the listeners have not been told.
    clock.advance(jobs::kImportRefreshMinimum - std::chrono::milliseconds(1));
    testing_support::processPendingEvents();
    EXPECT_TRUE(tracker().refreshing()) << "a refresh lasts 2000 ms";
    EXPECT_EQ(notified, 0);
    clock.advance(std::chrono::milliseconds(1));
    testing_support::waitFor([&] { return notified == 1; });
    EXPECT_FALSE(tracker().refreshing());
    // The earlier refresh has ended, so this dispatch is not absorbed and sends a second call.
    jobs::refreshImportJobStates.dispatch();
    testing_support::waitFor([&] { return importQueries() == 2; });
    finishRefresh();
    EXPECT_EQ(notified, 2);

    // Clearing the session cache empties the tracker without a call to the server and counts as a
    // change for the listeners.
    testing_support::runTask(meta::clearSessionCache.dispatch().wait());
    EXPECT_TRUE(tracker().states().empty());
    EXPECT_EQ(notified, 3);
}

// There are two roads to a refresh, the dispatched action and the awaited task. After a failed
// call both keep the old list, but only the awaited one tells the listeners.
TEST_F(ImportTrackerTest, AFailedCallKeepsTheListAndTellsNobodyOnTheActionRoadButTheWaiterDoes)
{
    server.control("POST", QStringLiteral("import_jobs"));
    auto first = testing_support::startTask(tracker().waitForRefreshedImportJobStates());
    auto attached = testing_support::startTask(tracker().waitForRefreshedImportJobStates());
    testing_support::waitFor([&] { return !tracker().states().empty(); });
    finishRefresh();
    // Both waiters finish with the one refresh, which made one call and told the listeners once.
    testing_support::waitFor([&] { return first.isDone() && attached.isDone(); });
    EXPECT_EQ(importQueries(), 1) << "the second waiter took the running refresh";
    EXPECT_EQ(notified, 1);

    // A call that fails at once still holds the refresh for its 2 s.
    server.injectFault(QJsonObject{{"method", "JobsService/GetJobState"}, {"kind", "status"}, {"code", "unavailable"}});
    jobs::refreshImportJobStates.dispatch();
    testing_support::waitFor([&] { return importQueries() == 2; });
    testing_support::processPendingEvents();
    clock.advance(jobs::kImportRefreshMinimum - std::chrono::milliseconds(1));
    testing_support::processPendingEvents();
    EXPECT_TRUE(tracker().refreshing());
    // This adds another full 2 s to the 1999 ms, more than the missing millisecond, so the refresh
    // surely ends.
    finishRefresh();
    EXPECT_EQ(tracker().states().size(), 7u) << "the list as it was";
    EXPECT_EQ(notified, 1);

    server.injectFault(QJsonObject{{"method", "JobsService/GetJobState"}, {"kind", "status"}, {"code", "unavailable"}});
    auto waited = testing_support::startTask(tracker().waitForRefreshedImportJobStates());
    testing_support::waitFor([&] { return importQueries() == 3; });
    finishRefresh();
    testing_support::waitFor([&] { return waited.isDone(); });
    EXPECT_EQ(notified, 2) << "the waiter's refresh tells the listeners whatever its outcome";

    // An answer without states empties the list.
    server.reset();
    jobs::refreshImportJobStates.dispatch();
    // The emptied list shows before the refresh ends; the third notification follows once
    // finishRefresh has moved the clock.
    testing_support::waitFor([&] { return tracker().states().empty(); });
    finishRefresh();
    EXPECT_EQ(notified, 3);
}

TEST_F(ImportTrackerTest, EachKindDeletesWithItsOwnCallAndAFailureKeepsTheCard)
{
    server.control("POST", QStringLiteral("import_jobs"));
    auto refreshed = testing_support::startTask(tracker().waitForRefreshedImportJobStates());
    testing_support::waitFor([&] { return !tracker().states().empty(); });
    finishRefresh();

    meta::ConsoleCapture console;
    // An id that is not in the list ends quietly. That no call was sent shows in the count of two
    // after the loop.
    testing_support::runTask(tracker().deleteImport("job-unknown"));
    // The fault strikes one call: the same deletion of csv-43 succeeds in the loop below.
    server.injectFault(QJsonObject{{"method", "CsvImportService/DeleteCsvImport"}, {"kind", "status"}, {"code", "internal"}});
    testing_support::runTask(tracker().deleteImport("csv-43"));
    EXPECT_EQ(tracker().states().size(), 7u) << "a failed deletion keeps the card";
    EXPECT_TRUE(console.contains("deleteImport csv-43")) << console.text();
    // Taken after the failed deletion, so that the final count covers the five successful ones
    // alone.
    const int before = notified;

    // The kind of the job decides the service and the method; a geometry update shares the
    // GeoPackage service but has its own method.
    const std::vector<std::pair<const char *, const char *>> deletions{
        {"CsvImportService/DeleteCsvImport", "csv-43"},
        {"GeoPackageImportService/DeleteGeoPackageImport", "gpkg-7"},
        {"GeoPackageImportService/DeleteGeoUpdate", "geo-8"},
        {"AssetService/DeleteRetireAssetsImport", "retire-9"},
        {"DocumentService/DeleteImportDocument", "docs-10"},
    };
    for (const auto &[method, id] : deletions) {
        testing_support::runTask(tracker().deleteImport(id));
        // The CSV method already has the failed call in its journal, so the newest entry is the
        // one to check.
        const QJsonArray sent = server.journal(QString::fromLatin1(method));
        ASSERT_FALSE(sent.isEmpty()) << method;
        EXPECT_EQ(sent.last().toObject()["request"].toObject(), (QJsonObject{{"JobID", id}})) << method;
    }
    // One call is the failed deletion of csv-43 and one the successful deletion.
    EXPECT_EQ(calls(QStringLiteral("CsvImportService/DeleteCsvImport")), 2) << "the unknown id sent nothing";
    EXPECT_EQ(listedIds(), (std::vector<std::string>{"csv-42", "csv-44"}));
    // Five deletions, five notifications: 7 jobs less 5 leaves the two CSV jobs above.
    EXPECT_EQ(notified, before + 5);
}

TEST_F(ImportTrackerTest, TheErrorSummaryIsFetchedOnceWrittenInsideItsFolderAndOpened)
{
    server.control("POST", QStringLiteral("import_jobs"));
    auto refreshed = testing_support::startTask(tracker().waitForRefreshedImportJobStates());
    testing_support::waitFor([&] { return !tracker().states().empty(); });
    finishRefresh();
    const jobs::JobCard card = jobs::jobCardOf(*tracker().states().front());
    ASSERT_EQ(card.jobId, "csv-42");
    ASSERT_TRUE(card.hasErrorFile);
    // The name joins the imported file's name and the job id, so two imports of the same file do
    // not share a summary: "assets.csv" and "csv-42" give "assets.csv-csv-42.errors.csv".
    EXPECT_EQ(card.errorFilename, QDir(jobs::importErrorSummaryDirectory()).filePath("assets.csv-csv-42.errors.csv"));
    // The download is a plain HTTP request, which the journal lists by verb and path instead of
    // service and method.
    const QString errorCsv = QStringLiteral("POST /api/import/download/error_csv/csv-42");

    RecordingLauncher launcher;
    platform::ScopedUrlLauncher launching(launcher);
    // Permission comes before the download, so a refusal must leave the server unasked.
    granted = false;
    EXPECT_EQ(testing_support::runTask(jobs::viewErrorFile(card)), jobs::ErrorFileOutcome::PermissionRefused);
    EXPECT_EQ(calls(errorCsv), 0);
    granted = true;

    EXPECT_EQ(testing_support::runTask(jobs::viewErrorFile(card)), jobs::ErrorFileOutcome::Opened);
    EXPECT_EQ(calls(errorCsv), 1);
    QFile written(card.errorFilename);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().startsWith("Row,Object,Error\r\n"));
    ASSERT_EQ(launcher.launched.size(), 1u);
    EXPECT_EQ(launcher.launched.front(), QUrl::fromLocalFile(card.errorFilename));
    // The state in the tracker learns of the download, not just the card that was pressed.
    EXPECT_TRUE(tracker().states().front()->hasDownloadedErrorFile());

    // A second press, also of a new run's tracker, opens the file without asking again.
    jobs::ScopedImportTracker restarted;
    // The new tracker has no memory of the first download, so the file on the disk is what spares
    // the second call.
    EXPECT_EQ(testing_support::runTask(jobs::viewErrorFile(card)), jobs::ErrorFileOutcome::Opened);
    EXPECT_EQ(calls(errorCsv), 1);
    EXPECT_EQ(launcher.launched.size(), 2u);

    // An open the system refuses is logged at debug level and told with the file's place.
    told.clear();
    {
        struct RefusingLauncher final : platform::UrlLauncher {
            QCoro::Task<bool> canLaunch(QUrl) override { co_return false; }
            QCoro::Task<bool> launch(QUrl) override { co_return false; }
        } refusing;
        // Takes the recording launcher's place until the block ends, which is why that launcher's
        // count is still 2 further down.
        platform::ScopedUrlLauncher refused(refusing);
        meta::ConsoleCapture console;
        EXPECT_EQ(testing_support::runTask(jobs::viewErrorFile(card)), jobs::ErrorFileOutcome::OpenFailed);
        EXPECT_TRUE(console.contains("Could not open " + card.errorFilename.toStdString())) << console.text();
        EXPECT_EQ(calls(errorCsv), 1);
        ASSERT_EQ(told.unknown.size(), 1u);
        EXPECT_EQ(told.unknown.front().text,
                  "No application opened the error summary. It was saved as " + card.errorFilename.toStdString() + ".");
    }

    // A job without the sentence has no error file: nothing is asked or opened.
    const jobs::JobCard retire = jobs::jobCardOf(*tracker().states()[4]);
    // Position 4 in the order newest first: csv-42, csv-43, gpkg-7, geo-8, retire-9.
    ASSERT_EQ(retire.jobId, "retire-9");
    EXPECT_EQ(testing_support::runTask(jobs::viewErrorFile(retire)), jobs::ErrorFileOutcome::NoErrorFile);

    // A failed download writes nothing, opens nothing and is told.
    QFile::remove(card.errorFilename);
    // The summary was removed first, because an existing file is opened without a download. After
    // the reset the server no longer knows the job and answers Not Found.
    server.reset();
    told.clear();
    // A failed download and a refused open give the same outcome; the text told to the user is
    // what tells them apart.
    EXPECT_EQ(testing_support::runTask(jobs::viewErrorFile(card)), jobs::ErrorFileOutcome::OpenFailed);
    EXPECT_FALSE(QFile::exists(card.errorFilename));
    EXPECT_EQ(launcher.launched.size(), 2u);
    ASSERT_EQ(told.unknown.size(), 1u);
    EXPECT_EQ(told.unknown.front().text, "The error summary of job csv-42 could not be downloaded: Not Found.");
}

} // namespace import_jobs_test
