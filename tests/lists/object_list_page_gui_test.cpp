// The object list page of "Assets" (and of the saved filter "Pumps") in a window against the
// fixture server: the cards and their gestures, the pinned filter, the sort button, the
// title bar's refresh, closing on the refresh toggle, following a download job, the task panel
// of the selection and the saved filter's favourite star.
#include "lists/expandable_object_list_item.h"
#include "lists/filter_and_search_tool_bar.h"
#include "lists/filter_conditions_popup.h"
#include "lists/filter_tool_bar_rules.h"
#include "lists/filtered_list_controller.h"
#include "lists/job_monitor_store.h"
#include "lists/list_dependencies.h"
#include "lists/list_overlay_controls.h"
#include "lists/object_list.h"
#include "lists/object_list_filter_proxy.h"
#include "lists/object_list_narrow_layout.h"
#include "lists/object_list_page.h"
#include "lists/object_list_row_model.h"
#include "lists/object_list_view.h"
#include "lists/selection_task_panel.h"
#include "lists/sort_list_button.h"

#include "form/record_task_drawer.h"
#include "form/record_tasks_for_multiple_selection.h"
#include "form/task_drawer_model.h"
#include "meta/keys/object_key.h"
#include "meta/keys/pinned_item.h"
#include "meta/runtime/provider.h"
#include "meta/values/value.h"
#include "record/object_summary.h"
#include "shell/models/app_controller.h"
#include "support/fake_clock.h"
#include "support/fixture_session.h"
#include "support/run_task.h"
#include "wait_until.h"
#include "support/screenshot.h"
#include "widgets/appbars/app_bar_with_filter.h"
#include "widgets/navigation/navigator.h"
#include "widgets/observable_values.h"

#include <QElapsedTimer>
#include <QFontMetrics>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QListView>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using lists_testing::waitUntil;
using testing_support::FixtureServer;
using testing_support::processPendingEvents;
using testing_support::runTask;

// Drives the object list page with simulated mouse events and direct calls, and reads the outcome
// from view models, recorded callbacks and the fixture server's request journal. A page test opens
// the page, waits until its list has loaded, then acts. Reloads and fresh starts can replace parts
// of the page, so lists, pickers and bars are looked up again after them. Stores, providers and
// layout state are set up before the page is built. A recorder of pin actions and a check of card
// line counts, which needs no page, stand beside the page tests.
class PinRecorder : public meta::StoreBase {
public:
    PinRecorder()
    {
        on(meta::pinAsRecentlyViewed, [this](const meta::PinnedItemPtr &item) { record("recent", item); });
        on(meta::setItemAsActive, [this](const meta::PinnedItemPtr &item) { record("active", item); });
    }
    std::vector<std::string> calls;

private:
    void record(const std::string &what, const meta::PinnedItemPtr &item)
    {
        // Joins action, title, key and parameters with spaces; absent parameters become "-".
        // Filter 7 titled Pumps gives "recent Pumps Filter(7) -".
        calls.push_back(what + " " + item->title.toStdString() + " " + meta::objectKeyString(item->objectKey) + " " +
                        item->parameters.value_or("-").toStdString());
    }
};

// Holds the window, the navigator and the recording callbacks that the page tests share. Members
// are destroyed in reverse order, so the window goes first, while the session, the callbacks and
// the vectors they write to still exist.
class ObjectListPageTest : public testing::Test {
protected:
    ObjectListPageTest()
        : dependencies(lists::ListDependencies{
              .showObject = [this](QWidget *, const std::string &title,
                                   const meta::RecordKey &key) { opened.push_back(key.toString() + " " + title); },
              .copyObjectLink = [this](QWidget *, const miravolt_api::ObjectKey &key) {
                  copied.push_back(meta::objectKeyString(key));
              },
              .filterButton = [this](QWidget *, const query::ContextQuery &q) -> QWidget * {
                  // Just the query's key is recorded. The page gets no button widget, so it also
                  // has to cope with null here.
                  filterButtonQueries.push_back(q.key());
                  return nullptr;
              },
          })
    {
        window.resize(360, 640);
        navigator = new widgets::Navigator(&window);
        navigator->resize(window.size());
        // A route below the page gives it something to close onto: two routes while the page is
        // open, one after it has closed.
        navigator->push(new QLabel("Home"));
    }

