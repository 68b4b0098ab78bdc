// The rules of the view manager, the view list and the view and query trees.
#include "api/session/session_dependencies.h"
#include "meta/future/clear_session_cache.h"
#include "meta/keys/object_key.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"
#include "query/global_view_context.h"
#include "query/view_manager_dependencies.h"
#include "query/view_manager_rules.h"

#include "query_session.h"
#include "support/fake_preference_store.h"
#include "support/fixture_server.h"
#include "support/run_task.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testing_support::runTask;

// Takes the setting's factory so that one helper serves every boolean setting used here. It waits
// for the dispatch, so the next statement already sees the new value.
void set(meta::SettingPtr<bool> (*factory)(), bool on)
{
    runTask(meta::setSetting.dispatch(meta::ISettingPtr(factory()->update(on))).wait());
}

// Keeps the tile order, so comparing with an expected list also fixes the order in which tiles are
// offered.
std::vector<std::string> titles(const std::vector<query::ViewTypeTile> &tiles)
{
    std::vector<std::string> out;
    for (const query::ViewTypeTile &tile : tiles)
        out.push_back(tile.title.toStdString());
    return out;
}

miravolt_api::ObjectKey filterKey(const std::string &path)
{
    return meta::objectKeyFor(miravolt_api::ObjectType_Filter, {.stringValue = path});
}

// These rules run without a server connection. The view context and both sets of hooks are global,
// so they are put back after each test; otherwise a chosen tile or a hook that refers to a
// finished test's locals would leak into the next one.
class ViewManagerRulesTest : public ::testing::Test {
protected:
    void SetUp() override { query::resetGlobalViewContext(); }
    void TearDown() override
    {
        query::resetGlobalViewContext();
        query::ViewManagerDependencies::install({});
        api::SessionDependencies::install({});
    }

    testing_support::FakePreferenceStore preferences;
    // Declared after the preferences it refers to, so it is destroyed before them. Swapping the
    // two members would leave it with a dangling reference.
    meta::ScopedSettingsStore settings{preferences};
    query_testing::ConnectedSession session;
};

TEST_F(ViewManagerRulesTest, ViewTypeTilesFollowSettingsSessionAndVersion)
{
    struct Case {
        const char *what;
        bool requestMode;
        bool inspections;
        std::string permission;
        std::string version;
        std::vector<std::string> tiles;
    };
    // The second row combines three causes: no request permission removes Requests, the
    // inspections setting removes Asset Inspections, and the old version goes with a list that
    // lacks Map Views. In request mode the asset, action, defect and map tiles go, and inspections
    // still depend on their own setting.
    const std::vector<Case> cases{
        {"everything", false, true, "Edit", "4.4.3",
         {"Assets", "Actions", "Requests", "Defects", "Asset Inspections", "Map Views"}},
        {"no request rights, old server", false, false, "No Access", "4.0.1", {"Assets", "Actions", "Defects"}},
        {"request mode", true, true, "Edit", "4.4.3", {"Requests", "Asset Inspections"}},
        {"request mode without inspections", true, false, "Edit", "4.4.3", {"Requests"}},
    };
    // Each row sets both settings and the session anew, so no row depends on what the one before
    // it left behind.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        set(meta::enableRequestMode, c.requestMode);
        set(meta::enableAssetInspections, c.inspections);
        session.connectOffline({.apiVersion = c.version, .requestPermission = c.permission});
        EXPECT_EQ(titles(query::availableViewTypeTiles()), c.tiles);
    }
    set(meta::enableRequestMode, true);
    // No tile has been chosen here, so the context comes from request mode itself.
    EXPECT_EQ(query::currentViewContext(), "Requests");
    set(meta::enableRequestMode, false);
}

