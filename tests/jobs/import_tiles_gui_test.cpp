// The import cards against the fixture server: BuildList over the import tracker in a plain
// window shows the demo organisation's import jobs (screenshot), a tap toggles a card's
// selection, a refresh with new progress updates the rows in place (selection and scroll stay),
// "Prepare import" of the paused GeoPackage job opens its route, and the error summary opens
// through the launcher.

#include "job_test_support.h"

#include "jobs/import_tracker.h"
#include "jobs/pages/import_tiles.h"

#include "icons/font_awesome_glyphs.h"
#include "recording_presenter.h"
#include "support/screenshot.h"

#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QFile>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

namespace import_tiles_gui_test {

using namespace jobs_testing;

// The constructor sets up the whole scene, so a test body starts with a shown window and cards
// already loaded. Jobs travel from the fixture server through the import tracker to the list, and
// a change posted to the server reaches the cards when refresh() has run. Taps go through click()
// on areas taken from geometryOf(), and their effect is read from the shared selection, the
// server's journal, the presenter or the launcher. The geometry test stands apart: it measures one
// card's layout without server or window.
class ImportTilesTest : public JobMonitorTest {
protected:
    ImportTilesTest()
    {
        processTemporaryFolder();
        // An error summary left by an earlier run would satisfy the QFile::exists check of the
        // last test without a download, so the folder is emptied here and again in the destructor.
        QDir(jobs::importErrorSummaryDirectory()).removeRecursively();
        // The jobs have to be on the server before the refresh() that ends this constructor, which
        // loads them into the list.
        server.control("POST", QStringLiteral("import_jobs"));
        window.resize(520, 640);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        list = new jobs_pages::BuildList(selection, &window);
        layout->addWidget(list);
        list->followImportTracker();
        window.show();
        refresh();
    }
    ~ImportTilesTest() override { QDir(jobs::importErrorSummaryDirectory()).removeRecursively(); }

    // The refresh ends only after kImportRefreshMinimum on the fake clock. The clock is moved once
    // the tracker reports that it is refreshing; moved earlier, the wait would start after the
    // jump and nothing would move the clock again.
    void refresh()
    {
        auto refreshed = testing_support::startTask(scopedTracker.tracker().waitForRefreshedImportJobStates());
        testing_support::waitFor([&] { return scopedTracker.tracker().refreshing(); });
        clock.advance(jobs::kImportRefreshMinimum);
        testing_support::waitFor([&] { return refreshed.isDone(); });
        testing_support::processPendingEvents();
    }
    // The area is in viewport coordinates, so it has to be taken from geometryOf() after any
    // scrolling, with the row in view.
    void click(const QRect &area)
    {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, area.center());
        testing_support::processPendingEvents();
    }
    // Below zero when no card has the job; the removal test waits for exactly that.
    int rowOf(const char *jobId) { return list->cards().rowOf(jobId); }

    jobs::ScopedImportTracker scopedTracker;
    lists::SelectionController<std::string> selection{true};
    QWidget window;
    // Owned by the window as its Qt child. The window is declared after the tracker and the
    // selection, so it is destroyed, and the list with it, while both still exist.
    jobs_pages::BuildList *list = nullptr;
};

TEST_F(ImportTilesTest, TheCardsOfTheFixturesImportJobsAreShownAndATapTogglesTheSelection)
{
    ASSERT_EQ(list->model()->rowCount(), 7);
    const jobs::JobCard &first = list->cards().card(0);
    EXPECT_EQ(first.jobId, "csv-42");
    EXPECT_TRUE(first.error->find("Output to CSV") != std::string::npos);
    EXPECT_EQ(list->cards().card(rowOf("geo-8")).icon.glyph, icons::font_awesome::feather.codePoint);
    EXPECT_EQ(list->model()->index(0, 0).data().toString().split('\n').first(), "Asset import by JDOE");
    testing_support::saveScreenshot(&window, QStringLiteral("import_tiles"));

    const int row = rowOf("csv-43");
    click(list->geometryOf(row).status);
    EXPECT_TRUE(selection.isSelected("csv-43"));
    // The grabbed area starts 8 px left of the status, so pixel 2 lies 6 px left of it: on the
    // card's own background, clear of the status text.
    EXPECT_EQ(list->viewport()->grab(list->geometryOf(row).status.adjusted(-8, 0, 0, 0)).toImage().pixelColor(2, 2),
        jobs_pages::cardColour(jobs::CardColour::LightBlueAccent))
        << "the selected card has the light blue accent";
    testing_support::saveScreenshot(&window, QStringLiteral("import_tiles_selected"));

    // A refresh brings the same jobs with new progress: the rows are updated in place.
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    const int scrolled = list->verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);
    // Connected after the first load, the counters see the coming refresh alone. A reset or an
    // insertion would mean that rows were rebuilt, which could lose the scroll position.
    int reset = 0, inserted = 0, changed = 0;
    QObject::connect(list->model(), &QAbstractItemModel::modelReset, [&] { ++reset; });
    QObject::connect(list->model(), &QAbstractItemModel::rowsInserted, [&] { ++inserted; });
    QObject::connect(list->model(), &QAbstractItemModel::dataChanged, [&] { ++changed; });
    // The posted job has an id the list already shows, so the count stays at seven. Its one step
    // has done 0.5 of 1, which is the total progress of 0.5 expected below.
    server.control("POST", QStringLiteral("jobs"),
        QJsonObject{{"jobId", "csv-43"}, {"jobType", "JobType_CsvImport"}, {"title", "Defect import"},
            {"creationDetails", QJsonObject{{"created", "2024-03-04T09:00:00Z"}, {"createdBy", "JDOE"},
                                    {"csvImport", QJsonObject{{"importType", "Defect"}, {"userFilename", "defects.csv"}}}}},
            {"steps", QJsonArray{QJsonObject{{"status", "JobStatus_Paused"}, {"totalWork", 1}, {"workDone", 0.5},
                                   {"statusDescription", "Waiting"}}}}});
    refresh();
    EXPECT_EQ(reset, 0);
    EXPECT_EQ(inserted, 0);
    // Seven signals for seven rows, although one job was posted: an update that skips unchanged
    // cards would alter this number.
    EXPECT_EQ(changed, 7);
    EXPECT_EQ(list->cards().card(rowOf("csv-43")).totalProgress, 0.5);
    EXPECT_TRUE(selection.isSelected("csv-43"));
    EXPECT_EQ(list->verticalScrollBar()->value(), scrolled);

    list->verticalScrollBar()->setValue(0);
    testing_support::processPendingEvents();
    click(list->geometryOf(rowOf("csv-43")).status);
    EXPECT_FALSE(selection.isSelected("csv-43")) << "a second tap deselects";
}

