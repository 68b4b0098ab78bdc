// The view and query trees' actions against the fixture server, over recording hooks.
#include "meta/keys/object_key.h"
#include "meta/log/console.h"
#include "meta/settings/unknown_error_notification.h"
#include "query/view_manager_dependencies.h"
#include "query/view_tree_actions.h"
#include "record/current_object.h"

#include "query_session.h"
#include "support/fixture_server.h"
#include "support/run_task.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using miravolt_api::ObjectKey;
using testing_support::runTask;

// The trees use path keys: the object type selects the tree, and the path carries the context, an
// optional owner and the id, as in "/Assets/12".
ObjectKey node(miravolt_api::ObjectType type, const std::string &path)
{
    return meta::objectKeyFor(type, {.stringValue = path});
}

// The hooks write to one shared list of strings, so a test can check not just which follow-up
// steps an action takes but also their order. Errors and filter builder routes are collected
// separately.
class ViewTreeActionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.reset();
        // Connected as an administrator by default, because that is the case in which copying asks
        // for a target. The test for other users connects again.
        session.connect(server.baseUrl().toString(), server.apiToken(), {.isAdmin = true});
        // The poster is global and captures this fixture, so the previous one is kept and put back
        // in TearDown.
        previousPoster = meta::setNotificationPoster(
            [this](const meta::UnknownErrorNotification &n) { errors.push_back(n.error->toString()); });
        query::ViewManagerDependencies::install({
            .showFilterBuilderPage = [this](const query::FilterBuilderRoute &r) { routes.push_back(r); },
            .removeTabsByLabel = [this](const QString &label) { calls.push_back("close tabs " + label.toStdString()); },
            .toggleRefresh = [this] { calls.push_back("refresh"); },
            .showInformation = [this](const QString &text) { calls.push_back("info " + text.toStdString()); },
            .showSnackBar = [this](const QString &text) { calls.push_back("snack " + text.toStdString()); },
            .runRecordCommand = [this](const query::RecordCommandCall &call) {
                // The optional parts are added just when present, for example "command
                // delete_map_view MapView(7) map view 7", so an exact comparison also shows that
                // no owner was passed.
                calls.push_back("command " + call.id + " " + meta::objectKeyString(call.recordKey.objectKey()) +
                                (call.filter ? " map view " + std::to_string(call.filter->mapviewid()) : "") +
                                (call.record.count("owner") ? " owner " + call.record.at("owner") : ""));
                return true;
            },
            .reloadViewManagerHierarchy = [this](miravolt_api::FilterType type) {
                calls.push_back("reload " + miravolt_api::FilterType_Name(type));
            },
            .removeDeletedFilter = [this](int id) { calls.push_back("remove " + std::to_string(id)); },
            .clearUserHierarchy =
                [this] {
                    calls.push_back("clear users");
                    // Returns a completion that is already done. An action that waits for the user
                    // hierarchy to be cleared can then carry on at once instead of hanging.
                    meta::Completion<> done;
                    done.complete();
                    return done;
                },
            .forgetPinned = [this](const meta::RecordKey &key) {
                calls.push_back("forget " + meta::objectKeyString(key.objectKey()));
            },
        });
        // Cleared last, so that requests made during the set-up do not count in the tests.
        server.control("DELETE", QStringLiteral("journal"));
    }
    void TearDown() override
    {
        // The hooks capture this fixture as well, so they must be gone before it is destroyed.
        query::ViewManagerDependencies::install({});
        meta::setNotificationPoster(previousPoster);
    }

    QJsonArray journal(const char *method) { return server.journal(QString::fromLatin1(method)); }

    // Builds a picker that answers at once with a fixed target, where no target means the user
    // cancelled. It also checks that the picker starts at the root of the user tree and notes the
    // title it was given, so an unchanged title list proves that no picker was opened.
    static query::ViewTreeActions::Picker answer(std::optional<ObjectKey> target, std::vector<QString> *titles)
    {
        // The captures live in the lambda object, not in the coroutine frame, so the picker has to
        // outlive the task it returns. The title list is held by pointer and must outlive it too.
        return [target, titles](ObjectKey root, QString title) -> QCoro::Task<std::optional<ObjectKey>> {
            EXPECT_EQ(meta::objectKeyString(root), "User(0)");
            titles->push_back(title);
            co_return std::optional<ObjectKey>(target);
        };
    }

    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
    query_testing::ConnectedSession session;
    meta::NotificationPoster previousPoster;
    std::vector<query::FilterBuilderRoute> routes;
    std::vector<std::string> calls;
    std::vector<std::string> errors;
    // The same class serves both trees, and the object type alone makes the difference in titles
    // and in how new items are created.
    const query::ViewTreeActions views{miravolt_api::ObjectType_Filter};
    const query::ViewTreeActions queries{miravolt_api::ObjectType_Query};
};

