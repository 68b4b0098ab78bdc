// The list of "Assets" in a window against the fixture server: the loading view, the loaded
// narrow list, the remembered find query, the saved filter, and paging through 7,000
// generated assets by scrolling to the end.
#include "lists/list_dependencies.h"
#include "lists/multiple_selection_controller.h"
#include "lists/multiple_selection_source.h"
#include "lists/object_list.h"
#include "lists/object_list_filter_proxy.h"
#include "lists/object_list_narrow_layout.h"
#include "lists/object_list_row_model.h"
#include "lists/object_list_view.h"
#include "lists/refreshable_object_list.h"
#include "lists/refreshable_object_list_loading.h"

#include "meta/keys/object_key.h"
#include "meta/results/grpc_service_error.h"
#include "meta/runtime/provider.h"
#include "record/saved_objects.h"
#include "shell/models/app_controller.h"
#include "widgets/observable_values.h"
#include "support/fake_clock.h"
#include "support/fixture_session.h"
#include "support/run_task.h"
#include "wait_until.h"
#include "support/screenshot.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QListView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using lists_testing::waitUntil;
using testing_support::FixtureServer;
using testing_support::runTask;

TEST(LoadingTextTest, ErrorsReadAsTheirTextAConnectivityIssueOrOffline)
{
    // 14 is the gRPC status code for an unavailable service, the kind of error that is replaced by
    // a general text instead of showing its own message.
    const auto unavailable = std::make_shared<const meta::GrpcServiceError>(14, "down", "https://api.example.org");
    const auto notFound = std::make_shared<const meta::Err>(meta::ErrStatusCode::not_found, "no such context");
    // No error means that the load is still running.
    EXPECT_EQ(lists::loadingText(nullptr, true), "loading ...");
    EXPECT_EQ(lists::loadingText(notFound, true), "no such context");
    EXPECT_EQ(lists::loadingText(unavailable, true), "connectivity issue");
    // The same error as above: the flag alone turns "connectivity issue" into "offline".
    EXPECT_EQ(lists::loadingText(unavailable, false), "offline");
}

TEST(CriteriaValueTest, BlankTextsDoNotCountNumbersAndBooleansDo)
{
    // Wraps one value in the smallest criteria that can hold it: one item with one field
    // condition.
    auto criteria = [](miravolt_api::AnyValue value) {
        miravolt_api::Criteria c;
        *c.add_items()->mutable_fields()->add_items()->mutable_value() = std::move(value);
        return c;
    };
    miravolt_api::AnyValue blank;
    blank.set_stringvalue("  ");
    miravolt_api::AnyValue number;
    // 0 and false are the default values of their types, yet they count, because what matters is
    // that a value was set and not whether it is zero.
    number.set_numbervalue(0);
    miravolt_api::AnyValue flag;
    flag.set_booleanvalue(false);
    miravolt_api::AnyValue big;
    big.set_int64value(5);
    EXPECT_FALSE(lists::criteriaHoldAValue(criteria(blank)));
    EXPECT_TRUE(lists::criteriaHoldAValue(criteria(number)));
    EXPECT_TRUE(lists::criteriaHoldAValue(criteria(flag)));
    EXPECT_TRUE(lists::criteriaHoldAValue(criteria(big)));
    // Criteria without items hold nothing, so the empty case gives false.
    EXPECT_FALSE(lists::criteriaHoldAValue(miravolt_api::Criteria()));
}

