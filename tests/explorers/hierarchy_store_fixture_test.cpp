// The hierarchy store against the fixture server: the branch requests it sends, an empty root
// or child answer, the root caption of code-list hierarchies, overlapping loads of one tree,
// refreshes and their listeners, and the offline copy of a real SQLite file.
#include "explorers/hierarchy_store.h"

#include "api/session/session_dependencies.h"
#include "meta/keys/object_key.h"
#include "record/hierarchy_actions.h"
#include "record/state_readers.h"
#include "store/record_store.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/run_task.h"
#include "support/temp_app_data.h"

#include "hierarchy_browser_test_support.h"
#include "hierarchy_builders.h"

#include "miravolt_software/api_v4/asset_type.pb.h"
#include "miravolt_software/api_v4/offline_data.pb.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <optional>

namespace hierarchy_store_fixture_tests {

using explorers::HierarchyStore;
using explorers::LoadByKeyOptions;
using hierarchy_testing::describe;
using hierarchy_testing::idKey;
using hierarchy_testing::pathKey;
using miravolt_api::ObjectKey;
using record::Hierarchy;
using record::HierarchyStoreKey;
using testing_support::runTask;

// Goes through fromObjectKey so the tests address a tree by the same store key as the product
// code. Different object keys can give one store key: unit 7 and unit 0 both name the organisation
// unit tree.
HierarchyStoreKey storeKeyOf(const ObjectKey &key)
{
    return HierarchyStoreKey::fromObjectKey(key);
}

// Each test gets its own fixture object, so the hierarchy store starts empty every time, while the
// server is one shared instance whose settings and journal outlive a test. Whatever a test changes
// on the server has to be undone in SetUp.
class HierarchyStoreFixtureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Drops settings such as emptyHierarchies left by an earlier test. The journal is emptied
        // after it, so a test can count requests from zero.
        server.reset();
        server.control("DELETE", QStringLiteral("journal"));
    }
    // Puts the default dependencies back even when an ASSERT leaves a test early. Without this,
    // the offline test could leave offline mode switched on for the tests after it.
    void TearDown() override { api::SessionDependencies::install({}); }

    // The requests of every ListHierarchyNodes call so far.
    std::vector<QJsonObject> requests() { return hierarchy_browser_testing::hierarchyRequests(server); }
    // Blocks until the load has finished and hands back its result. The store key comes from the
    // tree key and never from the node, so a branch load lands in the tree it belongs to.
    meta::Result<Hierarchy> load(const ObjectKey &tree, const ObjectKey &node, LoadByKeyOptions options = {})
    {
        return runTask(store().loadByKey(storeKeyOf(tree), tree, node, options));
    }
    HierarchyStore &store() { return hierarchies.store(); }

    // The members are initialised in this order and destroyed in reverse: the session needs the
    // server reference, and the hierarchy store goes away before the session does.
    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
    testing_support::FixtureSession session{server};
    explorers::ScopedHierarchyStore hierarchies;
};

