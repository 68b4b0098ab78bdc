// The load sequence of a list against the fixture server: the count probe and the page, the
// selected predefined filters and the criteria they add, the default-criteria preference of
// related lists inside an object page, the row-count question, and the shared cached page.
#include "api/network/network_status.h"
#include "lists/context_query_view.h"
#include "lists/list_page_markers.h"
#include "lists/multiple_selection_controller.h"
#include "lists/user_preferences_store.h"

#include "meta/log/console.h"
#include "meta/runtime/provider.h"
#include "meta/settings/in_memory_preference_store.h"
#include "meta/settings/preference_store.h"
#include "record_set_builder.h"
#include "support/fake_clock.h"
#include "support/fixture_session.h"
#include "support/run_task.h"
#include "wait_until.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;
using lists::ContextQueryView;
using testing_support::FixtureServer;
using testing_support::runTask;

// Each test starts with a reset server and an empty preference store in memory. The page object
// stands for the page a list sits on: what is provided on it, here the selection controller, is
// what a view made by view() reports its page to. Results are judged from both ends, by the
// requests in the server's journal and by the state of the view.
class ContextQueryViewFixtureTest : public testing::Test {
protected:
    ContextQueryViewFixtureTest()
    {
        server.reset();
        // The store is global, so the earlier one is kept and put back in the destructor. Without
        // that, later tests would use a store that is gone.
        previousPreferences = meta::setPreferencesStore(&preferences);
        meta::provide(&page, &selection);
    }
    ~ContextQueryViewFixtureTest() override { meta::setPreferencesStore(previousPreferences); }

    std::unique_ptr<ContextQueryView> view(query::ContextQuery query, lists::ContextQueryViewOptions options = {})
    {
        return std::make_unique<ContextQueryView>(std::move(query), std::move(options), &page);
    }

    QJsonArray finds() { return server.journal(QStringLiteral("ViewService/Find")); }
    static QJsonObject request(const QJsonValue &call) { return call[QStringLiteral("request")].toObject(); }
    // Tells the two kinds of Find call apart by their limit: a page asks for 3000 rows, the count
    // probe for 1. A load that goes through thus adds two calls to finds() but one here.
    int pageQueries()
    {
        int n = 0;
        for (const QJsonValue &call : finds())
            n += request(call)[QStringLiteral("Limit")].toInt() == 3000 ? 1 : 0;
        return n;
    }

    FixtureServer &server = FixtureServer::shared();
    // Declared after `server` because members are initialised in that order and the session needs
    // the server.
    testing_support::FixtureSession session{server};
    meta::InMemoryPreferenceStore preferences;
    meta::PreferenceStore *previousPreferences = nullptr;
    QObject page;
    lists::MultipleSelectionController selection;
};

// The plain load without choices or faults, against which the other tests are variations. It also
// checks what the load leaves behind for others: the query and object type in the selection
// controller, the log lines, and the filters chosen by default.
TEST_F(ContextQueryViewFixtureTest, OneLoadProbesTheCountThenAsksForThePage)
{
    // Capturing has to begin before the load, as the lines looked for below are written during it.
    meta::ConsoleCapture console;
    const auto assets = view(query::ContextQuery::forContext("Assets"));
    runTask(assets->refresh());

    const QJsonArray calls = finds();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(request(calls[0])[QStringLiteral("Limit")].toInt(), 1);
    EXPECT_EQ(request(calls[0])[QStringLiteral("PageNo")].toInt(), 1);
    EXPECT_EQ(request(calls[1])[QStringLiteral("Limit")].toInt(), 3000);
    EXPECT_EQ(request(calls[1])[QStringLiteral("PageNo")].toInt(), selection.currentPage());
    ASSERT_TRUE(selection.currentPageFindQuery());
    EXPECT_EQ(selection.currentPageFindQuery()->context(), "Assets");
    EXPECT_EQ(selection.currentPageObjectType(), miravolt_api::ObjectType_Asset);
    EXPECT_FALSE(selection.isPaginating());
    EXPECT_FALSE(assets->loadError());
    EXPECT_EQ(assets->recordDataSource()->count(), 8);
    EXPECT_TRUE(console.contains("LOADED RecordDataSource(rows = 8, columns = [ ID, __TITLE, __SUBTITLE1, AssetID, AssetDescription, BusinessID, AssetType, Department, Status, Condition ]")) << console.text();
    EXPECT_TRUE(console.contains("Current Page Find Query : ")) << "after the first frame";
    EXPECT_EQ(assets->selectedFilterNames(), (std::vector<std::string>{"Existing", "Disposed"}));
    EXPECT_EQ(assets->filteredListController()->index()->length(), 8u);
}

