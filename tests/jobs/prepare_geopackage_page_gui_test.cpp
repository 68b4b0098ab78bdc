// The GeoPackage preparation page in a navigator: over the fixture server with the package the
// reader tool writes (the rows, the red SRS, the dialogs of the two selectors, a pull that only
// saves, the tick that submits and closes the page; screenshot), and over fake calls (one error
// dialog for a failed submit, the inert tick, the failure text, the fetch again after a general
// loading error, the heading row alone, the row heights by layout, the hover and the row colours,
// the scroll back on a filter change).

#include "job_test_support.h"
#include "jobs_pages_gui_tests_paths.h"

#include "geopackage_files.h"

#include "jobs/geopackage_table_description_model.h"
#include "jobs/import_requests.h"
#include "jobs/pages/data_table_builder.h"
#include "jobs/pages/geopackage_data_source.h"
#include "jobs/pages/geopackage_selectors.h"
#include "jobs/pages/paginated_data_table.h"
#include "jobs/pages/prepare_geopackage_import_page.h"

#include "lists/filtered_list_controller.h"
#include "meta/results/err.h"
#include "support/screenshot.h"
#include "widgets/dialogs/common_dialog.h"
#include "widgets/navigation/navigator.h"
#include "widgets/observable_values.h"
#include "widgets/theme/miravolt_theme.h"

#include "miravolt_software/api_v4/geopackage.pb.h"

#include <google/protobuf/empty.pb.h>

#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

namespace prepare_geopackage_page_gui_test {

using namespace jobs_testing;
using testing_support::waitFor;

// Sets just the job's key, its type and the Paused status. The other fields keep their protobuf
// defaults, so a page opened on this state has to ask for the description itself.
miravolt_api::JobState pausedJob(const std::string &jobId)
{
    miravolt_api::JobState state;
    state.mutable_job_key()->set_job_id(jobId);
    state.mutable_job_key()->set_job_type(miravolt_api::JobType_GeoPackageImport);
    state.mutable_progress()->set_status(miravolt_api::JobStatus_Paused);
    return state;
}

// The open dialog of `title`; null when none.
QDialog *choiceDialog(const QString &title)
{
    // Walks the top-level widgets of the application because a dialog is a window of its own and
    // need not be found under the navigator. The visibility check skips a dialog that is closed
    // but not yet deleted, so the tests can wait for null as the sign that a choice was taken.
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<QDialog *>(top); dialog && dialog->isVisible() && dialog->windowTitle() == title)
            return dialog;
    return nullptr;
}

