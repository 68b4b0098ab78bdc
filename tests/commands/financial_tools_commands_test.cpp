// The financial tools' commands against the fixture server: the seven run commands (offer,
// enablement, parameters, the run and its job), the postings dialog, "Preview and Post" with
// its workbook, "Add comment" of a valuation transaction and the four filter commands.
#include "command_test_support.h"
#include "creation_test_support.h"

#include "commands/add_transaction_comment_record_command.h"
#include "commands/command_tables.h"
#include "commands/export_to_excel_command.h"
#include "commands/financial_filter_commands.h"
#include "commands/financial_tools_views.h"
#include "commands/post_transactions_preview_command.h"
#include "commands/run_financial_tools_command.h"
#include "commands/workbook_writer.h"

#include "api/helpers/info_notification.h"
#include "api/signin/current_api_client.h"
#include "api/view_service_client.h"
#include "api/signin/session_store.h"
#include "meta/keys/object_key.h"
#include "meta/runtime/provider.h"
#include "meta/settings/unknown_error_notification.h"
#include "meta/values/boolean_value.h"
#include "meta/values/date_time_value.h"
#include "meta/values/number_value.h"
#include "meta/values/object_value.h"
#include "platform/url_launcher.h"
#include "query/view_editor_controller.h"
#include "query/view_manager_dependencies.h"
#include "record/controller_seams.h"
#include "shell/recording_launcher.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/run_task.h"
#include "workbook_reader.h"
#include "commands_tests_paths.h"

#include "miravolt_software/api_v4/financial_utilities.pb.h"
#include "miravolt_software/api_v4/view.pb.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QFile>
#include <QTimeZone>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace financial_tools_commands_test {

using miravolt_api::ObjectKey;
using miravolt_api::ObjectType;
using creation_testing::intField;
using creation_testing::keyField;
using creation_testing::textField;

// Used for tools, filters, batches, assets and transactions alike. Tests pass id 0 for a key that
// names nothing and 999 for one the server refuses.
ObjectKey key(ObjectType type, std::int32_t id)
{
    return meta::objectKeyFor(type, {.id = id});
}

// A real number, which is a different kind from intField. The amounts and percentages of the tools
// are given this way, whereas methods are given as integers.
meta::ValuePtr realField(double value)
{
    return std::make_shared<const meta::NumberValue>(value);
}

// The argument is whole seconds since 1970 in UTC; the fraction of a second stays 0.
meta::ValuePtr dateField(std::int64_t seconds)
{
    auto stamp = std::make_shared<google::protobuf::Timestamp>();
    stamp->set_seconds(seconds);
    return std::make_shared<const meta::DateTimeValue>(stamp);
}

// Moves the message into a shared constant object, so the field no longer depends on the caller's
// variable.
template <typename M>
meta::ValuePtr messageField(M message)
{
    return meta::ObjectValue::of(std::make_shared<const M>(std::move(message)));
}

// The tool's record always has id 1. That is the key the monitor is expected to receive, not to be
// confused with the id of the filter in the fields.
record::CallerParameters toolCaller(ObjectType type, meta::RecordFieldMap fields)
{
    return creation_testing::callerWith(meta::RecordKey(meta::RecordType::Object, key(type, 1)), std::move(fields));
}

// An empty list still gives a message, only one without summary fields. The enablement test uses
// this to show that the field being present isn't enough.
miravolt_api::SummaryViewFieldsData summaryOf(std::vector<std::string> captions)
{
    miravolt_api::SummaryViewFieldsData data;
    for (std::string &caption : captions)
        data.add_summaryfields()->set_caption(std::move(caption));
    return data;
}

// Stands in for the list the user has open. rows is null until a test fills it, and only the
// comment test does; the selected ids are always empty, so a command can learn something here only
// from the rows.
class ListSelection final : public record::SelectionSource {
public:
    miravolt_api::ObjectType initializeObjectType() const override { return miravolt_api::ObjectType_ValuationTransaction; }
    std::string stringContainingSelectedObjectIDs() const override { return {}; }
    std::shared_ptr<const miravolt_api::RecordSet> recordSet() const override { return rows; }
    std::shared_ptr<const miravolt_api::RecordSet> rows;
};

