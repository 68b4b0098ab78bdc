// The job monitor in the running client against the fixture server: a save that starts a
// server job is followed until the job ends; a job that ends with an error shows it on the
// asset's page, and the stash page shows the job of the record it left stashed.
#include "app_end_to_end_gui_tests_paths.h"
#include "client_end_to_end.h"

#include "jobs/job_monitor_store.h"
#include "meta/keys/object_key.h"
#include "pages/stash_rules.h"
#include "pages/stash_view.h"
#include "widgets/scaffold/progress_tracker.h"
#include "lists/object_list_page.h"
#include "meta/runtime/progress_tracker_model.h"
#include "store/record_store.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using namespace end_to_end_testing;

meta::RecordKey asset3()
{
    return meta::RecordKey(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = 3}));
}

class JobMonitorEndToEnd : public ClientEndToEnd {
protected:
    // Opens asset 3, changes its description and saves it.
    QWidget *saveAsset3()
    {
        startClient();
        signInToHome();
        openAssetList();
        QWidget *page = openRow(QStringLiteral("Inlet Pump 1"));
        if (!page)
            return nullptr;
        typeIntoEditor(fieldEdit(page, "AssetDescription"), QStringLiteral("Inlet Pump 1 rebuilt"));
        if (!waitUntil([&] { return saveBadge(page) == 1; }))
            return nullptr;
        save(page);
        return page;
    }
    std::optional<miravolt_api::JobStatus> jobStatus()
    {
        const std::vector<miravolt_api::JobState> jobs = jobs::jobMonitorStore().forObject(asset3());
        if (jobs.empty())
            return std::nullopt;
        return jobs.front().progress().status();
    }
};