    // Resets the shared server before the session starts, so requests and data of an earlier test
    // don't carry over. Anything the page reads while it is being built has to be installed before
    // this call.
    void open(query::ContextQuery query, std::string title = "Assets")
    {
        FixtureServer &server = FixtureServer::shared();
        server.reset();
        session.emplace(server);
        page = lists::buildObjectListPage(std::move(query), std::move(title));
        navigator->push(page);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    lists::ObjectList *list() const { return page->listView()->objectList(); }
    // Asks for the list again on each poll because it may not exist yet. Not fetching is also true
    // before the first fetch begins, so a model is required as well.
    bool loaded()
    {
        return waitUntil([this] {
            return list() && !page->filteredListController()->isFetching() && page->filteredListController()->model();
        });
    }
    // Takes a row of the view's model, which can differ from the row number in the data source
    // once a filter hides rows.
    QString titleOf(int shownRow) const
    {
        return list()->narrowLayout()->listView()->model()->index(shownRow, 0).data(lists::ObjectListRowModel::TitleRole).toString();
    }

    std::vector<std::string> opened;
    std::vector<std::string> copied;
    std::vector<std::string> filterButtonQueries;
    lists::ScopedListDependencies dependencies;
    // Optional because the session is created in open(), after the server has been reset.
    std::optional<testing_support::FixtureSession> session;
    QWidget window;
    widgets::Navigator *navigator;
    lists::ObjectListPage *page = nullptr;
};

// Cards are sized by counting their lines without laying out texts that fit; the count must
// be the lines the card paints, near the edge of the width too (bold and italic overhangs).
TEST(CardTextLinesTest, CountTheLinesTheCardPaints)
{
    QFont bold;
    bold.setBold(true);
    QFont italic;
    italic.setItalic(true);
    QFont spaced;
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    const std::vector<QString> texts = {QString(),
                                        QStringLiteral(" "),
                                        QStringLiteral("Pump station 1042"),
                                        QStringLiteral("Northern district, zone 12"),
                                        QStringLiteral("fff fff fff"),
                                        QStringLiteral("Line one\nline two"),
                                        QStringLiteral("Tab\tseparated"),
                                        QStringLiteral("Averyveryverylongwordwithoutanybreakatallinsideit"),
                                        QStringLiteral("Café Straße Ŵŷ ÆØÅ 東京 ٱلعربية")};
    for (const QFont &font : {QFont(), bold, italic, spaced}) {
        for (const QString &text : texts) {
            // Every width near the text's own, and a sweep over a card's widths.
            const int own = QFontMetrics(font).horizontalAdvance(text);
            std::vector<int> widths;
            // The lower bound stops at 0 for short texts: the empty text has an advance of 0 and
            // is tried at widths 0 to 24.
            for (int width = std::max(0, own - 24); width <= own + 24; ++width)
                widths.push_back(width);
            // Steps of 7 from 0 to 420 add 61 widths, whatever the text's own width is.
            for (int width = 0; width <= 420; width += 7)
                widths.push_back(width);
            for (const int width : widths) {
                // The painted lines from wrapLines() are the reference. With a cap of 1 or 3 both
                // functions must also agree on where counting stops. The assertion ends the test
                // at the first mismatch instead of reporting each of the many combinations.
                for (const int maxLines : {1, 3, 5})
                    ASSERT_EQ(lists::wrappedLineCount(text, font, width, maxLines),
                              int(lists::wrapLines(text, font, width, maxLines).size()))
                        << text.toStdString() << " width " << width << " lines " << maxLines;
            }
        }
    }
    // Latin texts are measured by their characters' advances: kerned pairs, ligatures and
    // repeated pairs, a pixel short of their width and at it.
    for (const QFont &font : {QFont(), bold}) {
        // 0x20 to 0x7E are the 95 printable ASCII characters, so the two loops form 9025 ordered
        // pairs for each font.
        for (char16_t first = 0x20; first < 0x7F; ++first) {
            for (char16_t second = 0x20; second < 0x7F; ++second) {
                // For A and V this is "AV", a space, then "AV" ten times. The repeats add up any
                // small error in a pair's advance until it shows as a whole pixel.
                const QString text = QString(QChar(first)) + QChar(second) + QStringLiteral(" ") +
                                     QString(QChar(first)).append(QChar(second)).repeated(10);
                const int own = QFontMetrics(font).horizontalAdvance(text);
                // At these two widths a measuring error of one pixel is enough to change the line
                // count.
                for (const int width : {own - 1, own})
                    ASSERT_EQ(lists::wrappedLineCount(text, font, width, 3), int(lists::wrapLines(text, font, width, 3).size()))
                        << text.toStdString() << " width " << width;
            }
        }
    }
}

TEST_F(ObjectListPageTest, CardsOpenExpandAndTakeLongPresses)
{
    open(query::ContextQuery::forContext("Assets"));
    ASSERT_TRUE(loaded());
    lists::ExpandableObjectListItem *cards = list()->narrowLayout()->cards();
    QListView *view = list()->narrowLayout()->listView();
    // The steps below use rows 0 and 1, so both have to exist.
    ASSERT_GT(view->model()->rowCount(), 2);

    // Expanding a card changes that row only and makes it taller.
    const QSize before = view->visualRect(view->model()->index(0, 0)).size();
    // Arguments 0 and 1 of dataChanged are the first and last changed index. Row 0 in both, from a
    // single signal, means that no other card was told to update.
    QSignalSpy changes(list()->rows(), &QAbstractItemModel::dataChanged);
    cards->toggleExpanded(0);
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes[0][0].toModelIndex().row(), 0);
    EXPECT_EQ(changes[0][1].toModelIndex().row(), 0);
    EXPECT_TRUE(cards->isExpanded(0));
    // The view lays its rows out again in the event loop, so the new height is read after pending
    // events have run.
    processPendingEvents();
    EXPECT_GT(view->visualRect(view->model()->index(0, 0)).height(), before.height());
    testing_support::saveScreenshot(&window, QStringLiteral("object_list_page_expanded_card"));
    cards->toggleExpanded(1);
    EXPECT_FALSE(cards->isExpanded(0)) << "one expanded card at a time";

