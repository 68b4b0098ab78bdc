// The Downloads page against the fixture server and a real tile store file, in a plain window:
// "Loading ..." until the first refresh, then an empty page below the bar; the stores' cards
// before the jobs' cards, with their counts, "Empty Store" then "Delete Store"; Control+A, taps,
// "Remove" and Delete over the jobs (a refused deletion keeps its card); rows updated in place
// at the 2 s refresh and a pull from the top; the bar of the provider's running tile download; the close.

#include "job_test_support.h"

#include "jobs/download_offline_tracker.h"
#include "jobs/downloads_page_rules.h"
#include "jobs/pages/download_offline_data_progress_page.h"

#include "meta/log/console.h"
#include "meta/runtime/progress_tracker_controller.h"
#include "meta/runtime/provider.h"
#include "shell/models/download_provider.h"
#include "store/sqlite_tile_store.h"
#include "store/tile_cache_stores.h"
#include "store/tile_download_progress.h"
#include "support/screenshot.h"
#include "widgets/display/refresh_status.h"
#include "widgets/observable_values.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

namespace downloads_page_gui_test {

using namespace jobs_testing;
using testing_support::processPendingEvents;
using testing_support::runTask;
using testing_support::waitFor;
using Page = jobs_pages::DownloadOfflineDataProgressPage;

// Runs the real page widget in a plain window, with jobs from the fixture server and tile stores
// from a SQLite file installed as the process-wide stores. A test first prepares jobs, stores or
// the provider, then opens the page, waits for the expected rows and acts through mouse and key
// events. Results are read back from the list's rows, the tracker, the store file and the server's
// request journal. The list helpers go through the open page, so they need one; deleting it and
// opening another within one test is allowed.
class DownloadsPageTest : public JobMonitorTest {
protected:
    DownloadsPageTest() : m_previousStores(store::setTileCacheStores(&tiles))
    {
        processTemporaryFolder();
        // The page is created as a child of this window. The provider is declared before the
        // window, so it is destroyed after it.
        meta::provide(&window, &provider);
        window.resize(560, 720);
        new QVBoxLayout(&window);
        window.layout()->setContentsMargins(0, 0, 0, 0);
    }
    ~DownloadsPageTest() override
    {
        // The page goes first, while the tracker, the provider and the stores it uses are still
        // alive. If the test has already deleted it, the QPointer is null and the delete does
        // nothing.
        delete page.data();
        processPendingEvents();
        // Job keys still being synchronised are allowed to drain before the fixture's members go
        // away.
        testing_support::waitFor([] { return jobs::syncJobKeyList().empty(); });
        // Puts the earlier stores back before `tiles` is destroyed, so the process-wide pointer is
        // not left dangling for the next test.
        store::setTileCacheStores(m_previousStores);
    }

    jobs::DownloadOfflineTracker &tracker() { return scopedTracker.tracker(); }

    miravolt_api::JobKey addDownload(const QJsonArray &steps, qint64 created, const QString &title)
    {
        // Static and raised before use: the first download gets 41, the next 42, and so on across
        // the tests of one process, so no two downloads share a filter id.
        static int filterId = 40;
        ++filterId;
        const QJsonObject details{{"created", QDateTime::fromSecsSinceEpoch(created, Qt::UTC).toString(Qt::ISODate)},
                                  {"createdBy", "JDOE"},
                                  {"downloadOfflineDataCommand", QJsonObject{{"Context", "Assets"}, {"ViewFilterID", filterId}}}};
        return addJob("JobType_DownloadOfflineData", steps, title, details);
    }

    // Writes `count` tiles that differ in x alone, so the store's tile count equals `count`. The
    // store need not be created first: the count test relies on the write bringing it into being.
    void writeTiles(const std::string &store, int count)
    {
        std::vector<store::TileWrite> writes;
        for (int x = 0; x < count; ++x)
            writes.push_back({14, x, 7, QByteArray("png"), 1});
        runTask(tiles.writeTiles(store, std::move(writes), 0));
    }

