// The hierarchy store's rules that need no server: which trees a clear drops, a move on a
// tree that is not cached, the look-ups of nodes and roots, the root of a record's tree, the
// seams the lower libraries reach the store through, and the document-location failure.
#include "explorers/hierarchy_seams.h"
#include "explorers/hierarchy_store.h"

#include "api/signin/session_actions.h"
#include "commands/command_dependencies.h"
#include "commands/command_hierarchy_store.h"
#include "form/display_fields.h"
#include "meta/results/err.h"
#include "meta/results/http_service_error.h"
#include "query/query_dependencies.h"
#include "query/view_manager_dependencies.h"
#include "record/hierarchy_actions.h"
#include "record/hierarchy_node_lookup.h"
#include "support/run_task.h"

#include "hierarchy_builders.h"

#include <gtest/gtest.h>

namespace hierarchy_store_tests {

using explorers::HierarchyStore;
using hierarchy_testing::describe;
using hierarchy_testing::idKey;
using hierarchy_testing::node;
using hierarchy_testing::treeOf;
using miravolt_api::ObjectKey;
using miravolt_api::ObjectType_Asset;
using miravolt_api::ObjectType_Hierarchy;
using record::HierarchyStoreKey;
using testing_support::runTask;

// Builds a tree with one node below its root. The root has the negated list id and the node has
// list id times 100 plus 1: list 4 gives root -4 and node 401 with parent -4.
record::Hierarchy codeListTree(int listId)
{
    miravolt_api::ObjectHeader root;
    *root.mutable_objectkey() = idKey(ObjectType_Hierarchy, -listId);
    // updateAll works from the empty tree and its result is returned, so the node's parent has to
    // match the root key set above.
    return record::Hierarchy::empty(root).updateAll({node(ObjectType_Hierarchy, listId * 100 + 1, -listId, "Zone")},
                                                    false, false);
}

// Runs on trees put into the store by hand, so no session or server is needed.
class HierarchyStoreTest : public ::testing::Test {
protected:
    // The store member already exists when this body runs. Each test starts with three trees: the
    // assets with Site 1 and Station 2 below it, and the code-list trees -3 and -4.
    HierarchyStoreTest()
    {
        store().updateHierarchyByKey(HierarchyStoreKey::fromObjectKey(idKey(ObjectType_Asset, 0)),
                                     treeOf({hierarchy_testing::asset(1, 0, "Site"), hierarchy_testing::asset(2, 1, "Station")}));
        for (const int list : {3, 4})
            store().updateHierarchyByKey(HierarchyStoreKey::fromObjectKey(idKey(ObjectType_Hierarchy, -list)),
                                         codeListTree(list));
    }
    HierarchyStore &store() { return scoped.store(); }
    // Lists the keys in the order the store iterates them. The tests compare the whole vector, so
    // they depend on that order as well as on the keys.
    std::vector<std::string> cachedKeys() const
    {
        std::vector<std::string> keys;
        for (const auto &[key, cached] : scoped.store().hierarchies())
            keys.push_back(key.toString());
        return keys;
    }