TEST(ImportTileGeometryTest, AFourLineTitleKeepsItsLastLineWhole)
{
    // A finished import's title: who, started, last updated and the file name.
    jobs::JobCard card;
    card.title = "Asset import by DREYES\nStarted: 20/12/2026 05:54:56\nLast Updated: 20/12/2026 05:54:56\nex_assets.csv";
    // The theme's body size, and the sizes around it (some of which have a negative leading).
    for (int pixels = 10; pixels <= 20; ++pixels) {
        QFont font = QApplication::font();
        font.setPixelSize(pixels);
        const QRect title = jobs_pages::ImportTileDelegate::geometry(QRect(0, 0, 900, 400), card, font).title;
        QFont medium = font;
        medium.setWeight(QFont::Medium);
        // Measured in medium weight and wrapped at the title's own width, as wider letters may
        // need another line. The height of 10000 leaves room for any wrapping.
        const QRect needed = QFontMetrics(medium).boundingRect(QRect(0, 0, title.width(), 10000), Qt::TextWordWrap,
                                                               QString::fromStdString(card.title));
        EXPECT_GE(title.height(), needed.height()) << "the file name's underscore is cut off at " << pixels << " px";
    }
}

TEST_F(ImportTilesTest, PrepareImportOpensItsRouteAndTheErrorSummaryOpensThroughTheLauncher)
{
    shell_testing::RecordingPresenter presenter;
    const int geoPackage = rowOf("gpkg-7");
    // A row outside the viewport cannot be hit by a click, so it is scrolled into view before its
    // geometry is asked for.
    list->scrollTo(list->model()->index(geoPackage, 0));
    testing_support::processPendingEvents();
    click(list->geometryOf(geoPackage).progress);
    ASSERT_EQ(presenter.names(), QStringList{"/prepare_geopackage_import"});
    EXPECT_FALSE(selection.isSelected("gpkg-7")) << "the button is no tap on the card";

    RecordingLauncher launcher;
    // From here a launch is recorded instead of opening a program. The launcher is declared first,
    // so it outlives this guard.
    platform::ScopedUrlLauncher launching(launcher);
    list->scrollTo(list->model()->index(0, 0));
    testing_support::processPendingEvents();
    const QString errorCsv = QStringLiteral("POST /api/import/download/error_csv/csv-42");
    // The retire-assets job's error has no error file: its grey button does nothing.
    list->scrollTo(list->model()->index(rowOf("retire-9"), 0));
    testing_support::processPendingEvents();
    click(list->geometryOf(rowOf("retire-9")).errorSummary);
    EXPECT_EQ(server.journal(QStringLiteral("POST /api/import/download/error_csv/retire-9")).size(), 0);

    list->scrollTo(list->model()->index(0, 0));
    testing_support::processPendingEvents();
    click(list->geometryOf(0).errorSummary);
    // The launch comes after the download, so once it is recorded the request and the file can be
    // checked without a further wait.
    testing_support::waitFor([&] { return !launcher.launched.empty(); });
    EXPECT_EQ(server.journal(errorCsv).size(), 1);
    const QString file = QDir(jobs::importErrorSummaryDirectory()).filePath("assets.csv-csv-42.errors.csv");
    EXPECT_EQ(launcher.launched.front(), QUrl::fromLocalFile(file));
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_FALSE(selection.isSelected("csv-42"));

    // Remove on an ended import deletes it; on a running one nothing happens.
    click(list->geometryOf(0).remove);
    testing_support::waitFor([&] { return rowOf("csv-42") < 0; });
    EXPECT_EQ(server.journal(QStringLiteral("CsvImportService/DeleteCsvImport")).size(), 1);
    // The row is looked up again, since removing csv-42 moved the cards below it. The count stays
    // at the one deletion made above.
    click(list->geometryOf(rowOf("csv-43")).remove);
    testing_support::processPendingEvents();
    EXPECT_EQ(server.journal(QStringLiteral("CsvImportService/DeleteCsvImport")).size(), 1) << "a running import stays";
    testing_support::saveScreenshot(&window, QStringLiteral("import_tiles_after_remove"));
}

} // namespace import_tiles_gui_test
