// The Import page against the fixture server in a plain window: "Loading ..." until the first
// tick, then the cards or the hint; the drawer "Tasks" with its entries, the home button and the
// lock button only in workstation mode, the pinned panel when the drawer is locked there;
// Ctrl+A, "Select All" and the Delete key; and an import of the assets CSV through the fake file
// chooser whose card appears.

#include "job_test_support.h"
#include "jobs_pages_gui_tests_paths.h"

#include "jobs/import_page_model.h"
#include "jobs/import_tracker.h"
#include "jobs/pages/import_page.h"
#include "jobs/pages/import_tiles.h"

#include "meta/log/console.h"
#include "platform/url_launcher.h"
#include "shell/models/app_controller.h"
#include "support/screenshot.h"
#include "widgets/files/file_chooser.h"
#include "widgets/observable_values.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace import_page_gui_test {

using namespace jobs_testing;

// Operates the Import page as a user would, with mouse and key events, and reads the results from
// its widgets, its selection and the server's journal. The page asks for the job states on its
// ticks, and the clock is a fake one, so tests step it with tickUntil until the expected view
// appears. The class here stands in for the file dialog: it notes the extensions it was asked for
// and answers `path`, where an empty optional means that the user cancelled.
class ChosenFile final : public widgets::FileChooser {
public:
    QCoro::Task<std::optional<QString>> chooseFile(QWidget *, QStringList extensions) override
    {
        asked.push_back(extensions.join(","));
        co_return path;
    }
    std::optional<QString> path;
    std::vector<QString> asked;
};