TEST_F(ViewTreeActionsTest, TheTreesStartFromTheirLastFocusedKeyAndRefuseTheRoot)
{
    // The focused key is global state. It is cleared here so the root fallback can be seen, and
    // again at the end so the selection does not reach other tests.
    record::currentHierarchyFocus().blur();
    const ObjectKey viewsRoot = node(miravolt_api::ObjectType_Filter, "/");
    const ObjectKey view = node(miravolt_api::ObjectType_Filter, "/Assets/12");
    EXPECT_EQ(meta::objectKeyString(query::initialTreeSelection(miravolt_api::ObjectType_Filter)),
              meta::objectKeyString(viewsRoot));

    query::focusTreeNode(view, false); // not an existing item: nothing becomes current
    EXPECT_EQ(meta::objectKeyString(query::initialTreeSelection(miravolt_api::ObjectType_Filter)),
              meta::objectKeyString(viewsRoot));
    query::focusTreeNode(view, true);
    EXPECT_EQ(meta::objectKeyString(query::initialTreeSelection(miravolt_api::ObjectType_Filter)),
              meta::objectKeyString(view));
    EXPECT_EQ(meta::objectKeyString(query::focusedTreeKey(miravolt_api::ObjectType_Filter)),
              meta::objectKeyString(view));
    // The focus set in the view tree does not carry over: the query tree still starts from its own
    // root.
    EXPECT_EQ(meta::objectKeyString(query::initialTreeSelection(miravolt_api::ObjectType_Query)),
              meta::objectKeyString(node(miravolt_api::ObjectType_Query, "/")));

    // Choosing an ordinary node gives no message, while choosing the root gives a hint, in line
    // with treeNodeSelectable, which refuses just the root of the two.
    query::chooseTreeNode(view);
    EXPECT_TRUE(calls.empty());
    query::chooseTreeNode(viewsRoot);
    EXPECT_EQ(calls, (std::vector<std::string>{"snack Select View"}));
    EXPECT_FALSE(query::treeNodeSelectable(viewsRoot));
    EXPECT_TRUE(query::treeNodeSelectable(view));
    EXPECT_EQ(query::treeTabTitle(miravolt_api::ObjectType_Filter), QStringLiteral("View Manager"));
    EXPECT_EQ(query::treeTabTitle(miravolt_api::ObjectType_Query), QStringLiteral("Query"));
    record::currentHierarchyFocus().blur();
}