    // A tap on the header opens the object with its title.
    const QRect second = view->visualRect(view->model()->index(1, 0));
    // The click targets come from the card's own geometry for row 1. They are taken after the
    // toggles, because collapsing row 0 and expanding row 1 move and resize that card.
    const lists::ExpandableObjectListItem::Geometry g = cards->geometry(second, 1);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, g.title.center());
    ASSERT_EQ(opened.size(), 1u);
    // The recorded text is the key followed by the title, so the title is searched for rather than
    // compared whole.
    EXPECT_NE(opened[0].find(titleOf(1).toStdString()), std::string::npos) << opened[0];

    // A press held 500 ms on the subtitles copies the link and opens nothing.
    testing_support::FakeClock clock;
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, g.subtitles.center());
    // The fake clock passes the 500 ms between press and release without any real waiting.
    clock.advance(std::chrono::milliseconds(500));
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, g.subtitles.center());
    ASSERT_EQ(copied.size(), 1u);
    // Still the one opening from the header tap: the release that ends a long press must not count
    // as a tap.
    EXPECT_EQ(opened.size(), 1u);

    // The multi-select box of an asset row ticks the row in the page's selection.
    lists::MultipleSelectionController *selection = page->multipleSelection();
    ASSERT_TRUE(g.multiSelectBox.isValid());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, g.multiSelectBox.center());
    EXPECT_EQ(selection->selectedObjectKeys().size(), 1u);
    // Ticking the box must not fall through to the card below it and open the object.
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(ObjectListPageTest, ASavedFilterIsPinnedAndTheCallersQueryStaysAsItWas)
{
    // Has to exist before the page opens, since the pin actions are sent while the page starts.
    PinRecorder pins;
    const query::ContextQuery pumps(query::ContextQuery::Parts{.filterID = 7});
    // Kept from before the page receives its copy, as the reference for the later comparisons.
    const std::string key = pumps.key();
    open(pumps, "Pumps");
    ASSERT_TRUE(waitUntil([&pins] { return pins.calls.size() == 2; }));
    EXPECT_EQ(pins.calls[0], "recent Pumps Filter(7) -");
    EXPECT_EQ(pins.calls[1], "active Pumps Filter(7) -");
    ASSERT_TRUE(loaded());

    miravolt_api::FieldCriterion criterion;
    criterion.set_fieldname("AssetDescription");
    criterion.mutable_value()->set_stringvalue("Pump");
    // A local copy of the list's query is narrowed and applied, as the tool bar would do. The list
    // then works with the narrower query while the page keeps the one it was given.
    query::ContextQuery find = page->listView()->currentQuery();
    find.andAllFields({criterion});
    page->listView()->applyToolBarQuery(find);
    EXPECT_EQ(page->query().key(), key);
    ASSERT_FALSE(filterButtonQueries.empty());
    EXPECT_EQ(filterButtonQueries.back(), key) << "the title bar's filter button gets the caller's query";

    // A context query pins nothing.
    PinRecorder none;
    // Named by a context instead of a filter ID. Building the page and running pending events is
    // enough here, so it is neither pushed nor shown.
    lists::ObjectListPage assets(query::ContextQuery::forContext("Assets"), "Assets", {.userViewContext = "Assets"});
    processPendingEvents();
    EXPECT_TRUE(none.calls.empty());
}