// Replaces every dialog, the job monitor, the notices and the launcher with recorders or scripted
// answers. Most of them write to events, so one list shows the order of preferences, dialogs, jobs
// and notices. Errors of the commands themselves land in recordErrors, and what happens to the
// command record lands in store.events.
class FinancialToolsTest : public ::testing::Test {
protected:
    FinancialToolsTest()
        : m_views(commands::FinancialToolsViews{
              .postingsDialog = [this](QObject *, std::shared_ptr<commands::PostingsDialogState> state) -> QCoro::Task<void> {
                  events.push_back("postings dialog");
                  if (scriptedPosting)
                      scriptedPosting(*state);
                  co_return;
              },
              .previewDialog = [this](QObject *, commands::PostingPreviewRequest request) -> QCoro::Task<bool> {
                  // Keeps a copy of the request for the test to inspect. As preview starts out
                  // empty, it also tells whether the dialog was opened at all.
                  preview = request;
                  events.push_back("preview dialog");
                  co_return post;
              },
              .commentDialog = [this](QObject *, std::string comment) -> QCoro::Task<std::optional<std::string>> {
                  events.push_back("comment dialog \"" + comment + "\"");
                  // nullopt plays a cancelled dialog, while any string, blanks included, counts as
                  // entered text.
                  co_return typedComment;
              },
              .writeUserPreference = [this](std::string name, std::int64_t value) -> QCoro::Task<void> {
                  events.push_back("preference " + name + " " + std::to_string(value));
                  co_return;
              },
              .setJobKeyValue = [this](QObject *, const miravolt_api::JobKey &job) {
                  events.push_back("scope job " + job.job_id());
              },
          }),
          m_launcher(launcher)
    {
        // The monitor records the job and drops the completion callback, so no job ever finishes
        // in these tests. What they see is the state just after the hand-over.
        m_previousMonitor = record::installMonitorJob(
            [this](const miravolt_api::JobKey &job, const meta::RecordKey &recordKey, record::JobCompletion) {
                events.push_back("monitor " + job.job_id() + " " + recordKey.toString());
            });
        m_previousPoster = meta::setNotificationPoster([this](const meta::UnknownErrorNotification &notification) {
            events.push_back(std::string("unknown error") + (notification.alwaysShow ? " always" : ""));
        });
        m_previousInfo = api::setInfoNotificationPoster([this](const api::InfoNotification &notification) {
            events.push_back((notification.isError ? "error: " : "info: ") + notification.message.toStdString());
        });
        // A cancelled save dialog is a success without a path, not a failure. savePath is empty by
        // default, so a test that wants a file written has to set it.
        m_previousDialog = commands::installSaveFileDialog(
            [this](QObject *, commands::SaveFileRequest request) -> QCoro::Task<meta::Result<std::optional<QString>>> {
                saveRequests.push_back(request);
                co_return meta::Result<std::optional<QString>>::success(savePath);
            });
        // Commands look for the list by way of their context, and run always passes page, so each
        // test has this selection in reach without asking for it.
        meta::provide<record::SelectionSource>(&page, &selection);
    }
    // Puts back the four hooks that were replaced by hand. The views and the launcher are held by
    // scoped members and need nothing here.
    ~FinancialToolsTest() override
    {
        record::installMonitorJob(m_previousMonitor);
        meta::setNotificationPoster(std::move(m_previousPoster));
        api::setInfoNotificationPoster(std::move(m_previousInfo));
        commands::installSaveFileDialog(std::move(m_previousDialog));
    }

    // Returns when the command's own task is done. Calls that the command started and left running
    // may still be on their way, which is why many tests wait before they check.
    void run(const commands::RecordCommandPtr &command, record::CallerParameters caller)
    {
        caller.context = &page;
        testing_support::runTask(command->run(&page, std::move(caller), nullptr));
    }

    QJsonArray journal(const char *method) { return testing_support::FixtureServer::shared().journal(method); }
    // Waits for at least count calls, so it doesn't prove there were no more. Tests that care
    // about the exact number check the journal's size afterwards.
    void waitForCalls(const char *method, int count)
    {
        testing_support::waitFor([&] { return journal(method).size() >= count; });
    }

    testing_support::FixtureSession session{testing_support::FixtureServer::shared(), {.apiVersion = "4.4.2"}};
    command_testing::FakeCommandStore store;
    command_testing::RecordedErrors recordErrors;
    QObject page;
    ListSelection selection;
    // Built before m_launcher, which refers to it, and destroyed after it; the order of these
    // declarations must stay.
    RecordingLauncher launcher;
    QTemporaryDir folder;
    std::vector<std::string> events;
    // Empty means the postings dialog is closed without a choice.
    std::function<void(commands::PostingsDialogState &)> scriptedPosting;
    std::optional<commands::PostingPreviewRequest> preview;
    bool post = true;
    std::optional<std::string> typedComment;
    std::optional<QString> savePath;
    std::vector<commands::SaveFileRequest> saveRequests;

private:
    // Declared after events and the scripted answers because its lambdas use them. Members are
    // destroyed in reverse order, so the recorders go before the data they write to.
    commands::ScopedFinancialToolsViews m_views;
    platform::ScopedUrlLauncher m_launcher;
    record::JobStarter m_previousMonitor;
    meta::NotificationPoster m_previousPoster;
    api::InfoNotificationPoster m_previousInfo;
    commands::SaveFileDialog m_previousDialog;
};

// One row for each run command: the function that makes it, the one record type it serves and the
// caption of its button.
struct Tool {
    commands::RecordCommandPtr (*factory)();
    ObjectType type;
    const char *caption;
};

// The order counts. The first test compares it with the order in which the commands are
// registered, so a new tool has to be inserted at the matching place.
const Tool tools[] = {
    {commands::runExpiryDateCalculator, miravolt_api::ObjectType_ExpiryDateCalculator, "Run"},
    {commands::runReplacementCostModification, miravolt_api::ObjectType_ReplacementCostModification, "Run"},
    {commands::runBatchIndexation, miravolt_api::ObjectType_BatchIndexation, "Run"},
    {commands::runBatchDepreciation, miravolt_api::ObjectType_BatchDepreciation, "Run"},
    {commands::runBatchValuation, miravolt_api::ObjectType_BatchValuation, "Run"},
    {commands::runBatchRollBack, miravolt_api::ObjectType_BatchRollBack, "Run"},
    {commands::runPostTransPosting, miravolt_api::ObjectType_PostTransactions, "Postings"},
};

