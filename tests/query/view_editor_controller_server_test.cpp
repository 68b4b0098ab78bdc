// The filter builder's controller against the fixture server: loading a filter (new, stored,
// failing, discarded), asking for its SQL and storing the output fields.
#include "meta/settings/unknown_error_notification.h"
#include "query/view_editor_controller.h"

#include "criterion_tree_text.h"
#include "query_session.h"
#include "support/fixture_server.h"
#include "support/run_task.h"

#include "meta/runtime/async.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using query::ViewEditorController;
using testing_support::runTask;
using testing_support::waitFor;

// The page as the controller sees it: every call written down; the dialog stays open until
// the test closes it.
class RecordingHost final : public query::FilterEditorHost {
public:
    // The first event is written as soon as the error is shown. The coroutine then waits, and
    // whoever awaits it is held up until the test completes `dialogClosed`.
    QCoro::Task<void> showLoadError(meta::FailurePtr failure) override
    {
        events.push_back("dialog " + failure->toString());
        // The copy lives in the coroutine's own frame and finishes together with the member: a
        // test completes `dialogClosed` on the host and the wait on the copy ends.
        const meta::Completion<> closed = dialogClosed;
        co_await closed;
        events.push_back("dialog closed");
    }
    void closePage() override { events.push_back("close page"); }

    // Holds the calls in the order they came. A failed load that is followed to its end leaves
    // three: the dialog with its error, "dialog closed" and "close page".
    std::vector<std::string> events;
    meta::Completion<> dialogClosed;
};

// Connects a session as "jane" and collects two kinds of evidence: the requests the server has
// journalled, and the errors the controller reports as unknown-error notifications. Errors shown
// on the page go to a RecordingHost instead, which a test passes in when it needs one.
class ViewEditorControllerServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.reset();
        // The name matters: filter 30 on the fixture server belongs to "jane", which is what makes
        // it editable in the load test.
        session.connect(server.baseUrl().toString(), server.apiToken(), {.applicationUsername = "jane"});
        // The poster is global and the lambda captures `this`, so the former one is kept and put
        // back in TearDown.
        previousPoster = meta::setNotificationPoster(
            [this](const meta::UnknownErrorNotification &n) { errors.push_back(n.error->toString()); });
        // Cleared after connecting, so that the journal counts in the tests begin with the
        // controller's own requests.
        server.control("DELETE", QStringLiteral("journal"));
    }
    void TearDown() override { meta::setNotificationPoster(previousPoster); }

    QJsonArray journal(const char *method) { return server.journal(QString::fromLatin1(method)); }
    // Gives the body of the latest call to `method`, or an empty object if there was none. Missing
    // keys read as 0 or as empty text, so a check against such a value can't tell a wrong request
    // from a missing one.
    QJsonObject lastRequest(const char *method)
    {
        const QJsonArray calls = journal(method);
        return calls.isEmpty() ? QJsonObject() : calls.last().toObject().value("request").toObject();
    }
    // Makes the next `count` calls to `method` fail with "the server is busy". The tests look for
    // "busy" in the reported error, so the text is part of what they check.
    void fault(const char *method, int count = 1)
    {
        server.injectFault({{QStringLiteral("method"), QString::fromLatin1(method)},
                            {QStringLiteral("kind"), QStringLiteral("status")},
                            {QStringLiteral("code"), QStringLiteral("unavailable")},
                            {QStringLiteral("count"), count},
                            {QStringLiteral("message"), QStringLiteral("the server is busy")}});
    }
    // A load that failed also ends the loading state, so callers still have to check what was
    // loaded.
    static void waitLoaded(const ViewEditorController &controller)
    {
        waitFor([&] { return !controller.isFilterLoading(); });
    }

    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
    query_testing::ConnectedSession session;
    std::vector<std::string> errors;
    meta::NotificationPoster previousPoster;
};

TEST_F(ViewEditorControllerServerTest, NewUserViewFilterAsksNothing)
{
    // ID 0 stands for a filter that isn't stored yet. A user view starts from local defaults,
    // while a query builder filter with the same ID is first created on the server, as the next
    // test shows.
    ViewEditorController controller("Assets", 0, miravolt_api::FilterType_UserView);
    EXPECT_FALSE(controller.isFilterLoading());
    EXPECT_TRUE(runTask(controller.getSqlForQuery())); // no output fields: nothing to ask
    // Events are run before the journal is read, so that a request still waiting to be sent would
    // show up in it.
    testing_support::processPendingEvents();
    EXPECT_EQ(controller.filter.filtername(), "New Filter");
    EXPECT_TRUE(controller.items().empty());
    EXPECT_TRUE(server.journal().isEmpty());
}

