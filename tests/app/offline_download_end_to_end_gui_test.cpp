// The offline download in the running client against the fixture server, with features in
// development on and a server of API 4.4.3 offering offline work: the asset list's task drawer
// starts "Download Offline Data", the job runs until the server holds the data, the copy is
// fetched into the connection's database, and with "Use Miravolt in offline mode" on the asset
// list and asset 3's page come from that copy; "View Error" of the list's scope opens the job's
// error list. A download job the server still holds from an earlier run is fetched by the
// start-up pass after a start. The stash page's "Downloads" opens the Downloads page: the job's
// rising percentage, "Syncing Data..." while its copy is stored, then its end; a second copy
// whose stream is cut shows its failure on its card; a tile store filled by a region download
// shows its count and its bar, is emptied, then deleted.
#include "app_end_to_end_gui_tests_paths.h"
#include "client_end_to_end.h"

#include "drawer_tools.h"

#include "jobs/download_offline_tracker.h"
#include "jobs/downloaded_data_fetch.h"
#include "jobs/job_monitor_store.h"
#include "jobs/pages/download_offline_data_progress_page.h"
#include "map/canvas/tiles/tile_region_download.h"
#include "meta/runtime/provider.h"
#include "shell/models/download_provider.h"
#include "store/tile_cache_stores.h"
#include "store/tile_download_progress.h"
#include "meta/keys/object_key.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"
#include "query/context_query.h"
#include "store/record_store.h"

#include "../shell/recording_launcher.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace offline_download_end_to_end {

using namespace end_to_end_testing;

class OfflineDownloadEndToEnd : public ClientEndToEnd {
protected:
    int fetchesOf(const QString &jobId)
    {
        int count = 0;
        for (const QJsonValue &call : server->journal(QStringLiteral("OfflineDataService/GetDownloadedData")))
            if (call.toObject()["request"].toObject()["JobID"].toString() == jobId)
                ++count;
        return count;
    }

    // Waits until a fetch of `jobId` has been asked for and every fetch has ended.
    bool fetched(const QString &jobId, int ms)
    {
        return waitUntil([&] { return fetchesOf(jobId) > 0 && jobs::syncJobKeyList().empty(); }, ms);
    }

    static std::optional<std::string> localAsset(int id)
    {
        return testing_support::runTask(
            store::recordStore().getLocalObjectData(meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = id})));
    }

    // Starts "Download Offline Data" from the asset list and answers the job's id.
    QString startAssetListDownload()
    {
        QWidget *page = listPage();
        QAbstractButton *download = nullptr;
        if (!waitUntil([&] { return (download = drawerButton(page, QStringLiteral("Download Offline Data"))) != nullptr; }, 2'000)) {
            click(shown(page, QStringLiteral("tasksButton")));
            if (!waitUntil([&] { return (download = drawerButton(page, QStringLiteral("Download Offline Data"))) != nullptr; }))
                return {};
        }
        click(download);
        QAbstractButton *confirm = nullptr;
        if (!waitUntil([&] { return (confirm = answerButton(QStringLiteral("Confirm"))) != nullptr; }))
            return {};
        click(confirm);
        QString jobId;
        waitUntil([&] {
            for (const miravolt_api::JobState &state : jobs::jobMonitorStore().forType(miravolt_api::JobType_DownloadOfflineData))
                jobId = QString::fromStdString(state.job_key().job_id());
            return !jobId.isEmpty();
        });
        return jobId;
    }

    testing_support::FakeConnectivityService connectivity;
};