TEST_F(FinancialToolsTest, TheSevenRunCommandsShareTheirIdAndServeOneToolEachFromApi442)
{
    // Collects the types from both command tables, as the rows sharing this id may stand before or
    // after the extensions. Rows without a factory are passed over.
    std::vector<ObjectType> registered;
    for (const auto *rows : {&commands::tables::onlineRowsBeforeExtensions(), &commands::tables::onlineRowsAfterExtensions()})
        for (const commands::tables::RecordCommandRow &row : *rows)
            if (row.id == "run_financial_tools" && row.factory)
                registered.push_back(row.factory()->objectTypes().at(0));
    std::vector<ObjectType> expected;
    for (const Tool &tool : tools) {
        const commands::RecordCommandPtr command = tool.factory();
        EXPECT_EQ(command->id(), "run_financial_tools");
        EXPECT_EQ(command->caption(), tool.caption);
        // Compares the whole list, so a command that served a second tool as well would fail here
        // even if its own type came first.
        EXPECT_EQ(command->objectTypes(), (std::vector<ObjectType>{tool.type}));
        EXPECT_TRUE(command->availableOption(toolCaller(tool.type, {}))) << tool.type;
        EXPECT_FALSE(command->commandAvailable(toolCaller(miravolt_api::ObjectType_Asset, {})));
        expected.push_back(tool.type);
    }
    // Compares contents and order at once: a missing, doubled or moved registration shows up as a
    // difference.
    EXPECT_EQ(registered, expected);
    // Opened after the checks at 4.4.2 and in force until the test ends, so the loop below sees
    // one version too low for all seven.
    testing_support::FixtureSession older(testing_support::FixtureServer::shared(), {.apiVersion = "4.4.1"});
    for (const Tool &tool : tools)
        EXPECT_FALSE(tool.factory()->availableOption(toolCaller(tool.type, {}))) << tool.type;
}

TEST_F(FinancialToolsTest, EachToolIsEnabledOnlyWithItsFieldsFilled)
{
    const auto filter = keyField(key(miravolt_api::ObjectType_ExpiryDateCalculator, 7));
    // The right kind of value with id 0, which counts as no filter chosen.
    const auto noFilter = keyField(key(miravolt_api::ObjectType_ExpiryDateCalculator, 0));
    // Rows mostly start from a filled record and spoil one field, so a failure points at one rule.
    // An indexation of 0 is refused while 3 is accepted, an increase of -1 is refused while 2.5 is
    // accepted, and three blanks don't count as a name. For the revaluation method 0 is a proper
    // choice, and only its absence disables the command. Postings need no field, since the choice
    // is made in the dialog.
    struct Case {
        std::string what;
        commands::RecordCommandPtr (*factory)();
        ObjectType type;
        meta::RecordFieldMap fields;
        bool enabled;
    } cases[] = {
        {"expiry with a filter", commands::runExpiryDateCalculator, miravolt_api::ObjectType_ExpiryDateCalculator,
         {{"FilterObjectKey", filter}}, true},
        {"expiry with filter id 0", commands::runExpiryDateCalculator, miravolt_api::ObjectType_ExpiryDateCalculator,
         {{"FilterObjectKey", noFilter}}, false},
        {"expiry with a text filter", commands::runExpiryDateCalculator, miravolt_api::ObjectType_ExpiryDateCalculator,
         {{"FilterObjectKey", textField("7")}}, false},
        {"replacement cost up", commands::runReplacementCostModification, miravolt_api::ObjectType_ReplacementCostModification,
         {{"FilterObjectKey", filter}, {"PercentageIncrease", realField(2.5)}}, true},
        {"replacement cost absent", commands::runReplacementCostModification,
         miravolt_api::ObjectType_ReplacementCostModification, {{"FilterObjectKey", filter}}, false},
        {"replacement cost down", commands::runReplacementCostModification,
         miravolt_api::ObjectType_ReplacementCostModification,
         {{"FilterObjectKey", filter}, {"PercentageIncrease", realField(-1)}}, false},
        {"indexation", commands::runBatchIndexation, miravolt_api::ObjectType_BatchIndexation,
         {{"FilterObjectKey", filter}, {"IndexationAmount", realField(3)}, {"ValuedBy", textField("Jo")},
          {"ValuationDate", dateField(1000)}}, true},
        {"indexation of 0", commands::runBatchIndexation, miravolt_api::ObjectType_BatchIndexation,
         {{"FilterObjectKey", filter}, {"IndexationAmount", realField(0)}, {"ValuedBy", textField("Jo")},
          {"ValuationDate", dateField(1000)}}, false},
        {"depreciation", commands::runBatchDepreciation, miravolt_api::ObjectType_BatchDepreciation,
         {{"FilterObjectKey", filter}, {"ValuedBy", textField("Jo")}, {"ValuationDate", dateField(1000)}}, true},
        {"depreciation valued by blanks", commands::runBatchDepreciation, miravolt_api::ObjectType_BatchDepreciation,
         {{"FilterObjectKey", filter}, {"ValuedBy", textField("   ")}, {"ValuationDate", dateField(1000)}}, false},
        {"depreciation without date", commands::runBatchDepreciation, miravolt_api::ObjectType_BatchDepreciation,
         {{"FilterObjectKey", filter}, {"ValuedBy", textField("Jo")}}, false},
        {"valuation", commands::runBatchValuation, miravolt_api::ObjectType_BatchValuation,
         {{"FilterObjectKey", filter}, {"ValuedBy", textField("Jo")}, {"ValuationDate", dateField(1000)},
          {"BatchRevaluationMethod", intField(0)}}, true},
        {"valuation without method", commands::runBatchValuation, miravolt_api::ObjectType_BatchValuation,
         {{"FilterObjectKey", filter}, {"ValuedBy", textField("Jo")}, {"ValuationDate", dateField(1000)}}, false},
        {"roll-back of a batch", commands::runBatchRollBack, miravolt_api::ObjectType_BatchRollBack,
         {{"BatchObjectKey", keyField(key(miravolt_api::ObjectType_BatchRollBack, 5))}}, true},
        {"roll-back without batch", commands::runBatchRollBack, miravolt_api::ObjectType_BatchRollBack, {}, false},
        {"postings", commands::runPostTransPosting, miravolt_api::ObjectType_PostTransactions, {}, true},
    };
    for (Case &c : cases)
        EXPECT_EQ(c.factory()->enabledOption(toolCaller(c.type, c.fields)), c.enabled) << c.what;
}