TEST_F(ViewEditorControllerServerTest, NewQueryFilterIsCreatedThenLoaded)
{
    ViewEditorController controller("Assets", 0, miravolt_api::QueryBuilderFilter);
    // Loading from the creation on, not only once the created filter is asked for.
    EXPECT_TRUE(controller.isFilterLoading());
    // 40 is the ID the fixture server gives the created filter. The controller holds it once the
    // load that follows the creation has been applied.
    waitFor([&] { return controller.filter.filterid() == 40; });
    EXPECT_FALSE(controller.isFilterLoading());
    const QJsonObject created = lastRequest("ViewService/UpdateCriterionFilter");
    EXPECT_EQ(created.keys(), QStringList{"Filter"});
    EXPECT_EQ(created["Filter"]["FilterName"].toString(), "New Filter");
    const QJsonObject load = lastRequest("ViewService/GetCriterionFilter");
    // The load asks for the ID that came back from the creation, not for the 0 the controller was
    // built with.
    EXPECT_EQ(load["FilterID"].toInt(), 40);
    EXPECT_EQ(load["Context"].toString(), "Assets");
    EXPECT_EQ(load["FilterType"].toString(), "QueryBuilderFilter");
    EXPECT_FALSE(controller.isFilterLoadFailed);
}

TEST_F(ViewEditorControllerServerTest, FailedCreationLoadsAndShowsNothing)
{
    // Two faults are enough for the load begun by the constructor and for the one the test asks
    // for itself.
    fault("ViewService/UpdateCriterionFilter", 2);
    RecordingHost host;
    ViewEditorController controller("Assets", 0, miravolt_api::QueryBuilderFilter, &host);
    runTask(controller.loadFilterData());
    testing_support::processPendingEvents();
    // Without a created filter there is no ID to load, so the second request isn't made.
    EXPECT_TRUE(journal("ViewService/GetCriterionFilter").isEmpty());
    // A failed creation isn't treated as a failed load: no dialog, no closing of the page and no
    // failed flag. The controller stays usable with ID 0.
    EXPECT_TRUE(host.events.empty());
    EXPECT_FALSE(controller.isFilterLoadFailed);
    EXPECT_FALSE(controller.isFilterLoading());
    EXPECT_EQ(controller.filter.filterid(), 0);
}

TEST_F(ViewEditorControllerServerTest, LoadedFiltersFillTheController)
{
    ViewEditorController view("Assets", 12, miravolt_api::FilterType_UserView);
    // Both loads are under way at the same time, so neither controller may pick up the other's
    // reply.
    ViewEditorController query("Assets", 30, miravolt_api::QueryBuilderFilter);
    EXPECT_TRUE(view.isFilterLoading());
    waitLoaded(view);
    waitLoaded(query);

    // The text shows the nesting as well as the joins: two conditions in a group, then a third
    // beside it.
    EXPECT_EQ(query_testing::text(view.root()), "(AssetDescription or BusinessID) and Condition");
    EXPECT_EQ(view.filter.filtername(), "Pumps in poor condition");
    // -1 means that no attribute or category is chosen. The query filter below has asset attribute
    // 3 and inspection attribute 5 stored, but no category, so its category key stays -1.
    EXPECT_EQ(view.assetAttributeID(), -1);
    EXPECT_EQ(view.selectedCategoryID(), -1);
    EXPECT_EQ(view.inspectionAttributeID(), -1);
    EXPECT_EQ(view.inspectionAttributeSetKey().int32value(), -1);
    EXPECT_TRUE(view.querySQL().empty());

    EXPECT_EQ(query.querySQL(), "SELECT AssetID, Cost FROM v_Assets");
    EXPECT_EQ(query.filter.owner(), "jane");
    EXPECT_EQ(query.assetAttributeID(), 3);
    EXPECT_EQ(query.inspectionAttributeID(), 5);
    EXPECT_EQ(query.categoryAttributeSetKey().int32value(), -1);
    ASSERT_EQ(query.querySelectedViews.size(), 1u);
    EXPECT_EQ(query.querySelectedViews[0].qview(), "Assets");
    ASSERT_EQ(query.querySelectedFields.size(), 2u);
    EXPECT_EQ(query.querySelectedFields[1].fieldid(), 109);
    EXPECT_EQ(query.items().size(), 1u);
    EXPECT_FALSE(query.readOnly()); // jane's own
}