TEST_F(HierarchyStoreFixtureTest, ABranchLoadAsksForTheNodeWithItsChildrenAndAncestorsInItsContext)
{
    // One load and the request it must lead to: tree and node go into loadByKey, includeSiblings
    // is both the option passed and the value expected back, and context is the expected Context
    // field.
    struct Case {
        ObjectKey tree;
        ObjectKey node;
        bool includeSiblings;
        QString context;
    };
    // For the filter paths the expected context is the first folder, but only when the node lies
    // below it: /Assets/Shared/12 and /Assets/Shared/ give Assets, while /Assets/ itself gives an
    // empty context. Locations have none either. The labour case loads the root itself, with id 0
    // for both tree and node.
    const Case cases[] = {
        {idKey(miravolt_api::ObjectType_Asset, 0), idKey(miravolt_api::ObjectType_Asset, 2), true, "Assets"},
        {idKey(miravolt_api::ObjectType_AssetType, 0), idKey(miravolt_api::ObjectType_AssetType, 3), false, "Types"},
        {idKey(miravolt_api::ObjectType_ResourceL, 0), idKey(miravolt_api::ObjectType_ResourceL, 0), true, "Labour"},
        {idKey(miravolt_api::ObjectType_Filter, 0), pathKey(miravolt_api::ObjectType_Filter, "/Assets/Shared/12"), true,
         "Assets"},
        {idKey(miravolt_api::ObjectType_Filter, 0), pathKey(miravolt_api::ObjectType_Filter, "/Assets/Shared/"), true,
         "Assets"},
        {idKey(miravolt_api::ObjectType_Filter, 0), pathKey(miravolt_api::ObjectType_Filter, "/Assets/"), true, ""},
        {idKey(miravolt_api::ObjectType_Location, 0), idKey(miravolt_api::ObjectType_Location, 2), true, ""},
    };
    for (const Case &c : cases) {
        // Each case starts a tree of its own (a complete one would be asked for from its root).
        runTask(record::clearHierarchy.dispatch(c.tree).wait());
        // Emptied after the clear and right before the load, so the journal holds the requests of
        // this case alone and the count of one below is meaningful.
        server.control("DELETE", QStringLiteral("journal"));
        const meta::Result<Hierarchy> loaded =
            load(c.tree, c.node, {.loadOptions = {.includeSiblings = c.includeSiblings}});
        ASSERT_TRUE(loaded.isSuccess()) << loaded.error()->toString();
        const std::vector<QJsonObject> sent = requests();
        // An ASSERT, since sent[0] is read next and must exist. The context in the message tells
        // which case failed.
        ASSERT_EQ(sent.size(), 1u) << c.context.toStdString();
        EXPECT_TRUE(sent[0]["IncludeChildren"].toBool());
        EXPECT_TRUE(sent[0]["IncludeAncestors"].toBool());
        // toBool(false) reads a field missing from the JSON as false, so a request that leaves out
        // a false flag passes as well as one that writes it.
        EXPECT_EQ(sent[0]["IncludeSiblings"].toBool(false), c.includeSiblings);
        EXPECT_FALSE(sent[0]["IncludeFiles"].toBool(false));
        EXPECT_EQ(sent[0]["Context"].toString(), c.context) << meta::objectKeyString(c.node);
        EXPECT_FALSE(store().isLoadingHierarchyByKey(storeKeyOf(c.tree)));
    }
}

TEST_F(HierarchyStoreFixtureTest, AnEmptyRootFailsAndAnEmptyChildLeavesTheTree)
{
    const ObjectKey assets = idKey(miravolt_api::ObjectType_Asset, 0);
    // Makes the server answer asset hierarchy requests without nodes, which the store must treat
    // differently for a root and for a child.
    server.updateSettings({{"emptyHierarchies", QJsonArray{"Asset"}}});
    const meta::Result<Hierarchy> root = load(assets, assets);
    ASSERT_TRUE(root.isFailure());
    // The text from toString is only searched for the message, while the error kept in the cache
    // is compared exactly further down.
    EXPECT_EQ(root.error()->toString().find("No Assets available") != std::string::npos, true)
        << root.error()->toString();
    EXPECT_TRUE(meta::notFound(root));
    // The failed load still leaves an entry in the cache: a tree with nothing below its root, the
    // error beside it, not loading, and counted as loaded.
    const std::optional<explorers::CachedHierarchy> cached = store().getHierarchyByKey(storeKeyOf(assets));
    ASSERT_TRUE(cached);
    EXPECT_EQ(describe(cached->hierarchy), "") << "the root alone";
    ASSERT_TRUE(cached->error);
    EXPECT_EQ(cached->error->message(), "No Assets available");
    EXPECT_FALSE(cached->hierarchy.loading());
    EXPECT_TRUE(store().hasLoadedHierarchyByKey(storeKeyOf(assets)));

    // Lifts the empty answer again, so the asset tree can be filled and serve as the untouched
    // neighbour in the next step.
    server.reset();
    ASSERT_TRUE(load(assets, idKey(miravolt_api::ObjectType_Asset, 2)).isSuccess());
    // A copy taken by value, to compare with the asset tree after the load of another tree.
    const Hierarchy before = store().getHierarchyByKey(storeKeyOf(assets))->hierarchy;
    // Another child the server does not know: the tree as it was, and no error.
    const ObjectKey types = idKey(miravolt_api::ObjectType_AssetType, 0);
    // Type 99 is not the root of its tree, so an answer without nodes is a success here, where the
    // same answer for a root was a failure.
    const meta::Result<Hierarchy> child = load(types, idKey(miravolt_api::ObjectType_AssetType, 99));
    ASSERT_TRUE(child.isSuccess());
    EXPECT_EQ(describe(*child.value()), "");
    EXPECT_FALSE(store().getHierarchyByKey(storeKeyOf(types))->error);
    EXPECT_EQ(describe(store().getHierarchyByKey(storeKeyOf(assets))->hierarchy), describe(before));
}