TEST_F(FinancialToolsTest, EachToolBuildsItsParametersAndAWrongKindFailsTheBuild)
{
    using commands::financial_tools::buildToolCommand;
    const auto filter = keyField(key(miravolt_api::ObjectType_BatchValuation, 7));
    // Building takes the record alone, so the rest of the caller is dropped here.
    auto record = [](ObjectType type, meta::RecordFieldMap fields) { return toolCaller(type, std::move(fields)).record; };

    // The expected value is optional because enum 0 is valid and must not be mixed up with "not
    // set". 0 and 3 are the ends of the accepted range; 4 and -1 lie just outside it and leave the
    // field unset instead of failing.
    for (const auto &[method, expected] : std::vector<std::pair<std::int64_t, std::optional<int>>>{
             {0, 0}, {3, 3}, {4, std::nullopt}, {-1, std::nullopt}}) {
        const auto built = buildToolCommand(miravolt_api::ObjectType_ExpiryDateCalculator,
                                            record(miravolt_api::ObjectType_ExpiryDateCalculator,
                                                   {{"ExpiryDateRecalculationMethods", intField(method)}}));
        const auto &parameters = built.expirydaterecalculationprocessparameters();
        EXPECT_EQ(parameters.has_expirydaterecalculationmethods() ? std::optional(int(parameters.expirydaterecalculationmethods()))
                                                                  : std::nullopt,
                  expected)
            << method;
        // A missing filter leaves the message field out; it isn't sent as an empty key.
        EXPECT_FALSE(parameters.has_filterobjectkey());
    }
    // Here -1 is a valid method, Age, unlike in the expiry tool above, and 0 to 2 name the other
    // three. 3 is the first number without a method and leaves the field unset while the rest of
    // the parameters are still built.
    for (const auto &[method, expected] : std::vector<std::pair<std::int64_t, std::optional<int>>>{
             {0, miravolt_api::Replacement}, {-1, miravolt_api::Age}, {1, miravolt_api::BatchCondition},
             {2, miravolt_api::InspectionDate}, {3, std::nullopt}}) {
        miravolt_api::BatchRevaluationOptionsValues options;
        options.add_options(miravolt_api::DepreciateBefore);
        const auto built = buildToolCommand(
            miravolt_api::ObjectType_BatchValuation,
            record(miravolt_api::ObjectType_BatchValuation,
                   {{"BatchRevaluationMethod", intField(method)}, {"BatchRevaluationOptionsValues", messageField(options)},
                    {"ValuedBy", textField("Jo")}, {"FilterObjectKey", filter}}));
        const auto &parameters = built.revaluationprocessparameters();
        EXPECT_EQ(parameters.has_batchrevaluationmethod() ? std::optional(int(parameters.batchrevaluationmethod())) : std::nullopt,
                  expected)
            << method;
        EXPECT_EQ(parameters.batchrevaluationoptionsvalues().options_size(), 1);
        EXPECT_EQ(parameters.valuedby(), "Jo");
        EXPECT_EQ(parameters.filterobjectkey().int32value(), 7);
        // Date and description weren't in the record, so they stay unset rather than going out as
        // 1970 or an empty text.
        EXPECT_FALSE(parameters.has_valuationdate());
        EXPECT_FALSE(parameters.has_batchdescription());
    }
    // Reals are always sent, absent as 0.
    const auto cost = buildToolCommand(miravolt_api::ObjectType_ReplacementCostModification,
                                       record(miravolt_api::ObjectType_ReplacementCostModification, {}));
    // The value alone would read 0.0 for an unset wrapper too, so its presence is checked first.
    ASSERT_TRUE(cost.replacementcostmodificationprocessparameters().has_percentageincrease());
    EXPECT_EQ(cost.replacementcostmodificationprocessparameters().percentageincrease().value(), 0.0);
    const auto indexation = buildToolCommand(
        miravolt_api::ObjectType_BatchIndexation,
        record(miravolt_api::ObjectType_BatchIndexation, {{"IndexationAmount", realField(1.5)},
                                                          {"ProcessOutstandingDepreciationFirst",
                                                           std::make_shared<const meta::BooleanValue>(true)}}));
    EXPECT_EQ(indexation.indexationupdateprocessparameters().indexationamount().value(), 1.5);
    EXPECT_TRUE(indexation.indexationupdateprocessparameters().processoutstandingdepreciationfirst());
    EXPECT_TRUE(buildToolCommand(miravolt_api::ObjectType_PostTransactions, record(miravolt_api::ObjectType_PostTransactions, {}))
                    .has_posttransactionsprocessparameters());

    // A field that is present but of another kind isn't treated as missing: text where a date
    // belongs stops the build with an exception.
    EXPECT_THROW(buildToolCommand(miravolt_api::ObjectType_BatchDepreciation,
                                  record(miravolt_api::ObjectType_BatchDepreciation, {{"ValuationDate", textField("today")}})),
                 std::invalid_argument);
    // Run with the wrong kind: nothing reaches the server.
    testing_support::FixtureServer::shared().reset();
    // All fields needed for enablement are fine and only the optional description is of the wrong
    // kind, so the failure comes from building the parameters. It ends up as one posted error, not
    // as an exception out of run.
    run(commands::runBatchDepreciation(), toolCaller(miravolt_api::ObjectType_BatchDepreciation,
                                                     {{"FilterObjectKey", filter}, {"ValuedBy", textField("Jo")},
                                                      {"ValuationDate", dateField(10)}, {"BatchDescription", intField(3)}}));
    EXPECT_EQ(recordErrors.posted.size(), 1u);
    EXPECT_EQ(journal("FinancialUtilitiesService/RunFinancialToolsProcess").size(), 0);
}