class ObjectListViewTest : public testing::Test {
protected:
    // The order matters: the session comes first, then the selection is provided on the window,
    // and the view is built below that window last, when both can be found. It returns void
    // because the ASSERT macros of GoogleTest need that.
    void open(FixtureServer &on, query::ContextQuery query, lists::ObjectListViewOptions options = {})
    {
        session.emplace(on);
        meta::provide(&window, &selection);
        view = new lists::ObjectListView(std::move(query), "Assets", std::move(options), &window);
        window.resize(360, 640);
        view->resize(window.size());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // The list is null until the first load has ended. Returns a bool so that tests can ASSERT on
    // it and stop before they use a null list.
    bool loaded() { return waitUntil([this] { return view->objectList() != nullptr; }); }

    // Optional because each test picks its server, so the session starts in open() and not with
    // the fixture.
    std::optional<testing_support::FixtureSession> session;
    lists::MultipleSelectionController selection;
    QWidget window;
    // Owned by the window as its child; never delete it here.
    lists::ObjectListView *view = nullptr;
};

TEST_F(ObjectListViewTest, LoadsByItselfAndShowsTheRows)
{
    FixtureServer &server = FixtureServer::shared();
    // The server is shared between tests, so its state and journal are reset before requests are
    // counted.
    server.reset();
    open(server, query::ContextQuery::forContext("Assets"));
    auto *loading = view->findChild<lists::RefreshableObjectListLoading *>();
    ASSERT_TRUE(loading);
    EXPECT_EQ(loading->text(), QStringLiteral("loading ..."));
    testing_support::saveScreenshot(&window, QStringLiteral("object_list_loading"));

    ASSERT_TRUE(loaded());
    lists::ObjectList *list = view->objectList();
    EXPECT_FALSE(list->showsNoRecords());
    EXPECT_EQ(list->narrowLayout()->listView()->model()->rowCount(), 8);
    EXPECT_FALSE(list->narrowLayout()->pagingIndicator()->isVisible());
    // The list registers itself with the selection in a later turn of the event loop, so pending
    // events run before the check.
    testing_support::processPendingEvents();
    EXPECT_EQ(selection.listContext(), list->narrowLayout());
    testing_support::saveScreenshot(&window, QStringLiteral("object_list_narrow"));

    // A refresh asks for the page again.
    const int pages = server.journal(QStringLiteral("ViewService/Find")).size();
    runTask(view->refreshableList()->refresh());
    EXPECT_GT(server.journal(QStringLiteral("ViewService/Find")).size(), pages);
}

// The wide list builds no cards behind its grid, and the selection still finds the list to
// reload it (the unrelate of a related-items tab) when an earlier list left its record set.
TEST_F(ObjectListViewTest, TheWideListMakesNoCardsAndItsSelectionReloadsItAfterAnEarlierList)
{
    FixtureServer &server = FixtureServer::shared();
    server.reset();
    // Set before open(), so that the list is built wide from the start and has no reason to make
    // cards first.
    widgets::ScopedLayoutState wide(false, true, widgets::DeviceWidth::Wide);
    // Stands for what an earlier list leaves behind: a record set is already there, and the new
    // list must still register itself as the one to reload.
    selection.setRecordSet(std::make_shared<const miravolt_api::RecordSet>());
    open(server, query::ContextQuery::forContext("Assets"));
    ASSERT_TRUE(loaded());
    ASSERT_TRUE(waitUntil([&] { return view->objectList()->wideLayout() && selection.listContext(); }))
        << "the selection knows the list shown";
    // Searches the children instead of asking the list for its layout, so the check does not
    // depend on what that accessor does.
    EXPECT_EQ(view->objectList()->findChild<lists::ObjectListNarrowLayout *>(), nullptr);

    const auto finds = [&] { return server.journal(QStringLiteral("ViewService/Find")).size(); };
    const auto before = finds();
    // Takes the path a command uses: the source knows the selection alone and reaches the list
    // through it.
    lists::MultipleSelectionSource(&selection).refreshList();
    EXPECT_TRUE(waitUntil([&] { return finds() > before; })) << "the list asks for its rows again";

    // Out of workstation mode the cards are made and shown.
    widgets::ScopedLayoutState narrow(false, false, widgets::DeviceWidth::Narrow);
    // The list is fetched again on each poll because it may be null or replaced while the layout
    // changes.
    ASSERT_TRUE(waitUntil([&] {
        lists::ObjectList *list = view->objectList();
        return list && list->findChild<lists::ObjectListNarrowLayout *>() &&
               list->narrowLayout()->isVisible() && list->narrowLayout()->listView()->model()->rowCount() == 8;
    }));
}

TEST_F(ObjectListViewTest, ASavedObjectOfItsTypeLoadsTheListAgainAtOnceOrWhenItIsNextShown)
{
    FixtureServer &server = FixtureServer::shared();
    server.reset();
    open(server, query::ContextQuery::forContext("Assets"));
    ASSERT_TRUE(loaded());
    const auto finds = [&] { return server.journal(QStringLiteral("ViewService/Find")).size(); };

    // Shown: an asset saved elsewhere brings the list's rows again; an action does not.
    int before = finds();
    // Another object type, so no request may follow; the asset saved next shows that the same
    // channel does trigger a load.
    record::savedObjects().tell(meta::objectKeyFor(miravolt_api::ObjectType_Action, {.id = 1}));
    testing_support::processPendingEvents();
    EXPECT_EQ(finds(), before);
    record::savedObjects().tell(meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = 3}));
    ASSERT_TRUE(waitUntil([&] { return finds() > before && view->objectList() != nullptr; }));
    // Lets all requests of this reload arrive, as the next line takes their number as the measure
    // of one load.
    waitUntil([] { return false; }, 300);
    // Measured instead of assumed, so the test holds whether a load takes one Find request or
    // several.
    const int oneLoad = finds() - before;

    // Hidden (another tab in front): one load, when the list is shown again.
    window.hide();
    testing_support::processPendingEvents();
    before = finds();
    // Two saves while hidden must fold into one load: if a load takes 1 request and 2 were made
    // before, the total ends at 3, not 4.
    record::savedObjects().tell(meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = 3}));
    record::savedObjects().tell(meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = 4}));
    testing_support::processPendingEvents();
    EXPECT_EQ(finds(), before);
    window.show();
    EXPECT_TRUE(waitUntil([&] { return finds() >= before + oneLoad; }));
    // The wait above ends as soon as one load is reached; this pause gives a second, unwanted one
    // time to appear before the exact count is compared.
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(finds(), before + oneLoad);
}