TEST_F(ViewTreeActionsTest, DeleteAFilterOrAMapView)
{
    // The filter id is the last part of the path, so "/Assets/12" sends FilterID 12. After the
    // server accepts, tabs are closed and the node is removed before the refresh, and the pinned
    // entry is forgotten last.
    runTask(views.deleteItem(node(miravolt_api::ObjectType_Filter, "/Assets/12")));
    ASSERT_EQ(journal("ViewService/DeleteFilter").size(), 1);
    EXPECT_EQ(journal("ViewService/DeleteFilter")[0].toObject()["request"].toObject()["FilterID"].toInt(), 12);
    EXPECT_EQ(calls, (std::vector<std::string>{"close tabs 12", "remove 12", "refresh", "forget Filter(12)"}));

    calls.clear();
    // The request for 77 is sent but fails. The error is posted, and none of the local clean-up
    // steps run, so the tree keeps an item that still exists on the server.
    runTask(views.deleteItem(node(miravolt_api::ObjectType_Filter, "/Assets/77")));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("77"), std::string::npos);
    EXPECT_TRUE(calls.empty());

    // Under "/MapViews" the last part is a map view id, and deletion goes through a record command
    // instead. The count of 2 comes from the requests for 12 and 77, so none was sent for the map
    // view.
    runTask(views.deleteItem(node(miravolt_api::ObjectType_Filter, "/MapViews/7")));
    EXPECT_EQ(calls, (std::vector<std::string>{"command delete_map_view MapView(7) map view 7"}));
    EXPECT_EQ(journal("ViewService/DeleteFilter").size(), 2);
}

TEST_F(ViewTreeActionsTest, CopyAndMoveToAPickedTarget)
{
    struct Case {
        std::optional<std::string> target;
        const char *recipient; // "UserID", "GroupID", "" or nullptr for nothing sent
    };
    // The first part of the target path decides the recipient field. "/others/8" has an id but a
    // group that is not recognised, so the request goes out with no recipient at all. "/users" has
    // no id and sends nothing, just like a cancelled picker.
    const std::vector<Case> cases{
        {"/users/5", "UserID"}, {"/groups/6", "GroupID"}, {"/others/8", ""}, {std::nullopt, nullptr}, {"/users", nullptr}};
    std::vector<QString> titles;
    // The journal is not cleared between cases, so this running count is compared with its total
    // size, and the last entry is the request of the current case.
    int sent = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.target.value_or("cancelled"));
        calls.clear();
        const std::optional<ObjectKey> target =
            c.target ? std::optional(node(miravolt_api::ObjectType_User, *c.target)) : std::nullopt;
        runTask(views.copy(node(miravolt_api::ObjectType_Filter, "/Assets/12"), answer(target, &titles)));
        const QJsonArray copies = journal("ViewService/CopyFilterCommand");
        if (!c.recipient) {
            EXPECT_EQ(copies.size(), sent);
            continue;
        }
        ASSERT_EQ(copies.size(), ++sent);
        const QJsonObject request = copies.last().toObject()["request"].toObject();
        // Checks that the expected field is present and that the other two are absent. With an
        // empty recipient, all three must be missing.
        for (const char *field : {"UserID", "GroupID", "Username"})
            EXPECT_EQ(request.contains(QString::fromLatin1(field)), std::string(field) == c.recipient) << field;
        // The user hierarchy is cleared before the reload and refresh, so the tree is rebuilt
        // after the old data is gone.
        EXPECT_EQ(calls, (std::vector<std::string>{"clear users", "info Success", "reload FilterType_UserView", "refresh"}));
    }
    EXPECT_EQ(titles.front(), QStringLiteral("Copy View To"));

    // Must exist before the move runs, since the new filter id is checked in the console output.
    meta::ConsoleCapture console;
    runTask(queries.move(node(miravolt_api::ObjectType_Query, "/Assets/12"),
                         answer(node(miravolt_api::ObjectType_User, "/users/5"), &titles)));
    // For queries the move is titled "Assign To", matching the Assign button in the query tree.
    EXPECT_EQ(titles.back(), QStringLiteral("Assign To"));
    EXPECT_EQ(journal("ViewService/MoveFilterCommand").size(), 1);
    EXPECT_TRUE(console.contains("NEW FILTER ID : 12"));
}