TEST_F(ViewManagerRulesTest, ChoosingATileSetsTheContextAndTheHeaderFindsIt)
{
    // With features in development on, Asset Types is the second tile, which is why the test can
    // pick it by index 1.
    session.connectOffline({.featuresInDevelopment = true});
    const std::vector<query::ViewTypeTile> tiles = query::availableViewTypeTiles();
    EXPECT_EQ(tiles[1].title, QStringLiteral("Asset Types"));
    // Choosing a tile stores its object type in the global context. The header goes the other way:
    // it turns the current context back into a name and looks for the tile that matches it.
    query::chooseViewTypeTile(tiles[1]);
    EXPECT_EQ(query::GlobalViewContext::current().value(), miravolt_api::ObjectType_AssetType);
    EXPECT_EQ(query::currentViewTypeTile(tiles, query::currentViewContext())->title, QStringLiteral("Asset Types"));
    // An object type that has no tile gives no current tile, rather than falling back to the first
    // one, so callers must handle the empty result.
    query::setViewContextObjectType(miravolt_api::ObjectType_CyclicAction);
    EXPECT_FALSE(query::currentViewTypeTile(tiles, query::currentViewContext()));
}

TEST_F(ViewManagerRulesTest, NewViewOnlyFromApi434OnlineAndNotForMapViews)
{
    // The hook captures this flag by reference, so changing it later switches the session to
    // offline without installing the hook again.
    bool offline = false;
    api::SessionDependencies::install({.offlineModeActive = [&] { return offline; }});
    // 4.3.3 and 4.3.4 sit on either side of the limit, so an off-by-one in the version comparison
    // shows up here.
    session.connectOffline({.apiVersion = "4.3.3"});
    EXPECT_FALSE(query::showNewViewButton("Assets"));
    session.connectOffline({.apiVersion = "4.3.4"});
    EXPECT_TRUE(query::showNewViewButton("Assets"));
    EXPECT_FALSE(query::showNewViewButton("MapViews"));
    offline = true;
    EXPECT_FALSE(query::showNewViewButton("Assets"));

    std::vector<query::FilterBuilderRoute> routes;
    query::ViewManagerDependencies::install(
        {.showFilterBuilderPage = [&](const query::FilterBuilderRoute &route) { routes.push_back(route); }});
    query::newView("Assets");
    ASSERT_EQ(routes.size(), 1u);
    EXPECT_EQ(routes[0].context, "Assets");
    // The or-chain is false only if all four optionals are empty: a new view opens the builder
    // with a context and nothing else, whereas an edit would also carry an id.
    EXPECT_FALSE(routes[0].owner || routes[0].filterId || routes[0].objectKey || routes[0].filterType);
}

TEST_F(ViewManagerRulesTest, ViewListTextsAndQueries)
{
    EXPECT_EQ(query::emptyViewListText("Assets"), QStringLiteral("No views for Assets"));
    // The context is put into Pascal case for the text, which drops the space from "Asset
    // Inspections". A name that is already in that form, such as "MapViews", comes back unchanged.
    EXPECT_EQ(query::emptyViewListText("Asset Inspections"), QStringLiteral("No views for AssetInspections"));
    EXPECT_EQ(query::pascalCase("MapViews"), "MapViews");
    // The filter box appears from 12 views on; 11 is the last count without it.
    EXPECT_FALSE(query::viewListHasFilterBox(11));
    EXPECT_TRUE(query::viewListHasFilterBox(12));

    miravolt_api::Filter mapView;
    mapView.set_mapviewid(7);
    miravolt_api::Filter filter;
    filter.set_filterid(12);
    // Queries are compared by key. A filter with a map view id is queried by that id, one with a
    // filter id by the filter id, and both leave out the default criteria.
    EXPECT_EQ(query::queryForView(mapView).key(), query::ContextQuery({.mapViewID = 7, .withoutDefaultCriteria = true}).key());
    EXPECT_EQ(query::queryForView(filter).key(), query::ContextQuery({.filterID = 12, .withoutDefaultCriteria = true}).key());

    miravolt_api::ListFiltersQuery given;
    // The mobile flag is the opposite of the show-all setting and is put on a copy. The last check
    // on the given query guards that: if the caller's message were changed, a query reused after
    // the setting changes would carry a stale flag.
    given.set_context("Assets");
    set(meta::showAllUserViews, false);
    EXPECT_TRUE(query::sentListFiltersQuery(given).formobile());
    set(meta::showAllUserViews, true);
    EXPECT_FALSE(query::sentListFiltersQuery(given).formobile());
    EXPECT_FALSE(given.has_formobile());
}