    // Returns without waiting for the first refresh, which is what lets a test see the loading
    // body.
    void open()
    {
        page = new Page(&window);
        window.layout()->addWidget(page);
        window.show();
    }
    // Waits for the first refresh. Tests that expect cards still wait for the row count
    // afterwards, before they look up rows.
    void openAndLoad()
    {
        open();
        waitFor([&] { return page->loaded(); });
    }
    jobs_pages::BuildDownloadingList &list() { return *page->list(); }
    int rowOf(const std::string &key) { return list().rows().rowOf(key); }
    // Keys are "store:" plus the store's name or "job:" plus the job id. The row number is used
    // unchecked, so the key has to be listed already.
    const jobs_pages::DownloadRow &row(const std::string &key) { return list().rows().row(rowOf(key)); }
    // The area is in viewport coordinates, as the list's own rectangles are, and its centre is
    // hit. Pending events run before returning, so callers can check the effect at once.
    void click(const QRect &area)
    {
        QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, area.center());
        processPendingEvents();
    }
    void key(int k, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::keyClick(&list(), Qt::Key(k), modifiers);
        processPendingEvents();
    }
    // Counts the requests that reached the server, whether they were granted or refused.
    int deletions() { return int(server.journal(QStringLiteral("OfflineDataService/DeleteDownloadOfflineLongProcess")).size()); }

    jobs::ScopedDownloadOfflineTracker scopedTracker;
    store::SqliteTileStore tiles;
    shell::DownloadProvider provider;
    QWidget window;
    // Becomes null by itself when a test deletes the page, so the destructor does not delete it
    // twice.
    QPointer<Page> page;

private:
    // Declared last on purpose: members are initialised in declaration order, so `tiles` is fully
    // built by the time the initialiser installs its address.
    store::TileCacheStores *m_previousStores;
};

TEST_F(DownloadsPageTest, WithNothingDownloadedThePageIsEmptyBelowItsBar)
{
    // The mode is process-wide and is set before the page opens; the two pages of this test differ
    // in it alone.
    widgets::workstationMode().set(false);
    open();
    EXPECT_EQ(page->shownBody()->objectName(), QStringLiteral("loadingMessage")) << "before the first refresh";
    EXPECT_TRUE(page->shownBody()->findChild<QLabel *>() != nullptr);
    waitFor([&] { return page->loaded(); });
    EXPECT_EQ(page->shownBody()->objectName(), QStringLiteral("emptyDownloads"));
    EXPECT_TRUE(page->shownBody()->findChildren<QLabel *>().isEmpty()) << "no text";
    EXPECT_EQ(page->appBar()->height(), 46);
    EXPECT_EQ(page->appBar()->findChild<QLabel *>(QStringLiteral("appBarTitle"))->text(), QStringLiteral("Downloads"));
    EXPECT_NE(page->appBar()->findChild<QWidget *>(QStringLiteral("backButton")), nullptr);
    // The periodic refresh runs even with nothing listed, so a job started elsewhere can still
    // turn up.
    EXPECT_TRUE(tracker().periodicRefreshRunning());
    testing_support::saveScreenshot(&window, QStringLiteral("downloads_empty"));

    // In workstation mode there is no back button; closing the page stops the 2 s refresh.
    delete page.data();
    EXPECT_FALSE(tracker().periodicRefreshRunning());
    widgets::workstationMode().set(true);
    open();
    EXPECT_EQ(page->appBar()->findChild<QWidget *>(QStringLiteral("backButton")), nullptr);
    // Back to the value the test began with. A failed EXPECT does not leave the test, so this line
    // is still reached.
    widgets::workstationMode().set(false);
}

