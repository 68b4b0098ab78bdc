// The hierarchy browser's state against the fixture server, whose trees answer by branch: a
// picker opened on a deep node asks for its branch (with siblings in the wide layout) and shows
// only the path to it, a picker without a key and without root focus loads the root's branch,
// a node the server does not know is neither focused nor shown nor asked for again, a long
// press loads a branch without opening it, a failing load is reported once, a browser
// closed while its branch loads is told nothing when the load ends, and a browser whose load
// the session's clear made stale shows the tree once the load begun after the clear ends, or,
// when none was begun, asks for the tree again itself.
#include "explorers/hierarchy_browser_state.h"
#include "explorers/hierarchy_store.h"

#include "api/session/session_dependencies.h"
#include "api/signin/session_actions.h"
#include "meta/keys/object_key.h"
#include "record/hierarchy_actions.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/run_task.h"

#include "hierarchy_browser_test_support.h"
#include "hierarchy_builders.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace hierarchy_browser_fixture_tests {

using explorers::HierarchyBrowserOptions;
using explorers::HierarchyBrowserState;
using explorers::HierarchyListItemData;
using hierarchy_browser_testing::BrowserRecorder;
using hierarchy_browser_testing::rowsText;
using hierarchy_testing::idKey;
using miravolt_api::ObjectKey;
using namespace miravolt_api;

class HierarchyBrowserFixtureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.reset();
        server.control("DELETE", QStringLiteral("journal"));
        // Every tree answers by branch.
        server.updateSettings({{"wholeHierarchyLimit", 0}});
    }
    void TearDown() override { api::SessionDependencies::install({}); }

    std::vector<QJsonObject> requests() { return hierarchy_browser_testing::hierarchyRequests(server); }
    std::unique_ptr<HierarchyBrowserState> open(HierarchyBrowserOptions options)
    {
        options.onFocusChanged = [this](const ObjectKey &key) { focused.push_back(meta::objectKeyString(key)); };
        auto state = std::make_unique<HierarchyBrowserState>(std::move(options));
        state->setContext(&context);
        state->start();
        settle(*state);
        return state;
    }
    // Until no load of the tree runs.
    void settle(const HierarchyBrowserState &state)
    {
        testing_support::processPendingEvents();
        testing_support::waitFor([&] { return !state.isLoading(); });
        testing_support::processPendingEvents();
    }
    static HierarchyBrowserOptions assets(ObjectKey selected, bool wide)
    {
        return {.selectedItem = std::move(selected),
                .hierarchyKey = idKey(ObjectType_Asset, 0),
                .isWide = wide,
                .isPicker = true};
    }
    static HierarchyListItemData item(const HierarchyBrowserState &state, const std::string &name)
    {
        for (const explorers::HierarchyBrowserRow &row : state.rows())
            if (row.item.header && row.item.header->objectname() == name)
                return row.item;
        ADD_FAILURE() << "no row " << name << " in " << rowsText(state);
        return {};
    }

    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
    testing_support::FixtureSession session{server};
    // The root is captioned with the organisation's name.
    testing_support::ScopedSession profiled{testing_support::withServicesProfile(
        session.store().model(), session.store().model().apiSession()->fields())};
    explorers::ScopedHierarchyStore hierarchies;
    BrowserRecorder recorder;
    explorers::ScopedHierarchyBrowserDependencies dependencies{recorder.dependencies()};
    std::vector<std::string> focused;
    QObject context;
};