TEST_F(HierarchyStoreFixtureTest, ACodeListHierarchyIsCaptionedByItsListElseByTheOrganisation)
{
    // Loads the tree whose root id is the negated list id, so caption(4) loads the key -4, and
    // reads the caption from the cached root. The load's own result is ignored, because only the
    // caption matters.
    const auto caption = [&](int id) {
        const ObjectKey root = idKey(miravolt_api::ObjectType_Hierarchy, -id);
        runTask(store().loadByKey(storeKeyOf(root), root, root));
        return store().getHierarchyByKey(storeKeyOf(root))->hierarchy.root().objectname();
    };
    EXPECT_EQ(caption(4), "Network zones");
    EXPECT_EQ(caption(9), "") << "no list -9 and no services profile";
    // Takes the latest GetCodeLists call, the one made for list 9, and checks that it asks for the
    // lists by the name Hierarchy.
    const QJsonObject sent = server.journal(QStringLiteral("KnowledgeBaseService/GetCodeLists")).last().toObject();
    EXPECT_EQ(sent["request"].toObject()["CodeListName"].toArray(), QJsonArray{"Hierarchy"});

    // With the organisation's profile: a missing list, and a failing call, give its name.
    const api::SessionModel base = session.store().model();
    // Builds on the current session and adds the services profile, which the first half of the
    // test ran without. The profile supplies the fallback caption.
    testing_support::ScopedSession profiled(testing_support::withServicesProfile(base, base.apiSession()->fields()));
    // A new store, so no tree or caption loaded without the profile can be reused.
    explorers::ScopedHierarchyStore fresh;
    EXPECT_EQ([&] {
        const ObjectKey root = idKey(miravolt_api::ObjectType_Hierarchy, -9);
        runTask(fresh.store().loadByKey(storeKeyOf(root), root, root));
        return fresh.store().getHierarchyByKey(storeKeyOf(root))->hierarchy.root().objectname();
    }(), "Harbourside");
    // From here the code-list call fails. Root -4 was captioned Network zones when the call
    // worked, so getting Harbourside for the same root shows that the fallback comes from the
    // failure and not from a missing list.
    server.injectFault({{"method", "KnowledgeBaseService/GetCodeLists"}, {"kind", "status"}, {"code", "internal"}});
    const ObjectKey zones = idKey(miravolt_api::ObjectType_Hierarchy, -4);
    const meta::Result<Hierarchy> loaded = runTask(fresh.store().loadByKey(storeKeyOf(zones), zones, zones));
    ASSERT_TRUE(loaded.isSuccess()) << "the load goes on without the list";
    EXPECT_EQ(loaded.value()->root().objectname(), "Harbourside");
    // The nodes are there as well: losing the caption must not cost the tree its content.
    EXPECT_EQ(loaded.value()->length(), 4u);
}

