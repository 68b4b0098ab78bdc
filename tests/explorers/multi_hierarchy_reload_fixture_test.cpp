// The hierarchy editor's reload after a submit and its Refresh against the fixture server: the
// record's tree loaded again at the record and the record focused, every tree shown when the
// record's root is not found, and Refresh loading every tree from its root.
#include "explorers/hierarchy_store.h"
#include "explorers/multi_hierarchy_controller.h"

#include "api/session/session_dependencies.h"
#include "meta/keys/object_key.h"
#include "record/current_object.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/run_task.h"

#include "hierarchy_browser_test_support.h"

#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace multi_hierarchy_reload_tests {

using miravolt_api::ObjectKey;
using testing_support::runTask;

ObjectKey keyOf(miravolt_api::ObjectType type, int id)
{
    return meta::objectKeyFor(type, {.id = id});
}

class MultiHierarchyReloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.reset();
        server.control("DELETE", QStringLiteral("journal"));
        record::currentHierarchyFocus().blur();
    }
    void TearDown() override { api::SessionDependencies::install({}); }

    // "<tree id> at <node id>" for every ListHierarchyNodes request so far.
    std::vector<std::string> asked()
    {
        std::vector<std::string> out;
        for (const QJsonObject &request : hierarchy_browser_testing::hierarchyRequests(server)) {
            const QJsonObject key = request["ObjectKey"].toObject();
            out.push_back(key["objectType"].toString().toStdString() + " " + std::to_string(key["int32Value"].toInt()));
        }
        return out;
    }

    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
    testing_support::FixtureSession session{server};
    explorers::ScopedHierarchyStore hierarchies;
};

TEST_F(MultiHierarchyReloadTest, ASubmittedFunctionIsLoadedAgainAndFocusedWithThePendingFormGone)
{
    explorers::MultiHierarchyController functions(miravolt_api::ObjectType_Function);
    runTask(functions.populateHierarchies());
    functions.createFromRoot();
    ASSERT_TRUE(functions.pendingKey());
    QSignalSpy updated(&functions, &explorers::MultiHierarchyController::updated);
    const ObjectKey saved = keyOf(miravolt_api::ObjectType_Function, 3);
    runTask(functions.reload(meta::RecordKey(meta::RecordType::Object, saved), saved));
    EXPECT_FALSE(functions.pendingKey());
    EXPECT_EQ(asked(), (std::vector<std::string>{"ObjectType_Function 3"}));
    EXPECT_EQ(meta::objectKeyString(record::currentHierarchyFocus().current().objectKey()), "Function(3)");
    EXPECT_TRUE(explorers::hierarchyStore().getNodeByKey(saved));
    EXPECT_GE(updated.count(), 1);
    EXPECT_TRUE(functions.showDetails());
    EXPECT_EQ(meta::objectKeyString(functions.detailsKey()->objectKey()), "Function(3)");
}

TEST_F(MultiHierarchyReloadTest, AHierarchyRecordWithoutRootRefreshesEveryTreeAndRefreshLoadsEveryRoot)
{
    explorers::MultiHierarchyController hierarchies(miravolt_api::ObjectType_Hierarchy);
    runTask(hierarchies.populateHierarchies());
    ASSERT_EQ(hierarchies.rootHeaders().size(), 2u) << "the demo's two code lists named Hierarchy";
    // A new user hierarchy's record names no tree the store holds.
    const ObjectKey saved = keyOf(miravolt_api::ObjectType_Hierarchy, 77);
    runTask(hierarchies.reload(meta::RecordKey(meta::RecordType::Object, saved), saved));
    EXPECT_EQ(asked(), (std::vector<std::string>{"ObjectType_Hierarchy -8", "ObjectType_Hierarchy -4"}));

    server.control("DELETE", QStringLiteral("journal"));
    runTask(hierarchies.refreshAll());
    EXPECT_EQ(asked(), (std::vector<std::string>{"ObjectType_Hierarchy -8", "ObjectType_Hierarchy -4"}));
}

} // namespace multi_hierarchy_reload_tests
