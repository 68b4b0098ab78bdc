// "Run" in the filter builder against the fixture server: when it is offered, what it shows
// first, the row-count question and the rows it hands to the builder; and "Load Script",
// which is never offered.
#include "command_test_support.h"

#include "commands/command_dependencies.h"
#include "commands/run_query_command.h"

#include "api/helpers/info_notification.h"
#include "meta/runtime/provider.h"
#include "query/view_editor_controller.h"
#include "record/controller_seams.h"
#include "support/fake_clock.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/run_task.h"

#include "miravolt_software/api_v4/view.pb.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace run_query_command_test {

// Reports the Filter type with an empty selection, so nothing selected can influence a run; the
// one thing it observes is how often paging is restarted.
class CountingSelection final : public record::SelectionSource {
public:
    miravolt_api::ObjectType initializeObjectType() const override { return miravolt_api::ObjectType_Filter; }
    std::string stringContainingSelectedObjectIDs() const override { return {}; }
    int restartPaging() override
    {
        ++restarts;
        return 1;
    }
    int restarts = 0;
};

// Id, type and context are set, and no statement is. SQL that reaches the server in these tests
// therefore comes from the builder, not from the filter in the caller parameters. Id 0 stands for
// a query that has not been saved yet.
miravolt_api::Filter queryFilter(std::int32_t id, std::string context = "Assets")
{
    miravolt_api::Filter filter;
    filter.set_filterid(id);
    filter.set_filtertype(miravolt_api::QueryBuilderFilter);
    filter.set_context(std::move(context));
    return filter;
}

class RunQueryTest : public ::testing::Test {
protected:
    // The dependencies, the notification poster and the hooks all capture this fixture and write
    // into its vectors, so a test reads what the command did from those vectors instead of from a
    // user interface.
    RunQueryTest()
        : m_dependencies(commands::CommandDependencies{
              .showError = [this](QObject *, meta::FailurePtr error) { errors.push_back(error && error->message() ? *error->message() : ""); },
          })
    {
        // The command receives `page` as its context, so the selection is provided there, before a
        // test can run anything.
        meta::provide<record::SelectionSource>(&page, &selection);
        // Installing a poster hands back the one it replaces, which is kept for the destructor;
        // the hooks below work in the same way.
        m_previousPoster = api::setInfoNotificationPoster(
            [this](const api::InfoNotification &notification) { notices.push_back(notification.message.toStdString()); });
        m_previousHooks = commands::installRunQueryHooks({
            .clearUnknownErrorsBefore = [this](std::int64_t timeMs) { clearedBefore.push_back(timeMs); },
            .confirmRowCount = [this](QObject *, int rowCount) -> QCoro::Task<bool> {
                // The count is recorded before the answer is given, so `counts` shows that the
                // question was asked even when `goOn` refuses the run.
                counts.push_back(rowCount);
                co_return goOn;
            },
        });
    }
    // Both installations outlive a single test unless they are put back, and the lambdas would
    // then still point at a destroyed fixture.
    ~RunQueryTest() override
    {
        api::setInfoNotificationPoster(std::move(m_previousPoster));
        commands::installRunQueryHooks(std::move(m_previousHooks));
    }

    // The builder of query filter `id`, loaded from the server.
    query::ViewEditorController &builderOf(std::int32_t id)
    {
        // The server is shared by the tests, so it is reset before the builder sends its first
        // request.
        testing_support::FixtureServer::shared().reset();
        builder = std::make_unique<query::ViewEditorController>("Assets", id, miravolt_api::QueryBuilderFilter, nullptr, &page);
        // Only a raw pointer is provided; the fixture owns the builder. A second call replaces the
        // builder and leaves an earlier returned reference dangling.
        meta::provide(&page, builder.get());
        // The filter arrives asynchronously. Without this wait a test could read or replace the
        // statement before the load has finished.
        testing_support::waitFor([this] { return !builder->isFilterLoading(); });
        return *builder;
    }

    // Runs the command to its end, so the tests can check results directly afterwards. The record
    // key and the caller's filter carry the same id, and the context is the object that holds both
    // the selection and the builder.
    void run(std::int32_t filterId)
    {
        record::CallerParameters caller = command_testing::callerOf(
            meta::RecordKey(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_Filter, {.id = filterId})));
        caller.filter = queryFilter(filterId);
        caller.context = &page;
        testing_support::runTask(commands::runQueryCommand()->run(&page, caller, nullptr));
    }

    // A fixed time makes the timestamp passed to `clearUnknownErrorsBefore` predictable to the
    // millisecond. The clock is declared ahead of `scopedClock`, which refers to it and is
    // destroyed first.
    testing_support::FakeClock clock{QDateTime(QDate(2024, 5, 1), QTime(8, 0), Qt::UTC)};
    meta::ScopedClock scopedClock{clock};
    testing_support::FixtureSession session{testing_support::FixtureServer::shared()};
    command_testing::FakeCommandStore store;
    command_testing::RecordedErrors recordErrors;
    QObject page;
    CountingSelection selection;
    std::unique_ptr<query::ViewEditorController> builder;
    std::vector<std::string> errors;
    std::vector<std::string> notices;
    std::vector<std::int64_t> clearedBefore;
    std::vector<int> counts;
    bool goOn = true;