TEST_F(ViewManagerRulesTest, TreeEnableRules)
{
    // Shown and enabled are separate answers, so a row can expect a button that is hidden yet
    // enabled ("0/1") or visible but greyed out ("1/0").
    struct Case {
        const char *what;
        bool admin;
        bool system;
        std::string path;
        miravolt_api::ObjectType panel;
        // "label:shown/enabled" per button.
        std::vector<std::string> buttons;
    };
    // Compare the rows pairwise. For a non-administrator, a system view hides Edit, Delete and
    // Copy, while the user's own view shows them. For an administrator, a folder leaves just New
    // and the new tab enabled, whereas a view under another owner enables everything except New.
    // The query panel has Assign where the view panel has Move. The owner part is written in both
    // upper and lower case.
    const std::vector<Case> cases{
        {"a non-administrator on a system view", false, true, "/Assets/12", miravolt_api::ObjectType_Filter,
         {"New:1/1", "Edit:0/1", "Delete:0/1", "Copy:0/1", "Move:0/1", "Open in new tab:1/1"}},
        {"a non-administrator's query folder", false, true, "/Assets", miravolt_api::ObjectType_Query,
         {"New:1/1", "Edit:1/0", "Delete:1/0", "Copy:0/0", "Assign:0/0", "Open in new tab:1/1"}},
        {"a non-administrator's own view", false, false, "/Assets/12", miravolt_api::ObjectType_Filter,
         {"New:1/1", "Edit:1/1", "Delete:1/1", "Copy:1/1", "Move:0/1", "Open in new tab:1/1"}},
        {"an administrator on an owner's folder", true, false, "/Assets/{OWNER:Jane}", miravolt_api::ObjectType_Filter,
         {"New:1/1", "Edit:1/0", "Delete:1/0", "Copy:1/0", "Move:1/0", "Open in new tab:1/1"}},
        {"an administrator on another user's view", true, false, "/Assets/{owner:Jane}/12",
         miravolt_api::ObjectType_Filter,
         {"New:1/0", "Edit:1/1", "Delete:1/1", "Copy:1/1", "Move:1/1", "Open in new tab:1/1"}},
        {"an administrator on the own views", true, false, "/Assets/My Views", miravolt_api::ObjectType_Filter,
         {"New:1/1", "Edit:1/0", "Delete:1/0", "Copy:1/0", "Move:1/0", "Open in new tab:1/1"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        session.connectOffline({.isAdmin = c.admin});
        // Installed anew for each row, since the lambda refers to the row's own data. It answers
        // with the same system flag for whatever key is asked, so the rules can be tested without
        // a loaded hierarchy.
        query::ViewManagerDependencies::install({.hierarchyNode = [&](const miravolt_api::ObjectKey &) {
            miravolt_api::ObjectHeader node;
            node.set_issystem(c.system);
            return std::optional(node);
        }});
        std::vector<std::string> buttons;
        for (const query::TreeActionButton &b :
             query::treeActionButtons(c.panel, meta::objectKeyFor(c.panel, {.stringValue = c.path})))
            buttons.push_back(b.label.toStdString() + ":" + (b.shown ? "1" : "0") + "/" + (b.enabled ? "1" : "0"));
        EXPECT_EQ(buttons, c.buttons);
    }
    // Works on the text of a whole key, not on a bare path. Without an owner part it returns an
    // empty string.
    EXPECT_EQ(query::extractOwnerValue("Filter(/Assets/{OWNER:Jane})"), "Jane");
    EXPECT_EQ(query::extractOwnerValue("Filter(/Assets/12)"), "");
    // The folder name must match the panel: "My Views" counts as the user's own node in the view
    // panel, "MyQueries" does not.
    EXPECT_TRUE(query::isMyNode(filterKey("/Assets/My Views"), miravolt_api::ObjectType_Filter));
    EXPECT_FALSE(query::isMyNode(filterKey("/Assets/MyQueries"), miravolt_api::ObjectType_Filter));
}

// Unlike the rules fixture above, this one talks to the fixture server. The cache is cleared in
// the set-up because a list kept from an earlier test would be served without a request, and the
// journal counts would be wrong.
class ViewListFixtureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.reset();
        session.connect(server.baseUrl().toString(), server.apiToken());
        runTask(meta::clearSessionCache.dispatch().wait());
        set(meta::showAllUserViews, false);
    }
    void TearDown() override
    {
        api::SessionDependencies::install({});
        query::ViewManagerDependencies::install({});
    }

    testing_support::FakePreferenceStore preferences;
    meta::ScopedSettingsStore settings{preferences};
    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
    query_testing::ConnectedSession session;
};

