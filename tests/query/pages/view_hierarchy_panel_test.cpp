// The views and queries trees over a flat list of fake nodes: what their action bars offer,
// the root refused, a delete against the fixture server and the tree's own tab.
#include "meta/keys/object_key.h"
#include "query/pages/pages_dependencies.h"
#include "query/pages/view_hierarchy_panel.h"
#include "query/view_manager_dependencies.h"
#include "record/current_object.h"
#include "shell/models/routes.h"

#include "query_session.h"
#include "recording_presenter.h"
#include "support/fixture_server.h"
#include "support/run_task.h"
#include "support/screenshot.h"

#include <QAction>
#include <QListWidget>
#include <QToolButton>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using miravolt_api::ObjectHeader;
using miravolt_api::ObjectKey;
using testing_support::waitFor;

// Puts the views tree and the queries tree through their actions, over node lists held by the
// fixture. The panels take their nodes from two sets of installed dependencies, whose lambdas
// return `viewNodes` or `queryNodes` and write snack bars and removals into `calls`. A test
// connects the session, builds a panel, focuses a row, triggers an action and then reads `calls`,
// the server's journal or the recorded route requests. Focus, dependencies and server are shared
// between tests, so SetUp puts them into a known state before a panel exists.
ObjectHeader header(miravolt_api::ObjectType type, const std::string &path, const std::string &name,
                    bool system = false)
{
    ObjectHeader node;
    *node.mutable_objectkey() = meta::objectKeyFor(type, {.stringValue = path});
    node.set_objectname(name);
    node.set_issystem(system);
    return node;
}

using query_pages_testing::RecordingPresenter;

class ViewHierarchyPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.reset();
        // The hierarchy focus is global, so a row focused by an earlier test would otherwise still
        // count when the new panel asks for its selected key.
        record::currentHierarchyFocus().blur();
        query::PagesDependencies::install({.hierarchyNodes = [this](const ObjectKey &root) {
            return root.objecttype() == miravolt_api::ObjectType_Query ? queryNodes : viewNodes;
        }});
        query::ViewManagerDependencies::install({
            .showSnackBar = [this](const QString &text) { calls.push_back("snack " + text.toStdString()); },
            .hierarchyNode = [this](const ObjectKey &key) -> std::optional<ObjectHeader> {
                // Keys are protobuf messages, which have no equality operator in C++, so their
                // serialized bytes are compared. A key found in neither list gives no node.
                for (const auto *nodes : {&viewNodes, &queryNodes})
                    for (const ObjectHeader &node : *nodes)
                        if (node.objectkey().SerializeAsString() == key.SerializeAsString())
                            return node;
                return std::nullopt;
            },
            .removeDeletedFilter = [this](int id) { calls.push_back("remove " + std::to_string(id)); },
        });
        server.control("DELETE", QStringLiteral("journal"));
    }
    void TearDown() override
    {
        // The installed lambdas capture `this`, and the fixture is destroyed after the test. Empty
        // dependencies replace them so that later code can't call into a dead fixture.
        query::PagesDependencies::install({});
        query::ViewManagerDependencies::install({});
        record::currentHierarchyFocus().blur();
    }

    static QAction *menuAction(QWidget *panel, const QString &label)
    {
        // Actions are matched by object name, not by their shown text. A null result means that
        // the panel has no such action, which the queries test uses to tell a missing action from
        // a disabled one.
        for (QAction *action : panel->findChildren<QAction *>())
            if (action->objectName() == label)
                return action;
        return nullptr;
    }
    static void focusRow(QWidget *panel, int row)
    {
        // The browser has to exist, as the result of findChild is used unchecked. Rows count from
        // 0 in the order of the node lists, so row 0 is the root.
        panel->findChild<QListWidget *>(QStringLiteral("hierarchyBrowser"))->setCurrentRow(row);
        testing_support::processPendingEvents();
    }

    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
    // Members are destroyed in reverse order, so the session outlives `calls` and the node lists,
    // and its destructor still runs pending events. TearDown has to replace the lambdas before
    // that.
    query_testing::ConnectedSession session;
    std::vector<std::string> calls;
    // The tests address these nodes by position, so a new node belongs at the end. The last part
    // of a path is the ID: "/Assets/12" is deleted as filter 12.
    std::vector<ObjectHeader> viewNodes{
        header(miravolt_api::ObjectType_Filter, "/", "Views"),
        header(miravolt_api::ObjectType_Filter, "/Assets", "Assets"),
        header(miravolt_api::ObjectType_Filter, "/Assets/12", "Pumps in poor condition"),
        header(miravolt_api::ObjectType_Filter, "/Assets/13", "Assets without location", true),
    };
    std::vector<ObjectHeader> queryNodes{
        header(miravolt_api::ObjectType_Query, "/", "Queries"),
        header(miravolt_api::ObjectType_Query, "/Assets/21", "Old pumps", true),
    };
};