TEST_F(ObjectListPageTest, SortingWritesThePreferenceReloadsAndTheFilterFindsTheRowsInTheirNewPlaces)
{
    open(query::ContextQuery::forContext("Assets"));
    ASSERT_TRUE(loaded());
    lists::ObjectListFilterPicker *picker = list()->filterPicker();
    ASSERT_TRUE(picker);
    ASSERT_TRUE(picker->sortButton());
    ASSERT_TRUE(picker->sortButton()->hasParameters());
    EXPECT_EQ(picker->countButton()->text(), QStringLiteral("8 total"));
    testing_support::saveScreenshot(&window, QStringLiteral("object_list_page_narrow"));

    FixtureServer &server = FixtureServer::shared();
    // Empties the request journal, so that the requests found below were sent after this point and
    // not by the first load.
    server.control("DELETE", QStringLiteral("journal"));
    lists::FilteredListController *filter = page->filteredListController();
    runTask(picker->sortButton()->changeSortOrder("AssetDescription"));
    EXPECT_GE(server.journal(QStringLiteral("ProfileService/UpdateUserPreferences")).size(), 1);
    // The preference is saved by the time the task ends, but the reload may follow later, so its
    // request is waited for.
    ASSERT_TRUE(waitUntil([&server] { return !server.journal(QStringLiteral("ViewService/Find")).isEmpty(); }));
    const QJsonArray finds = server.journal(QStringLiteral("ViewService/Find"));
    // A new order makes the rows loaded so far meaningless, so the reload starts again at page 1.
    EXPECT_EQ(finds.last()[QStringLiteral("request")][QStringLiteral("PageNo")].toInt(), 1);

    // Sort the list that is shown now through its own picker, then filter.
    ASSERT_TRUE(loaded());
    // The picker from before the reload is not used again; the list shown now may have another
    // one.
    picker = list()->filterPicker();
    ASSERT_TRUE(picker && picker->sortButton());
    runTask(picker->sortButton()->toggleSortOrder());
    ASSERT_TRUE(waitUntil([filter] { return !filter->isFetching(); }));
    // Setting the token and applying it are separate steps; the wait below covers any fetch that
    // applying starts.
    filter->setFilterToken(QStringLiteral("pump"));
    filter->applyFilter();
    ASSERT_TRUE(waitUntil([filter] { return !filter->isFetching(); }));
    // The page's first refresh may still be reloading the rows; once every load has settled
    // the shown rows are the filter's matches among the rows in their current places.
    std::vector<int> expected;
    std::vector<int> shown;
    // Works out both lists from scratch on each poll, because a reload can change the rows in
    // between. The expected one holds source rows whose texts contain the token, the other the row
    // numbers behind the shown rows. If rows 1 and 4 match, both must be {1, 4}. They are captured
    // by reference, so the final assertions see the last poll's values.
    const auto compare = [&] {
        expected.clear();
        shown.clear();
        // The shared pointer keeps this source alive for the whole pass, even if the list switches
        // to another.
        const std::shared_ptr<lists::RecordDataSource> source = list()->rows()->dataSource();
        for (int row = 0; row < source->count(); ++row) {
            QString texts;
            // A field without a value counts as empty text. The space after each field prevents a
            // match across two of them, such as one ending in "pu" before one starting with "mp".
            for (const lists::DisplayFieldState &field : source->lookupFields(row))
                texts += QString::fromStdString(field.value ? field.value->formattedValue() : std::string()) + " ";
            const record::ObjectSummary summary = record::ObjectSummary::fromListModel(*source, row);
            texts += QString::fromStdString(summary.title);
            for (const std::string &subtitle : summary.subtitles)
                texts += " " + QString::fromStdString(subtitle);
            if (texts.contains(QStringLiteral("pump"), Qt::CaseInsensitive))
                expected.push_back(row);
        }
        QAbstractItemModel *model = list()->narrowLayout()->listView()->model();
        for (int i = 0; i < model->rowCount(); ++i)
            shown.push_back(model->index(i, 0).data(lists::ObjectListRowModel::RowNumberRole).toInt());
        // Without the check for an empty expectation, two empty lists would pass as equal before
        // the rows have arrived.
        return !filter->isFetching() && !expected.empty() && shown == expected;
    };
    EXPECT_TRUE(waitUntil(compare));
    ASSERT_FALSE(expected.empty());
    // Fewer matches than rows proves that the filter hid something; otherwise an ignored token
    // could pass.
    ASSERT_LT(expected.size(), std::size_t(list()->rows()->dataSource()->count()));
    EXPECT_EQ(shown, expected);
}