TEST_F(FinancialToolsTest, ARunRemembersTheFilterSendsAtOnceAndHandsTheJobToTheMonitor)
{
    testing_support::FixtureServer::shared().reset();
    run(commands::runExpiryDateCalculator(),
        toolCaller(miravolt_api::ObjectType_ExpiryDateCalculator,
                   {{"FilterObjectKey", keyField(key(miravolt_api::ObjectType_ExpiryDateCalculator, 7))},
                    {"ExpiryDateRecalculationMethods", intField(2)}}));
    // The preference and the monitor are not waited for by the command's task, so the test gives
    // both time to arrive before it counts.
    testing_support::waitFor([&] { return events.size() >= 2; });
    const QJsonArray calls = journal("FinancialUtilitiesService/RunFinancialToolsProcess");
    ASSERT_EQ(calls.size(), 1);
    const QJsonObject parameters =
        calls[0].toObject()["request"].toObject()["ExpiryDateRecalculationProcessParameters"].toObject();
    // The integer 2 from the record reaches the server as an enum, which the journal shows by its
    // name.
    EXPECT_EQ(parameters["ExpiryDateRecalculationMethods"].toString(), "Condition");
    EXPECT_EQ(parameters["FilterObjectKey"].toObject()["int32Value"].toInt(), 7);
    ASSERT_EQ(events.size(), 2u);
    // The filter's id is stored under a name that belongs to the tool, so the last filter is
    // remembered separately for each.
    EXPECT_EQ(events[0], "preference Batch Expiry 7");
    const meta::RecordKey monitored(meta::RecordType::Object, key(miravolt_api::ObjectType_ExpiryDateCalculator, 1));
    // The server makes up the job id, so only its prefix is compared. The monitored record is the
    // tool with id 1, not filter 7.
    EXPECT_EQ(events[1].rfind("monitor job-", 0), 0u) << events[1];
    EXPECT_NE(events[1].find(monitored.toString()), std::string::npos) << events[1];
    // rfind with position 0 gives npos unless the entry starts with "clear". The record has to
    // stay while the job runs, so no such entry may exist.
    for (const std::string &event : store.events)
        EXPECT_EQ(event.rfind("clear", 0), std::string::npos) << "a job keeps the record";

    // A refused run is always shown; a run without a job clears the command record.
    events.clear();
    run(commands::runExpiryDateCalculator(),
        toolCaller(miravolt_api::ObjectType_ExpiryDateCalculator,
                   {{"FilterObjectKey", keyField(key(miravolt_api::ObjectType_ExpiryDateCalculator, 999))}}));
    testing_support::waitFor([&] { return events.size() >= 2; });
    // The preference is written even though the run is refused, so it takes the first place and
    // the error the second.
    EXPECT_EQ(events[1], "unknown error always");
    events.clear();
    // Roll-back needs only its batch, so a filter field that isn't a key doesn't stop the run. It
    // just gives no id to remember, which is why no preference is expected.
    run(commands::runBatchRollBack(), toolCaller(miravolt_api::ObjectType_BatchRollBack,
                                                 {{"FilterObjectKey", textField("not a key")},
                                                  {"BatchObjectKey", keyField(key(miravolt_api::ObjectType_BatchRollBack, 5))}}));
    // Waits on the store because this run leaves nothing in events; the clear is the only sign
    // that the answer has come back.
    testing_support::waitFor([&] { return !store.events.empty() && store.events.back().rfind("clear", 0) == 0; });
    EXPECT_TRUE(events.empty()) << "no preference for a filter that is not a key, no job";
}

TEST_F(FinancialToolsTest, PostingsAcceptOrClearTheSelectedPostingAndAClosedDialogSendsNothing)
{
    testing_support::FixtureServer::shared().reset();
    // Loads the list directly, without the dialog, and the items are used again below as the
    // user's selection.
    const meta::Result<std::vector<commands::PostingItem>> postings =
        testing_support::runTask(commands::financial_tools::loadPostings());
    ASSERT_TRUE(postings.isSuccess());
    ASSERT_EQ(postings.value()->size(), 2u);
    EXPECT_EQ((*postings.value())[0].postId, 5);
    EXPECT_EQ((*postings.value())[0].description, "February posting");
    // Compared in UTC so that the test gives the same result in any time zone. The next check
    // makes sure that the value itself is held in local time for display.
    EXPECT_EQ((*postings.value())[0].date.toUTC(), QDateTime(QDate(2024, 2, 29), QTime(23, 0), QTimeZone::utc()));
    EXPECT_EQ((*postings.value())[0].date.timeSpec(), Qt::LocalTime);

    commands::PostingsDialogState state;
    int closes = 0;
    QObject::connect(&state, &commands::PostingsDialogState::closeRequested, [&] { ++closes; });
    EXPECT_FALSE(state.buttonsEnabled());
    // With nothing selected a press is ignored: the dialog isn't asked to close, so no choice can
    // be sent without a posting.
    state.press(commands::PostingDialogEvent::accept);
    EXPECT_EQ(closes, 0);
    state.select((*postings.value())[1]);
    EXPECT_TRUE(state.buttonsEnabled());
    state.select(std::nullopt);
    EXPECT_FALSE(state.buttonsEnabled()) << "deselecting disables the buttons again";

    const record::CallerParameters caller = toolCaller(miravolt_api::ObjectType_PostTransactions, {});
    // No script is set yet, so this is the closed dialog. It adds no call, and the total at the
    // end relies on that.
    run(commands::runPostTransPosting(), caller);
    EXPECT_EQ(events, (std::vector<std::string>{"postings dialog"}));
    // Accept and clear send the same request for the same posting and differ in one flag only, so
    // a single body checks both.
    for (const auto &[event, accept] : {std::pair{commands::PostingDialogEvent::accept, true},
                                        std::pair{commands::PostingDialogEvent::clear, false}}) {
        // The event is copied because the script stays stored in the fixture after this turn of
        // the loop. The postings are taken by reference, as they live until the end of the test.
        scriptedPosting = [&, event](commands::PostingsDialogState &dialog) {
            dialog.select((*postings.value())[1]);
            dialog.press(event);
        };
        // The count before the run is also the index of the call it will add: 0 in the first turn,
        // 1 in the second. The journal is read at that index only after waiting for before + 1
        // calls.
        const int before = journal("FinancialUtilitiesService/RunFinancialToolsProcess").size();
        run(commands::runPostTransPosting(), caller);
        waitForCalls("FinancialUtilitiesService/RunFinancialToolsProcess", before + 1);
        const QJsonObject sent = journal("FinancialUtilitiesService/RunFinancialToolsProcess")[before]
                                     .toObject()["request"].toObject()["PostTransactionsProcessParameters"]
                                     .toObject()["PostOrClear"].toObject();
        EXPECT_EQ(sent["PostID"].toInt(), 6);
        EXPECT_EQ(sent["AcceptPostings"].toBool(), accept);
    }
    EXPECT_EQ(journal("FinancialUtilitiesService/RunFinancialToolsProcess").size(), 2) << "the closed dialog sent nothing";
}