private:
    // Declared after the vectors its callback writes to, so it is destroyed before them.
    commands::ScopedCommandDependencies m_dependencies;
    api::InfoNotificationPoster m_previousPoster;
    commands::RunQueryHooks m_previousHooks;
};

TEST_F(RunQueryTest, OfferedOnSavedQueriesOfNoFinancialToolFrom442AndLoadScriptNever)
{
    const commands::RecordCommandPtr command = commands::runQueryCommand();
    // This key stays at 32 throughout; just the filter changes between the checks, so a changed
    // answer is due to the filter or the server version.
    record::CallerParameters caller = command_testing::callerOf(
        meta::RecordKey(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_Filter, {.id = 32})));
    caller.filter = queryFilter(32);
    EXPECT_TRUE(command->availableOption(caller));
    caller.filter = queryFilter(0);
    EXPECT_FALSE(command->availableOption(caller)) << "a new query";
    caller.filter = queryFilter(32);
    caller.filter->set_filtertype(miravolt_api::FilterType_UserView);
    EXPECT_FALSE(command->availableOption(caller)) << "a user view";
    {
        // The older session lives in its own block and ends there, while the filter is the saved
        // query that was accepted above. The version is thus the one difference.
        testing_support::FixtureSession older(testing_support::FixtureServer::shared(), {.apiVersion = "4.4.1"});
        caller.filter = queryFilter(32);
        EXPECT_FALSE(command->availableOption(caller)) << "an older server";
    }

    EXPECT_FALSE(commands::loadSQLScriptCommand()->availableOption(caller));
    // Running it despite the refusal ends in a posted error rather than in an exception or a
    // dialog.
    testing_support::runTask(commands::loadSQLScriptCommand()->run(&page, caller, nullptr));
    ASSERT_EQ(recordErrors.posted.size(), 1u);
    EXPECT_EQ(recordErrors.posted[0].message(), "Load Script is not available");
}

TEST_F(RunQueryTest, ARunAsksAboutTheCountAndHandsTheRowsToTheBuilder)
{
    query::ViewEditorController &shown = builderOf(32);
    // Confirms that the loaded filter brought a statement, since an empty one would end the run
    // with an error.
    ASSERT_FALSE(shown.querySQL().empty());
    run(32);
    EXPECT_EQ(clearedBefore, (std::vector<std::int64_t>{clock.now().toMSecsSinceEpoch()}));
    EXPECT_EQ(notices, (std::vector<std::string>{"Executing Query.."}));
    EXPECT_EQ(selection.restarts, 1);
    ASSERT_EQ(counts.size(), 1u);
    // A positive count keeps the comparison with the number of rows below from passing as zero
    // equals zero.
    EXPECT_GT(counts[0], 0);
    ASSERT_TRUE(shown.recordSet().has_value());
    EXPECT_EQ(shown.recordSet()->rows_size(), counts[0]);
    EXPECT_TRUE(errors.empty());

    // The count goes with limit 1, the run with limit 0, both with the trimmed statement.
    const QJsonArray calls = testing_support::FixtureServer::shared().journal("ViewService/RunSQLForQuery");
    ASSERT_EQ(calls.size(), 2);
    for (int at = 0; at < 2; ++at) {
        const QJsonObject request = calls[at].toObject()["request"].toObject();
        EXPECT_EQ(request["Sql"].toString(), "SELECT * FROM v_Assets WHERE Cost > 1000");
        // The default of -1 separates a missing limit from a limit of 0: if the second request
        // left the field out, the check would read -1 and fail.
        EXPECT_EQ(request["Limit"].toInt(-1), at == 0 ? 1 : 0);
        EXPECT_EQ(request["PageNo"].toInt(), 1);
    }
}

TEST_F(RunQueryTest, AFailedCountRunsWithoutAsking)
{
    query::ViewEditorController &shown = builderOf(32);
    // Injected after the builder has loaded. The fault names the method and not a particular call,
    // and the count is the first to use that method, so the count takes the failure and the run
    // that follows still brings rows.
    testing_support::FixtureServer::shared().injectFault(
        {{"method", "ViewService/RunSQLForQuery"}, {"kind", "status"}, {"code", "internal"}});
    run(32);
    EXPECT_TRUE(counts.empty());
    ASSERT_TRUE(shown.recordSet().has_value());
    EXPECT_GT(shown.recordSet()->rows_size(), 0);
}

TEST_F(RunQueryTest, NoToTheCountQuestionLeavesTheBuilderWithoutRows)
{
    query::ViewEditorController &shown = builderOf(32);
    // The hook reads `goOn` when the question is asked, so setting it after construction is
    // enough.
    goOn = false;
    run(32);
    EXPECT_EQ(counts.size(), 1u);
    EXPECT_FALSE(shown.recordSet().has_value());
}

TEST_F(RunQueryTest, AnEmptyStatementIsReportedAfterExecutingIsShown)
{
    query::ViewEditorController &shown = builderOf(32);
    // Replaces the loaded statement with blanks alone. They count as empty, so the run stops
    // before the count is requested, yet after the notice has been posted.
    shown.setQuerySQL("   ");
    run(32);
    EXPECT_EQ(notices, (std::vector<std::string>{"Executing Query.."}));
    EXPECT_EQ(errors, (std::vector<std::string>{"You have not selected any output fields for this query"}));
    EXPECT_TRUE(counts.empty());
}

} // namespace run_query_command_test
