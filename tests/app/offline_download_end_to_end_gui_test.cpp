// The offline download in the running client against the fixture server, with features in
// development on and a server of API 4.4.3 offering offline work: the asset list's task drawer
// starts "Download Offline Data", the job runs until the server holds the data, the copy is
// fetched into the connection's database, and with "Use Miravolt in offline mode" on the asset
// list and asset 3's page come from that copy; "View Error" of the list's scope opens the job's
// error list. A download job the server still holds from an earlier run is fetched by the
// start-up pass after a start.
#include "app_end_to_end_gui_tests_paths.h"
#include "client_end_to_end.h"

#include "jobs/downloaded_data_fetch.h"
#include "jobs/job_monitor_store.h"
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
    // The enabled button captioned `caption` of the list page's task drawer.
    QAbstractButton *drawerButton(QWidget *page, const QString &caption)
    {
        for (QWidget *panel : page->findChildren<QWidget *>(QStringLiteral("selectionTaskPanel")))
            if (panel->isVisible())
                if (QAbstractButton *button = buttonWith(panel, caption); button && button->isEnabled())
                    return button;
        return nullptr;
    }

    // A visible button labelled `text` in a dialog of its own window or over the page.
    QAbstractButton *answerButton(const QString &text)
    {
        if (QAbstractButton *button = dialogButton(text))
            return button;
        for (QWidget *barrier : window->findChildren<QWidget *>(QStringLiteral("dialogBarrier")))
            if (barrier->isVisible())
                if (QAbstractButton *button = buttonWith(barrier, text))
                    return button;
        return nullptr;
    }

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
    if (first)
        ASSERT_NO_FATAL_FAILURE(signInToHome());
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

} // namespace offline_download_end_to_end