// In workstation mode the sort pill stands in the page's bar, outside the list: a new order
// shows in the grid without a reload.
TEST_F(ObjectListPageTest, TheBarsSortPillReordersTheShownRowsInWorkstationMode)
{
    // Set before the page is built, so that the page starts in this layout, and restored when the
    // test ends.
    widgets::ScopedLayoutState workstation(false, true, widgets::DeviceWidth::Wide);
    window.resize(1200, 700);
    navigator->resize(window.size());
    open(query::ContextQuery::forContext("Assets"));
    ASSERT_TRUE(loaded());
    lists::SortListButton *pill = nullptr;
    // A button inside the list is skipped, as the one in the page's bar is wanted. The result is
    // cleared on each poll so that no pointer from an earlier search remains.
    ASSERT_TRUE(waitUntil([&] {
        pill = nullptr;
        for (auto *button : page->findChildren<lists::SortListButton *>())
            if (button->isVisible() && !list()->isAncestorOf(button))
                pill = button;
        return pill != nullptr;
    }));
    // Reads the "Description" column of the visible grid from top to bottom. The column is found
    // by its header, searching from the right and ending at column 0. Should several grids
    // qualify, the last one found replaces the texts of the others.
    const auto descriptions = [&] {
        QStringList texts;
        for (QTableView *grid : list()->findChildren<QTableView *>())
            if (grid->isVisible() && grid->model()->columnCount() > 0) {
                texts.clear();
                int column = grid->model()->columnCount() - 1;
                while (column > 0 && grid->model()->headerData(column, Qt::Horizontal).toString() != "Description")
                    --column;
                for (int row = 0; row < grid->model()->rowCount(); ++row)
                    texts << grid->model()->index(row, column).data().toString();
            }
        return texts;
    };
    ASSERT_TRUE(waitUntil([&] { return descriptions().size() == 8; }));
    QStringList descending = descriptions();
    // The expected order is made from the shown texts themselves: sorted without regard to case,
    // then reversed. The check that it differs from the present order ensures that a later match
    // comes from the pill.
    descending.sort(Qt::CaseInsensitive);
    std::reverse(descending.begin(), descending.end());
    ASSERT_NE(descriptions(), descending);

    FixtureServer &server = FixtureServer::shared();
    server.control("DELETE", QStringLiteral("journal"));
    runTask(pill->changeSortOrder("AssetDescription"));
    EXPECT_TRUE(waitUntil([&] { return descriptions() == descending; })) << descriptions().join(", ").toStdString();
    // The grid already shows the new order at this point, so an empty journal means that no search
    // request was needed for it.
    EXPECT_TRUE(server.journal(QStringLiteral("ViewService/Find")).isEmpty()) << "the loaded rows are sorted in place";
}