TEST_F(DownloadsPageTest, JobsAreSelectedByTapAndControlAAndRemovedWithoutAQuestion)
{
    const miravolt_api::JobKey running = addDownload(QJsonArray{step("JobStatus_Processing", 0.4)}, 1709400000, "Depots");
    const miravolt_api::JobKey cut = addDownload(QJsonArray{step("JobStatus_Interrupted", 0.2)}, 1709300000, "Pumps");
    runTask(tiles.createStore("Streets"));
    openAndLoad();
    // One store and two jobs make three rows; the row numbers checked below hold once all three
    // are in.
    waitFor([&] { return list().model()->rowCount() == 3; });
    EXPECT_EQ(rowOf("store:Streets"), 0) << "stores first";
    EXPECT_EQ(rowOf("job:" + running.job_id()), 1);
    EXPECT_EQ(rowOf("job:" + cut.job_id()), 2);
    EXPECT_EQ(jobs::downloadStatusLine(row("job:" + cut.job_id()).card).text,
              QStringLiteral("Process failed due to connection interruption!! \nJob ID ") + QString::fromStdString(cut.job_id()));
    EXPECT_FALSE(page->removeButton()->isVisible());

    click(list().rowRect(rowOf("job:" + cut.job_id())));
    EXPECT_TRUE(page->selection().isSelected(cut.job_id()));
    EXPECT_TRUE(page->removeButton()->isVisible()) << "shown from the first selected job";
    testing_support::saveScreenshot(&window, QStringLiteral("downloads_selected"));

    // One of two jobs is selected, so the first Control+A clears the selection instead of
    // completing it. The second starts from nothing and takes both jobs, in the order of their
    // cards.
    key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(page->selection().selection().empty()) << "some selected: Control+A deselects";
    EXPECT_FALSE(page->removeButton()->isVisible());
    key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(page->selection().selection(), (std::vector<std::string>{running.job_id(), cut.job_id()}))
        << "none selected: every job, never a store";
    // The button's rectangle moved 200 px to the left lands on the store's card but off its
    // button: the tap neither empties the store nor selects it.
    click(list().storeButtonRect(rowOf("store:Streets")).adjusted(-200, 0, -200, 0));
    EXPECT_FALSE(page->selection().isSelected("Streets"));

    // "Remove" deletes every selected job at once; the refused one keeps its card.
    server.injectFault(QJsonObject{{"method", "OfflineDataService/DeleteDownloadOfflineLongProcess"}, {"kind", "status"},
                                   {"code", "internal"}});
    QTest::mouseClick(page->removeButton(), Qt::LeftButton);
    // The selection is cleared at the click, before any reply has arrived.
    EXPECT_TRUE(page->selection().selection().empty());
    // Two requests counted, and two rows left: the store and the job whose deletion was refused.
    waitFor([&] { return deletions() == 2 && list().model()->rowCount() == 2; });
    EXPECT_EQ(tracker().states().size(), 1u);
    // ASSERT rather than EXPECT, because front() below needs an element.
    ASSERT_EQ(told.unknown.size(), 1u) << "the refusal is told";
    EXPECT_TRUE(told.unknown.front().alwaysShow);
    // rfind with position 0 tests for a prefix; the server's reason after the colon is left open
    // and printed on failure.
    EXPECT_EQ(told.unknown.front().text.rfind("The download " + tracker().states().front()->jobId() + " could not be removed: ", 0), 0u)
        << told.unknown.front().text;
    EXPECT_EQ(rowOf("store:Streets"), 0);

    // The Delete key removes the selection as well.
    const std::string left = tracker().states().front()->jobId();
    click(list().rowRect(rowOf("job:" + left)));
    key(Qt::Key_Delete);
    EXPECT_TRUE(page->selection().selection().empty());
    // The third request succeeds, which leaves the store's row alone.
    waitFor([&] { return deletions() == 3 && list().model()->rowCount() == 1; });
}

TEST_F(DownloadsPageTest, AStoreShowsItsCountIsEmptiedThenDeleted)
{
    writeTiles("Streets", 3);
    openAndLoad();
    // The row number is tested first: until the store is listed, the && keeps row() from being
    // asked for a missing row. The count text is part of the wait as well.
    waitFor([&] { return rowOf("store:Streets") == 0 && row("store:Streets").countText == QStringLiteral("3"); });
    EXPECT_EQ(jobs::storeButtonTooltip(jobs::storeButtonAction(row("store:Streets").countText)), QStringLiteral("Empty Store"));
    testing_support::saveScreenshot(&window, QStringLiteral("downloads_store"));

    // The button acts by the count text: with "3" this click empties the store.
    click(list().storeButtonRect(0));
    waitFor([&] { return row("store:Streets").countText == QStringLiteral("0"); });
    EXPECT_EQ(runTask(tiles.storeNames()), std::vector<std::string>{"Streets"}) << "emptied, kept";

    // The same spot now means deletion, because the count text has become "0". Without the wait
    // above, the click could still find the old count.
    click(list().storeButtonRect(0));
    waitFor([&] { return list().model()->rowCount() == 0; });
    EXPECT_TRUE(runTask(tiles.storeNames()).empty());
    // With the last row gone the page swaps the list for the empty body again.
    EXPECT_EQ(page->shownBody()->objectName(), QStringLiteral("emptyDownloads"));
}

