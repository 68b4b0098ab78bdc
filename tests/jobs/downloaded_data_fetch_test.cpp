// The offline gates, the sync rule, and the fetch of a download job's data from the fixture
// server into a real database file: what the record store's readers answer from it, the order
// the chunks are stored in, and a download that breaks or finishes with errors.

#include "job_test_support.h"

#include "api/helpers/offline_mode.h"
#include "meta/runtime/store.h"
#include "meta/settings/session_access.h"

#include "miravolt_software/api_v4/offline_data.pb.h"

namespace downloaded_data_fetch_test {

using namespace jobs_testing;

// Sets the work done but no total, as the sync rule reads the work done directly as a share from 0
// to 1.
miravolt_api::JobState jobState(const miravolt_api::JobKey &key, miravolt_api::JobStatus status, double workDone = 0,
    const std::string &title = "Assets for the field")
{
    miravolt_api::JobState state;
    *state.mutable_job_key() = key;
    state.mutable_progress()->set_status(status);
    state.mutable_progress()->set_work_done(workDone);
    state.mutable_progress()->set_title(title);
    return state;
}

// An id of 0 leaves the value unset. The key then names the whole type, which is how the header
// list is asked for.
miravolt_api::ObjectKey objectKey(miravolt_api::ObjectType type, int id = 0)
{
    miravolt_api::ObjectKey key;
    key.set_objecttype(type);
    if (id != 0)
        key.set_int32value(id);
    return key;
}

// Every chunk stored, and the writes of chunks as the record store receives them: whether the
// one before had been answered when the next came.
class FetchObserver final : public meta::StoreBase {
public:
    // Passing the observer as the context object ends both connections when it is destroyed, so a
    // late signal cannot reach a dead test.
    FetchObserver()
    {
        QObject::connect(&jobs::downloadFetches(), &jobs::DownloadFetches::chunkStored, this,
            [this](const QString &jobId, int number, int rows) {
                stored.push_back({jobId.toStdString(), number, rows});
            });
        QObject::connect(&jobs::downloadFetches(), &jobs::DownloadFetches::fetchEnded, this,
            [this](const QString &jobId) { ended.push_back(jobId.toStdString()); });
        on(store::writeDownloadedData, [this](const store::DownloadedChunkWrite &write) {
            // Each write carries a completion that is fulfilled once the chunk is stored. If the
            // previous one is still open when the next write arrives, two writes overlap. The flag
            // is never reset, so a single overlap anywhere in the stream is enough to fail.
            if (m_previous && !m_previous->isCompleted())
                overlapped = true;
            m_previous = write.stored;
            ++writes;
        });
    }
    struct Stored {
        std::string jobId;
        int number;
        int rows;
    };
    std::vector<int> numbersOf(const std::string &jobId) const
    {
        // Keeps the order of arrival and picks out one job, since a test may fetch several
        // downloads with one observer.
        std::vector<int> numbers;
        for (const Stored &s : stored) {
            if (s.jobId == jobId)
                numbers.push_back(s.number);
        }
        return numbers;
    }

    std::vector<Stored> stored;
    std::vector<std::string> ended;
    int writes = 0;
    bool overlapped = false;

private:
    // Empty until the first write, which therefore cannot count as overlapping.
    std::optional<meta::Completion<meta::FailurePtr>> m_previous;
};

class DownloadedDataFetchTest : public JobMonitorTest {
protected:
    miravolt_api::JobKey addDownload(
        const QJsonArray &steps = {}, const QString &title = QStringLiteral("Assets for the field"))
    {
        // Without steps of its own, a job is ready for fetching from the start.
        return addJob("JobType_DownloadOfflineData",
            steps.isEmpty() ? QJsonArray{step("JobStatus_SyncPending", 1)} : steps, title);
    }
    // Fetches the job's data as the job monitor's road does, and waits for its end.
    void fetch(const miravolt_api::JobState &state)
    {
        // Counted before the call because a test may fetch more than once. Exactly one more end
        // must follow, whether the fetch worked or broke.
        const std::size_t before = observer.ended.size();
        testing_support::runTask(jobs::startToFetchDownloadedData(state), std::chrono::seconds(60));
        // A fatal assertion in a helper leaves only the helper, so the calling test goes on after
        // it.
        ASSERT_EQ(observer.ended.size(), before + 1);
    }
    std::size_t fetchCalls()
    {
        return std::size_t(server.journal(QStringLiteral("OfflineDataService/GetDownloadedData")).size());
    }