TEST_F(ViewEditorControllerServerTest, FailedLoadShowsTheErrorThenClosesThePage)
{
    RecordingHost host;
    // The fixture server has no filter 99, so the load itself fails and no fault is needed.
    ViewEditorController controller("Assets", 99, miravolt_api::FilterType_UserView, &host);
    waitFor([&] { return !host.events.empty(); });
    EXPECT_TRUE(controller.isFilterLoadFailed);
    EXPECT_FALSE(controller.isFilterLoading());
    ASSERT_EQ(host.events.size(), 1u); // the page stays until the dialog is closed
    EXPECT_NE(host.events[0].find("99"), std::string::npos) << host.events[0];
    // Completing the dialog resumes showLoadError, and the controller, which was awaiting it, then
    // closes the page. Both steps need events to run before they can be seen.
    host.dialogClosed.complete();
    testing_support::processPendingEvents();
    EXPECT_EQ(host.events.size(), 3u);
    EXPECT_EQ(host.events.back(), "close page");
}

TEST_F(ViewEditorControllerServerTest, DiscardedControllerAppliesNothing)
{
    RecordingHost discardedHost;
    RecordingHost host;
    // The controller is destroyed straight after its constructor has started the load, so the
    // reply arrives with nobody left to take it. The hosts are declared first and so outlive their
    // controllers.
    auto discarded = std::make_unique<ViewEditorController>("Assets", 99, miravolt_api::FilterType_UserView,
                                                            &discardedHost);
    discarded.reset();
    // A second controller makes the same failing request. Its dialog proves that such a failure
    // does reach a living host, so silence from the discarded one means something.
    ViewEditorController controller("Assets", 99, miravolt_api::FilterType_UserView, &host);
    waitFor([&] { return !host.events.empty(); });
    // Both requests reach the server (under load the discarded one may come in second).
    waitFor([&] { return journal("ViewService/GetCriterionFilter").size() == 2; });
    testing_support::processPendingEvents();
    EXPECT_TRUE(discardedHost.events.empty());
}