TEST_F(DownloadsPageTest, TheBarFollowsTheProvidersDownloadOfItsStoreUntilTheStreamIsDone)
{
    runTask(tiles.createStore("Streets"));
    // A second store that the provider does not name, to show that its card stays unchanged.
    runTask(tiles.createStore("Satellite"));
    auto stream = std::make_shared<store::TileDownloadProgressStream>();
    // The view name, the store and the stream are all in place before the provider starts
    // listening, and so is the console capture, which has to catch the first line printed.
    provider.mapViewName = QStringLiteral("Depots");
    provider.tileStore = "Streets";
    provider.setDownloadProgress(stream);
    meta::ConsoleCapture console;
    provider.listenDownloadProgress();
    openAndLoad();
    waitFor([&] { return list().model()->rowCount() == 2; });
    const auto look = [&](const char *store) { return list().delegate().progressLook(store); };
    const auto height = [&](const char *store) { return list().rowRect(rowOf(std::string("store:") + store)).height(); };
    // Height without a bar, measured before any event, as the reference for the comparisons below.
    const int plain = height("Streets");

    // 4 of 1000 is 0.4 %, which rounds to 0, so the card shows no bar yet.
    stream->publish({4, 0, 0, 1000});
    processPendingEvents();
    EXPECT_FALSE(look("Streets").shown) << "0.4 %";
    EXPECT_EQ(height("Streets"), plain);
    // Cached and skipped tiles both count: 300 + 200 of 1000 gives 50 %.
    stream->publish({300, 200, 0, 1000});
    processPendingEvents();
    EXPECT_EQ(look("Streets").heading, QStringLiteral("Downloading Depots's map view data"));
    EXPECT_EQ(look("Streets").percentText, QStringLiteral("50%"));
    EXPECT_FALSE(look("Satellite").shown) << "only the provider's store";
    EXPECT_GT(height("Streets"), plain) << "the bar shows below the card's row";
    EXPECT_EQ(height("Satellite"), plain);
    testing_support::saveScreenshot(&window, QStringLiteral("downloads_store_progress"));
    // 99.6 % rounds to 100, which is enough for the completed heading although four tiles are
    // outstanding.
    stream->publish({996, 0, 0, 1000});
    stream->finish();
    processPendingEvents();
    EXPECT_EQ(look("Streets").heading, QStringLiteral("Download Completed"));
    EXPECT_EQ(look("Streets").percentText, QStringLiteral("100%"));
    // The console lines carry the attempted tiles of each event: 4, then 300 + 200 = 500, then
    // 996.
    EXPECT_TRUE(console.contains("Download Tile :: 4\n"));
    EXPECT_TRUE(console.contains("Download Tile :: 500\n"));
    EXPECT_TRUE(console.contains("Download Tile :: 996\n"));
    // The provider lets go of the stream after its end; the test's own pointer still keeps the
    // object alive.
    waitFor([&] { return provider.downloadProgress() == nullptr; });

    // A page opened after the download shows no bar.
    delete page.data();
    openAndLoad();
    waitFor([&] { return list().model()->rowCount() == 2; });
    EXPECT_FALSE(look("Streets").shown);
}