    std::vector<int> assetHeaderIds()
    {
        std::vector<int> ids;
        for (const auto &h :
            testing_support::runTask(records.store().getHeaderListData(objectKey(miravolt_api::ObjectType_Asset))))
            ids.push_back(h.objectkey().int32value());
        return ids;
    }
    std::shared_ptr<const google::protobuf::Message> related(const char *context, int assetId)
    {
        // The query names a context, such as the child assets, and the asset it starts from. The
        // store has to answer it from the database alone.
        miravolt_api::FindQuery query;
        query.set_context(context);
        *query.mutable_parameterobjectkey() = objectKey(miravolt_api::ObjectType_Asset, assetId);
        return testing_support::runTask(records.store().getViewFindResultData(query));
    }
    int rowsOf(const std::shared_ptr<const google::protobuf::Message> &list)
    {
        const auto *found = dynamic_cast<const miravolt_api::FindResult *>(list.get());
        // Returns -1 when there is no list or it is of another type, which keeps "nothing stored"
        // apart from a stored list with no rows.
        return found ? found->recordset().rows_size() : -1;
    }
    // The demo organisation's copy reads offline: asset tree, types, asset 3 and its lists,
    // the code lists, map view 7.
    void expectTheDemoCopy()
    {
        // The ids are compared in order, so a header that is missing, doubled or out of place
        // shows up.
        EXPECT_EQ(assetHeaderIds(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
        std::vector<std::string> types;
        for (const auto &t : testing_support::runTask(records.store().getAssetTypeListData()))
            types.push_back(t.record().typedescription().value());
        EXPECT_EQ(types, (std::vector<std::string>{"Site", "Building", "Pump", "Pipe", "Valve"}));
        const std::optional<std::string> asset = testing_support::runTask(
            records.store().getLocalObjectData(objectKey(miravolt_api::ObjectType_Asset, 3)));
        ASSERT_TRUE(asset);
        EXPECT_NE(asset->find("Inlet Pump 1"), std::string::npos);
        EXPECT_EQ(rowsOf(related("ActionsRelatedToAsset", 3)), 3);
        EXPECT_GE(rowsOf(related("ChildAssets", 2)), 3);
        const auto condition = testing_support::runTask(records.store().getCodeItemListData(std::string("Condition")));
        EXPECT_EQ(condition.lists(0).items_size(), 5);
        const auto view = testing_support::runTask(records.store().getMapViewInfoData(7));
        ASSERT_TRUE(view);
        // The cast is to a reference, so an entity of another type throws and fails the test
        // rather than being read as null.
        EXPECT_EQ(dynamic_cast<const miravolt_api::MapViewEntity &>(*view).xname(), "Water network");
        miravolt_api::FindQuery map;
        // A query with only a map view id answers with map objects, not with a record set, hence
        // the different result type.
        map.set_mapviewid(7);
        const auto objects = testing_support::runTask(records.store().getViewFindResultData(map));
        const auto *mapObjects = dynamic_cast<const miravolt_api::FindMapObjectsResult *>(objects.get());
        ASSERT_TRUE(mapObjects);
        // The view's objects come in two chunks, so the four are there only if the second chunk
        // added to the first and did not replace it.
        EXPECT_EQ(mapObjects->mapobjectsrecordset().objects_size(), 4) << "both layers' chunks";
    }

    // Built with the fixture, before the test body runs, so it sees the first chunk of the first
    // fetch.
    FetchObserver observer;
};

TEST(OfflineGatesTest, TheGatesHoldOnlyFromApi431WithTheOfflineFeatureAndOfflineWorkOnlyWithFeaturesInDevelopment)
{
    struct Row {
        const char *apiVersion;
        bool offlineFeature;
        bool featuresInDevelopment;
        bool available;
        bool versionCheck;
    };
    // The version check needs 4.3.1 or later and the offline feature. Availability also needs the
    // features in development. The fourth row tells them apart: the check holds while offline work
    // stays unavailable.
    const std::vector<Row> table {
        {"4.3.0", true, true, false, false},
        {"4.2.2", true, true, false, false},
        {"4.3.1", false, true, false, false},
        {"4.3.1", true, false, false, true},
        {"4.3.1", true, true, true, true},
        {"4.4.3", true, true, true, true},
    };
    FixtureServer &server = FixtureServer::shared();
    for (const Row &row : table) {
        SCOPED_TRACE(std::string(row.apiVersion) + (row.offlineFeature ? " offline" : "")
            + (row.featuresInDevelopment ? " in development" : ""));
        // A new session for each row, ended with the row, so no gate sees the settings of the row
        // before.
        testing_support::ScopedSession session(
            sessionOn(server, row.apiVersion, row.offlineFeature, row.featuresInDevelopment));
        EXPECT_EQ(api::isOfflineFunctionalityAvailable(session.store().model()), row.available);
        EXPECT_EQ(meta::sessionAccess().apiVersionCheckForOfflineFunctionality(), row.versionCheck);
        for (const bool settingOn : {false, true}) {
            // Offline mode needs availability first, then either the setting or a lost network.
            // With the setting off and the network up it is false even when available.
            for (const bool network : {false, true})
                EXPECT_EQ(api::offlineModeActive(settingOn, network, row.available),
                    row.available && (settingOn || !network));
        }
    }
}

TEST(SyncRuleTest, SyncPendingAndSyncProcessingAreFetchedAndCompletedWithErrorFrom95Percent)
{
    using namespace miravolt_api;
    // The limit of 95 percent is inclusive and applies to CompletedWithError only: 0.95 is fetched
    // and 0.94 is not. SyncPending is fetched even at 0, while Completed and SyncFinished are not
    // fetched at 1.
    const struct {
        JobStatus status;
        double workDone;
        bool fetched;
    } table[] {
        {JobStatus_SyncPending, 0, true},
        {JobStatus_SyncProcessing, 0.5, true},
        {JobStatus_CompletedWithError, 0.95, true},
        {JobStatus_CompletedWithError, 0.94, false},
        {JobStatus_CompletedWithError, 1, true},
        {JobStatus_Completed, 1, false},
        {JobStatus_Processing, 1, false},
        {JobStatus_SyncFinished, 1, false},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(JobStatus_Name(row.status) + " " + std::to_string(row.workDone));
        // The key is left empty, as the rule looks at the status and the work done.
        EXPECT_EQ(jobs::isSyncRequired(jobState(JobKey(), row.status, row.workDone)), row.fetched);
    }
}

TEST_F(DownloadedDataFetchTest, WithTheKeyCheckAProcessingJobIsMonitoredOnceAndAJobMonitoredOrBeingFetchedIsSkipped)
{
    const auto processing = addDownload(QJsonArray{step("JobStatus_Processing", 0.3)});
    // The last argument turns on the key check. A job still processing has no data to fetch yet,
    // so it goes to the monitor instead.
    testing_support::runTask(
        jobs::startToFetchDownloadedData(jobState(processing, miravolt_api::JobStatus_Processing), true));
    ASSERT_TRUE(store().get(processing)) << "monitored";
    // Lets the monitor's first poll finish before counting, or it could be mistaken for a second
    // monitoring of the same job.
    settle();
    const std::size_t polled = polls().size();
    testing_support::runTask(
        jobs::startToFetchDownloadedData(jobState(processing, miravolt_api::JobStatus_Processing), true));
    EXPECT_EQ(polls().size(), polled) << "left alone";

    // Monitored, or in syncJobKeyList: no fetch with the key check.
    testing_support::runTask(
        jobs::startToFetchDownloadedData(jobState(processing, miravolt_api::JobStatus_SyncPending), true));
    const auto other = addDownload();
    // Puts the key in by hand to stand for a fetch already under way, without having to hold a
    // real stream open.
    jobs::syncJobKeyList().push_back(other);
    testing_support::runTask(
        jobs::startToFetchDownloadedData(jobState(other, miravolt_api::JobStatus_SyncPending), true));
    // Both jobs were passed as SyncPending, which normally means a fetch. The check alone kept
    // them from reaching the server.
    EXPECT_EQ(fetchCalls(), 0u);
    EXPECT_TRUE(observer.ended.empty());
}

TEST_F(DownloadedDataFetchTest, TheKeyLeavesTheListWhateverTheOutcome)
{
    // A job the server does not have, so its fetch fails. The key must still leave the list, or
    // the job would be skipped by each later call with the key check.
    miravolt_api::JobKey unknown;
    unknown.set_job_id("no-such-download");
    unknown.set_job_type(miravolt_api::JobType_DownloadOfflineData);
    fetch(jobState(unknown, miravolt_api::JobStatus_SyncPending));
    EXPECT_TRUE(jobs::syncJobKeyList().empty());
    // A failed fetch is remembered under the job id, and a successful one leaves no such mark.
    EXPECT_TRUE(jobs::downloadFetches().isIncomplete("no-such-download"));

    const auto known = addDownload();
    fetch(jobState(known, miravolt_api::JobStatus_SyncPending));
    EXPECT_TRUE(jobs::syncJobKeyList().empty());
    EXPECT_FALSE(jobs::downloadFetches().isIncomplete(known.job_id()));
}

TEST_F(DownloadedDataFetchTest, AMonitoredDownloadReachingSyncPendingIsFetchedChunkByChunkIntoTheDatabase)
{
    // The job becomes ready only at its second step, so the fetch has to be started by the monitor
    // and not by the test.
    const auto job = addDownload(QJsonArray{step("JobStatus_Processing", 0.5), step("JobStatus_SyncPending", 1)});
    const meta::RecordKey command
        = store::createRecordKeyFromJobState(jobState(job, miravolt_api::JobStatus_Processing));
    monitorAndSettle(job, command);
    // The next poll, which brings SyncPending and with it the fetch.
    tick();
    testing_support::waitFor([&] { return !observer.ended.empty(); });
    EXPECT_EQ(fetchCalls(), 1u);
    EXPECT_TRUE(jobs::syncJobKeyList().empty());
    EXPECT_EQ(told.count(), 0u);

    const std::vector<int> numbers = observer.numbersOf(job.job_id());
    ASSERT_EQ(numbers.size(), 22u) << "every chunk kind, the map view's objects in two";
    // Chunk numbers start at 1, so index 0 holds chunk 1 and index 21 holds chunk 22.
    for (std::size_t i = 0; i < numbers.size(); ++i)
        EXPECT_EQ(numbers[i], int(i + 1)) << "in arrival order";
    EXPECT_EQ(observer.writes, 22);
    EXPECT_FALSE(observer.overlapped) << "each chunk stored before the next is taken";
    // The seventh chunk. Its 8 rows are the eight asset ids read back from the database
    // afterwards.
    EXPECT_EQ(observer.stored[6].rows, 8) << "the asset headers";
    expectTheDemoCopy();
}

TEST_F(DownloadedDataFetchTest, WithoutFeaturesInDevelopmentAFinishedDownloadIsStillFetched)
{
    // Such a session counts as having no offline functionality available, yet it passes the
    // version check. A finished download is still stored, so the fetch must not depend on the
    // stricter gate.
    testing_support::ScopedSession versioned(sessionOn(server, "4.3.1", true, false));
    const auto job = addDownload();
    monitorAndSettle(job, assetRecord(1));
    testing_support::waitFor([&] { return !observer.ended.empty(); });
    EXPECT_EQ(observer.numbersOf(job.job_id()).size(), 22u);
}

TEST_F(DownloadedDataFetchTest, ADownloadCutAfterFiveChunksKeepsTheFirstCopyAndIsToldAndHeldIncomplete)
{
    // A complete first copy, so that there is something the broken second download could damage.
    fetch(jobState(addDownload(), miravolt_api::JobStatus_SyncPending));
    ASSERT_EQ(told.count(), 0u);

    const auto second = addDownload({}, QStringLiteral("Second download"));
    // The stream fails after five chunks have been delivered. Those five are stored and reported
    // before the break is noticed.
    server.injectFault({{"method", "OfflineDataService/GetDownloadedData"}, {"kind", "streamError"},
        {"after", 5}, {"code", "unavailable"}, {"message", "the stream broke"}});
    // The title is passed in the state because the message to the user is worded with it.
    fetch(jobState(second, miravolt_api::JobStatus_SyncPending, 1, "Second download"));
    EXPECT_EQ(observer.numbersOf(second.job_id()), (std::vector<int>{1, 2, 3, 4, 5}));
    ASSERT_EQ(told.unknown.size(), 1u);
    // Finding the text at position 0 means the message starts with it. The server's own reason
    // follows and is checked separately.
    EXPECT_EQ(told.unknown[0].text.rfind("The download \"Second download\" is incomplete: ", 0), 0u)
        << told.unknown[0].text;
    EXPECT_NE(told.unknown[0].text.find("the stream broke"), std::string::npos) << told.unknown[0].text;
    EXPECT_TRUE(told.unknown[0].alwaysShow);
    EXPECT_TRUE(jobs::downloadFetches().isIncomplete(second.job_id()));
    // The readers still answer with all the data of the first copy, although five chunks of the
    // second job were stored after it.
    expectTheDemoCopy();

    // A later fetch of the job that succeeds makes its copy complete.
    fetch(jobState(second, miravolt_api::JobStatus_SyncPending, 1, "Second download"));
    EXPECT_FALSE(jobs::downloadFetches().isIncomplete(second.job_id()));
    // Still the one message from the broken attempt: a successful fetch clears the mark without
    // telling the user anything.
    EXPECT_EQ(told.unknown.size(), 1u);
}

TEST_F(DownloadedDataFetchTest, ADownloadCompletedWithErrorsIsFetchedThenToldAndHeldIncomplete)
{
    auto ending = step("JobStatus_CompletedWithError", 0.97);
    // At 0.97 the job is over the 95 percent limit, so its data is fetched in spite of the errors.
    // The description set here becomes the end of the message.
    ending["statusDescription"] = "2 assets could not be prepared";
    const auto job = addDownload(QJsonArray{ending}, QStringLiteral("Pumps"));
    monitorAndSettle(job, assetRecord(1));
    testing_support::waitFor([&] { return !observer.ended.empty(); });
    EXPECT_EQ(observer.numbersOf(job.job_id()).size(), 22u);
    // The fetch reports the errors once. If the monitor also announced the job's end, the user
    // would be told twice.
    ASSERT_EQ(told.count(), 1u) << "the monitor says nothing more of it";
    ASSERT_EQ(told.unknown.size(), 1u);
    EXPECT_EQ(told.unknown[0].text, "The download \"Pumps\" finished with errors: 2 assets could not be prepared");
    // All 22 chunks arrived, but the server could not prepare everything, so the copy counts as
    // incomplete even though the stream itself did not break.
    EXPECT_TRUE(jobs::downloadFetches().isIncomplete(job.job_id()));
}

} // namespace downloaded_data_fetch_test