TEST_F(ObjectListPageTest, RefreshForgetsTheFindQueriesAndOnlyTheRefreshToggleClosesThePage)
{
    shell::AppController controller;
    // Provided on the window before the page opens, so that the page below it can find the
    // controller.
    meta::provide(&window, &controller);
    open(query::ContextQuery::forContext("Assets"));
    ASSERT_TRUE(loaded());
    FixtureServer &server = FixtureServer::shared();
    server.control("DELETE", QStringLiteral("journal"));
    // Stores an entry, so that the empty map after the refresh shows it was removed and not merely
    // absent.
    controller.saveFindQueryByObjectKey(miravolt_api::ObjectKey(), miravolt_api::FindQuery());
    runTask(page->handleRefresh());
    EXPECT_TRUE(controller.findQueryByObjectKey().empty());
    const QJsonArray finds = server.journal(QStringLiteral("ViewService/Find"));
    ASSERT_FALSE(finds.isEmpty()) << "the list reloaded";
    EXPECT_EQ(finds.last()[QStringLiteral("request")][QStringLiteral("Limit")].toInt(), 3000);

    processPendingEvents();
    controller.saveFindQueryByObjectKey(miravolt_api::ObjectKey(), miravolt_api::FindQuery());
    processPendingEvents();
    // Two routes are Home and the page. Storing a query is a change of the controller too, and
    // must not be taken for a refresh.
    EXPECT_EQ(navigator->routeCount(), 2) << "storing a find query leaves the page open";
    // After this the page has left the navigator, so the route count is read and the page pointer
    // is not.
    controller.toggleRefresh();
    processPendingEvents();
    EXPECT_EQ(navigator->routeCount(), 1);
}

