// What the view manager asks of the hierarchy store, against the fixture server: the tree of
// views or queries reloaded from scratch, a deleted filter taken out of the cached trees, the
// tree of users dropped; and the hierarchy focus each leaves.
#include "explorers/view_manager_hierarchy.h"

#include "api/signin/current_api_client.h"
#include "api/view_service_client.h"
#include "explorers/hierarchy_store.h"
#include "record/current_object.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/run_task.h"

#include "hierarchy_builders.h"

#include "miravolt_software/api_v4/view.pb.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace view_manager_hierarchy_fixture_tests {

using explorers::HierarchyStore;
using hierarchy_testing::idKey;
using hierarchy_testing::pathKey;
using hierarchy_testing::pathNode;
using miravolt_api::ObjectKey;
using miravolt_api::ObjectType_Filter;
using miravolt_api::ObjectType_Query;
using record::HierarchyStoreKey;
using testing_support::runTask;

meta::RecordKey focusOf(const ObjectKey &key)
{
    return meta::RecordKey(meta::RecordType::Object, key);
}

// The server is shared between tests, while the session and the hierarchy store are made anew for
// each one. The session takes the server in its initialiser, so the server has to be declared
// before it.
class ViewManagerHierarchyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.reset();
        // Members are built before SetUp runs, so emptying the journal here also discards requests
        // logged until now, and a test sees its own requests only.
        server.control("DELETE", QStringLiteral("journal"));
    }
    HierarchyStore &store() { return hierarchies.store(); }
    QJsonObject lastRequest()
    {
        // Reads the newest listing request, so it has to be called once the work under test has
        // finished and before anything else loads nodes.
        return server.journal(QStringLiteral("ViewService/ListHierarchyNodes")).last().toObject()["request"].toObject();
    }
    bool holds(const ObjectKey &key) { return store().getNodeByKey(key) != nullptr; }

    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
    testing_support::FixtureSession session{server};
    explorers::ScopedHierarchyStore hierarchies;
};

TEST_F(ViewManagerHierarchyTest, TheTreeOfViewsOrQueriesIsDroppedAndLoadedAgainFromItsRoot)
{
    for (const auto &[filterType, type, known] :
         {std::tuple{miravolt_api::FilterType_UserView, ObjectType_Filter, std::string("/Assets/Shared/12")},
          std::tuple{miravolt_api::QueryBuilderFilter, ObjectType_Query, std::string("/Assets/jane/30")}}) {
        const ObjectKey root = idKey(type, 0);
        const ObjectKey stale = pathKey(type, "/Old/Shared/99");
        // The planted node proves the drop: merging the loaded nodes into the cached tree would
        // leave it there, whereas starting from scratch removes it.
        store().updateHierarchyByKey(HierarchyStoreKey::fromObjectKey(root),
                                     hierarchy_testing::treeOf({pathNode(type, "/Old/Shared/99", "/", "Old")}, type));
        // Started without waiting for the end, so that the focus can be checked and moved while
        // the load is still open.
        testing_support::StartedTask<void> reloading(explorers::reloadViewManagerHierarchy(filterType));
        EXPECT_EQ(record::currentHierarchyFocus().current(), focusOf(root)) << "the root is focused at once";
        // The user moves on while the tree loads; the loaded root is focused again afterwards.
        record::currentHierarchyFocus().setCurrentForHierarchy(focusOf(idKey(miravolt_api::ObjectType_Asset, 3)));
        testing_support::waitFor([&] { return reloading.isDone(); });
        EXPECT_EQ(record::currentHierarchyFocus().current(), focusOf(root));
        EXPECT_FALSE(holds(stale)) << "the cached tree was dropped";
        EXPECT_TRUE(holds(pathKey(type, known)));
        EXPECT_EQ(lastRequest()["ObjectKey"].toObject()["objectType"].toString().toStdString(),
                  miravolt_api::ObjectType_Name(type));
    }
}