TEST_F(OfflineDownloadEndToEnd, TheAssetListsDownloadIsFetchedAndReadOfflineFromTheLocalCopy)
{
    ASSERT_NO_FATAL_FAILURE(startClientWithOfflineWork(connectivity));
    QElapsedTimer signedIn;
    signedIn.start();
    ASSERT_NO_FATAL_FAILURE(openAssetList());
    QWidget *page = listPage();
    ASSERT_TRUE(page);
    EXPECT_FALSE(localAsset(3)) << "no local copy before the download";
    QAbstractButton *download = nullptr;
    if (!waitUntil([&] { return (download = drawerButton(page, QStringLiteral("Download Offline Data"))) != nullptr; }, 2'000)) {
        click(shown(page, QStringLiteral("tasksButton")));
        ASSERT_TRUE(waitUntil([&] { return (download = drawerButton(page, QStringLiteral("Download Offline Data"))) != nullptr; }))
            << "the task drawer offers the download";
    }
    screenshot(QStringLiteral("offline_download_offered"));
    click(download);

    QAbstractButton *confirm = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (confirm = answerButton(QStringLiteral("Confirm"))) != nullptr; }))
        << "the download asks first" << topTexts().toStdString();
    EXPECT_TRUE(textShown(QStringLiteral("Are you sure you want to download the data?")));
    EXPECT_TRUE(answerButton(QStringLiteral("Cancel")));
    screenshot(QStringLiteral("offline_download_confirm"));
    click(confirm);

    ASSERT_TRUE(waitUntil([&] { return server->journal(QStringLiteral("OfflineDataService/SaveQueryResultsToFileForOffline")).size() == 1; }));
    const QJsonObject sent =
        server->journal(QStringLiteral("OfflineDataService/SaveQueryResultsToFileForOffline")).first().toObject()["request"].toObject();
    EXPECT_EQ(sent["Context"].toString(), QStringLiteral("Assets"));
    EXPECT_TRUE(sent.contains("ViewFilterID"));

    // The monitor follows the job (three polls of work) until the server holds the data, then
    // the copy is fetched into the connection's database.
    QString jobId;
    ASSERT_TRUE(waitUntil([&] {
        for (const miravolt_api::JobState &state : jobs::jobMonitorStore().forType(miravolt_api::JobType_DownloadOfflineData))
            jobId = QString::fromStdString(state.job_key().job_id());
        return !jobId.isEmpty();
    })) << "the download's job is monitored";
    ASSERT_TRUE(fetched(jobId, 40'000)) << "the prepared data is fetched";
    EXPECT_FALSE(jobs::downloadFetches().isIncomplete(jobId.toStdString()));
    const std::optional<std::string> asset = localAsset(3);
    ASSERT_TRUE(asset) << "asset 3 is in the local copy";
    EXPECT_NE(asset->find("Inlet Pump 1"), std::string::npos);
    EXPECT_FALSE(shown(root(), QStringLiteral("commonDialog"), 0)) << "a complete download says nothing";
    dismissDialogs();

    // The list's notification scope holds the job: "View Error" writes its error list and opens it.
    widgets::NotificationScope *scope = nullptr;
    for (widgets::NotificationScope *each : root()->findChildren<widgets::NotificationScope *>())
        if (each->jobKey() && QString::fromStdString(each->jobKey()->job_id()) == jobId)
            scope = each;
    ASSERT_TRUE(scope) << "the download's job is set on the scope of the list";
    RecordingLauncher launcher;
    platform::ScopedUrlLauncher scopedLauncher(launcher);
    testing_support::runTask(scope->viewError(), std::chrono::seconds(20));
    ASSERT_EQ(launcher.launched.size(), 1u) << "the error list opens";
    QFile errors(launcher.launched.front().toLocalFile());
    ASSERT_TRUE(errors.open(QIODevice::ReadOnly));
    EXPECT_TRUE(errors.readAll().startsWith("Row,Object,Error\r\n")) << "the job's rejected rows as CSV";
    EXPECT_EQ(server->journal("POST /api/import/download/error_csv/" + jobId).size(), 1);

    // Offline, from the local copy: no call reaches the server.
    meta::setSetting.dispatch(meta::useAppInOfflineMode()->update(true));
    ASSERT_TRUE(waitUntil([] { return api::offlineModeActive(); }));
    server->control("DELETE", QStringLiteral("journal"));
    closeTab(QStringLiteral("Assets"));
    ASSERT_TRUE(waitUntil([&] { return !listPage(); }, 5'000)) << "the online list is closed";
    shell::Routes::clearTabGuard();
    // Offline, lists are the saved views the copy holds: the demo copy holds view 12's assets.
    static_cast<void>(shell::Routes::showList(shown(root(), QStringLiteral("SearchPage")), QStringLiteral("Assets offline"),
                                              query::ContextQuery(query::ContextQueryParts{.filterID = 12})));
    QPointer<QWidget> offlineList;
    const bool listed = waitUntil([&] {
        offlineList = listPage();
        return offlineList && rowTexts(gridOf(offlineList)).size() == 8;
    });
    screenshot(QStringLiteral("offline_download_list_offline"));
    ASSERT_TRUE(listed) << "the asset list reads the local copy: "
                        << (offlineList ? rowTexts(gridOf(offlineList)).join('\n').toStdString() : "no list")
                        << "\n" << console.text().substr(console.text().size() > 6000 ? console.text().size() - 6000 : 0);
    QWidget *assetPage = openRow(QStringLiteral("Inlet Pump 1"));
    ASSERT_TRUE(assetPage) << "asset 3's page opens offline";
    EXPECT_EQ(fieldText(assetPage, "AssetDescription"), QStringLiteral("Inlet Pump 1"));
    // The page settles (its code fields' names come from the local copy too) before it is shown.
    waitUntil([] { return false; }, 1'500);
    screenshot(QStringLiteral("offline_download_asset_offline"));
    EXPECT_TRUE(server->journal(QStringLiteral("AssetService/GetAsset")).isEmpty()) << "read from the local copy";
    EXPECT_TRUE(server->journal(QStringLiteral("ViewService/Find")).isEmpty());
    // The search page's start-up pass (15 s after it opened) runs offline and asks nothing.
    waitUntil([&] { return signedIn.elapsed() > 16'000; }, 20'000);
    EXPECT_TRUE(server->journal(QStringLiteral("JobsService/GetJobState")).isEmpty());
    meta::setSetting.dispatch(meta::useAppInOfflineMode()->update(false));
    EXPECT_TRUE(waitUntil([] { return !api::offlineModeActive(); }));
}

TEST_F(OfflineDownloadEndToEnd, ADownloadLeftReadyOnTheServerIsFetchedByTheStartUpPassAfterTheNextStart)
{
    // The server still holds the data of a download an earlier run started and did not fetch.
    const QJsonObject left{{"jobType", "JobType_DownloadOfflineData"},
                           {"title", "Offline data of Assets"},
                           {"steps", QJsonArray{QJsonObject{{"status", "JobStatus_SyncPending"},
                                                            {"workDone", 1},
                                                            {"totalWork", 1},
                                                            {"statusDescription", "Download Completed"}}}}};
    const QString jobId = server->control("POST", QStringLiteral("jobs"), left).toObject()["jobKey"].toObject()["jobId"].toString();
    ASSERT_FALSE(jobId.isEmpty());
    // Started again: signed in afresh, or connected at once when the session stayed (a run
    // before this one in the same process).
    network.emplace(connectivity);
    startClient();
    QWidget *first = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        first = shown(root(), QStringLiteral("email"), 0);
        return first || shown(root(), QStringLiteral("findToolHeaderView"), 0);
    }));
    if (first) {
        ASSERT_NO_FATAL_FAILURE(signInToHome());
    }
    api::sessionStore().enableFeaturesInDevelopment(true);
    EXPECT_EQ(fetchesOf(jobId), 0) << "the pass waits after the search page opens";
    ASSERT_TRUE(fetched(jobId, 45'000)) << "the start-up pass fetches the job";
    const QJsonArray asked = server->journal(QStringLiteral("JobsService/GetJobState"));
    bool byType = false;
    for (const QJsonValue &call : asked)
        byType = byType || call.toObject()["request"].toObject()["jobTypes"].toArray() == QJsonArray{"JobType_DownloadOfflineData"};
    EXPECT_TRUE(byType) << "the pass asks for the download jobs by type";
    EXPECT_TRUE(localAsset(3)) << "the copy is in the connection's database";
}

namespace {

using Row = jobs_pages::DownloadRow;

jobs_pages::BuildDownloadingList *downloadsList(QWidget *root)
{
    auto *page = shown<jobs_pages::DownloadOfflineDataProgressPage>(root, QStringLiteral("DownloadOfflineDataProgressPage"), 0);
    return page && page->loaded() ? page->list() : nullptr;
}

// The row of `key` ("job:<id>", "store:<name>") on the Downloads page, if listed.
std::optional<Row> downloadsRow(QWidget *root, const std::string &key)
{
    jobs_pages::BuildDownloadingList *list = downloadsList(root);
    const int at = list ? list->rows().rowOf(key) : -1;
    if (at < 0)
        return std::nullopt;
    return list->rows().row(at);
}

} // namespace

TEST_F(OfflineDownloadEndToEnd, TheDownloadsPageFollowsADownloadToItsEndAndEmptiesAndDeletesATileStore)
{
    ASSERT_NO_FATAL_FAILURE(startClientWithOfflineWork(connectivity));
    ASSERT_NO_FATAL_FAILURE(openAssetList());
    // The copy is held after its first chunk, so that its storing can be watched.
    server->control("PATCH", QStringLiteral("settings"), QJsonObject{{"holdStreams", true}});
    const QString jobId = startAssetListDownload();
    ASSERT_FALSE(jobId.isEmpty()) << "the download started";
    const std::string jobKey = "job:" + jobId.toStdString();

    // The drawer's "Stash" (under "Tools" in workstation mode), then the stash page's "Downloads".
    shell::ContextMenuRow *stash = nullptr;
    if (!waitUntil([&] { return (stash = drawerRow(root(), shell::DrawerEntry::Stash)) != nullptr; }, 1'000)) {
        shell::ContextMenuRow *tools = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (tools = drawerRow(root(), shell::DrawerEntry::Tools)) != nullptr; }));
        click(tools);
        ASSERT_TRUE(waitUntil([&] { return (stash = sectionRow(root(), QStringLiteral("Stash"))) != nullptr; }));
    }
    shell::Routes::clearTabGuard();
    click(stash);
    QWidget *downloadsButton = shown(root(), QStringLiteral("stashDownloads"));
    ASSERT_TRUE(downloadsButton) << "the stash page offers its downloads";
    shell::Routes::clearTabGuard();
    click(downloadsButton);
    ASSERT_TRUE(shown(root(), QStringLiteral("DownloadOfflineDataProgressPage")));

    // The percentage rises while the server prepares the data, then "Syncing Data..." while the
    // client stores the copy.
    std::vector<double> progress;
    bool syncing = false;
    ASSERT_TRUE(waitUntil([&] {
        const std::optional<Row> row = downloadsRow(root(), jobKey);
        if (!row)
            return false;
        if (row->card.status == miravolt_api::JobStatus_Processing &&
            (progress.empty() || progress.back() != row->card.totalProgress))
            progress.push_back(row->card.totalProgress);
        syncing = jobs::progressLabel(row->card).text == QStringLiteral("Syncing Data...");
        return syncing && jobs::syncJobKeyList().size() == 1;
    }, 40'000)) << "the copy is being stored";
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    screenshot(QStringLiteral("downloads_syncing"));
    server->control("PATCH", QStringLiteral("settings"), QJsonObject{{"holdStreams", false}});
    server->control("POST", QStringLiteral("release"));
    ASSERT_TRUE(fetched(jobId, 40'000));
    ASSERT_TRUE(waitUntil([&] {
        const std::optional<Row> row = downloadsRow(root(), jobKey);
        return row && row->card.status == miravolt_api::JobStatus_Completed;
    }, 20'000)) << "the end of the download";
    {
        const Row row = *downloadsRow(root(), jobKey);
        EXPECT_EQ(jobs::progressLabel(row.card).text, QStringLiteral("100.0%"));
        EXPECT_EQ(jobs::downloadStatusLine(row.card).text, QStringLiteral("Download Completed"));
        EXPECT_FALSE(row.incompleteReason);
    }
    screenshot(QStringLiteral("downloads_completed"));
    ASSERT_TRUE(localAsset(3));

    // A second copy whose stream is cut: its failure shows on its card; the first copy stays.
    server->injectFault(QJsonObject{{"method", "OfflineDataService/GetDownloadedData"}, {"kind", "streamError"}, {"after", 1}});
    const QJsonObject ready{{"jobType", "JobType_DownloadOfflineData"},
                            {"title", "Offline data of Defects"},
                            {"steps", QJsonArray{QJsonObject{{"status", "JobStatus_SyncPending"},
                                                             {"workDone", 1},
                                                             {"totalWork", 1},
                                                             {"statusDescription", "Download Completed"}}}}};
    const std::string cutKey =
        "job:" + server->control("POST", QStringLiteral("jobs"), ready).toObject()["jobKey"].toObject()["jobId"].toString().toStdString();
    ASSERT_TRUE(waitUntil([&] {
        const std::optional<Row> row = downloadsRow(root(), cutKey);
        return row && row->incompleteReason.has_value();
    }, 30'000)) << "the cut copy's card tells it";
    dismissDialogs();
    screenshot(QStringLiteral("downloads_cut"));
    EXPECT_TRUE(localAsset(3)) << "the first copy is still read";

    // A tile store filled by a region download, with its bar fed through the root's provider.
    store::TileCacheStores *tiles = store::tileCacheStores();
    ASSERT_TRUE(tiles);
    auto *provider = meta::find<shell::DownloadProvider>(downloadsList(root()));
    ASSERT_TRUE(provider);
    store::MapTileLayer layer;
    layer.urlTemplate = server->baseUrl().toString().toStdString() + "/tiles/osm/{z}/{x}/{y}.png";
    const map::TileRegion region{meta::LatLngBounds({-37.810, 144.970}, {-37.818, 144.955}), 14, 15};
    map::TileRegionDownload download(*tiles, "Harbour streets", layer, region);
    auto stream = std::make_shared<store::TileDownloadProgressStream>();
    QObject::connect(&download, &map::TileRegionDownload::progress, stream.get(), [&](const map::DownloadProgress &p) {
        stream->publish({p.cached, p.done - p.cached - p.failed, p.failed, p.total});
    });
    provider->mapViewName = QStringLiteral("Harbour");
    provider->tileStore = "Harbour streets";
    provider->setDownloadProgress(stream);
    provider->listenDownloadProgress();
    const map::DownloadProgress last = testing_support::runTask(download.run(), std::chrono::seconds(60));
    stream->finish();
    ASSERT_GT(last.cached, 0);
    const QString total = QString::number(last.cached);
    ASSERT_TRUE(waitUntil([&] {
        const std::optional<Row> row = downloadsRow(root(), "store:Harbour streets");
        return row && row->countText == total;
    })) << "the store's count";
    jobs_pages::BuildDownloadingList *list = downloadsList(root());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->delegate().progressLook("Harbour streets").heading, QStringLiteral("Download Completed"));
    EXPECT_EQ(list->rows().rowOf("store:Harbour streets"), 0) << "stores come first";
    screenshot(QStringLiteral("downloads_tile_store"));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->storeButtonRect(0).center());
    ASSERT_TRUE(waitUntil([&] {
        const std::optional<Row> row = downloadsRow(root(), "store:Harbour streets");
        return row && row->countText == QStringLiteral("0");
    })) << "\"Empty Store\" leaves it at 0";
    list = downloadsList(root());
    ASSERT_TRUE(list);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->storeButtonRect(0).center());
    ASSERT_TRUE(waitUntil([&] {
        return downloadsList(root()) && !downloadsRow(root(), "store:Harbour streets");
    })) << "\"Delete Store\" removes it";
    EXPECT_TRUE(testing_support::runTask(tiles->storeNames()).empty());
    EXPECT_TRUE(downloadsRow(root(), jobKey)) << "the jobs stay";
}

} // namespace offline_download_end_to_end