TEST_F(ObjectListPageTest, ANewDownloadJobOfTheFilterStartsThePageAfresh)
{
    lists::InMemoryJobMonitorStore jobs;
    // Installed before the page opens, and taken out again at the end because the store is a local
    // of this test while the page lives on in the fixture.
    lists::installJobMonitorStore(&jobs);
    open(query::ContextQuery(query::ContextQuery::Parts{.filterID = 7}), "Pumps");
    ASSERT_TRUE(loaded());
    lists::MultipleSelectionController *first = page->multipleSelection();
    QSignalSpy rebuilt(page, &lists::ObjectListPage::rebuilt);
    auto job = [](std::string id, int filterId) {
        miravolt_api::JobState state;
        state.mutable_job_key()->set_job_id(std::move(id));
        state.mutable_job_key()->set_job_type(miravolt_api::JobType_DownloadOfflineData);
        state.mutable_creation_details()->mutable_download_offline_data_command()->set_viewfilterid(filterId);
        return state;
    };
    // The job belongs to filter 8 and the list to filter 7, so the page must ignore it.
    jobs.setJobs({job("other", 8)});
    EXPECT_EQ(rebuilt.count(), 0);
    jobs.setJobs({job("a", 7)});
    // Read straight after setJobs() with no event processing between, so the fresh start has to
    // happen within that call.
    EXPECT_EQ(rebuilt.count(), 1);
    EXPECT_EQ(page->downloadJobKey()->job_id(), "a");
    // The old pointer is compared only, never followed, as its controller may be gone after the
    // fresh start.
    EXPECT_NE(page->multipleSelection(), first);
    EXPECT_TRUE(page->multipleSelection()->selectedObjectKeys().empty());
    jobs.setJobs({job("a", 7)});
    EXPECT_EQ(rebuilt.count(), 1) << "the same job changes nothing";

    // A condition the user applied stays over the fresh start of a later job.
    ASSERT_TRUE(loaded());
    miravolt_api::Criteria criteria;
    // The trailing underscore comes from protobuf, because "and" is a reserved word in C++.
    criteria.set_and_(true);
    miravolt_api::FieldCriterion *field = criteria.add_items()->mutable_fields()->add_items();
    field->set_fieldname("v_Assets.AssetDescription");
    field->set_compareoperator(miravolt_api::CompareOperator_Contains);
    field->mutable_value()->set_stringvalue("Pump");
    const query::ContextQuery applied(query::ContextQuery::Parts{.filterID = 7, .criteria = criteria});
    page->listView()->applyToolBarQuery(applied);
    jobs.setJobs({job("b", 7)});
    ASSERT_EQ(rebuilt.count(), 2);
    // Job "b" differs from "a" and so causes the second fresh start, but the list must come back
    // with the applied criteria and not with the plain filter 7.
    EXPECT_EQ(page->listView()->currentQuery().key(), applied.key()) << "the applied condition is kept";
    lists::installJobMonitorStore(nullptr);
}

TEST_F(ObjectListPageTest, AFreshStartForADownloadJobDoesNotOpenTheConditionsAgain)
{
    widgets::ScopedLayoutState workstation(false, true, widgets::DeviceWidth::Wide);
    // Comes before the page is built, so that a list shown by an earlier test does not affect what
    // this one does when first shown.
    lists::resetInitializedViews();
    lists::InMemoryJobMonitorStore jobs;
    lists::installJobMonitorStore(&jobs);
    window.resize(1200, 700);
    navigator->resize(window.size());
    FixtureServer &server = FixtureServer::shared();
    server.reset();
    session.emplace(server);
    // The steps of open() are repeated by hand because the page needs a third argument that open()
    // does not pass.
    page = lists::buildObjectListPage(query::ContextQuery::forContext("Assets"), "Assets", true);
    navigator->push(page);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Looks for the bar on each call, since the fresh start may replace it, and accepts one only
    // when it is visible and has finished its first show.
    const auto shownBar = [this]() -> lists::FilterAndSearchToolBar * {
        for (lists::FilterAndSearchToolBar *bar : page->findChildren<lists::FilterAndSearchToolBar *>())
            if (bar->isVisible() && bar->firstShowFinished())
                return bar;
        return nullptr;
    };
    // A list without conditions offers them by itself when first shown; the user closes them.
    ASSERT_TRUE(waitUntil([&] { return shownBar() && shownBar()->popup(); }));
    shownBar()->removePopup();
    QSignalSpy rebuilt(page, &lists::ObjectListPage::rebuilt);
    miravolt_api::JobState download;
    download.mutable_job_key()->set_job_id("download");
    download.mutable_job_key()->set_job_type(miravolt_api::JobType_DownloadOfflineData);
    // The list comes from a context and has no saved filter, so a job with filter ID 0 is the one
    // that belongs to it.
    download.mutable_creation_details()->mutable_download_offline_data_command()->set_viewfilterid(0);
    jobs.setJobs({download});
    ASSERT_EQ(rebuilt.count(), 1);
    ASSERT_TRUE(loaded());
    // A bar whose first show has finished would have opened its conditions by now, which gives the
    // check for a closed popup its meaning.
    ASSERT_TRUE(waitUntil([&] { return shownBar() != nullptr; }));
    processPendingEvents();
    EXPECT_FALSE(shownBar()->popup()) << "the conditions stay closed after the fresh start";
    // Searches the whole window, so that a popup placed outside the page is found too.
    for (lists::FilterConditionsPopup *popup : window.findChildren<lists::FilterConditionsPopup *>())
        EXPECT_FALSE(popup->isVisible());
    lists::installJobMonitorStore(nullptr);
}