TEST_F(ViewTreeActionsTest, ANonAdministratorCopiesForHimselfWithoutAPicker)
{
    // Connecting again replaces the administrator session. The user's name is then sent in place
    // of a picked user or group.
    session.connect(server.baseUrl().toString(), server.apiToken(), {.isAdmin = false, .applicationUsername = "SOKAFOR"});
    std::vector<QString> titles;
    runTask(views.copy(node(miravolt_api::ObjectType_Filter, "/Assets/12"), answer(std::nullopt, &titles)));
    EXPECT_TRUE(titles.empty());
    const QJsonArray copies = journal("ViewService/CopyFilterCommand");
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(copies[0].toObject()["request"].toObject()["Username"].toString(), QStringLiteral("SOKAFOR"));

    // The picker would answer with a cancel here, so the posted error shows that the request was
    // sent without asking, and that a refused copy is reported rather than dropped.
    runTask(views.copy(node(miravolt_api::ObjectType_Filter, "/Assets/99"), answer(std::nullopt, &titles)));
    EXPECT_EQ(errors.size(), 1u);
}

TEST_F(ViewTreeActionsTest, NewAndEdit)
{
    // The spaces around the context are removed, and the owner is read from the braces. The map
    // view path below has the owner key in lower case, and both forms are accepted.
    runTask(views.newItem(node(miravolt_api::ObjectType_Filter, "/ Assets /{OWNER:Jane}")));
    ASSERT_EQ(routes.size(), 1u);
    EXPECT_EQ(routes[0].context, "Assets");
    EXPECT_EQ(routes[0].owner, "Jane");
    runTask(views.newItem(node(miravolt_api::ObjectType_Filter, "/MapViews/{owner:Jane}")));
    ASSERT_FALSE(calls.empty());
    // A search limited to position 0 tests for a prefix. The id inside the brackets is left open,
    // as this test does not fix which id a new map view gets.
    EXPECT_EQ(calls.back().rfind("command new_map_view MapView(", 0), 0u);
    EXPECT_TRUE(calls.back().ends_with("owner Jane"));
    // The root has no context, so a new view has nowhere to go and no route is added. The query
    // tree behaves differently at its root, as the next step shows.
    runTask(views.newItem(node(miravolt_api::ObjectType_Filter, "/")));
    EXPECT_EQ(routes.size(), 1u);

    // A new query is first saved on the server under a default name, and the builder then opens on
    // the id that comes back, here 40. A new view instead opens the builder without an id.
    runTask(queries.newItem(node(miravolt_api::ObjectType_Query, "/")));
    const QJsonArray created = journal("ViewService/UpdateCriterionFilter");
    ASSERT_EQ(created.size(), 1);
    const QJsonObject filter = created[0].toObject()["request"].toObject()["Filter"].toObject();
    EXPECT_EQ(filter["FilterName"].toString(), QStringLiteral("New Query"));
    EXPECT_EQ(filter["Owner"].toString(), QStringLiteral("DREYES"));
    EXPECT_EQ(filter["FilterType"].toString(), QStringLiteral("QueryBuilderFilter"));
    ASSERT_EQ(routes.size(), 2u);
    EXPECT_EQ(routes[1].filterId, 40);
    EXPECT_EQ(meta::objectKeyString(*routes[1].objectKey), "Filter(40)");
    EXPECT_EQ(routes[1].filterType, miravolt_api::QueryBuilderFilter);

    std::vector<std::string> dialogs;
    const auto dialog = [&](const ObjectKey &key) { dialogs.push_back(meta::objectKeyString(key)); };
    // A map view is edited in a dialog, and its path key is turned into a MapView key with the id
    // from the path.
    views.edit(node(miravolt_api::ObjectType_Filter, "/MapViews/7"), dialog);
    EXPECT_EQ(dialogs, std::vector<std::string>{"MapView(7)"});
    // A folder has no id, so this call does nothing. The checks below confirm it: the third route
    // comes from the query edit, and the dialog list still has one entry.
    views.edit(node(miravolt_api::ObjectType_Filter, "/Assets"), dialog);
    queries.edit(node(miravolt_api::ObjectType_Query, "/Assets/12"), dialog);
    ASSERT_EQ(routes.size(), 3u);
    EXPECT_EQ(routes[2].filterId, 12);
    EXPECT_EQ(routes[2].filterType, miravolt_api::QueryBuilderFilter);
    EXPECT_EQ(dialogs.size(), 1u);
}

} // namespace