TEST_F(HierarchyBrowserFixtureTest, APickerOnADeepNodeLoadsItsBranchAndShowsOnlyThePathToIt)
{
    auto picker = open(assets(idKey(ObjectType_Asset, 3), true));
    std::vector<QJsonObject> sent = requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["ObjectKey"].toObject()["int32Value"].toInt(), 3);
    EXPECT_TRUE(sent[0]["IncludeChildren"].toBool());
    EXPECT_TRUE(sent[0]["IncludeAncestors"].toBool());
    EXPECT_TRUE(sent[0]["IncludeSiblings"].toBool()) << "the wide layout asks for siblings";
    EXPECT_EQ(sent[0]["Context"].toString(), "Assets");
    EXPECT_EQ(rowsText(*picker), "<Harbourside+,<Harbourside Water Treatment Plant+,<Pump Station North+,Inlet Pump 1*,"
                                 "Inlet Pump 2,Outlet Valve A")
        << "the node, its siblings and its ancestors came; nothing else is open";
    EXPECT_EQ(focused, std::vector<std::string>{meta::objectKeyString(idKey(ObjectType_Asset, 3))})
        << "onFocusChanged after the load";
    EXPECT_TRUE(recorder.take().empty());
    picker.reset();

    // The narrow layout asks without siblings, and shows the focused node's branch.
    testing_support::runTask(record::clearHierarchy.dispatch(idKey(ObjectType_Asset, 0)).wait());
    server.control("DELETE", QStringLiteral("journal"));
    auto narrow = open(assets(idKey(ObjectType_Asset, 2), false));
    sent = requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_FALSE(sent[0]["IncludeSiblings"].toBool(false));
    EXPECT_EQ(rowsText(*narrow), "<Harbourside+,<Harbourside Water Treatment Plant+,Pump Station North*,Inlet Pump 1,"
                                 "Inlet Pump 2,Outlet Valve A")
        << "the branch of the node: its ancestors, then it and its children";
}

TEST_F(HierarchyBrowserFixtureTest, WithoutAKeyAndWithoutRootFocusThePickerLoadsTheRootBranch)
{
    HierarchyBrowserOptions options = assets({}, true);
    options.setRootFocus = false;
    auto picker = open(options);
    const std::vector<QJsonObject> sent = requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["ObjectKey"].toObject()["int32Value"].toInt(0), 0);
    ASSERT_TRUE(picker->listView());
    EXPECT_EQ(picker->listView()->focus().objectkey().objecttype(), ObjectType_None) << "nothing has the focus";
    EXPECT_TRUE(hierarchies.store().getNodeByKey(idKey(ObjectType_Asset, 7))) << "the root's children came";
    EXPECT_EQ(rowsText(*picker).find('*'), std::string::npos) << rowsText(*picker);
}

TEST_F(HierarchyBrowserFixtureTest, ANodeTheServerDoesNotKnowIsNeitherFocusedNorShownNorAskedForAgain)
{
    auto picker = open(assets(idKey(ObjectType_Asset, 999), true));
    EXPECT_EQ(requests().size(), 1u);
    EXPECT_FALSE(picker->listView()) << "the tree goes to a list view only when it holds the node";
    EXPECT_EQ(rowsText(*picker), "no children");
    EXPECT_TRUE(recorder.take().empty()) << "no error: the node just is not there";

    // The focus stream brings the key again (as the browser's own onFocusChanged does).
    picker->followFocusKey(idKey(ObjectType_Asset, 999));
    settle(*picker);
    EXPECT_EQ(requests().size(), 1u) << "not asked for again";
}

TEST_F(HierarchyBrowserFixtureTest, ALongPressLoadsTheBranchWithoutOpeningIt)
{
    auto browser = open({.selectedItem = idKey(ObjectType_Asset, 1), .hierarchyKey = idKey(ObjectType_Asset, 0), .isWide = true});
    EXPECT_EQ(rowsText(*browser), "<Harbourside+,<Depot,Harbourside Water Treatment Plant*");
    server.control("DELETE", QStringLiteral("journal"));

    browser->longPress(item(*browser, "Depot"));
    settle(*browser);
    const std::vector<QJsonObject> sent = requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["ObjectKey"].toObject()["int32Value"].toInt(), 7);
    EXPECT_TRUE(hierarchies.store().getNodeByKey(idKey(ObjectType_Asset, 8))) << "the workshop came";
    EXPECT_EQ(rowsText(*browser), "<Harbourside+,Depot*,Harbourside Water Treatment Plant") << "focused, still closed";
    EXPECT_TRUE(recorder.take().empty()) << "a long press opens nothing";
}

TEST_F(HierarchyBrowserFixtureTest, AFailingLoadIsReportedOnceAndTheNextLoadWorks)
{
    server.injectFault({{"method", "ViewService/ListHierarchyNodes"}, {"kind", "status"}, {"code", "internal"}});
    auto browser = open({.hierarchyKey = idKey(ObjectType_Asset, 0), .isWide = true});
    std::vector<std::string> calls = recorder.take();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].rfind("error ", 0), 0u) << calls[0];

    // The store tells of another tree: the cached failure is not reported again.
    const ObjectKey types = idKey(ObjectType_AssetType, 0);
    testing_support::runTask(hierarchies.store().loadByKey(record::HierarchyStoreKey::fromObjectKey(types), types, types));
    testing_support::runTask(record::clearHierarchy.dispatch(types).wait());
    EXPECT_TRUE(recorder.take().empty());

    // A refresh loads the tree.
    testing_support::runTask(browser->refresh());
    settle(*browser);
    EXPECT_TRUE(recorder.take().empty());
    EXPECT_TRUE(hierarchies.store().getNodeByKey(idKey(ObjectType_Asset, 7)));
}