TEST_F(ObjectListPageTest, TheSelectionReachesTheTaskPanelsAndTheSavedFilterHasItsStar)
{
    std::vector<std::string> stars;
    // Starts from a copy of the current dependencies, so the fixture's recorders stay in use and
    // just the task panel and the star are replaced.
    lists::ListDependencies withPanels = lists::ListDependencies::current();
    withPanels.taskPanel = lists::selectionTaskPanel;
    withPanels.favouriteButton = [&stars](const miravolt_api::ObjectKey &key, const std::string &description) -> QWidget * {
        stars.push_back(meta::objectKeyString(key) + " " + description);
        return new QLabel("star");
    };
    lists::ScopedListDependencies scoped(std::move(withPanels));
    // The fixture's 360 pixels are widened before the page opens, to make room for the panel
    // beside the list.
    window.resize(1000, 640);
    navigator->resize(window.size());
    open(query::ContextQuery(query::ContextQuery::Parts{.filterID = 7}), "Pumps");
    ASSERT_TRUE(loaded());
    lists::MultipleSelectionController *selection = page->multipleSelection();
    // The panel's key contains the object type, so the type has to be known before the panel is
    // examined.
    ASSERT_TRUE(waitUntil([&] { return selection->currentPageObjectType() == miravolt_api::ObjectType_Asset; }));
    processPendingEvents();

    // Everything below the page reads the page's selection through its selection source.
    EXPECT_EQ(meta::find<record::SelectionSource>(page->listView()), page->selectionSource());
    ASSERT_TRUE(page->taskPanel());
    auto *panel = page->taskPanel()->findChild<form::RecordTasksForMultipleSelection *>();
    ASSERT_TRUE(panel) << "the panel beside the list";
    // The key combines the type, the selected IDs and the filter: assets, "[]" for nothing ticked
    // yet, and 7.
    EXPECT_EQ(panel->recordKey(), form::multipleSelectionRecordKey(miravolt_api::ObjectType_Asset, "[]", 7))
        << "made afresh for the listed type, under the list's filter";
    auto *drawer = page->findChild<QWidget *>(QStringLiteral("endDrawer"));
    ASSERT_TRUE(drawer);
    EXPECT_TRUE(drawer->findChild<form::RecordTasksForMultipleSelection *>()) << "and the end drawer's";

    selection->addRemoveObjectKeysOnSelection(meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = 3}));
    selection->addRemoveObjectKeysOnSelection(meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = 4}));
    processPendingEvents();
    EXPECT_TRUE(page->selectionSource()->hasSelectedKeys());
    ASSERT_TRUE(panel->drawer());
    // Ticking assets 3 and 4 turns the "[]" in the record key into "[3, 4]", in the same panel
    // that was found before.
    EXPECT_EQ(panel->drawer()->model().parameters().recordKey.objectKey().stringvalue(), "[3, 4]")
        << "the panel follows the ticked rows";

    // The saved filter's star, stored with the list's title.
    const std::vector<widgets::FilterBarAction> &actions = page->appBar()->shownActions();
    EXPECT_NE(std::find(actions.begin(), actions.end(), widgets::FilterBarAction::Favourite), actions.end());
    ASSERT_FALSE(stars.empty());
    // The last call is checked because the button may be built more than once. It must carry the
    // key of filter 7 and the page's title.
    EXPECT_EQ(stars.back(), meta::objectKeyString(meta::objectKeyFor(miravolt_api::ObjectType_Filter, {.id = 7})) + " Pumps");
    testing_support::saveScreenshot(&window, QStringLiteral("object_list_page_tasks"));
}

} // namespace