// The fault hits the first Find, which is the probe, and the page query after it gets through. The
// question is then asked with a count of 0, although 8 rows arrive in the end, so a failing probe
// is not taken as a failed load.
TEST_F(ContextQueryViewFixtureTest, AFailingProbeCountsNoRowsAndThePageStillLoads)
{
    server.injectFault({{"method", "ViewService/Find"}, {"kind", "status"}, {"code", "internal"}});
    std::vector<int> asked;
    const auto assets = view(query::ContextQuery::forContext("Assets"),
                             {.askRowCount = [&](QObject *, int count) -> QCoro::Task<bool> {
                                 asked.push_back(count);
                                 co_return true;
                             }});
    runTask(assets->refresh());
    EXPECT_EQ(asked, (std::vector<int>{0}));
    EXPECT_EQ(assets->recordDataSource()->count(), 8);
}

TEST_F(ContextQueryViewFixtureTest, AfterAFailedLoadANetworkChangeWithTheHostConnectedLoadsOnce)
{
    // A count of 2 makes both the probe and the page query fail. With one fault the page would
    // still load, as the test above shows.
    server.injectFault({{"method", "ViewService/Find"}, {"kind", "status"}, {"code", "internal"}, {"count", 2}});
    const auto assets = view(query::ContextQuery::forContext("Assets"));
    runTask(assets->refresh());
    ASSERT_TRUE(assets->loadError());
    EXPECT_TRUE(assets->recordDataSource()->notLoaded());

    // Taken as a base so that the check counts what the network change adds, whether or not the
    // failed query is in the journal.
    const int before = pageQueries();
    Q_EMIT api::networkStatus().changed();
    ASSERT_TRUE(lists_testing::waitUntil([&assets] { return assets->recordDataSource()->loaded(); }));
    EXPECT_EQ(pageQueries(), before + 1);
    EXPECT_FALSE(assets->loadError());
    EXPECT_EQ(assets->recordDataSource()->count(), 8);

    // Loaded: a further change loads nothing.
    Q_EMIT api::networkStatus().changed();
    testing_support::processPendingEvents();
    EXPECT_EQ(pageQueries(), before + 1);
}

// The answer false stops the load between the probe and the page query. The source stays not
// loaded, which is different from a list loaded with no rows.
TEST_F(ContextQueryViewFixtureTest, NoToTheRowCountQuestionSendsNoPageQuery)
{
    std::vector<int> asked;
    const auto assets = view(query::ContextQuery::forContext("Assets"),
                             {.askRowCount = [&](QObject *, int count) -> QCoro::Task<bool> {
                                 asked.push_back(count);
                                 co_return false;
                             }});
    runTask(assets->refresh());
    EXPECT_EQ(asked, (std::vector<int>{8}));
    EXPECT_EQ(pageQueries(), 0);
    EXPECT_TRUE(assets->recordDataSource()->notLoaded());
}