TEST_F(ViewManagerHierarchyTest, ADeletedFilterLeavesTheFirstTreeThatHoldsItWithItsDescendants)
{
    const ObjectKey views = idKey(ObjectType_Filter, 0);
    ASSERT_TRUE(runTask(store().load(views, views)).isSuccess());
    // A node below the filter, and a later tree that names the same id.
    const HierarchyStoreKey viewsKey = HierarchyStoreKey::fromObjectKey(views);
    // The extra child lies below filter 12, so its disappearance later shows that descendants go
    // along with the removed node.
    store().updateHierarchyByKey(
        viewsKey, store().getHierarchyByKey(viewsKey)->hierarchy.updateAll(
                      {pathNode(ObjectType_Filter, "/Assets/Shared/12/1", "/Assets/Shared/12", "Layer")}, false, false));
    const ObjectKey queries = idKey(ObjectType_Query, 0);
    // This query path also ends in 12. It sits in a tree added after the views, so it must survive
    // the removal.
    store().updateHierarchyByKey(HierarchyStoreKey::fromObjectKey(queries),
                                 hierarchy_testing::treeOf({pathNode(ObjectType_Query, "/Assets/jane/12", "/", "Twelve")},
                                                           ObjectType_Query));
    // The server deletes the filter.
    miravolt_api::DeleteFilterCommand command;
    command.set_filterid(12);
    // The delete goes straight to the server, which leaves the cached trees as they were; taking
    // the node out of them is left to removeDeletedFilter.
    ASSERT_TRUE(runTask(api::currentApiClient().call([&command](const api::Api &api) { return api.view().deleteFilter(command); }))
                    .isSuccess());
    // Emptied again so that the request examined below comes from the removal and not from the
    // first load.
    server.control("DELETE", QStringLiteral("journal"));

    runTask(explorers::removeDeletedFilter(12));
    EXPECT_FALSE(holds(pathKey(ObjectType_Filter, "/Assets/Shared/12")));
    EXPECT_FALSE(holds(pathKey(ObjectType_Filter, "/Assets/Shared/12/1")));
    EXPECT_TRUE(holds(pathKey(ObjectType_Filter, "/MapViews/Shared/7"))) << "the reload does not purge";
    EXPECT_TRUE(holds(pathKey(ObjectType_Query, "/Assets/jane/12"))) << "only the first tree that holds it";
    const QJsonObject sent = lastRequest();
    // After the removal the parent folder is listed again, not the root: "/Assets/Shared/12" leads
    // to a request for "/Assets/Shared/", and the focus moves to that same folder.
    EXPECT_EQ(sent["ObjectKey"].toObject()["stringValue"].toString(), QStringLiteral("/Assets/Shared/"));
    // The default of false makes a request that leaves IncludeFiles out count the same as one that
    // sends false.
    EXPECT_FALSE(sent["IncludeFiles"].toBool(false));
    EXPECT_EQ(record::currentHierarchyFocus().current(), focusOf(pathKey(ObjectType_Filter, "/Assets/Shared/")));

    // No node names the filter: nothing happens.
    server.control("DELETE", QStringLiteral("journal"));
    // An empty journal shows that an unknown id does not even cause a reload.
    runTask(explorers::removeDeletedFilter(555));
    EXPECT_TRUE(server.journal(QStringLiteral("ViewService/ListHierarchyNodes")).isEmpty());
}

TEST_F(ViewManagerHierarchyTest, TheTreeOfUsersIsDropped)
{
    const ObjectKey users = idKey(miravolt_api::ObjectType_User, 0);
    ASSERT_TRUE(runTask(store().load(users, users)).isSuccess());
    // Makes sure that the tree was really cached, since the final check would also pass if it had
    // never been loaded.
    ASSERT_TRUE(holds(pathKey(miravolt_api::ObjectType_User, "/users/1")));
    runTask(explorers::clearUserHierarchy().wait());
    EXPECT_FALSE(store().hasHierarchyByKey(HierarchyStoreKey::fromObjectKey(users)));
}

} // namespace view_manager_hierarchy_fixture_tests