TEST_F(HierarchyStoreFixtureTest, OverlappingLoadsOfOneTreeKeepBothBranchesAndLoadUntilTheLastEnds)
{
    // Every tree answers by branch; the first load is held back.
    server.updateSettings({{"wholeHierarchyLimit", 0}});
    const ObjectKey assets = idKey(miravolt_api::ObjectType_Asset, 0);
    const HierarchyStoreKey key = storeKeyOf(assets);
    // Holds back a ListHierarchyNodes answer for 600 ms, long enough for the second load to start
    // and finish while the first is still waiting.
    server.injectFault({{"method", "ViewService/ListHierarchyNodes"}, {"kind", "delay"}, {"delayMs", 600}});
    // With purgeExisting off, a load adds its branch to the tree. Both loads need this, or the
    // later answer could throw away the branch of the earlier one.
    const LoadByKeyOptions keep{.loadOptions = {.includeSiblings = false}, .purgeExisting = false};
    testing_support::StartedTask<meta::Result<Hierarchy>> slow(
        store().loadByKey(key, assets, idKey(miravolt_api::ObjectType_Asset, 2), keep));
    // Waits until the first request has reached the server, so the delay is spent on the slow
    // load. Starting the second load sooner could let it take the delay instead.
    testing_support::waitFor([&] { return requests().size() == 1; });
    testing_support::StartedTask<meta::Result<Hierarchy>> quick(
        store().loadByKey(key, assets, idKey(miravolt_api::ObjectType_Asset, 8), keep));
    testing_support::waitFor([&] { return quick.isDone(); });
    // The checks below only mean something while the first load is unfinished, so the test stops
    // here if the two did not overlap.
    ASSERT_FALSE(slow.isDone());
    // One finished load must not end the loading state of the tree while another is under way.
    EXPECT_TRUE(store().isLoadingHierarchyByKey(key)) << "the first load still runs";
    EXPECT_TRUE(store().getNodeByKey(idKey(miravolt_api::ObjectType_Asset, 8)));

    testing_support::waitFor([&] { return slow.isDone(); });
    EXPECT_FALSE(store().isLoadingHierarchyByKey(key));
    // Neither load names asset 3; it arrives along with a requested branch. Assets 2 and 8 show
    // that the late answer was merged and did not replace the quick one.
    for (const int id : {2, 3, 8})
        EXPECT_TRUE(store().getNodeByKey(idKey(miravolt_api::ObjectType_Asset, id))) << "asset " << id;
}

TEST_F(HierarchyStoreFixtureTest, ADocumentLoadWithoutFilesTakesTheFilesOutOfTheTree)
{
    const ObjectKey documents = pathKey(miravolt_api::ObjectType_DocumentContainer, "/");
    const ObjectKey plans = pathKey(miravolt_api::ObjectType_DocumentContainer, "/Plans/");
    server.updateSettings({{"wholeHierarchyLimit", 0}});
    // The first load asks for files, to put site-plan.pdf into the tree for the second one to
    // remove.
    ASSERT_TRUE(load(documents, plans, {.includeFiles = true}).isSuccess());
    EXPECT_TRUE(store().getNodeByKey(pathKey(miravolt_api::ObjectType_DocumentContainer, "/Plans/site-plan.pdf")));
    // The server's answer brings no nodes this time, and the files still go.
    server.updateSettings({{"emptyHierarchies", QJsonArray{"DocumentContainer"}}});
    // includeFiles is left at its default and purgeExisting is off. Purging therefore cannot
    // explain the missing file, and the /Plans/ folder has to survive.
    ASSERT_TRUE(load(documents, plans, {.purgeExisting = false}).isSuccess());
    EXPECT_FALSE(store().getNodeByKey(pathKey(miravolt_api::ObjectType_DocumentContainer, "/Plans/site-plan.pdf")));
    EXPECT_TRUE(store().getNodeByKey(plans));
    EXPECT_FALSE(requests().back()["IncludeFiles"].toBool(false));
}