TEST_F(ContextQueryViewFixtureTest, ChoosingPredefinedFiltersReloadsWithTheirCriteria)
{
    const auto assets = view(query::ContextQuery::forContext("Assets"));
    runTask(assets->refresh());
    // "Existing" and "Disposed" are the filters selected on arrival. Choosing both again needs no
    // criteria of its own and keeps the server's defaults. "Existing" alone turns the defaults off
    // and sends one criterion. Choosing nothing also turns them off but sends none, so the list is
    // unfiltered.
    const struct {
        std::vector<std::string> names;
        bool withoutDefaults;
        int items;
    } cases[] = {
        {{"Existing"}, true, 1},
        {{"Existing", "Disposed"}, false, 0},
        {{}, true, 0},
    };
    for (const auto &c : cases) {
        // Empties the journal so that the page query waited for below belongs to this case and not
        // to the one before.
        server.control("DELETE", QStringLiteral("journal"));
        assets->filteredListController()->model()->onSelectionChanged(c.names);
        testing_support::processPendingEvents();
        // The change of selection starts a load that nobody awaits. The loop lets it get as far as
        // its page query, and gives up after 200 rounds so that a missing reload cannot hang the
        // test.
        for (int i = 0; i < 200 && pageQueries() == 0; ++i)
            testing_support::processPendingEvents();
        runTask(assets->load(true)); // the same selection once more, awaited
        const QJsonObject page = request(finds().last());
        EXPECT_EQ(page[QStringLiteral("WithoutDefaultCriteria")].toBool(), c.withoutDefaults) << c.names.size();
        EXPECT_EQ(page[QStringLiteral("Criteria")][QStringLiteral("Items")].toArray().size(), c.items) << c.names.size();
        EXPECT_EQ(assets->selectedFilterNames(), c.names);
    }
}

// Checks the building of queries without the server. A query by filter keeps its ID and its own
// criterion, while the one for a map view comes out with its ID and no criteria.
TEST_F(ContextQueryViewFixtureTest, BuiltQueriesOfFiltersAndMapViews)
{
    const auto set = lists_testing::RecordSetBuilder().filter("Open", true).filter("Completed", false).build();
    const auto source = lists::RecordDataSource::create(set);
    miravolt_api::Criteria criteria;
    criteria.add_items()->mutable_fields();
    const query::ContextQuery filter(query::ContextQuery::Parts{.filterID = 7, .criteria = criteria});
    const query::ContextQuery built = ContextQueryView::buildQuery(filter, *source, std::nullopt, true);
    EXPECT_EQ(built.filterID(), 7);
    EXPECT_EQ(built.criteria().items_size(), 1);
    EXPECT_FALSE(built.withoutDefaultCriteria()) << "the query's own flag before any selection";

    const query::ContextQuery map(query::ContextQuery::Parts{.mapViewID = 3, .criteria = criteria});
    const query::ContextQuery mapBuilt = ContextQueryView::buildQuery(map, *source, std::nullopt, false);
    EXPECT_EQ(mapBuilt.mapViewID(), 3);
    EXPECT_EQ(mapBuilt.criteria().items_size(), 0);

    // No value and an empty list are two different answers. With both filters chosen there is no
    // value, and with none chosen there is a list of no criteria. "Completed" alone gives a list
    // of one.
    EXPECT_FALSE(ContextQueryView::nonDefaultCriteria(set, {"Open", "Completed"}));
    EXPECT_EQ(ContextQueryView::nonDefaultCriteria(set, {"Completed"})->size(), 1u);
    EXPECT_TRUE(ContextQueryView::nonDefaultCriteria(set, {})->empty());
}