// The texts in list order, so a test also checks the sorting and the leading "no choice" entry. A
// dialog without a list gives an empty result, because the loop condition tests the pointer; the
// dialog itself must not be null.
QStringList entriesOf(QDialog *dialog)
{
    QStringList texts;
    auto *list = dialog->findChild<QListWidget *>();
    for (int i = 0; list && i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// The ASSERT leaves this helper alone, not the calling test. A failed choice therefore shows up
// again in the caller, as a dialog that never closes.
void choose(QDialog *dialog, const QString &entry)
{
    auto *list = dialog->findChild<QListWidget *>();
    // The exact match matters: "Asset" is also the start of "Asset Inspection", and a looser
    // search would find two entries and fail the size check below.
    const QList<QListWidgetItem *> found = list->findItems(entry, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << entry.toStdString();
    // An item view takes its mouse events on the viewport, and visualItemRect is in viewport
    // coordinates, so the click goes there and not to the list itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.first()).center());
}

// The pages live in a navigator that is really shown, since the tests depend on visible dialogs,
// laid out cells and mouse events. The helpers work on the page opened last: open() moves pageRef,
// and view(), table(), cell() and pull() go through it. A test that opens a second page can no
// longer reach the first one by these helpers.
class PrepareGeoPackagePageTest : public JobMonitorTest {
protected:
    PrepareGeoPackagePageTest()
    {
        widgets::installErrorDialog();
        navigator.resize(1100, 560);
        // Without this the isVisible() checks of the dialogs and the heading would fail, as a
        // child of a hidden window is never visible.
        navigator.show();
    }

    // Pushes the page and returns at once, possibly before its description has arrived. Use view()
    // or a wait before touching the table. Leaving out the calls uses the current ones, which the
    // first test runs against the fixture server; the other tests pass fakes.
    jobs_pages::PrepareGeoPackageImportPage *open(const std::string &jobId,
                                                   jobs::GeoPackageImportCalls calls = jobs::GeoPackageImportCalls::current())
    {
        auto *page = new jobs_pages::PrepareGeoPackageImportPage(pausedJob(jobId), nullptr, std::move(calls));
        navigator.push(page);
        pageRef = page;
        return page;
    }
    // Waits because the page has no view until a description has been loaded. For a page whose
    // load fails use the returned page pointer instead, as the view would not come.
    jobs_pages::TableDescriptionView *view()
    {
        waitFor([&] { return pageRef && pageRef->view(); });
        return pageRef->view();
    }
    jobs_pages::PaginatedDataTable *table() { return view()->builder()->table(); }
    // Null for a cell without a widget of its own. Fetch it again after a choice and do not keep
    // the pointer, since the rows are drawn again and the selector in the cell may have been
    // replaced.
    QWidget *cell(int row, int column) { return table()->indexWidget(table()->model()->index(row, column)); }
    void pull()
    {
        // On the "Layer" cells, which hold no widget of their own.
        QWidget *viewport = table()->viewport();
        // The column's centre is taken from row 0, so the table needs at least one row. For an
        // empty table the rectangle would be invalid.
        const int x = table()->visualRect(table()->model()->index(0, jobs_pages::kLayerColumn)).center().x();
        QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(x, 10));
        // The release is 110 pixels below the press (from y 10 to y 120), and that distance is the
        // whole pull.
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(x, 120));
    }
    // Skips hidden dialogs, which may still be children of the navigator after closing. It stops
    // at the first visible one, so it cannot tell one dialog from two.
    QWidget *errorDialog()
    {
        for (QWidget *dialog : navigator.findChildren<QWidget *>(QStringLiteral("commonDialog")))
            if (dialog->isVisible())
                return dialog;
        return nullptr;
    }

    widgets::Navigator navigator;
    // Turns null by itself when the page is deleted, which is how the first test sees that the
    // page was closed and how view() avoids a dangling pointer.
    QPointer<jobs_pages::PrepareGeoPackageImportPage> pageRef;
    QTemporaryDir folder;
};

// Follows one package from the import command to the closed page, with the server's journal as the
// witness. The steps build on each other: the object type chosen for row 1 and the ID chosen after
// it are part of what the pull and the tick then send, and the numbers of saves count from the
// start of the test.
TEST_F(PrepareGeoPackagePageTest, ARealPackageIsChosenPulledSavedAndSubmitted)
{
    const QString path = folder.filePath("network.gpkg");
    geopackage_files::writeTestPackage(path);
    const meta::Result<std::string> jobId = testing_support::runTask(
        jobs::addImportCommand(std::make_shared<jobs::AddGeoPackageImportParameters>(path)), std::chrono::seconds(30));
    // value() gives a pointer that is null on failure, so this has to pass before the job ID is
    // dereferenced below.
    ASSERT_TRUE(jobId.value());
    navigator.push(new QWidget); // the page the tick goes back to
    open(*jobId.value());
    auto *model = table()->model();
    ASSERT_EQ(model->rowCount(), 3);
    QStringList layers;
    for (int row = 0; row < 3; ++row)
        layers << model->index(row, jobs_pages::kLayerColumn).data().toString();
    EXPECT_EQ(layers, (QStringList{"water_mains", "hydrants", "old_survey"}));
    EXPECT_EQ(model->index(2, jobs_pages::kSrsColumn).data().toString(), "27700");
    // The SRS cell of row 2 carries a red foreground, while row 0 gives no foreground value at all
    // and so leaves the colour to the view. Testing for an invalid variant tells this apart from a
    // colour that happens to be black.
    EXPECT_EQ(model->index(2, jobs_pages::kSrsColumn).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    EXPECT_FALSE(model->index(0, jobs_pages::kSrsColumn).data(Qt::ForegroundRole).isValid());
    EXPECT_EQ(model->index(0, jobs_pages::kEncodingColumn).data().toString(), "LINESTRING");
    EXPECT_EQ(model->headerData(jobs_pages::kEncodingColumn, Qt::Horizontal, Qt::ToolTipRole).toString(),
              "This column uses StandardGeoPackageBinary");
    EXPECT_EQ(view()->findChild<QLabel *>("prepareGeoPackageTitle")->text(), "Prepare GeoPackage Import");
    EXPECT_EQ(view()->findChild<QLabel *>("prepareGeoPackageQuote")->text(),
              "Select the proper Object Type and Object ID to prepare for GeoPackage import.");
    EXPECT_EQ(view()->submitButton()->toolTip(), "Submit");
    auto *hydrantType = qobject_cast<jobs_pages::ObjectTypeSelector *>(cell(1, jobs_pages::kObjectTypeColumn));
    ASSERT_TRUE(hydrantType);
    EXPECT_EQ(hydrantType->text(), "None");
    // Row 0 arrives with an object ID already filled in, whereas the hydrants in row 1 start with
    // no object type. That is why the dialogs below are tried on row 1.
    EXPECT_EQ(qobject_cast<jobs_pages::ObjectIDSelector *>(cell(0, jobs_pages::kObjectIdColumn))->text(), "asset_id");

    QTest::mouseClick(hydrantType, Qt::LeftButton);
    waitFor([] { return choiceDialog("Select object type below") != nullptr; });
    EXPECT_EQ(entriesOf(choiceDialog("Select object type below")),
              (QStringList{"No Object Type", "Asset", "Action", "Defect", "Request", "Asset Inspection"}));
    choose(choiceDialog("Select object type below"), "Asset");
    waitFor([&] { return choiceDialog("Select object type below") == nullptr; });
    // The cell is looked up anew; hydrantType may point to a selector that went away when the rows
    // were drawn again.
    EXPECT_EQ(qobject_cast<jobs_pages::ObjectTypeSelector *>(cell(1, jobs_pages::kObjectTypeColumn))->text(), "Asset");
    // The importable state is read through its accessible text. Choosing the object type was
    // enough to reach it; the object ID is chosen afterwards.
    EXPECT_EQ(model->index(1, jobs_pages::kImportableColumn).data(Qt::AccessibleTextRole).toString(), "importable");

    QTest::mouseClick(cell(1, jobs_pages::kObjectIdColumn), Qt::LeftButton);
    waitFor([] { return choiceDialog("Select object ID below") != nullptr; });
    EXPECT_EQ(entriesOf(choiceDialog("Select object ID below")), (QStringList{"No selection", "fid", "label"}));
    choose(choiceDialog("Select object ID below"), "fid");
    waitFor([&] { return choiceDialog("Select object ID below") == nullptr; });
    testing_support::saveScreenshot(&navigator, QStringLiteral("prepare_geopackage_import"));
    EXPECT_EQ(server.journal("GeoPackageImportService/GetGeoPackageDescription").size(), 1)
        << "one description however often the rows were drawn again";

    pull();
    // Waiting for exactly one save here makes the later count of two mean one from the pull and
    // one from the tick.
    waitFor([&] { return server.journal("GeoPackageImportService/SetGeoPackageImportOptions").size() == 1; });
    EXPECT_TRUE(server.journal("GeoPackageImportService/StartGeoPackageImport").isEmpty()) << "a pull only saves";

    QTest::mouseClick(view()->submitButton(), Qt::LeftButton);
    // Two conditions, because the server records the start before the page has handled the answer.
    // Once pageRef is null the page is really gone and the route count can be checked.
    waitFor([&] { return server.journal("GeoPackageImportService/StartGeoPackageImport").size() == 1 && !pageRef; });
    const QJsonArray saves = server.journal("GeoPackageImportService/SetGeoPackageImportOptions");
    ASSERT_EQ(saves.size(), 2);
    // The second save is the one made by the tick. It carries two entries for the three rows of
    // the page, so not every table is sent.
    EXPECT_EQ(saves[1]["request"]["GeoPackageTableDescriptionOptions"]["ColumnOptions"].toArray().size(), 2);
    // Two routes were pushed, the plain widget and the page, so one is left after the page has
    // closed.
    EXPECT_EQ(navigator.routeCount(), 1) << "the page was closed";
}

// Fake calls answering what the test holds, recording what was sent.
struct FakeCalls {
    std::vector<std::string> sent;
    // Read when the call is made, not when calls() is. A test can let the first load fail, put
    // another answer here and build the page again.
    meta::Result<miravolt_api::GeoPackageDescription> description =
        meta::Result<miravolt_api::GeoPackageDescription>::success({});
    meta::Result<google::protobuf::Empty> startAnswer = meta::Result<google::protobuf::Empty>::success({});

    // The lambdas hold the address of this object, so it must stay in place and alive for as long
    // as a page may still use the calls.
    jobs::GeoPackageImportCalls calls()
    {
        jobs::GeoPackageImportCalls c;
        c.describe = [this](miravolt_api::GetGeoPackageDescriptionRequest) -> QCoro::Task<meta::Result<miravolt_api::GeoPackageDescription>> {
            sent.push_back("describe");
            co_return meta::Result<miravolt_api::GeoPackageDescription>(description);
        };
        // Saving has no answer of its own to set: it succeeds each time, so a failed submit in
        // these tests comes from the start.
        c.setOptions = [this](miravolt_api::SetGeoPackageImportOptionsCommand) -> QCoro::Task<meta::Result<google::protobuf::Empty>> {
            sent.push_back("save");
            co_return meta::Result<google::protobuf::Empty>::success({});
        };
        c.start = [this](miravolt_api::StartGeoPackageImportCommand) -> QCoro::Task<meta::Result<google::protobuf::Empty>> {
            sent.push_back("start");
            co_return meta::Result<google::protobuf::Empty>(startAnswer);
        };
        return c;
    }
};

// Tables named points_1 to points_<count>, all in a supported SRS with one primary key column.
// With `importable` they also get an object type and "fid" as object ID, as if the choices had
// been made already. A count of 0 gives an empty but valid description.
miravolt_api::GeoPackageDescription pointTables(int count, bool importable)
{
    miravolt_api::GeoPackageDescription d;
    for (int i = 0; i < count; ++i) {
        auto *t = d.add_tables();
        t->set_tablename("points_" + std::to_string(i + 1));
        t->mutable_geometrycolumn()->set_column_name("geom");
        t->mutable_geometrycolumn()->set_geometry_type_name("POINT");
        t->mutable_geometrycolumn()->set_srs_id(4326);
        t->set_srssupported(true);
        auto *fid = t->add_columninfos();
        fid->set_column_name("fid");
        fid->set_data_type("INTEGER");
        fid->set_primary_key(true);
        if (importable) {
            t->set_objecttype(miravolt_api::ObjectType_Asset);
            t->mutable_objectidcolumn()->set_column_name("fid");
        }
    }
    return d;
}

// The error comes from the start, after the save went through. The changed object ID of row 1 is
// there to show that the failure does not load the page afresh and lose what was chosen.
TEST_F(PrepareGeoPackagePageTest, AFailedStartShowsOneErrorDialogAndThePageStaysWithItsChoices)
{
    FakeCalls fake;
    fake.description = meta::Result<miravolt_api::GeoPackageDescription>::success(pointTables(2, true));
    fake.startAnswer = meta::Result<google::protobuf::Empty>(meta::Err(meta::ErrStatusCode::failed_precondition, "The job is busy"));
    open("gpkg-1", fake.calls());
    QTest::mouseClick(cell(1, jobs_pages::kObjectIdColumn), Qt::LeftButton);
    waitFor([] { return choiceDialog("Select object ID below") != nullptr; });
    choose(choiceDialog("Select object ID below"), "No selection");
    waitFor([&] { return choiceDialog("Select object ID below") == nullptr; });
    QTest::mouseClick(view()->submitButton(), Qt::LeftButton);
    waitFor([&] { return errorDialog() != nullptr; });
    // The options are saved before the start, and the single "describe" shows that neither the
    // choice nor the failure fetched the description again.
    EXPECT_EQ(fake.sent, (std::vector<std::string>{"describe", "save", "start"}));
    QStringList texts;
    for (QLabel *label : errorDialog()->findChildren<QLabel *>())
        texts << label->text();
    EXPECT_TRUE(texts.contains("An error has occurred")) << texts.join("|").toStdString();
    // The heading above must be the full text of a label, whereas the message may stand inside a
    // longer one, hence the search in the joined texts.
    EXPECT_TRUE(texts.join("|").contains("The job is busy"));
    // Counted separately because errorDialog() returns the first visible dialog and would hide a
    // second one.
    int shown = 0;
    for (QWidget *dialog : navigator.findChildren<QWidget *>(QStringLiteral("commonDialog")))
        shown += dialog->isVisible() ? 1 : 0;
    EXPECT_EQ(shown, 1);
    ASSERT_TRUE(pageRef) << "the page stays";
    // The selector writes "No Selection" with a capital S, while the entry in the dialog is "No
    // selection". The two texts differ and are both checked.
    EXPECT_EQ(qobject_cast<jobs_pages::ObjectIDSelector *>(cell(1, jobs_pages::kObjectIdColumn))->text(), "No Selection");
    testing_support::saveScreenshot(&navigator, QStringLiteral("prepare_geopackage_import_error"));
}

// Three pages are opened one after another in the same navigator, each with its own fake, so the
// recorded calls of one do not mix with those of another. The later two are followed through
// `page`, since their load ends in a failure and there is no view to wait for at first.
TEST_F(PrepareGeoPackagePageTest, NothingImportableDimsTheTickAFailureShowsItsTextAndOnlyAGeneralErrorIsFetchedAgain)
{
    FakeCalls fake;
    fake.description = meta::Result<miravolt_api::GeoPackageDescription>::success(pointTables(1, false));
    open("gpkg-2", fake.calls());
    EXPECT_EQ(view()->submitButton()->toolTip(), "There are no importable items");
    EXPECT_FALSE(view()->submitButton()->property("active").toBool());
    QTest::mouseClick(view()->submitButton(), Qt::LeftButton);
    // Runs the pending events so that a save or start queued by the click would be recorded before
    // the check.
    testing_support::processPendingEvents();
    EXPECT_EQ(fake.sent, (std::vector<std::string>{"describe"})) << "the dimmed tick does nothing";

    FakeCalls lost;
    lost.description = meta::Result<miravolt_api::GeoPackageDescription>(meta::Err(meta::ErrStatusCode::cancelled, "connection lost"));
    auto *page = open("gpkg-3", lost.calls());
    waitFor([&] { return page->findChild<QWidget *>("prepareGeoPackageFailure") != nullptr; });
    // The new answer must be in place before build(), which makes the second call. Its empty
    // description is a success, so the page changes from the failure to a table without rows.
    lost.description = meta::Result<miravolt_api::GeoPackageDescription>::success(pointTables(0, false));
    page->build();
    waitFor([&] { return page->view() != nullptr; });
    EXPECT_EQ(lost.sent.size(), 2u);
    EXPECT_EQ(page->view()->builder()->table()->model()->rowCount(), 0);
    EXPECT_TRUE(page->view()->builder()->table()->horizontalHeader()->isVisible()) << "the heading row alone";

    FakeCalls refused;
    refused.description = meta::Result<miravolt_api::GeoPackageDescription>(meta::Err(meta::ErrStatusCode::invalid_argument, "network.gpkg: file is not a database"));
    page = open("gpkg-4", refused.calls());
    waitFor([&] { return page->findChild<QWidget *>("prepareGeoPackageFailure") != nullptr; });
    QStringList texts;
    for (QLabel *label : page->findChildren<QLabel *>())
        texts << label->text();
    EXPECT_TRUE(texts.join("|").contains("network.gpkg: file is not a database")) << texts.join("|").toStdString();
    // Built twice more by hand: the error is an invalid argument this time, not the cancelled call
    // of the page before, and the count stays at the one call of the first load.
    page->build();
    page->build();
    testing_support::processPendingEvents();
    EXPECT_EQ(refused.sent.size(), 1u) << "another failure is never fetched again";
}

// One page is taken through layout, colours, hover and scrolling in turn. The order matters in
// places: the rows are already at the workstation height when the scroll bars are tried, and the
// hover is ended before the window shrinks.
TEST_F(PrepareGeoPackagePageTest, TheGridFollowsTheLayoutTheHoverTheRowColoursAndScrollsBackOnAFilterChange)
{
    FakeCalls fake;
    fake.description = meta::Result<miravolt_api::GeoPackageDescription>::success(pointTables(121, false));
    // Starts from a known layout and keeps the switch to workstation mode below from reaching
    // later tests.
    widgets::ScopedLayoutState layout(false, false);
    open("gpkg-5", fake.calls());
    EXPECT_EQ(table()->model()->rowCount(), 121) << "every table has its row";
    EXPECT_EQ(table()->verticalHeader()->defaultSectionSize(), 48);
    EXPECT_EQ(table()->horizontalHeader()->height(), 56);
    widgets::workstationMode().set(true);
    // The sizes are read on the next lines with no events run in between, so the table has to
    // follow the signal directly.
    Q_EMIT widgets::workstationMode().changed(true);
    EXPECT_EQ(table()->verticalHeader()->defaultSectionSize(), 32);
    EXPECT_EQ(table()->horizontalHeader()->height(), 40);

    const widgets::MiravoltTheme theme = widgets::MiravoltTheme::of(table());
    auto *model = table()->model();
    // The colours alternate by row: row 0 is muted and row 1 plain. They are read from the model,
    // so no painting is needed.
    EXPECT_EQ(model->index(0, 1).data(Qt::BackgroundRole).value<QColor>(), theme.mutedTableRowColor());
    EXPECT_EQ(model->index(1, 1).data(Qt::BackgroundRole).value<QColor>(), theme.tableRowColor());
    QTest::mouseMove(table()->viewport(), table()->visualRect(model->index(0, 1)).center());
    waitFor([&] { return table()->source()->hoveredRow() == 0; });
    // Enters row 1 at column 5, while the colour is then checked at column 2, to show that the
    // hover covers the row and not just the cell. Row 0 must go back to its muted colour.
    QTest::mouseMove(table()->viewport(), table()->visualRect(model->index(1, 5)).center());
    waitFor([&] { return table()->source()->hoveredRow() == 1; });
    EXPECT_EQ(model->index(1, 2).data(Qt::BackgroundRole).value<QColor>(), theme.hoveredItemColor()) << "the whole row";
    EXPECT_EQ(model->index(0, 2).data(Qt::BackgroundRole).value<QColor>(), theme.mutedTableRowColor());
    QEvent leave(QEvent::Leave);
    // sendEvent delivers before it returns, so the hovered row can be checked at once, without a
    // real pointer leaving the window.
    QApplication::sendEvent(table()->viewport(), &leave);
    EXPECT_FALSE(table()->source()->hoveredRow());

    // Small enough for both scroll bars: 121 rows of 32 pixels need 3872 pixels of height, far
    // more than 400. The wait covers the layout after the resize.
    navigator.resize(500, 400);
    waitFor([&] { return table()->verticalScrollBar()->maximum() > 0 && table()->horizontalScrollBar()->maximum() > 0; });
    // Both bars are moved to their far ends first, so that the zeros below can only come from the
    // filter change.
    table()->verticalScrollBar()->setValue(table()->verticalScrollBar()->maximum());
    table()->horizontalScrollBar()->setValue(table()->horizontalScrollBar()->maximum());
    Q_EMIT view()->filter().changed();
    EXPECT_EQ(table()->verticalScrollBar()->value(), 0);
    EXPECT_EQ(table()->horizontalScrollBar()->value(), 0);
}

} // namespace prepare_geopackage_page_gui_test