    // Owns the store for one test, so clears and updates cannot reach the next one.
    explorers::ScopedHierarchyStore scoped;
};

TEST_F(HierarchyStoreTest, AClearOfAnAssetKeyDropsTheAssetTreeAndOfACodeListKeyOnlyThatHierarchy)
{
    // Asset 57 is not in the tree. An asset key of any id stands for the single asset tree, and
    // both code-list trees stay.
    runTask(record::clearHierarchy.dispatch(idKey(ObjectType_Asset, 57)).wait());
    EXPECT_EQ(cachedKeys(), (std::vector<std::string>{"HierarchyStoreKey(ObjectType_Hierarchy, -3)",
                                                      "HierarchyStoreKey(ObjectType_Hierarchy, -4)"}));
    // For code lists the id does matter: -3 drops its own tree and leaves -4.
    runTask(record::clearHierarchy.dispatch(idKey(ObjectType_Hierarchy, -3)).wait());
    EXPECT_EQ(cachedKeys(), (std::vector<std::string>{"HierarchyStoreKey(ObjectType_Hierarchy, -4)"}));
    runTask(api::clearHierarchies.dispatch().wait());
    EXPECT_TRUE(cachedKeys().empty());
}

TEST_F(HierarchyStoreTest, AMoveOnATreeThatIsNotCachedDoesNothing)
{
    bool moved = false;
    // No asset type tree is put in by the constructor, so this key names a tree the store does not
    // hold.
    const ObjectKey type = idKey(miravolt_api::ObjectType_AssetType, 3);
    runTask(store().moveHierarchyNode(
        {.objectKey = type, .newParentKey = idKey(miravolt_api::ObjectType_AssetType, 1), .onMoved = [&](const ObjectKey &) {
             moved = true;
         }}));
    EXPECT_FALSE(moved);
    // The move must not create an empty entry for the missing tree either.
    EXPECT_FALSE(store().hasHierarchyByKey(HierarchyStoreKey::fromObjectKey(type)));
    runTask(store().dropHierarchyNodeChild(type, idKey(miravolt_api::ObjectType_AssetType, 1)));
    // The three trees from the constructor are still there after the move and the drop.
    EXPECT_EQ(cachedKeys().size(), 3u);
}

TEST_F(HierarchyStoreTest, NodesRootsAndTheRootOfARecordsTree)
{
    EXPECT_EQ(store().getNodeByKey(idKey(ObjectType_Asset, 2))->objectname(), "Station");
    // A node missing from a cached tree gives a null pointer, so callers have to check before they
    // read it.
    EXPECT_EQ(store().getNodeByKey(idKey(ObjectType_Asset, 9)), nullptr);
    // Node 401 is found although its id is not that of its tree's root, -4.
    EXPECT_EQ(store().getNodeByKey(idKey(ObjectType_Hierarchy, 401))->objectname(), "Zone");
    // Goes from the node up to its root: 401 belongs to list 4, so the root id is -4 and not -3.
    EXPECT_EQ(store().getRootNodeFromKey(idKey(ObjectType_Hierarchy, 401))->objectkey().int32value(), -4);

    // No tree for -7 is cached. The key is a root itself, so it is returned without one.
    const ObjectKey root = idKey(ObjectType_Hierarchy, -7);
    EXPECT_EQ(store().getRootKeyFromRecordKey(meta::RecordKey(meta::RecordType::Object, root))->int32value(), -7);
    // Asset 100 is not cached, but the key also carries asset 2, which is. The root is found
    // through that second asset.
    const meta::RecordKey underStation(meta::RecordType::Object, idKey(ObjectType_Asset, 100), std::nullopt,
                                       idKey(ObjectType_Asset, 2));
    ASSERT_TRUE(store().getRootKeyFromRecordKey(underStation));
    EXPECT_EQ(store().getRootKeyFromRecordKey(underStation)->objecttype(), ObjectType_Asset);
    // Neither asset 100 nor asset 77 is cached, so there is nothing to find a root from and the
    // answer is empty.
    const meta::RecordKey underUnknown(meta::RecordType::Object, idKey(ObjectType_Asset, 100), std::nullopt,
                                       idKey(ObjectType_Asset, 77));
    EXPECT_FALSE(store().getRootKeyFromRecordKey(underUnknown));
    EXPECT_EQ(describe(store().getHierarchy(idKey(ObjectType_Asset, 57))->hierarchy), "1(Site)[2] 0[1] 2(Station)[]")
        << "any asset key names the asset tree";
}

TEST_F(HierarchyStoreTest, TheSeamsOfTheLowerLibrariesAnswerFromTheStore)
{
    // The seams are settings of the whole process, so the current ones are kept here and put back
    // at the end. The form store and the node lookup are emptied at the same time, which means
    // that the answers below can only come from the seams installed next.
    const query::QueryDependencies queries = query::QueryDependencies::current();
    const query::ViewManagerDependencies views = query::ViewManagerDependencies::current();
    const std::shared_ptr<form::HierarchyStore> formStore = form::setHierarchyStore(nullptr);
    const record::HierarchyNodeLookup lookup = record::installHierarchyNodeLookup({});
    explorers::installHierarchyStoreSeams();

    const ObjectKey assets = idKey(ObjectType_Asset, 0);
    std::vector<std::string> names;
    for (const miravolt_api::ObjectHeader &header : form::hierarchyStore()->loadedHeaders(assets))
        names.push_back(header.objectname());
    // The root is not among the headers, only the nodes loaded below it.
    EXPECT_EQ(names, (std::vector<std::string>{"Site", "Station"})) << "the loaded headers of the tree, in its order";
    // A tree that is not cached gives an empty list instead of a failure.
    EXPECT_TRUE(form::hierarchyStore()->loadedHeaders(idKey(miravolt_api::ObjectType_Location, 0)).empty());
    EXPECT_EQ(form::hierarchyStore()->getNodeByKey(idKey(ObjectType_Asset, 2))->objectname(), "Station");
    EXPECT_EQ(record::hierarchyNodeByKey(idKey(ObjectType_Asset, 1))->objectname(), "Site");
    EXPECT_FALSE(record::hierarchyNodeByKey(idKey(ObjectType_Asset, 9)));
    EXPECT_EQ(query::ViewManagerDependencies::current().hierarchyNode(idKey(ObjectType_Hierarchy, 401))->objectname(),
              "Zone");
    EXPECT_TRUE(query::QueryDependencies::current().hierarchyCached(assets));
    // The call returns nothing to wait on, so the test polls until the tree has left the store
    // before it checks the cached flag.
    query::QueryDependencies::current().clearHierarchy(assets);
    testing_support::waitFor([&] { return !store().hasHierarchyByKey(HierarchyStoreKey::fromObjectKey(assets)); });
    EXPECT_FALSE(query::QueryDependencies::current().hierarchyCached(assets));

    // The installed seams reach the hierarchy store, which ends with this test, so the previous
    // ones have to return before then.
    query::QueryDependencies::install(queries);
    query::ViewManagerDependencies::install(views);
    form::setHierarchyStore(formStore);
    record::installHierarchyNodeLookup(lookup);
}

TEST_F(HierarchyStoreTest, TheCommandsChangeTheCachedTreesThroughTheirSeam)
{
    // Keeps the command dependencies and restores them when the test ends, so they are missing
    // from the list put back by hand below.
    const commands::ScopedCommandDependencies keptCommands(commands::CommandDependencies::current());
    const query::QueryDependencies queries = query::QueryDependencies::current();
    const query::ViewManagerDependencies views = query::ViewManagerDependencies::current();
    const std::shared_ptr<form::HierarchyStore> formStore = form::setHierarchyStore(nullptr);
    const record::HierarchyNodeLookup lookup = record::installHierarchyNodeLookup({});
    explorers::installHierarchyStoreSeams();
    // Taken after the seams are installed, since installing them is what connects the commands to
    // the store.
    commands::CommandHierarchyStore &trees = *commands::CommandDependencies::current().hierarchyStore;

    std::vector<std::string> keys;
    for (const auto &[key, cached] : trees.hierarchies())
        keys.push_back(key.toString());
    EXPECT_EQ(keys, cachedKeys()) << "in the store's order";
    const std::optional<commands::CachedHierarchy> assets = trees.getHierarchy(idKey(ObjectType_Asset, 57));
    // Two things can be absent, the cached entry and the tree inside it, and both are read below.
    ASSERT_TRUE(assets && assets->hierarchy);
    EXPECT_EQ(assets->hierarchy->get(idKey(ObjectType_Asset, 2))->objectname(), "Station");
    EXPECT_FALSE(assets->hierarchy->get(idKey(ObjectType_Asset, 9)));

    // A tree changed by a command and stored back is the store's.
    const HierarchyStoreKey assetKey = HierarchyStoreKey::fromObjectKey(idKey(ObjectType_Asset, 0));
    // removeAll gives a tree without Station, and storing it under the asset key is what makes the
    // change visible to the store.
    trees.updateHierarchyByKey(assetKey, assets->hierarchy->removeAll({hierarchy_testing::asset(2, 1, "Station")}));
    EXPECT_EQ(store().getNodeByKey(idKey(ObjectType_Asset, 2)), nullptr);
    EXPECT_EQ(store().getNodeByKey(idKey(ObjectType_Asset, 1))->objectname(), "Site");
    ASSERT_TRUE(trees.getHierarchyByKey(assetKey));
    // Reading back through the seam gives the changed tree too, so a command sees what an earlier
    // command stored.
    EXPECT_FALSE(trees.getHierarchyByKey(assetKey)->hierarchy->get(idKey(ObjectType_Asset, 2)));

    // The root of a record's tree: a root answers itself.
    const meta::RecordKey root(meta::RecordType::Object, idKey(ObjectType_Hierarchy, -7));
    // The seam answers with a whole record key, where the store itself answers with an object key,
    // so the comparison is between record keys.
    EXPECT_EQ(trees.getRootKeyFromRecordKey(root), root);
    // Asset 100 is unknown to the store and is placed by asset 1, which leads to the asset tree.
    const meta::RecordKey underSite(meta::RecordType::Object, idKey(ObjectType_Asset, 100), std::nullopt,
                                    idKey(ObjectType_Asset, 1));
    ASSERT_TRUE(trees.getRootKeyFromRecordKey(underSite));
    EXPECT_EQ(trees.getRootKeyFromRecordKey(underSite)->objectKey().objecttype(), ObjectType_Asset);

    query::QueryDependencies::install(queries);
    query::ViewManagerDependencies::install(views);
    form::setHierarchyStore(formStore);
    record::installHierarchyNodeLookup(lookup);
}

TEST(DocumentLocationFailureTest, IsTheServersTextOfAnUnconfiguredLocation)
{
    // The match depends on the exact wording, including the spelling of it's, so this text must
    // not be tidied up.
    const std::string text = "The folder /Plans/ was not found or it's location has not been configured.";
    EXPECT_TRUE(explorers::isErrDocumentLocationNotFound(meta::Err(meta::ErrStatusCode::not_found, text)));
    // The same text is passed as the last argument, with the optional values before it left empty.
    EXPECT_TRUE(explorers::isErrDocumentLocationNotFound(
        meta::HttpServiceError("h", "POST", "/api", 404, std::nullopt, std::nullopt, std::nullopt, text)))
        << "a raw response text counts when there is no message";
    // A single trailing space is enough to break the match, so finding the text inside a longer
    // message does not count.
    EXPECT_FALSE(explorers::isErrDocumentLocationNotFound(meta::Err(meta::ErrStatusCode::not_found, text + " ")));
    // The status 404 alone is not enough; without any text the failure is not taken for an
    // unconfigured location.
    EXPECT_FALSE(explorers::isErrDocumentLocationNotFound(meta::HttpServiceError("h", "POST", "/api", 404)))
        << "no message at all";
}

} // namespace hierarchy_store_tests