TEST_F(ObjectListViewTest, ForgetsTheLastFindQueryUnlessAConditionHoldsAValue)
{
    FixtureServer &server = FixtureServer::shared();
    server.reset();
    open(server, query::ContextQuery::forContext("Assets"));
    // Stored after open(), because the session and its store exist only from then on.
    runTask(session->store().setPreference<std::string>("last_find_query", "{}"));
    miravolt_api::Criteria criteria;
    // A condition with the number 12 is a held value, so a view opened with it leaves the
    // remembered query in place while it lives.
    criteria.add_items()->mutable_fields()->add_items()->mutable_value()->set_int64value(12);
    {
        lists::ObjectListView kept(query::ContextQuery::forContext("Assets", {.criteria = criteria}), "Assets",
                                   {.filterMode = true});
        testing_support::processPendingEvents();
        EXPECT_TRUE(runTask(session->store().getPreference<std::string>("last_find_query")));
    }
    // The view is destroyed at the end of the block above, and the preference is removed by work
    // that still needs the event loop.
    testing_support::processPendingEvents();
    EXPECT_FALSE(runTask(session->store().getPreference<std::string>("last_find_query"))) << "forgotten at the end";
}

TEST_F(ObjectListViewTest, ASavedFilterIsLoadedOnceForTheSelectionController)
{
    FixtureServer &server = FixtureServer::shared();
    server.reset();
    open(server, query::ContextQuery(query::ContextQuery::Parts{.filterID = 7}));
    // The filter arrives from the server after the view has opened, so its id is polled before the
    // title is compared.
    ASSERT_TRUE(waitUntil([this] { return selection.currentPageFilterID() == 7; }));
    EXPECT_EQ(selection.title(), "Pumps");
    const QJsonArray calls = server.journal(QStringLiteral("ViewService/ListFilters"));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0][QStringLiteral("request")][QStringLiteral("FilterIDs")].toArray(), QJsonArray({7}));

    // A second view below the same window finds the same selection, which already holds filter 7,
    // so the journal stays at one ListFilters call.
    lists::ObjectListView again(query::ContextQuery(query::ContextQuery::Parts{.filterID = 7}), "Pumps", {}, &window);
    testing_support::processPendingEvents();
    EXPECT_EQ(server.journal(QStringLiteral("ViewService/ListFilters")).size(), 1) << "already the current filter";
}

TEST_F(ObjectListViewTest, ScrollingNearTheEndAppendsTheNextPageAsInsertedRows)
{
    // A server of its own, as the shared one has just 8 assets. Pages hold 3000 rows, so 7000
    // assets make a full second page and a rest that this test does not load.
    const std::unique_ptr<FixtureServer> big = FixtureServer::startWithAssets(7000);
    open(*big, query::ContextQuery::forContext("Assets"));
    ASSERT_TRUE(loaded());
    lists::ObjectList *list = view->objectList();
    ASSERT_EQ(list->rows()->rowCount(), 3000);
    // Attached after the first load, so a reset that belongs to loading the list is not counted
    // against paging.
    QSignalSpy resets(list->rows(), &QAbstractItemModel::modelReset);
    // Empties the journal so that the one Find request counted below is the request for page 2.
    big->control("DELETE", QStringLiteral("journal"));

    QScrollBar *bar = list->narrowLayout()->listView()->verticalScrollBar();
    // The range of the scroll bar stays 0 until the rows are laid out, and setting it to its
    // maximum before that would not scroll.
    ASSERT_TRUE(waitUntil([bar] { return bar->maximum() > 0; }));
    bar->setValue(bar->maximum());
    // Checked without turning the event loop: the mark is set within the scroll itself, and this
    // is what stops the next scroll from asking again.
    EXPECT_TRUE(selection.isPaginating());
    bar->setValue(bar->maximum() - 1); // more scrolling sends nothing
    // The rows are inserted before they are all indexed, so waiting for the row count alone would
    // end too early for the check of the shown rows.
    ASSERT_TRUE(waitUntil([list] { return list->rows()->rowCount() == 6000 && !list->pager()->indexing(); }));
    const QJsonArray calls = big->journal(QStringLiteral("ViewService/Find"));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0][QStringLiteral("request")][QStringLiteral("PageNo")].toInt(), 2);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_FALSE(selection.isPaginating());
    EXPECT_EQ(list->shownRows()->rowCount(), 6000);
}