TEST_F(ViewListFixtureTest, LoadsTheMobileViewsOnceAndOfflineFromTheStore)
{
    miravolt_api::ListFiltersQuery given;
    given.set_context("Assets");
    const auto value = query::viewListValue(query::sentListFiltersQuery(given));
    // The key names just the context, not the mobile flag, so a list loaded under one value of the
    // show-all setting shares its cache entry with the other until the cache is cleared or the
    // entry expires.
    EXPECT_EQ(value.key(), "ViewList(Assets)");
    EXPECT_EQ(value.maxAge(), std::chrono::hours(1));
    EXPECT_EQ(value.persistValue(), meta::PersistValue::InMemory);
    server.control("DELETE", QStringLiteral("journal"));
    const auto state = runTask(value.stateWithValue());
    ASSERT_TRUE(state->value());
    ASSERT_EQ(state->value()->size(), 1u);
    EXPECT_EQ((*state->value())[0].filtername(), "Pumps in poor condition");
    // The second read falls within the one-hour age and is answered from memory, which is why the
    // journal still holds a single call.
    runTask(value.stateWithValue());
    const QJsonArray calls = server.journal(QStringLiteral("ViewService/ListFilters"));
    ASSERT_EQ(calls.size(), 1);
    // Checks the flag in the request that reached the server, not just in the query object built
    // on the client.
    EXPECT_TRUE(calls[0].toObject()[QStringLiteral("request")].toObject()[QStringLiteral("ForMobile")].toBool());

    api::SessionDependencies::install({.offlineModeActive = [] { return true; }});
    query::ViewManagerDependencies::install({.fetchViewFilterList = [](miravolt_api::ListFiltersQuery query)
                                                 -> QCoro::Task<meta::Result<std::vector<miravolt_api::Filter>>> {
        miravolt_api::Filter stored;
        stored.set_filterid(99);
        stored.set_context(query.context());
        co_return meta::Result<std::vector<miravolt_api::Filter>>::success({stored});
    }});
    // Another context means another key. With "Assets" again, the list cached above could answer
    // and the offline path would not be exercised.
    given.set_context("Actions");
    const auto offline = runTask(query::viewListValue(query::sentListFiltersQuery(given)).stateWithValue());
    ASSERT_TRUE(offline->value());
    EXPECT_EQ((*offline->value())[0].filterid(), 99);
    // The count is still 1 from the online part, so the offline load sent nothing to the server.
    EXPECT_EQ(server.journal(QStringLiteral("ViewService/ListFilters")).size(), 1);
}

} // namespace