// A complete record for "Preview and Post": the period runs from 1 February to 1 March 2024 UTC,
// and the posting date is its end. The description and the filter also steer the server: "Nothing"
// finds no transactions, "Refused" makes the posting fail, and filter 999 makes the preview fail.
record::CallerParameters postingCaller(std::string description, std::vector<std::string> summary = {"Amount", "Transaction Date"},
                                       std::int32_t filter = 3)
{
    return toolCaller(miravolt_api::ObjectType_PostTransactions,
                      {{"Description", textField(std::move(description))},
                       {"PostDate", dateField(1709251200)},
                       {"OpeningTransactionDate", dateField(1706745600)},
                       {"ClosingTransactionDate", dateField(1709251200)},
                       {"FilterObjectKey", keyField(key(miravolt_api::ObjectType_PostTransactions, filter))},
                       {"SummaryViewFieldsData", messageField(summaryOf(std::move(summary)))}});
}

TEST_F(FinancialToolsTest, PreviewAndPostIsEnabledWithItsRequiredFieldsOnAnyServer)
{
    // A version at which the run commands are not offered. The preview command has no such limit,
    // so it must still be there.
    testing_support::FixtureSession older(testing_support::FixtureServer::shared(), {.apiVersion = "4.0.2"});
    const commands::RecordCommandPtr command = commands::postTransactionsPreviewCommand();
    EXPECT_EQ(command->id(), "post_transactions_preview_command");
    EXPECT_TRUE(command->availableOption(postingCaller("March")));
    EXPECT_TRUE(command->enabledOption(postingCaller("March")));
    EXPECT_FALSE(command->enabledOption(postingCaller("  "))) << "a blank description";
    EXPECT_FALSE(command->enabledOption(postingCaller("March", {}))) << "no summary field";
    // The description alone isn't enough; dates, filter and summary fields are all missing here.
    EXPECT_FALSE(command->enabledOption(toolCaller(miravolt_api::ObjectType_PostTransactions,
                                                   {{"Description", textField("March")}})));
}

TEST_F(FinancialToolsTest, APreviewGroupsByTheSummaryColumnsAndPostExportsAndPostsTogether)
{
    testing_support::FixtureServer::shared().reset();
    // A csv name is chosen on purpose: the workbook is written next to it as report.xlsx, so the
    // command replaces the extension.
    savePath = folder.filePath("report.csv");
    run(commands::postTransactionsPreviewCommand(), postingCaller("March"));
    ASSERT_TRUE(preview);
    // The captions of the summary fields become the grouping columns, in the order given. Each
    // caption must match a column of the previewed records, as a later test shows.
    EXPECT_EQ(preview->groupingColumns, (std::vector<std::string>{"Amount", "Transaction Date"}));
    EXPECT_EQ(preview->heightFraction, 0.8);
    EXPECT_EQ(preview->recordSet->rows_size(), 3);
    ASSERT_EQ(journal("FinancialUtilitiesService/PreviewPostTransactions").size(), 1);
    // The filter is remembered before the dialog opens, so it is kept even if the user then
    // cancels.
    EXPECT_EQ(events.front(), "preference PostTrans 3");

    waitForCalls("FinancialUtilitiesService/RunFinancialToolsProcess", 1);
    // The call being in the journal doesn't mean that its answer has been handled. The job put
    // into scope is the sign of that, so the test waits for it before going on.
    testing_support::waitFor([&] { return std::find(events.begin(), events.end(), "preview dialog") != events.end() &&
                                          std::any_of(events.begin(), events.end(), [](const std::string &e) {
                                              return e.rfind("scope job", 0) == 0;
                                          }); });
    // The posting travels as MarkAsPosting, while the postings dialog fills PostOrClear in the
    // same parameters message.
    const QJsonObject marked = journal("FinancialUtilitiesService/RunFinancialToolsProcess")[0]
                                   .toObject()["request"].toObject()["PostTransactionsProcessParameters"]
                                   .toObject()["MarkAsPosting"].toObject();
    EXPECT_EQ(marked["Description"].toString(), "March");
    EXPECT_EQ(marked["SummaryViewFieldsData"].toObject()["SummaryFields"].toArray().size(), 2);

    // Export and posting run side by side, so the end of one says nothing about the other. Opening
    // the file is the export's last visible step, and the workbook is read only after it.
    testing_support::waitFor([&] { return !launcher.launched.empty(); });
    ASSERT_EQ(saveRequests.size(), 1u);
    EXPECT_EQ(saveRequests[0].extensions, (std::vector<std::string>{"csv"}));
    EXPECT_EQ(saveRequests[0].proposedName.rfind("PostTransactions", 0), 0u);
    const QString written = folder.filePath("report.xlsx");
    ASSERT_TRUE(QFile::exists(written));
    const testing_support::ReadWorkbook book = testing_support::readWorkbook(MIRAVOLT_READ_WORKBOOK, written);
    // One heading row and the three records of the preview.
    ASSERT_EQ(book.rows.size(), 4);
    EXPECT_EQ(book.cell(0, 0).value("value").toString(), "Asset") << "the ID column is not displayed";
    // Real numbers are written as text with two decimals, so 2.5 becomes "2.50" with cell type s.
    // Dates get a real date cell and integers a real number cell, as the checks below show.
    EXPECT_EQ(book.cell(1, 1).value("value").toString(), "2.50");
    EXPECT_EQ(book.cell(1, 1).value("type").toString(), "s");
    EXPECT_EQ(book.cell(2, 1).value("value").toString(), "1234.50");
    EXPECT_EQ(book.cell(1, 2).value("type").toString(), "d");
    EXPECT_EQ(book.cell(1, 3).value("value").toInt(), 7);
    EXPECT_EQ(book.cell(1, 3).value("type").toString(), "n");
}