TEST_F(DownloadsPageTest, TheTwoSecondRefreshUpdatesRowsInPlaceAndTellsTheProgressTracker)
{
    // Six cards are more than the 720 px window can show, so the list has a scroll position to
    // preserve.
    for (int i = 0; i < 6; ++i)
        addDownload(QJsonArray{step("JobStatus_Interrupted", 0.1 * i)}, 1709300000 + i, QStringLiteral("Area %1").arg(i));
    openAndLoad();
    waitFor([&] { return list().model()->rowCount() == 6; });
    const std::string chosen = tracker().states().at(4)->jobId();
    // Scrolled to the last row first, so that the chosen card is in view and the click can hit it.
    list().scrollTo(list().model()->index(5, 0));
    processPendingEvents();
    click(list().rowRect(rowOf("job:" + chosen)));
    ASSERT_TRUE(page->selection().isSelected(chosen));
    const int scrolled = list().verticalScrollBar()->value();
    // At position 0 the later comparison would hold even if a refresh had thrown the list back to
    // the top.
    ASSERT_GT(scrolled, 0);
    int reset = 0, inserted = 0;
    // Connected after the list has filled, so the counters start with the refreshes under test.
    QObject::connect(list().model(), &QAbstractItemModel::modelReset, [&] { ++reset; });
    QObject::connect(list().model(), &QAbstractItemModel::rowsInserted, [&] { ++inserted; });
    std::vector<std::string> published;
    QObject::connect(&page->progressController(), &meta::ProgressTrackerController::published,
                     [&](const meta::ProgressTrackerItem &item) { published.push_back(item.key); });

    // Runs one periodic refresh without real waiting. The request count is read before the clock
    // moves; the wait then needs both a newer request and an idle tracker, since a request is in
    // the journal before its reply has been handled.
    const auto tick = [&] {
        const int asked = int(server.journal(QStringLiteral("JobsService/GetJobState")).size());
        clock.advance(jobs::kDownloadRefreshInterval);
        waitFor([&] {
            return int(server.journal(QStringLiteral("JobsService/GetJobState")).size()) > asked && !tracker().refreshing();
        });
        processPendingEvents();
    };
    const auto keySet = [&] {
        return std::count(published.begin(), published.end(), std::string(jobs::submitDownloadOfflineDataKey));
    };
    // The page remembered no job when it opened: the first refresh it is told of changes the number.
    tick();
    EXPECT_EQ(keySet(), 1);
    // Cleared so that the next count covers the second refresh alone.
    published.clear();
    tick();
    EXPECT_EQ(reset, 0);
    EXPECT_EQ(inserted, 0);
    EXPECT_TRUE(page->selection().isSelected(chosen));
    EXPECT_EQ(list().verticalScrollBar()->value(), scrolled);
    EXPECT_EQ(keySet(), 0) << "the number of jobs is the same";

    // A downward drag from the top of the list is a pull: it spins until the next refresh ends.
    list().scrollToTop();
    processPendingEvents();
    const int before = int(server.journal(QStringLiteral("JobsService/GetJobState")).size());
    QTest::mousePress(list().viewport(), Qt::LeftButton, {}, QPoint(200, 10));
    QTest::mouseMove(list().viewport(), QPoint(200, 60));
    // Released 20 px beyond the pull distance, measured from the press at y = 10, so the drag
    // counts as a pull.
    QTest::mouseRelease(list().viewport(), Qt::LeftButton, {}, QPoint(200, 10 + widgets::pullDistance + 20));
    // Checked before more events run, while the refresh set off by the pull is still under way.
    EXPECT_TRUE(page->refreshing());
    EXPECT_TRUE(page->findChild<QWidget *>(QStringLiteral("refreshSpinner"))->isVisible());
    waitFor([&] { return !page->refreshing(); });
    // The clock has not moved since the last tick, so the extra request comes from the pull.
    EXPECT_GT(int(server.journal(QStringLiteral("JobsService/GetJobState")).size()), before);
    EXPECT_FALSE(page->findChild<QWidget *>(QStringLiteral("refreshSpinner"))->isVisible());
    EXPECT_EQ(reset, 0);

    // A new job: the tracker's number changes, the key is set to success.
    addDownload(QJsonArray{step("JobStatus_Processing", 0.1)}, 1709500000, QStringLiteral("New area"));
    clock.advance(jobs::kDownloadRefreshInterval);
    waitFor([&] { return list().model()->rowCount() == 7; });
    waitFor([&] { return keySet() == 1; });
    EXPECT_EQ(reset, 0);
    // One insertion and no reset: the seventh card joins the six, which keep their rows' state.
    EXPECT_EQ(inserted, 1);
}

} // namespace downloads_page_gui_test