TEST_F(ViewHierarchyPanelTest, TheViewsTreeActsOnTheFocusedViewAndRefusesTheRoot)
{
    session.connect(server.baseUrl().toString(), server.apiToken(), {.isAdmin = true});
    std::unique_ptr<query::ViewHierarchyPanel> panel(query::viewManagerHierarchy());
    panel->resize(360, 320);
    panel->show();
    // With nothing focused yet, the selected key falls back to the root "/".
    EXPECT_EQ(meta::objectKeyString(panel->selectedKey()),
              meta::objectKeyString(meta::objectKeyFor(miravolt_api::ObjectType_Filter, {.stringValue = "/"})));
    ASSERT_TRUE(menuAction(panel.get(), QStringLiteral("Edit")));
    // On the root the Edit action is present but disabled.
    EXPECT_FALSE(menuAction(panel.get(), QStringLiteral("Edit"))->isEnabled());

    focusRow(panel.get(), 2);
    QAction *remove = menuAction(panel.get(), QStringLiteral("Delete"));
    ASSERT_TRUE(remove);
    EXPECT_TRUE(remove->isEnabled());
    ASSERT_TRUE(menuAction(panel.get(), QStringLiteral("Move")));
    EXPECT_TRUE(panel->findChild<QToolButton *>(QStringLiteral("Open in new tab")));
    testing_support::saveScreenshot(panel.get(), QStringLiteral("view_manager_hierarchy"));

    // The delete runs asynchronously. The wait ends with the first entry in `calls`, which is why
    // the journal is read after it.
    remove->trigger();
    waitFor([&] { return !calls.empty(); });
    const QJsonArray deletes = server.journal(QStringLiteral("ViewService/DeleteFilter"));
    ASSERT_EQ(deletes.size(), 1);
    EXPECT_EQ(deletes[0].toObject()["request"].toObject()["FilterID"].toInt(), 12);
    // One entry also shows that a successful delete raises no snack bar.
    EXPECT_EQ(calls, (std::vector<std::string>{"remove 12"}));

    calls.clear();
    auto *browser = panel->findChild<QListWidget *>(QStringLiteral("hierarchyBrowser"));
    // The signal is emitted by hand because the root can't be selected. The answer is expected at
    // once, with no events run in between.
    Q_EMIT browser->itemActivated(browser->item(0));
    EXPECT_EQ(calls, (std::vector<std::string>{"snack Select View"}));
    EXPECT_FALSE(browser->item(0)->flags() & Qt::ItemIsSelectable);
}

TEST_F(ViewHierarchyPanelTest, TheQueriesTreeKeepsEditAndDeleteOnASystemQueryAndOpensItsOwnTab)
{
    // Without administrator rights and on a system query, Edit and Delete still have to be
    // enabled.
    session.connect(server.baseUrl().toString(), server.apiToken(), {.isAdmin = false});
    RecordingPresenter presenter;
    std::unique_ptr<query::ViewHierarchyPanel> panel(query::queriesHierarchy());
    panel->resize(360, 240);
    panel->show();
    focusRow(panel.get(), 1);
    for (const char *label : {"Edit", "Delete"}) {
        QAction *action = menuAction(panel.get(), QString::fromLatin1(label));
        ASSERT_TRUE(action) << label;
        EXPECT_TRUE(action->isEnabled()) << label;
    }
    // These actions are left out of the queries tree altogether, not just disabled.
    EXPECT_FALSE(menuAction(panel.get(), QStringLiteral("Copy")));
    EXPECT_FALSE(menuAction(panel.get(), QStringLiteral("Assign")));
    testing_support::saveScreenshot(panel.get(), QStringLiteral("queries_hierarchy"));

    panel->findChild<QToolButton *>(QStringLiteral("Open in new tab"))->click();
    testing_support::processPendingEvents();
    ASSERT_EQ(presenter.requests.size(), 1u);
    EXPECT_EQ(presenter.requests[0].title, QStringLiteral("Query"));
    EXPECT_EQ(presenter.requests[0].semanticLabel, QStringLiteral("Query"));
    // The builder is called without a parent, so the test owns the widget and has to delete it.
    std::unique_ptr<QWidget> opened(presenter.requests[0].builder(nullptr));
    EXPECT_EQ(opened->objectName(), QStringLiteral("queriesHierarchy"));
}

} // namespace