TEST_F(FinancialToolsTest, ARefusedPostingIsAlwaysShownAndNeitherItNorTheExportStopsTheOther)
{
    testing_support::FixtureServer::shared().reset();
    savePath = folder.filePath("refused.xlsx");
    run(commands::postTransactionsPreviewCommand(), postingCaller("Refused"));
    // Waits for both outcomes in one condition, since either may come first: the file is opened
    // and the refusal is shown.
    testing_support::waitFor([&] {
        return !launcher.launched.empty() && std::find(events.begin(), events.end(), "unknown error always") != events.end();
    });
    EXPECT_TRUE(QFile::exists(folder.filePath("refused.xlsx"))) << "the export goes on";

    // A cancelled save dialog leaves the posting going.
    savePath.reset();
    // Cleared so that the wait below can't be satisfied by the first run's request.
    saveRequests.clear();
    events.clear();
    run(commands::postTransactionsPreviewCommand(), postingCaller("March"));
    // The total includes the refused call above, so 2 means that this run posted once although its
    // export was cancelled.
    waitForCalls("FinancialUtilitiesService/RunFinancialToolsProcess", 2);
    testing_support::waitFor([&] { return !saveRequests.empty(); });
    EXPECT_EQ(journal("FinancialUtilitiesService/RunFinancialToolsProcess").size(), 2);
    // The one launch is from the first part of the test; launched isn't cleared in between.
    EXPECT_EQ(launcher.launched.size(), 1u) << "nothing written for the cancelled dialog";
}

TEST_F(FinancialToolsTest, APreviewFailsOrIsEmptyOrCancelledWithoutPosting)
{
    testing_support::FixtureServer::shared().reset();
    // An empty preview ends with a notice. The dialog isn't opened, as the check on preview
    // further down confirms.
    run(commands::postTransactionsPreviewCommand(), postingCaller("Nothing"));
    EXPECT_EQ(events.back(), "info: There are no transactions to preview.");
    run(commands::postTransactionsPreviewCommand(), postingCaller("March", {"Amount"}, 999));
    EXPECT_EQ(events.back(), "unknown error always");
    // "Amount" exists and "Cost Centre" doesn't, so one unknown caption is enough to stop the
    // command. The error names the caption and goes to the posted errors rather than to the
    // notices.
    run(commands::postTransactionsPreviewCommand(), postingCaller("March", {"Amount", "Cost Centre"}));
    ASSERT_EQ(recordErrors.posted.size(), 1u);
    EXPECT_NE(recordErrors.posted[0].message().find("Column not found for summary field: "), std::string::npos);
    EXPECT_NE(recordErrors.posted[0].message().find("Cost Centre"), std::string::npos);
    // Covers the three runs above together: no transactions, a failed request and an unknown
    // column all stop short of the dialog.
    EXPECT_FALSE(preview);
    // From here the dialog does open, and the user declines.
    post = false;
    run(commands::postTransactionsPreviewCommand(), postingCaller("March"));
    EXPECT_TRUE(preview);
    // Posting and export would go on after run has returned, so pending events are handled first.
    // Without this a wrongly started call could be missed by the zero counts.
    testing_support::processPendingEvents();
    EXPECT_EQ(journal("FinancialUtilitiesService/RunFinancialToolsProcess").size(), 0);
    EXPECT_TRUE(saveRequests.empty());
}