TEST_F(ViewEditorControllerServerTest, SqlRequestFillsTheViewsAndSendsTheSelection)
{
    ViewEditorController controller("Assets", 30, miravolt_api::QueryBuilderFilter);
    waitLoaded(controller);
    miravolt_api::ViewField chosen;
    chosen.set_fieldid(101);
    chosen.set_qview("Assets");
    // An output field has to be selected first: with none, getSqlForQuery returns true without
    // asking the server.
    controller.handleViewFieldSelection(chosen);

    // The argument comes back in the request as IsFromRunSQL.
    EXPECT_TRUE(runTask(controller.getSqlForQuery(true)));
    const QJsonObject fieldsQuery = lastRequest("KnowledgeBaseService/ListViewFields");
    EXPECT_EQ(fieldsQuery["filterType"].toString(), "Type_Query");
    // The attribute keys come from the loaded filter: 3 for assets, 5 for inspections, and -1 for
    // the category that isn't set.
    EXPECT_EQ(fieldsQuery["assetAttributeSetKey"]["int32Value"].toInt(), 3);
    EXPECT_EQ(fieldsQuery["inspectionAttributeSetKey"]["int32Value"].toInt(), 5);
    EXPECT_EQ(fieldsQuery["categoryAttributeSetKey"]["int32Value"].toInt(), -1);
    std::vector<std::string> views;
    for (const miravolt_api::ViewContext &view : controller.availableViews)
        views.push_back(view.context());
    EXPECT_EQ(views, (std::vector<std::string>{"Assets", "Types", "Function", "Owner"}));
    for (const miravolt_api::ViewField &field : controller.availableViews[0].viewfields())
        EXPECT_NE(field.objectattribute().objecttype(), miravolt_api::ObjectType_None) << field.fieldid();
    ASSERT_EQ(controller.selectedViewFields.size(), 2u); // the loaded selection, re-applied
    EXPECT_EQ(controller.selectedViewFields[1].fieldid(), 109);

    const QJsonObject sql = lastRequest("ViewService/GetSQLForQuery");
    EXPECT_EQ(sql["QuerySelectedViews"].toArray().at(0)["Qview"].toString(), "Assets");
    const QJsonArray fields = sql["QuerySelectedFields"].toArray();
    ASSERT_EQ(fields.size(), 2);
    // Order counts from 1, so the field at index 1 is sent with 2.
    EXPECT_EQ(fields.at(1)["Order"].toInt(), 2);
    EXPECT_EQ(fields.at(1)["FieldID"].toInt(), 109);
    EXPECT_EQ(fields.at(1)["Qview"].toString(), "Assets");
    EXPECT_TRUE(sql["IsFromRunSQL"].toBool());
    EXPECT_EQ(sql["criterions"].toArray().size(), 1);
    EXPECT_EQ(controller.querySQL(), "SELECT Assets.F101, Assets.F109 FROM Assets");
    EXPECT_TRUE(errors.empty());

    // The views are known now: a second request asks for no fields.
    controller.toggleUseViewFieldNames();
    waitFor([&] { return journal("ViewService/GetSQLForQuery").size() == 2; });
    EXPECT_EQ(journal("KnowledgeBaseService/ListViewFields").size(), 1);
    EXPECT_TRUE(lastRequest("ViewService/GetSQLForQuery")["UseFieldNamesInSQL"].toBool());
    EXPECT_TRUE(controller.isFilterEdited());
    // The journal shows that the request has arrived, not that its reply has been handled. Pending
    // events are run while the controller still exists.
    testing_support::processPendingEvents();
}

TEST_F(ViewEditorControllerServerTest, SqlFailuresAreReported)
{
    ViewEditorController controller("Assets", 30, miravolt_api::QueryBuilderFilter);
    waitLoaded(controller);
    miravolt_api::ViewField chosen;
    chosen.set_fieldid(101);
    controller.handleViewFieldSelection(chosen);
    // Both calls are made to fail, to show that they are treated differently: the failed field
    // list is passed over, and the failed SQL request gives false and one notification.
    fault("KnowledgeBaseService/ListViewFields");
    fault("ViewService/GetSQLForQuery");

    EXPECT_FALSE(runTask(controller.getSqlForQuery()));
    EXPECT_TRUE(controller.availableViews.empty()); // ignored, the SQL was still asked for
    EXPECT_EQ(journal("ViewService/GetSQLForQuery").size(), 1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("busy"), std::string::npos) << errors[0];
    // The SQL loaded with the filter stays in place when a new request fails.
    EXPECT_EQ(controller.querySQL(), "SELECT AssetID, Cost FROM v_Assets");
}

TEST_F(ViewEditorControllerServerTest, OutputFieldsAreStoredForTheFilterOrTheContext)
{
    ViewEditorController controller("Assets", 0, miravolt_api::FilterType_UserView);
    miravolt_api::ViewField chosen;
    chosen.set_fieldid(104);
    controller.handleViewFieldSelection(chosen);

    // With a filter ID the fields are stored for that filter: FilterID 30 is sent and Context is
    // left out.
    EXPECT_TRUE(runTask(controller.saveSelectedViewFields(30)).isSuccess());
    QJsonObject sent = lastRequest("ViewService/UpdateListViewFields");
    EXPECT_EQ(sent["FilterID"].toInt(), 30);
    EXPECT_FALSE(sent.contains("Context"));
    EXPECT_EQ(sent["SelectedViewFields"].toArray().at(0)["FieldId"].toInt(), 104);

    // With ID 0 it is the other way round: the controller's context "Assets" is sent and FilterID
    // is left out. The second argument arrives as isGlobalCommand.
    EXPECT_TRUE(runTask(controller.saveSelectedViewFields(0, true)).isSuccess());
    sent = lastRequest("ViewService/UpdateListViewFields");
    EXPECT_EQ(sent["Context"].toString(), "Assets");
    EXPECT_FALSE(sent.contains("FilterID"));
    EXPECT_TRUE(sent["isGlobalCommand"].toBool());
}

} // namespace