TEST_F(HierarchyStoreFixtureTest, OnlyClearsAndSuccessfulRefreshesTellTheListeners)
{
    // Counts the changed signal over the whole test. The expected totals build on each other: 0 up
    // to the failed refresh, then 1, 2 and 3.
    QSignalSpy told(&store(), &HierarchyStore::changed);
    const ObjectKey units = idKey(miravolt_api::ObjectType_OrganisationUnit, 0);
    const HierarchyStoreKey key = storeKeyOf(units);
    ASSERT_TRUE(load(units, units).isSuccess());
    std::optional<ObjectKey> loadedNode;
    // The callback receives the key of the node that was loaded, here unit 2, and not the key of
    // the tree.
    runTask(store().loadHierarchyNode({.objectKey = units,
                                       .nodeKey = idKey(miravolt_api::ObjectType_OrganisationUnit, 2),
                                       .onLoaded = [&](const ObjectKey &k) { loadedNode = k; }}));
    ASSERT_TRUE(loadedNode);
    EXPECT_EQ(loadedNode->int32value(), 2);
    runTask(store().dropHierarchyNodeChild(idKey(miravolt_api::ObjectType_OrganisationUnit, 3),
                                           idKey(miravolt_api::ObjectType_OrganisationUnit, 1)));
    bool moved = false;
    runTask(store().moveHierarchyNode({.objectKey = idKey(miravolt_api::ObjectType_OrganisationUnit, 3),
                                       .newParentKey = idKey(miravolt_api::ObjectType_OrganisationUnit, 2),
                                       .onMoved = [&](const ObjectKey &) { moved = true; }}));
    // Shows that the move really took place, so the zero count below is not just the result of a
    // move that did nothing.
    EXPECT_TRUE(moved);
    EXPECT_EQ(told.count(), 0) << "loads, drops and moves tell nobody";

    // A failed refresh neither stores nor tells.
    server.injectFault({{"method", "ViewService/ListHierarchyNodes"}, {"kind", "status"}, {"code", "internal"}});
    runTask(store().refresh(units, units));
    EXPECT_EQ(told.count(), 0);

    // Gives the store a list view for this tree, so that the refresh with clear has something to
    // drop.
    store().setListView(key, record::HierarchyListView(store().getHierarchyByKey(key)->hierarchy,
                                                       store().getHierarchyByKey(key)->hierarchy.root()));
    std::optional<ObjectKey> refreshed;
    runTask(store().refresh(units, idKey(miravolt_api::ObjectType_OrganisationUnit, 2),
                            {.clear = true, .onLoaded = [&](const ObjectKey &k) { refreshed = k; }}));
    // Clearing and loading again count as one change, so listeners hear of the refresh once.
    EXPECT_EQ(told.count(), 1);
    EXPECT_TRUE(refreshed);
    EXPECT_FALSE(store().listView(key)) << "a refresh with clear drops the list view";
    EXPECT_TRUE(store().hasHierarchyByKey(key));

    // Unit 7 was never loaded by this test; only the type of the key decides which tree is
    // dropped.
    runTask(record::clearHierarchy.dispatch(idKey(miravolt_api::ObjectType_OrganisationUnit, 7)).wait());
    EXPECT_EQ(told.count(), 2);
    EXPECT_FALSE(store().hasHierarchyByKey(key)) << "a unit key of any id names the one tree";
    // The only tree this test loaded is already gone, and clearing everything still tells the
    // listeners.
    runTask(api::clearHierarchies.dispatch().wait());
    EXPECT_EQ(told.count(), 3);
}