// Uses no fixture, as the name and the cells are worked out from their arguments alone.
TEST(PostingWorkbookTest, TheProposedNameAndTheCellsOfThePostingWorkbook)
{
    // 14:07:09 and 42 milliseconds: the time is written without colons, and the milliseconds are
    // padded to three digits, giving 140709.042.
    const QDateTime at(QDate(2024, 3, 5), QTime(14, 7, 9, 42));
    EXPECT_EQ(commands::post_transactions::proposedFileName(at, 0), "PostTransactions2024-03-05 140709.042.csv");
    // The second argument is padded to three digits as well and follows the milliseconds without a
    // separator: 042 and 007 become 042007. With 0 nothing is added.
    EXPECT_EQ(commands::post_transactions::proposedFileName(at, 7), "PostTransactions2024-03-05 140709.042007.csv");
    const commands::WorkbookCell integer =
        commands::post_transactions::postingWorkbookCell(meta::IntegerValue(std::int64_t(7)));
    EXPECT_EQ(integer.kind, commands::WorkbookCell::Kind::number);
    EXPECT_EQ(integer.number, 7);
    EXPECT_EQ(commands::post_transactions::postingWorkbookCell(meta::NumberValue(2.5)).text, "2.50");
    // A date without a value keeps a kind of its own, so it isn't written as text or as some
    // default date.
    EXPECT_EQ(commands::post_transactions::postingWorkbookCell(meta::DateTimeValue()).kind,
              commands::WorkbookCell::Kind::emptyDateTime);
}

// The asset is the parent of the transaction's key. With nullopt the key has no parent, which the
// comment command treats as nothing to act on.
meta::RecordKey transactionKey(std::int32_t id, std::optional<std::int32_t> asset)
{
    return meta::RecordKey(meta::RecordType::Object, key(miravolt_api::ObjectType_ValuationTransaction, id), std::nullopt,
                           asset ? std::optional(key(miravolt_api::ObjectType_Asset, *asset)) : std::nullopt);
}

TEST_F(FinancialToolsTest, ACommentIsPrefilledFromTheListAndSentTrimmed)
{
    testing_support::FixtureServer::shared().reset();
    // The rows come from the server's own list rather than being made up here, so the old comment
    // expected below is the one the server holds for transaction 41.
    miravolt_api::FindQuery query;
    query.set_context("ValuationTransactionsForAsset");
    miravolt_api::FindResult found;
    testing_support::FixtureServer::shared();
    {
        // The query is captured by value, so the call doesn't depend on the local variable while
        // it runs.
        QCoro::Task<meta::Result<miravolt_api::FindResult>> finding = api::currentApiClient().call(
            [query](const api::Api &api) { return api.view().find(query); });
        found = *testing_support::runTask(std::move(finding)).value();
    }
    // Has to be set before the first run, because the command takes the existing comment from
    // these rows.
    selection.rows = std::make_shared<const miravolt_api::RecordSet>(found.recordset());
    const commands::RecordCommandPtr command = commands::addTransactionCommentRecordCommand();
    EXPECT_EQ(command->id(), "add_transactions_comment");

    // The blanks on both sides are there to be trimmed; the request below must carry "Checked"
    // alone.
    typedComment = "  Checked  ";
    run(command, creation_testing::callerWith(transactionKey(41, 3)));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], "comment dialog \"Revalued after the flood\"");
    EXPECT_EQ(events[1], "info: Comment added successfully");
    const QJsonArray calls = journal("AssetService/AddTransactionComment");
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].toObject()["request"].toObject()["TransactionID"].toInt(), 41);
    EXPECT_EQ(calls[0].toObject()["request"].toObject()["comment"].toString(), "Checked");
    // A successful comment ends by clearing the command record.
    EXPECT_EQ(store.events.back().rfind("clear", 0), 0u);

    events.clear();
    // Transaction 77 isn't among the rows, so there is nothing to prefill, but the dialog still
    // opens and the comment is sent. This is the second call counted below.
    run(command, creation_testing::callerWith(transactionKey(77, 3)));
    EXPECT_EQ(events.front(), "comment dialog \"\"") << "a transaction not in the page";
    events.clear();
    // Without a parent asset, or with transaction id 0, the command ends before the dialog and
    // without a notice.
    run(command, creation_testing::callerWith(transactionKey(41, std::nullopt)));
    run(command, creation_testing::callerWith(transactionKey(0, 3)));
    EXPECT_TRUE(events.empty()) << "no parent or no transaction id";
    typedComment.reset();
    run(command, creation_testing::callerWith(transactionKey(41, 3)));
    // The two calls are those for 41 and 77. The runs without a usable key and the cancelled one
    // added nothing.
    EXPECT_EQ(journal("AssetService/AddTransactionComment").size(), 2) << "cancelled";
    events.clear();
    typedComment = "x";
    run(command, creation_testing::callerWith(transactionKey(999, 3)));
    // The last event is checked because the dialog is recorded first. The notice has no " always",
    // unlike a refused run of a tool.
    EXPECT_EQ(events.back(), "unknown error");

    // Too old for adding a comment, though the key is complete, so the version alone withdraws the
    // command.
    testing_support::FixtureSession older(testing_support::FixtureServer::shared(), {.apiVersion = "4.3.3"});
    EXPECT_FALSE(command->availableOption(creation_testing::callerWith(transactionKey(41, 3))));
}

TEST_F(FinancialToolsTest, AnAddCommentRunWithoutAListFails)
{
    // Takes back the selection that the fixture provided on page, and the command is run on an
    // object that never had one.
    meta::provide<record::SelectionSource>(&page, nullptr);
    QObject bare;
    // Calls the command directly because the fixture's run would set page as the context. A
    // missing list is an error that gets posted, unlike a transaction missing from the list, which
    // only leaves the dialog empty.
    testing_support::runTask(commands::addTransactionCommentRecordCommand()->run(
        &bare, creation_testing::callerWith(transactionKey(41, 3)), nullptr));
    EXPECT_EQ(recordErrors.posted.size(), 1u);
}

} // namespace financial_tools_commands_test