// Sets up the window without the page, so that a test can prepare the server, the chooser or the
// mode before it calls open(). Helpers that look for widgets go through `page` and need open()
// first.
class ImportPageTest : public JobMonitorTest {
protected:
    ImportPageTest()
    {
        processTemporaryFolder();
        // The mode is a process-wide value, so it is set both here and in the destructor, to keep
        // one test's choice from reaching the next.
        widgets::workstationMode().set(false);
        // The drawer's lock state comes from this controller, so it is loaded before a page is
        // built on it.
        testing_support::runTask(shell::AppController::instance().loaded());
        window.resize(900, 640);
        layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    ~ImportPageTest() override
    {
        // The page goes before the mode is reset, so no live page reacts to that change. If open()
        // was not called the pointer is null and the delete does nothing.
        delete page;
        widgets::workstationMode().set(false);
    }

    void open()
    {
        page = new jobs_pages::ImportPage(&window);
        layout->addWidget(page);
        window.show();
        testing_support::processPendingEvents();
    }
    // Steps the page's ticks (and so its refreshes) until `done`.
    void tickUntil(const std::function<bool()> &done)
    {
        // The condition is tested before the clock moves, so no tick passes when it already holds,
        // and the clock stands still once it does. The same steps let the minimum time of a
        // running refresh pass.
        testing_support::waitFor([&] {
            testing_support::processPendingEvents();
            if (done())
                return true;
            clock.advance(jobs::kImportPageTick);
            return false;
        });
    }
    // The list does not exist while the page loads or shows the hint, hence the null check first.
    bool showsCards(int count) { return list() && list()->model()->rowCount() == count; }
    // Answers null for a widget that does not exist. The tests use this to tell a missing widget
    // from a hidden one, which they check with isVisible().
    QWidget *named(const char *name) { return page->findChild<QWidget *>(QString::fromLatin1(name)); }
    jobs_pages::BuildList *list() { return page->findChild<jobs_pages::BuildList *>(); }
    QPushButton *entry(const QString &text)
    {
        // The entries share one object name and are told apart by their text.
        for (QPushButton *button : page->findChildren<QPushButton *>(QStringLiteral("importEntry")))
            if (button->text() == text)
                return button;
        return nullptr;
    }
    std::vector<QString> entryTexts()
    {
        std::vector<QString> texts;
        for (QPushButton *button : page->findChildren<QPushButton *>(QStringLiteral("importEntry")))
            texts.push_back(button->text());
        return texts;
    }
    bool showsText(const QString &text)
    {
        // Hidden labels are passed over, and the text must match in full.
        for (QLabel *label : page->findChildren<QLabel *>())
            if (label->isVisible() && label->text() == text)
                return true;
        return false;
    }

    // Declared before the window and so destroyed after it; widgets still in the window do not
    // outlive the tracker.
    jobs::ScopedImportTracker scopedTracker;
    QWidget window;
    QVBoxLayout *layout = nullptr;
    jobs_pages::ImportPage *page = nullptr;
};

// The tracker's list and the page's view are separate: the answer fills the first at once, while
// the page waits for its tick.
TEST_F(ImportPageTest, LoadingUntilTheFirstTickThenTheCardsOrTheHint)
{
    server.control("POST", QStringLiteral("import_jobs"));
    open();
    // Waits without moving the clock, so the answer is in but no tick has come.
    testing_support::waitFor([&] { return !scopedTracker.tracker().states().empty(); });
    testing_support::processPendingEvents();
    EXPECT_TRUE(showsText("Loading ...")) << "the tracker holds jobs, the page still loads";
    EXPECT_FALSE(list());
    tickUntil([&] { return showsCards(7); });
    EXPECT_FALSE(showsText("Loading ..."));
    testing_support::saveScreenshot(&window, QStringLiteral("import_page_cards"));

    // Every job removed: the hint.
    server.reset();
    // The next refresh finds no jobs, and the page swaps the list for the hint.
    tickUntil([&] { return showsText(QString::fromUtf8(jobs::kNoImportsHint)); });
    EXPECT_FALSE(list());
}

TEST_F(ImportPageTest, PullingTheCardsDownRefreshesThemBetweenTicks)
{
    server.control("POST", QStringLiteral("import_jobs"));
    open();
    // A tick's refresh ends only when its minimum time has passed on the clock: the clock
    // moves on until the cards show and no refresh is under way.
    tickUntil([&] { return showsCards(7) && !scopedTracker.tracker().refreshing(); });
    // The clock stands still from here: only the pull can ask for the states again.
    const qsizetype asked = server.journal(QStringLiteral("JobsService/GetJobState")).size();
    // Both drags start at the same point: 30 pixels down is too short, 90 pixels down asks for the
    // states. The distance that counts as a pull lies between the two.
    QTest::mousePress(list()->viewport(), Qt::LeftButton, {}, QPoint(200, 10));
    QTest::mouseRelease(list()->viewport(), Qt::LeftButton, {}, QPoint(200, 10 + 30));
    testing_support::processPendingEvents();
    EXPECT_EQ(server.journal(QStringLiteral("JobsService/GetJobState")).size(), asked) << "a short drag is no pull";
    QTest::mousePress(list()->viewport(), Qt::LeftButton, {}, QPoint(200, 10));
    QTest::mouseRelease(list()->viewport(), Qt::LeftButton, {}, QPoint(200, 10 + 90));
    // Exactly one more call is expected; with the clock at rest no tick can add another.
    testing_support::waitFor(
        [&] { return server.journal(QStringLiteral("JobsService/GetJobState")).size() == asked + 1; });
}

TEST_F(ImportPageTest, TheTasksDrawerOffersTheKindsHomeAndTheLockOnlyInWorkstationMode)
{
    open();
    ASSERT_TRUE(named("tasksButton"));
    ASSERT_TRUE(named("endDrawer"));
    // The closed drawer exists as a hidden widget, so its presence and its visibility are checked
    // separately.
    EXPECT_FALSE(named("endDrawer")->isVisible());
    QTest::mouseClick(qobject_cast<QAbstractButton *>(named("tasksButton")), Qt::LeftButton);
    testing_support::processPendingEvents();
    EXPECT_TRUE(page->endDrawerOpen());
    EXPECT_TRUE(named("homeButton"));
    EXPECT_FALSE(named("lockButton")) << "no lock outside workstation mode";
    EXPECT_EQ(entryTexts(), (std::vector<QString>{"Import Documents", "Import Actions", "Import Assets", "Import Defects",
                                                  "Import Asset Inspections", "Import Requests", "Import Log Books",
                                                  "Import a GeoPackage", "Retire Assets", "Select All"}));
    testing_support::saveScreenshot(&window, QStringLiteral("import_page_drawer"));

    // In workstation mode with the drawer locked, the panel stands at the right instead.
    shell::AppController &controller = shell::AppController::instance();
    // The call toggles the lock, so it is made only when the drawer is unlocked; otherwise it
    // would undo the state needed here.
    if (!controller.drawerLocked())
        testing_support::runTask(controller.toggleDrawerLock());
    // The lock is in place before the mode changes, so the page goes straight to the pinned panel,
    // which replaces both the drawer and the button that opens it.
    widgets::workstationMode().set(true);
    testing_support::processPendingEvents();
    ASSERT_TRUE(named("pinnedTasks"));
    EXPECT_TRUE(named("pinnedTasks")->isVisible());
    EXPECT_FALSE(named("tasksButton"));
    EXPECT_FALSE(page->hasEndDrawer());
    ASSERT_TRUE(named("lockButton"));
    testing_support::saveScreenshot(&window, QStringLiteral("import_page_pinned"));
    QTest::mouseClick(qobject_cast<QAbstractButton *>(named("lockButton")), Qt::LeftButton);
    // Unlocking makes the page build its drawer again, so the wait covers the controller's state
    // and the new widget.
    testing_support::waitFor([&] { return !controller.drawerLocked() && named("endDrawer"); });
    EXPECT_TRUE(named("tasksButton"));
    EXPECT_TRUE(named("lockButton")) << "the drawer of workstation mode keeps its lock button";
    EXPECT_FALSE(named("endDrawer")->isVisible());
    // The controller outlives this test; the click turned the lock off and this turns it on again.
    testing_support::runTask(controller.toggleDrawerLock());
}

TEST_F(ImportPageTest, CtrlATogglesTheSelectionSelectAllClosesTheDrawerAndDeleteRemovesRunningJobsToo)
{
    server.control("POST", QStringLiteral("import_jobs"));
    open();
    tickUntil([&] { return showsCards(7); });
    // The first press selects the seven cards, the second clears them, and the remove button
    // appears and disappears with the selection.
    QTest::keyClick(list(), Qt::Key_A, Qt::ControlModifier);
    testing_support::processPendingEvents();
    EXPECT_EQ(page->selection().selection().size(), 7u);
    testing_support::waitFor([&] { return named("removeButton") && named("removeButton")->isVisible(); });
    QTest::keyClick(list(), Qt::Key_A, Qt::ControlModifier);
    testing_support::processPendingEvents();
    EXPECT_TRUE(page->selection().selection().empty());
    testing_support::waitFor([&] { return named("removeButton") && !named("removeButton")->isVisible(); });

    page->openEndDrawer();
    QTest::mouseClick(entry("Select All"), Qt::LeftButton);
    testing_support::processPendingEvents();
    EXPECT_EQ(page->selection().selection().size(), 7u);
    EXPECT_FALSE(page->endDrawerOpen()) << "Select All closes the drawer";
    testing_support::saveScreenshot(&window, QStringLiteral("import_page_selected"));

    // Only the paused, waiting one (csv-43) and the queued geometry update (geo-8) stay selected.
    page->selection().setSelection({"csv-43", "geo-8"});
    testing_support::processPendingEvents();
    meta::ConsoleCapture console;
    QTest::keyClick(list(), Qt::Key_Delete);
    // The two selected jobs are of different kinds, so the one key press has to lead to one call
    // on each of two services.
    testing_support::waitFor([&] {
        return server.journal(QStringLiteral("CsvImportService/DeleteCsvImport")).size() == 1 &&
               server.journal(QStringLiteral("GeoPackageImportService/DeleteGeoUpdate")).size() == 1;
    });
    EXPECT_TRUE(console.contains("Delete All"));
    EXPECT_TRUE(page->selection().selection().empty());
    // Seven jobs less the two deleted leaves five cards, which the page shows after a later tick.
    tickUntil([&] { return showsCards(5); });
}

TEST_F(ImportPageTest, ImportAssetsUploadsTheChosenCsvAndItsCardAppears)
{
    ChosenFile chooser;
    widgets::ScopedFileChooser scopedChooser(chooser);
    open();
    // The server has no jobs yet, so the page settles on the hint and a card that shows up later
    // can only be the new import.
    tickUntil([&] { return showsText(QString::fromUtf8(jobs::kNoImportsHint)); });

    // A cancelled choice reads "no file selected".
    page->openEndDrawer();
    QTest::mouseClick(entry("Import Assets"), Qt::LeftButton);
    // The chooser's path is still empty here, which the page takes as a cancelled dialog.
    testing_support::waitFor([&] { return showsText("no file selected"); });
    EXPECT_FALSE(page->endDrawerOpen()) << "choosing a file closes the drawer";

    chooser.path = QStringLiteral(MIRAVOLT_IMPORT_FILES "/assets.csv");
    page->openEndDrawer();
    QTest::mouseClick(entry("Import Assets"), Qt::LeftButton);
    testing_support::waitFor([&] { return showsText("import added, updating list"); });
    // One question for each of the two presses, both limited to CSV files.
    EXPECT_EQ(chooser.asked, (std::vector<QString>{"csv", "csv"}));
    tickUntil([&] { return showsCards(1); });
    // rfind with position 0 looks at the start of the string alone, so the result 0 means that the
    // id begins with "csv-".
    EXPECT_EQ(list()->cards().card(0).jobId.rfind("csv-", 0), 0u);
    testing_support::waitFor([&] { return !showsText("import added, updating list"); }); // the item succeeded
    testing_support::saveScreenshot(&window, QStringLiteral("import_page_new_job"));

    // The job ends with its rejected row, which the card's error summary opens.
    tickUntil([&] { return showsCards(1) && list()->cards().card(0).hasErrorFile; });
    RecordingLauncher launcher;
    platform::ScopedUrlLauncher launching(launcher);
    // The error summary is an area inside the card and not a widget, so the click goes to the
    // centre of its rectangle in the list's viewport.
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->geometryOf(0).errorSummary.center());
    testing_support::waitFor([&] { return !launcher.launched.empty(); });
    QFile rejected(launcher.launched.front().toLocalFile());
    ASSERT_TRUE(rejected.open(QIODevice::ReadOnly));
    // The rejected row holds a quoted field with a line break inside, which must come through the
    // upload and the download unchanged.
    EXPECT_TRUE(rejected.readAll().contains("999,No such asset,\"nowhere\r\nat all\",no asset 999"));
    testing_support::saveScreenshot(&window, QStringLiteral("import_page_job_ended"));
}

} // namespace import_page_gui_test