TEST_F(HierarchyStoreFixtureTest, OfflineTheTreeComesWholeFromTheLocalCopy)
{
    testing_support::TempAppData appData;
    // Installing the readers hands back the previous ones, which are put back at the end because
    // they are shared by the whole process.
    const store::StateReaders previousReaders = store::setStateReaders({});
    record::installRecordStateReaders();
    {
        // The inner block closes this local store before the previous readers are restored.
        store::ScopedRecordStore local("records.db");
        // The offline copy is checked in as the download delivers it.
        miravolt_api::DownloadOfflineStreamDataResult types;
        // Each row is id, parent id, name and level. Only Pump, type 3, gets an attribute id,
        // which must come back as its attribute set key.
        for (const auto &[id, parent, name, level] :
             std::vector<std::tuple<int, int, std::string, int>>{{1, 0, "Site", 1}, {3, 1, "Pump", 2}}) {
            miravolt_api::AssetTypeEntity *type = types.mutable_listassettypeentitystreamdata()->add_assettypeentitydata();
            type->set_typeid_(id);
            type->set_parentid(parent);
            type->mutable_record()->mutable_typedescription()->set_value(name);
            type->mutable_record()->mutable_lvl()->set_value(level);
            if (id == 3)
                type->mutable_attributeid()->set_value(5);
        }
        miravolt_api::DownloadOfflineStreamDataResult units;
        for (const auto &[id, parent, name] : std::vector<std::tuple<int, int, std::string>>{
                 {1, 0, "Council"}, {2, 1, "Water Services"}, {3, 1, "Facilities"}})
            *units.mutable_orgunitlistheaders()->add_orgunitlistheaders() =
                hierarchy_testing::node(miravolt_api::ObjectType_OrganisationUnit, id, parent, name);
        for (const auto &chunk : {types, units})
            runTask(store::storeDownloadedDataInLocalDB.dispatch(chunk).wait());

        // Offline mode starts only once the rows are stored, so the loads below have to be
        // answered from the local tables.
        api::SessionDependencies::install({.offlineModeActive = [] { return true; }});
        const ObjectKey typeRoot = idKey(miravolt_api::ObjectType_AssetType, 0);
        const meta::Result<Hierarchy> typeTree = load(typeRoot, idKey(miravolt_api::ObjectType_AssetType, 3));
        ASSERT_TRUE(typeTree.isSuccess()) << typeTree.error()->toString();
        EXPECT_TRUE(typeTree.value()->complete());
        const record::HeaderPtr pump = typeTree.value()->get(idKey(miravolt_api::ObjectType_AssetType, 3));
        ASSERT_TRUE(pump);
        EXPECT_EQ(pump->objectname(), "Pump");
        EXPECT_EQ(pump->parentkey().int32value(), 1);
        // The type key carries no object type but still has its id field set, so both are checked:
        // the value alone would not tell an unset id from a zero.
        EXPECT_EQ(pump->typekey().objecttype(), miravolt_api::ObjectType_None);
        EXPECT_TRUE(pump->typekey().has_int32value());
        EXPECT_EQ(pump->attributesetkey().objecttype(), miravolt_api::ObjectType_AttributeSet);
        EXPECT_EQ(pump->attributesetkey().int32value(), 5);
        // The depth equals the level stored in the row, 2 for Pump.
        EXPECT_EQ(pump->depth(), 2);

        // A unit's own row first; the tree is then complete, so the next load reads the
        // whole table from the root whatever node it names.
        const ObjectKey unitRoot = idKey(miravolt_api::ObjectType_OrganisationUnit, 0);
        const meta::Result<Hierarchy> first = load(unitRoot, idKey(miravolt_api::ObjectType_OrganisationUnit, 2));
        ASSERT_TRUE(first.isSuccess());
        // Unit 1 appears without a caption because its own row has not been read; it is known only
        // as the parent of unit 2.
        EXPECT_EQ(describe(*first.value()), "2(Water Services)[] 1[2]");
        EXPECT_TRUE(first.value()->complete());
        const meta::Result<Hierarchy> second = load(unitRoot, idKey(miravolt_api::ObjectType_OrganisationUnit, 3));
        ASSERT_TRUE(second.isSuccess());
        // The load names unit 3 but brings every row: Council with both its children, below the
        // root 0.
        EXPECT_EQ(describe(*second.value()), "1(Council)[2,3] 0[1] 2(Water Services)[] 3(Facilities)[]");
        EXPECT_TRUE(requests().empty()) << "nothing is sent offline";
        EXPECT_TRUE(server.journal(QStringLiteral("KnowledgeBaseService/GetCodeLists")).isEmpty());
        // Back to the default dependencies while the local store is still open.
        api::SessionDependencies::install({});
    }
    store::setStateReaders(previousReaders);
}

} // namespace hierarchy_store_fixture_tests