TEST_F(HierarchyBrowserFixtureTest, ABrowserClosedWhileItsBranchLoadsIsToldNothingWhenTheLoadEnds)
{
    server.injectFault({{"method", "ViewService/ListHierarchyNodes"}, {"kind", "delay"}, {"delayMs", 400}});
    HierarchyBrowserOptions options = assets(idKey(ObjectType_Asset, 3), true);
    options.onFocusChanged = [this](const ObjectKey &key) { focused.push_back(meta::objectKeyString(key)); };
    auto browser = std::make_unique<HierarchyBrowserState>(std::move(options));
    browser->start();
    testing_support::waitFor([&] { return requests().size() == 1; });
    const record::HierarchyStoreKey key = browser->storeKey();
    browser.reset();
    testing_support::waitFor([&] { return !hierarchies.store().isLoadingHierarchyByKey(key); });
    testing_support::processPendingEvents();
    EXPECT_TRUE(focused.empty()) << "the closed browser's owner is not told of the focus";
    EXPECT_TRUE(hierarchies.store().getNodeByKey(idKey(ObjectType_Asset, 3))) << "the branch still reached the store";
}

TEST_F(HierarchyBrowserFixtureTest, ABrowserWhoseLoadTheClearMadeStaleShowsTheTreeOfTheLoadBegunAfterIt)
{
    // The browser's own load ends first, while the one begun after the clear still runs.
    server.injectFault({{"method", "ViewService/ListHierarchyNodes"}, {"kind", "delay"}, {"delayMs", 200}});
    server.injectFault({{"method", "ViewService/ListHierarchyNodes"}, {"kind", "delay"}, {"delayMs", 600}});
    HierarchyBrowserOptions options = assets({}, true);
    auto browser = std::make_unique<HierarchyBrowserState>(std::move(options));
    browser->start();
    testing_support::waitFor([&] { return requests().size() == 1; });
    testing_support::runTask(api::clearHierarchies.dispatch().wait());
    testing_support::runTask(hierarchies.store().loadHierarchyNode(
        {.objectKey = idKey(ObjectType_Asset, 0), .nodeKey = idKey(ObjectType_Asset, 0), .includeSiblings = true}));
    testing_support::processPendingEvents();
    ASSERT_EQ(requests().size(), 2u);
    ASSERT_TRUE(browser->listView()) << "the tree is shown once the last load ends: " << rowsText(*browser);
    EXPECT_EQ(rowsText(*browser), "Harbourside*") << "the root has the focus";
}

TEST_F(HierarchyBrowserFixtureTest, ABrowserWhoseOnlyLoadAClearDroppedAsksForTheTreeAgain)
{
    // The clear runs while the browser's first load is still out; nobody else loads the tree.
    server.injectFault({{"method", "ViewService/ListHierarchyNodes"}, {"kind", "delay"}, {"delayMs", 500}});
    HierarchyBrowserOptions options = assets({}, true);
    options.onFocusChanged = [this](const ObjectKey &key) { focused.push_back(meta::objectKeyString(key)); };
    auto browser = std::make_unique<HierarchyBrowserState>(std::move(options));
    browser->start();
    testing_support::waitFor([&] { return requests().size() == 1; });
    testing_support::runTask(record::clearHierarchy.dispatch(idKey(ObjectType_Asset, 0)).wait());
    // Both loads have told the browser (the dropped one too, so none still runs at the end).
    testing_support::waitFor([&] { return focused.size() == 2 && !browser->isLoading(); });
    testing_support::processPendingEvents();
    EXPECT_EQ(requests().size(), 2u) << "the dropped answer is asked for once more";
    ASSERT_TRUE(browser->listView()) << rowsText(*browser);
    EXPECT_EQ(rowsText(*browser), "Harbourside*") << "the root has the focus, not a lasting \"Loading ...\"";
}

} // namespace hierarchy_browser_fixture_tests