// The same related list is loaded twice, first on a page below an object page and then on its own.
// In the first case the stored preference decides, in the second the query's flag does and
// replaces what was stored.
TEST_F(ContextQueryViewFixtureTest, RelatedListsInsideAnObjectPageFollowTheirGroupsPreference)
{
    lists::ObjectPageMarker marker;
    QObject objectPage;
    meta::provide(&objectPage, &marker);
    // Puts the page below the object page, so that the marker provided there is found by going up
    // through the parents.
    page.setParent(&objectPage);
    runTask(preferences.write("ShowCompletedDefects", nlohmann::ordered_json(true)));

    const auto defects = view(query::ContextQuery::forContext(
        "DefectsRelatedToAsset", {.parameterObjectKey = lists_testing::objectKey(miravolt_api::ObjectType_Asset, 4)}));
    runTask(defects->refresh());
    EXPECT_TRUE(request(finds().last())[QStringLiteral("WithoutDefaultCriteria")].toBool());
    EXPECT_EQ(defects->selectedFilterNames(), std::vector<std::string>());
    EXPECT_EQ(defects->recordDataSource()->count(), 1);
    EXPECT_EQ(runTask(preferences.read("ShowCompletedDefects")), nlohmann::ordered_json(true));
    // Also needed for the clean-up: a QObject deletes its children, and `page` is a member of the
    // fixture. Left as a child, it would be deleted when objectPage goes out of scope and then
    // destroyed again.
    page.setParent(nullptr);

    // Outside an object page the query's own flag holds, and is written back.
    const auto outside = view(query::ContextQuery::forContext(
        "DefectsRelatedToAsset", {.parameterObjectKey = lists_testing::objectKey(miravolt_api::ObjectType_Asset, 4),
                                  .valueKey = "outside"}));
    runTask(outside->refresh());
    EXPECT_FALSE(request(finds().last())[QStringLiteral("WithoutDefaultCriteria")].toBool());
    EXPECT_EQ(runTask(preferences.read("ShowCompletedDefects")), nlohmann::ordered_json(false));
}

TEST_F(ContextQueryViewFixtureTest, ALoadOvertakenByANewerOneIsDropped)
{
    // The delay falls on the first Find, the probe of the older load, so that one must be started
    // before the newer. The newer load has finished long before the 800 milliseconds are over.
    server.injectFault({{"method", "ViewService/Find"}, {"kind", "delay"}, {"delayMs", 800}});
    const auto assets = view(query::ContextQuery::forContext("Assets"));
    auto older = testing_support::startTask(assets->load(false));
    runTask(assets->load(true));
    EXPECT_EQ(assets->recordDataSource()->count(), 8);
    const auto newer = assets->recordDataSource();
    // Waits well beyond the delay for the older load to end. Checking earlier would prove nothing,
    // as it could still replace the rows afterwards.
    lists_testing::waitUntil([&] { return older.isDone(); }, 5000);
    ASSERT_TRUE(older.isDone());
    EXPECT_EQ(pageQueries(), 1) << "the older load stops after its slow probe";
    // Compares the source itself and not its row count, since both loads would give the same 8
    // rows.
    EXPECT_EQ(assets->recordDataSource(), newer);
}

// The number of page queries tells whether a page was shared. It stays at 1 for the first refresh
// of the second view, becomes 2 when that view refreshes again, and 3 for a new view once the page
// is too old.
TEST_F(ContextQueryViewFixtureTest, ViewsOfOneQueryShareTheirPageUntilForcedOrOld)
{
    testing_support::FakeClock clock;
    const auto first = view(query::ContextQuery::forContext("Assets"));
    const auto second = view(query::ContextQuery::forContext("Assets"));
    runTask(first->refresh());
    runTask(second->refresh());
    EXPECT_EQ(pageQueries(), 1);
    EXPECT_EQ(second->recordDataSource()->count(), 8);

    runTask(second->refresh()); // later refreshes are forced
    EXPECT_EQ(pageQueries(), 2);

    // The fake clock moves 601 seconds on, so the page's age can be tested without waiting. The
    // third view is new and not forced, so its query is due to that age alone.
    clock.advance(601s);
    const auto third = view(query::ContextQuery::forContext("Assets"));
    runTask(third->refresh());
    EXPECT_EQ(pageQueries(), 3);
}

} // namespace