TEST_F(JobMonitorEndToEnd, ASaveThatStartsAServerJobIsFollowedUntilTheJobEnds)
{
    server->updateSettings({{"jobOnSave", true}});
    ASSERT_TRUE(saveAsset3());
    ASSERT_TRUE(waitUntil([&] { return server->journal(QStringLiteral("AssetService/UpdateAsset")).size() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return jobStatus() == miravolt_api::JobStatus_Completed; }, 15'000))
        << "the monitor follows the job the save answered";
    // Asked at once, then every 2 s until it had ended; a loaded machine may fit more ticks in
    // the wait, so the count of real ticks is not the test, only that each asks for the one job.
    // A tick that finds no job left to follow may still ask, with no key.
    int asked = 0;
    for (const QJsonValue &poll : server->journal(QStringLiteral("JobsService/GetJobState"))) {
        const qsizetype keys = poll.toObject()["request"].toObject()["jobKeys"].toArray().size();
        EXPECT_LE(keys, 1) << "only the save's job is followed";
        asked += keys == 1 ? 1 : 0;
    }
    EXPECT_GE(asked, 2) << "a first answer while processing, a later one once it had ended";
    EXPECT_FALSE(jobs::jobMonitorStore().timerRunning()) << "nothing waits any more";
    EXPECT_FALSE(shown(root(), QStringLiteral("commonDialog"), 0)) << "a success says nothing";
}

TEST_F(JobMonitorEndToEnd, AJobEndingWithAnErrorShowsItOnTheAssetPageAndTheStashPageShowsTheJob)
{
    const QJsonObject locked{{"status", "JobStatus_CompletedWithError"},
                             {"workDone", 1},
                             {"result", QJsonObject{{"error", QJsonObject{{"error", "Asset is locked"}}}}}};
    const QJsonObject failing{
        {"steps", QJsonArray{QJsonObject{{"status", "JobStatus_Processing"}, {"workDone", 0.5}}, locked}}};
    server->updateSettings({{"jobOnSave", failing}});
    QWidget *page = saveAsset3();
    ASSERT_TRUE(page);
    expectErrorDialog(QStringLiteral("Asset is locked"));
    QWidget *dialog = shown(root(), QStringLiteral("commonDialog"), 0);
    EXPECT_TRUE(page->isAncestorOf(dialog) || page->window() == dialog->window()) << "on the asset's page";
    screenshot(QStringLiteral("job_failed"));
    EXPECT_EQ(jobStatus(), miravolt_api::JobStatus_CompletedWithError);
    dismissDialogs();

    // Edited again and kept in the stash by its pass: the stash page lists it with its job.
    typeIntoEditor(fieldEdit(page, "AssetDescription"), QStringLiteral("Inlet Pump 1 locked"));
    ASSERT_TRUE(waitUntil([&] { return saveBadge(page) >= 1; }));
    testing_support::runTask(store::recordStore().stashNow());
    shell::Routes::clearTabGuard();
    shell::runDetached(shell::Routes::showStash(page));
    auto *stash = shown<pages::StashPage>(root(), QString());
    ASSERT_TRUE(stash && stash->view()) << topTexts().toStdString();
    pages::StashView *view = stash->view();
    int row = -1;
    ASSERT_TRUE(waitUntil([&] {
        row = -1;
        for (int i = 0; i < view->model()->rowCount(); ++i) {
            QWidget *shownRow = view->rowWidget(i);
            auto *subtitle = shownRow ? shownRow->findChild<QLabel *>(QStringLiteral("stashSubtitle")) : nullptr;
            if (subtitle && subtitle->text() == QStringLiteral("Asset 3"))
                row = i;
        }
        return row >= 0;
    })) << "asset 3 is listed";
    EXPECT_EQ(view->rowWidget(row)->property("stashIcon").toInt(), int(pages::StashIcon::JobFailed));
    screenshot(QStringLiteral("stash_with_job"));
}

TEST_F(JobMonitorEndToEnd, TheAssetsPageShowsTheBannerOfItsRunningJobAndBothPagesStandInsideTheStatusView)
{
    const QJsonObject processing{{"status", "JobStatus_Processing"}, {"workDone", 0}};
    const QJsonObject done{{"status", "JobStatus_Completed"}, {"workDone", 1}, {"result", QJsonObject{{"empty", QJsonObject{}}}}};
    // Processing for three answers (about 4 s of real polls), then completed.
    server->updateSettings({{"jobOnSave", QJsonObject{{"jobType", "JobType_ConditionRecalculation"},
                                                      {"steps", QJsonArray{processing, processing, processing, done}}}}});
    startClient();
    signInToHome();
    openAssetList();
    // The asset list page shows its rows inside the status view.
    QWidget *list = listPage();
    ASSERT_TRUE(list);
    auto *listTracker = list->findChild<widgets::ProgressTracker *>();
    ASSERT_TRUE(listTracker && listTracker->content());
    EXPECT_TRUE(listTracker->content()->isVisible());
    EXPECT_TRUE(listTracker->content()->isAncestorOf(gridOf(list))) << "the list's rows are the view's content";
    EXPECT_EQ(listTracker->strip(), nullptr);
    const meta::ProgressTrackerModel *listProgress = qobject_cast<lists::ObjectListPage *>(list)->progressModel();
    ASSERT_TRUE(listProgress);
    ASSERT_TRUE(waitUntil([&] {
        const meta::ProgressTrackerItem *fetched = listProgress->item("fetching view");
        return fetched && fetched->status == meta::ProgressStatus::success;
    })) << "the list's load reached its tracker";

    QWidget *page = openRow(QStringLiteral("Inlet Pump 1"));
    ASSERT_TRUE(page);
    typeIntoEditor(fieldEdit(page, "AssetDescription"), QStringLiteral("Inlet Pump 1 rebuilt"));
    ASSERT_TRUE(waitUntil([&] { return saveBadge(page) == 1; }));
    save(page);

    // So does the asset's page with its form.
    auto *pageTracker = page->findChild<widgets::ProgressTracker *>();
    ASSERT_TRUE(pageTracker && pageTracker->content());
    EXPECT_TRUE(pageTracker->content()->isVisible());
    EXPECT_EQ(pageTracker->strip(), nullptr);

    QWidget *banner = shown(page, QStringLiteral("JobMonitorBanner"), 20'000);
    ASSERT_TRUE(banner) << "the banner shows while the save's job runs";
    auto *text = banner->findChild<QLabel *>(QStringLiteral("JobStatusText"));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), QStringLiteral("Completing ..."));
    EXPECT_GE(banner->geometry().bottom(), banner->parentWidget()->height() - 1) << "at the bottom of the page";
    screenshot(QStringLiteral("job_banner"));

    ASSERT_TRUE(waitUntil([&] { return !banner->isVisible(); }, 30'000)) << "the banner goes when the job ends";
    EXPECT_EQ(jobStatus().value_or(miravolt_api::JobStatus_Completed), miravolt_api::JobStatus_Completed);
}

} // namespace