TEST_F(ObjectListViewTest, TheToolBarStandsAboveTheListOutsideSelectorsAndItsQueriesAreRemembered)
{
    // Declared before the dependencies, whose tool bar builder writes to it by reference.
    std::vector<lists::ToolBarArguments> toolBars;
    lists::ScopedListDependencies dependencies({
        .toolBar = [&toolBars](QWidget *parent, const lists::ToolBarArguments &arguments) -> QWidget * {
            // Keeps the arguments of each tool bar built, so the test can read what the list
            // passed and call its callbacks later.
            toolBars.push_back(arguments);
            return new QLabel("tool bar", parent);
        },
        .wideLayout = [](QWidget *parent, const lists::WideLayoutArguments &) -> QWidget * {
            return new QLabel("wide", parent);
        },
    });
    shell::AppController controller;
    // Provided before open(), so the view can find the controller through its parent window.
    meta::provide(&window, &controller);
    FixtureServer &server = FixtureServer::shared();
    server.reset();
    open(server, query::ContextQuery::forContext("Assets"), {.supportsFiltering = true});
    ASSERT_TRUE(loaded());
    ASSERT_FALSE(toolBars.empty());
    EXPECT_TRUE(toolBars.back().supportsFiltering);
    EXPECT_EQ(toolBars.back().objectType, miravolt_api::ObjectType_Asset);

    // A query from the tool bar becomes the current one and its find query is remembered.
    miravolt_api::FieldCriterion criterion;
    criterion.set_fieldname("AssetDescription");
    criterion.mutable_value()->set_stringvalue("Pump");
    query::ContextQuery find = query::ContextQuery::forContext("Assets");
    find.andAllFields({criterion});
    // Called directly, as a real tool bar would do after the user has changed the query.
    toolBars.back().onQueryChanged(find);
    EXPECT_EQ(view->currentQuery().key(), find.key());
    ASSERT_EQ(controller.findQueryByObjectKey().size(), 1u);
    EXPECT_EQ(controller.findQueryByObjectKey()[0].second.criteria().items_size(), 1);
    // The change replaces the list, so the wait asks for both a loaded list and the new query's
    // key; the old list could satisfy the first part alone.
    ASSERT_TRUE(waitUntil([this, &find] { return view->objectList() && view->contextQueryView()->query().key() == find.key(); }));

    // Workstation mode shows the wide layout; a selector never has a tool bar.
    {
        widgets::ScopedLayoutState workstation(false, true, widgets::DeviceWidth::Wide);
        // The list is read again on each poll, since it can be null while the layout is switched.
        ASSERT_TRUE(waitUntil([this] { return view->objectList() && view->objectList()->wideLayout(); }));
    }
    // The selector below asks for filtering as well, so an unchanged count shows that being a
    // selector outranks supportsFiltering.
    const std::size_t before = toolBars.size();
    lists::ObjectListView selector(query::ContextQuery::forContext("Assets"), "Assets",
                                   {.isObjectListSelector = true, .supportsFiltering = true}, &window);
    ASSERT_TRUE(waitUntil([&selector] { return selector.objectList() != nullptr; }));
    EXPECT_EQ(toolBars.size(), before);
}

// The start's two triggers, the 20 ms timer and the first frame, load the list once, in either
// order; later refreshes (F5, a pull, a command) each run.
TEST(RefreshableObjectListTest, StartsItsLoadOnceWhicheverTriggerComesFirst)
{
    // Each trigger gets to come first once, and in both rounds the other still fires afterwards
    // and must find the load already started.
    for (const bool shownFirst : {true, false}) {
        SCOPED_TRACE(shownFirst ? "first frame first" : "timer first");
        // Created before the list, so that the list's start timer runs on this clock and fires
        // only when the test advances it.
        testing_support::FakeClock clock;
        int refreshes = 0;
        QWidget window;
        auto *list = new lists::RefreshableObjectList(
            [&refreshes]() -> QCoro::Task<void> {
                ++refreshes;
                co_return;
            },
            &window);
        list->setContent(new QLabel(QStringLiteral("rows")));
        // 50 ms is past the 20 ms timer, so in this round the timer is due before the window is
        // shown.
        if (!shownFirst)
            clock.advance(meta::Duration(50));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        testing_support::processPendingEvents();
        // In the round that shows the window first, this makes the late timer due; the count must
        // still be 1.
        clock.advance(meta::Duration(50));
        testing_support::processPendingEvents();
        EXPECT_EQ(refreshes, 1);

        // An explicit refresh is not held back by the start's guard, so the count goes from 1 to
        // 2.
        testing_support::runTask(list->refresh());
        EXPECT_EQ(refreshes, 2);
    }
}

} // namespace
