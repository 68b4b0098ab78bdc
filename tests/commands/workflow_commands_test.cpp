// The workflow commands of actions and requests against the fixture server over a fake command
// store and scripted dialogs: when issue, reversal, e-mail, approval and the assignment
// histories are offered, what each builds, asks and sends, and what it leaves in the command
// store; the request member of the reports family and the report form's record model.
#include "command_test_support.h"
#include "record_builders.h"

#include "commands/command_dependencies.h"
#include "commands/command_for_record_model_page.h"
#include "commands/command_tables.h"
#include "commands/record_command_registry.h"
#include "commands/reports_record_model.h"
#include "commands/send_email_command.h"
#include "commands/workflow_commands.h"

#include "meta/keys/object_key.h"
#include "meta/metadata/form_attribute.h"
#include "meta/metadata/object_attribute.h"
#include "meta/records/change.h"
#include "meta/records/change_map.h"
#include "meta/values/boolean_value.h"
#include "meta/values/date_time_value.h"
#include "meta/values/object_value.h"
#include "meta/values/record_value.h"
#include "query/context_query.h"
#include "record/controller_seams.h"
#include "record/form_items.h"
#include "record/object_state.h"
#include "record/record_form_description.h"
#include "support/fake_clock.h"
#include "support/fake_record_store.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/run_task.h"
#include "wire/forms/numbered_json.h"

#include "miravolt_software/api_v4/actions.pb.h"
#include "miravolt_software/api_v4/jobs.pb.h"
#include "miravolt_software/api_v4/view.pb.h"
#include "miravolt_software/api_v4/work_orders.pb.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

namespace workflow_command_tests {

using namespace command_testing;
using commands::commandOf;
using commands::FormState;
using commands::RecordCommandPtr;
using miravolt_api::ObjectType;
using testing_support::FixtureServer;

meta::ValuePtr flag(bool value)
{
    return std::make_shared<const meta::BooleanValue>(value);
}

// The tests depend on an issue date being there, not on which moment it is.
meta::ValuePtr issued()
{
    auto stamp = std::make_shared<google::protobuf::Timestamp>();
    stamp->set_seconds(1772438400);
    return std::make_shared<const meta::DateTimeValue>(stamp);
}

// A "grpc-timeout" value ("59998m", "60S", "1M") in milliseconds.
double timeoutMilliseconds(const QString &value)
{
    // The last letter is the unit and the rest the amount: "59998m" gives 59998 and "1M" gives
    // 60000. Case matters, as "M" is minutes and "m" milliseconds. An unknown unit gives -1, which
    // fails the lower bound of the deadline test.
    const double amount = value.chopped(1).toDouble();
    switch (value.isEmpty() ? ' ' : value.back().toLatin1()) {
    case 'H': return amount * 3'600'000;
    case 'M': return amount * 60'000;
    case 'S': return amount * 1000;
    case 'm': return amount;
    case 'u': return amount / 1000;
    case 'n': return amount / 1'000'000;
    default: return -1;
    }
}

// Key and record come from one loaded record, so they name the same object. `fields` are the
// values the commands see on it; by default there are none.
record::CallerParameters caller(ObjectType type, int id, std::vector<meta::RecordFieldMap::Entry> fields = {})
{
    meta::Record record = record_testing::loadedRecord(meta::objectKeyFor(type, {.id = id}), std::move(fields));
    return record::CallerParameters{.recordKey = record.recordKey(), .record = record};
}

record::CallerParameters action(int id, std::vector<meta::RecordFieldMap::Entry> fields = {})
{
    return caller(ObjectType::ObjectType_Action, id, std::move(fields));
}

// Runs workflow commands with every dialog replaced by a recorder. A test sets `pressing` or
// `issueFromForm` to script the answer, runs the command to its end, then reads what was asked,
// what reached the server's journal and what the fake store was told. The recorders gather over
// the whole test, so a second run adds to what the first one left.
class WorkflowCommandsTest : public ::testing::Test {
protected:
    WorkflowCommandsTest()
        : m_dependencies({
              .displayOptions = [this](QObject *, commands::MessageDialogRequest request) -> QCoro::Task<void> {
                  // Joins the button labels in the order offered, so a question and its choices
                  // can be compared as one string such as "... [Cancel / Confirm Approval]".
                  std::string buttons;
                  for (const auto &[label, run] : request.actions)
                      buttons += (buttons.empty() ? "" : " / ") + label;
                  asked.push_back(request.message + " [" + buttons + "]");
                  // Presses the first button whose label equals `pressing`. An empty or unmatched
                  // `pressing` runs no action, which plays a dialog closed without a choice.
                  for (const auto &[label, run] : request.actions)
                      if (label == pressing) {
                          run();
                          break;
                      }
                  co_return;
              },
              .workOrderForm = [this](QObject *, FormState form, commands::SendFunction send) -> QCoro::Task<void> {
                  // A copy is kept because the form itself is moved into `send` below. Unless
                  // `issueFromForm` is set, the form closes here and nothing is sent.
                  forms.push_back(form);
                  if (!issueFromForm)
                      co_return;
                  QCoro::Task<commands::SendResult> sending = send(std::move(form));
                  // What `send` returns is what the real form would get to show, so a refusal by
                  // the server can be checked here as well as a success.
                  formAnswers.push_back(co_await std::move(sending));
              },
              .assignmentHistoryDialog = [this](QObject *, query::ContextQuery query) -> QCoro::Task<void> {
                  // Only the query is kept; the dialog counts as closed as soon as it opens.
                  histories.push_back(query.findQuery());
                  co_return;
              },
          }),
          m_previousMonitor(record::installMonitorJob(
              [this](const miravolt_api::JobKey &job, const meta::RecordKey &key, record::JobCompletion) {
                  // Records the job and the command that started it. The completion is not called,
                  // so whatever a command does after its job ends does not run in these tests.
                  monitored.push_back(job.job_id() + " for " + key.typeParameter());
              }))
    {
        // The server is shared, so changes made by an earlier test are undone before the default
        // session, an administrator on 4.4.3, is opened.
        server.reset();
        connect("4.4.3", true);
    }
    // The installed monitor captures `this`, so the previous one is put back before the fixture is
    // gone.
    ~WorkflowCommandsTest() override { record::installMonitorJob(m_previousMonitor); }

    // Replaces the session, since version, administrator flag and user name are set when it is
    // opened. The old one ends before the next begins.
    void connect(std::string version, bool admin, QString username = {})
    {
        session.reset();
        session.emplace(server, testing_support::SessionOptions{
                                    .username = std::move(username), .apiVersion = std::move(version), .isAdmin = admin});
    }

    // Waits until the command has finished, so a test can check its effects on the next line;
    // `context` lives until then.
    void run(const RecordCommandPtr &command, const record::CallerParameters &parameters)
    {
        QObject context;
        testing_support::runTask(command->run(&context, parameters, nullptr));
    }

    QJsonArray journal(const QString &method) { return server.journal(method); }
    // Expects exactly one call of the method since the last server reset. With none it returns an
    // empty object, so the caller's field checks fail instead of reading past the end.
    QJsonObject onlyRequest(const QString &method)
    {
        const QJsonArray calls = journal(method);
        EXPECT_EQ(calls.size(), 1) << method.toStdString();
        return calls.isEmpty() ? QJsonObject() : calls[0].toObject()["request"].toObject();
    }

    // True for a clear of any record since `store.events` was last emptied, so a test that runs a
    // command again has to empty the events first.
    bool cleared() const
    {
        return std::ranges::any_of(store.events, [](const std::string &e) { return e.starts_with("clear "); });
    }

    FixtureServer &server = FixtureServer::shared();
    std::optional<testing_support::FixtureSession> session;
    // Keeps the command states handed to it and a text line for each event, such as "clear " or
    // "forget " followed by the record key.
    FakeCommandStore store;
    testing_support::FakeRecordStore records;
    RecordedErrors errors;
    // Label of the button the scripted dialog presses; empty presses none.
    std::string pressing;
    bool issueFromForm = false;
    std::vector<std::string> asked;
    std::vector<FormState> forms;
    std::vector<commands::SendResult> formAnswers;
    std::vector<miravolt_api::FindQuery> histories;
    std::vector<std::string> monitored;

private:
    // Declared after the recorders its functions write to, and so destroyed before them.
    commands::ScopedCommandDependencies m_dependencies;
    record::JobStarter m_previousMonitor;
};

TEST_F(WorkflowCommandsTest, TheCommandsFillTheirRowsOfTheOnlineList)
{
    // Places count from 1, so "reports" at 19 is element 18 of the table.
    const std::vector<std::pair<std::string, int>> rows{
        {"reports", 19},          {"request_approval", 61},   {"issue_work_order", 68},
        {"reverse_issue_work_order", 69}, {"assignment_history_command", 70},
        {"request_assignment_history_command", 71}, {"send_email", 72}};
    // `at` is used below, so a table that has become too short throws instead of being read past
    // its end.
    const auto &online = commands::tables::onlineRowsBeforeExtensions();
    for (const auto &[id, place] : rows) {
        const commands::tables::RecordCommandRow &row = online.at(std::size_t(place - 1));
        EXPECT_EQ(row.id, id);
        ASSERT_TRUE(row.factory) << id;
        EXPECT_EQ(row.factory()->id(), id);
    }
    // The request member stands ahead of the general one of the same id.
    EXPECT_EQ(online.at(18).factory()->caption(), "Request Reports");
    EXPECT_EQ(online.at(18).factory()->objectTypes(), std::vector<ObjectType>{ObjectType::ObjectType_Request});
}

TEST_F(WorkflowCommandsTest, IssueAndReversalAreOfferedByTheActionsStateTheServerAndTheUser)
{
    // `issue` and `reversal` are the two offers expected for an action with these fields in a
    // session of this version and user. No case expects both.
    struct Case {
        std::string what;
        std::string version;
        bool admin;
        QString user;
        std::vector<meta::RecordFieldMap::Entry> fields;
        bool issue;
        bool reversal;
    };
    // The cases change one condition at a time. Issue starts at 4.0.2 and is withheld from
    // sub-actions, completed actions and actions already issued. Reversal needs an issue date and,
    // among the cases here, is offered with permission 11 but not with 1, on 4.4.3 but not on
    // 4.0.1, and not to the contractor, on a completed action or on a sub-action.
    const std::vector<Case> cases{
        {"an open action on 4.0.1", "4.0.1", true, {}, {}, false, false},
        {"an open action on 4.0.2", "4.0.2", true, {}, {{"Completed", flag(false)}}, true, false},
        {"a sub-action", "4.4.3", true, {}, {{"ParentID", record_testing::integer(1)}}, false, false},
        {"a completed action", "4.4.3", true, {}, {{"Completed", flag(true)}}, false, false},
        {"an issued action, administrator", "4.4.3", true, {}, {{"IssueDate", issued()}, {"Permission", record_testing::integer(11)}}, false, true},
        {"an issued action on 4.0.1", "4.0.1", true, {}, {{"IssueDate", issued()}, {"Permission", record_testing::integer(11)}}, false, false},
        {"an issued action, read permission", "4.4.3", true, {}, {{"IssueDate", issued()}, {"Permission", record_testing::integer(1)}}, false, false},
        {"an issued action, contractor", "4.4.3", false, QStringLiteral("contractor@harbourside.test"), {{"IssueDate", issued()}, {"Permission", record_testing::integer(11)}}, false, false},
        {"an issued completed action", "4.4.3", true, {}, {{"IssueDate", issued()}, {"Permission", record_testing::integer(11)}, {"Completed", flag(true)}}, false, false},
        {"an issued sub-action", "4.4.3", true, {}, {{"IssueDate", issued()}, {"Permission", record_testing::integer(11)}, {"ParentID", record_testing::integer(1)}}, false, false},
    };
    for (const Case &c : cases) {
        // Reconnecting comes first, because the commands judge the version and user of the session
        // that is open when they are asked.
        connect(c.version, c.admin, c.user);
        EXPECT_EQ(commands::newIssueWorkOrderCommand()->commandAvailable(action(4, c.fields)), c.issue) << c.what;
        EXPECT_EQ(commands::newReverseIssueWorkOrderCommand()->commandAvailable(action(4, c.fields)), c.reversal) << c.what;
    }
}

// An action's "IssueDate" is a field of its message no form shows: an action loaded without
// one offers the issue, not its reversal.
TEST_F(WorkflowCommandsTest, AnActionsIssueDateIsReadFromTheMessageItWasLoadedFrom)
{
    connect("4.4.3", true, {});
    const meta::RecordKey key(meta::RecordType::Object, meta::objectKeyFor(ObjectType::ObjectType_Action, {.id = 4}));
    for (const bool issued : {false, true}) {
        // The two rounds differ only in the issue date. The permission is set in both, so a
        // missing reversal in the first round cannot be put down to it.
        miravolt_api::ActionEntity entity;
        entity.set_actionid(4);
        entity.set_permission(miravolt_api::Permission_Edit);
        if (issued)
            entity.mutable_issuedate()->mutable_value()->set_seconds(1'700'000'000);
        // The field map is empty, so the issue date can be found only in the numbered JSON of the
        // entity, passed as the last argument.
        meta::Record record(key, std::make_shared<const meta::RecordValue>(meta::RecordFieldMap{}, ""), meta::Revision(), {},
                            wire::toNumberedJson(entity));
        const record::CallerParameters loaded{.recordKey = key, .record = std::move(record)};
        EXPECT_EQ(commands::newIssueWorkOrderCommand()->commandAvailable(loaded), !issued) << issued;
        EXPECT_EQ(commands::newReverseIssueWorkOrderCommand()->commandAvailable(loaded), issued) << issued;
    }
}

TEST_F(WorkflowCommandsTest, TheIssueStartsFromNowInUtcAndTheFormSendsItWithAOneMinuteDeadline)
{
    // Fixes the current time, so the issue date in the form can be compared to the second.
    testing_support::FakeClock clock(QDateTime(QDate(2026, 3, 14), QTime(9, 30), Qt::UTC));
    // Over HTTP/2 the call carries its deadline, which the journal shows.
    session.reset();
    // This replaces the session opened by the constructor, which was made without the HTTP/2
    // option.
    session.emplace(server, testing_support::SessionOptions{.isAdmin = true, .http2 = true});
    // Makes the scripted form send at once, so this single run covers both the form as built and
    // the call it makes.
    issueFromForm = true;
    run(commands::newIssueWorkOrderCommand(), action(4));
    ASSERT_EQ(forms.size(), 1u);
    const auto &command = commandOf<miravolt_api::IssueWorkOrderCommand>(forms[0]);
    EXPECT_EQ(command.actionid(), 4);
    EXPECT_EQ(command.issueby(), miravolt_api::IssueBy_None);
    EXPECT_EQ(command.issuedate().seconds(), clock.now().toSecsSinceEpoch());
    // The metadata is present yet holds nothing: presence and size are checked apart, because an
    // unset message would also have a size of 0.
    EXPECT_TRUE(command.has_contractoremailmetadata());
    EXPECT_EQ(command.contractoremailmetadata().ByteSizeLong(), 0u);
    EXPECT_FALSE(command.has_report());
    EXPECT_EQ(command.relateddocuments_size(), 0);

    ASSERT_EQ(formAnswers.size(), 1u);
    ASSERT_TRUE(formAnswers[0].isSuccess());
    // The answer is held as a general message, so the cast also checks that the right kind of
    // result came back.
    const auto *answer = dynamic_cast<const miravolt_api::IssueWorkOrderResult *>(formAnswers[0].value()->get());
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->job_key().job_id().empty());
    const QJsonArray calls = journal(QStringLiteral("ActionService/IssueWorkOrder"));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].toObject()["request"].toObject()["ActionID"].toInt(), 4);
    EXPECT_EQ(calls[0].toObject()["transport"].toString(), QStringLiteral("grpc"));
    const QString timeout = calls[0].toObject()["metadata"].toObject()["grpc-timeout"].toString();
    ASSERT_FALSE(timeout.isEmpty());
    // grpc++ spends a little of the minute before it sends ("59998m") or names it whole ("1M").
    const double ms = timeoutMilliseconds(timeout);
    // The lower bound leaves one second for the time spent before sending; "59998m" passes, and so
    // does "1M", which is exactly 60000.
    EXPECT_GT(ms, 59'000);
    EXPECT_LE(ms, 60'000);

    // The action is issued now: a second issue is refused, and the refusal is the form's answer.
    formAnswers.clear();
    // Depends on the run above having issued action 4 on the server; the journal and state are not
    // reset in between.
    run(commands::newIssueWorkOrderCommand(), action(4));
    ASSERT_EQ(formAnswers.size(), 1u);
    EXPECT_TRUE(formAnswers[0].isFailure());
    // Counted over both runs: the successful issue posted no error and the refused one posted a
    // single error.
    EXPECT_EQ(errors.posted.size(), 1u);
}

TEST_F(WorkflowCommandsTest, TheReversalAsksThenWithdrawsTheWorkOrderAndClearsOnlyOnSuccess)
{
    // The text in brackets is the list of buttons as joined by the scripted dialog, so this also
    // fixes their order.
    const std::string question = "Please confirm the Reverse Issue Work Order of this Action [Cancel / Reverse Issue Work Order]";
    const auto issuedAction = [](int id) {
        return action(id, {{"IssueDate", issued()}, {"Permission", record_testing::integer(11)}});
    };

    pressing = "Cancel";
    // The command asks first, and with "Cancel" pressed neither the server nor the stored state is
    // touched.
    run(commands::newReverseIssueWorkOrderCommand(), issuedAction(2));
    EXPECT_EQ(asked, std::vector<std::string>{question});
    EXPECT_TRUE(journal(QStringLiteral("ActionService/ReverseWorkOrder")).isEmpty());
    EXPECT_FALSE(cleared());

    pressing = "Reverse Issue Work Order";
    run(commands::newReverseIssueWorkOrderCommand(), issuedAction(2));
    // Expecting a single call here also confirms that the cancelled run sent none.
    EXPECT_EQ(onlyRequest(QStringLiteral("ActionService/ReverseWorkOrder"))["ActionID"].toInt(), 2);
    EXPECT_TRUE(cleared());

    // Reversed already: the refusal leaves the record state, and the command posts nothing.
    store.events.clear();
    // The events were emptied just above, so `cleared()` speaks of this run only. The call count
    // of 2 shows that the request did go out and was refused by the server, not held back by the
    // command.
    run(commands::newReverseIssueWorkOrderCommand(), issuedAction(2));
    EXPECT_EQ(journal(QStringLiteral("ActionService/ReverseWorkOrder")).size(), 2);
    EXPECT_FALSE(cleared());
    EXPECT_TRUE(errors.posted.empty());
}

// A caller record offering "ReportDataResult" (`report` null: an empty object value, as the
// e-mail offers hand it).
record::CallerParameters offering(const record::CallerParameters &base, std::shared_ptr<const miravolt_api::ReportDataResult> report)
{
    // The descriptor is passed separately, so the value still knows its message type when `report`
    // is null and there is no message to ask.
    auto value = std::make_shared<const meta::ObjectValue>(meta::WireMessage(report), miravolt_api::ReportDataResult::descriptor());
    record::CallerParameters parameters = base;
    // Only the record is replaced; the record key of `base` stays, and the new record is built on
    // the same object key.
    parameters.record = record_testing::loadedRecord(base.recordKey.objectKey(), {{"ReportDataResult", value}});
    return parameters;
}

TEST_F(WorkflowCommandsTest, SendEmailIsShownForActionsAndRequestsAndTakesOnlyTheReportItsCallerOffers)
{
    const RecordCommandPtr command = commands::newSendEmailCommand();
    EXPECT_TRUE(command->commandHidden(caller(ObjectType::ObjectType_Asset, 3)));
    EXPECT_FALSE(command->commandHidden(action(4)));
    EXPECT_FALSE(command->commandHidden(caller(ObjectType::ObjectType_Request, 1)));

    // One service is shared by all runs and remembers the report between them, which is why the
    // test has to show that a later run without a report forgets it.
    commands::EmailCommandService &service = commands::EmailCommandService::shared();
    auto report = std::make_shared<miravolt_api::ReportDataResult>();
    report->set_reportname("Request form");
    report->set_pbireportid("fixture-report-5");
    // Runs only the command's first step and catches the form it would show, so nothing is sent.
    // If no form is built, an empty command comes back and the checks on type and id fail.
    const auto created = [&](const record::CallerParameters &parameters) {
        std::optional<FormState> built;
        testing_support::runTask(command->init(parameters, [&](FormState form) -> QCoro::Task<void> {
            built = std::move(form);
            co_return;
        }));
        return built ? commandOf<miravolt_api::SendEmailCommand>(*built) : miravolt_api::SendEmailCommand();
    };

    const miravolt_api::SendEmailCommand first = created(offering(caller(ObjectType::ObjectType_Request, 1), report));
    // The object is named by type and number; the object key field stays unset.
    EXPECT_EQ(first.objecttype(), ObjectType::ObjectType_Request);
    EXPECT_EQ(first.objectid(), 1);
    EXPECT_FALSE(first.has_objectkey());
    ASSERT_TRUE(service.reportDataResult());
    EXPECT_EQ(service.reportDataResult()->pbireportid(), "fixture-report-5");

    // The next run has none: neither from a caller without the value nor from an empty one.
    created(action(4));
    EXPECT_FALSE(service.reportDataResult());
    // Offers a report again so that the next run, with an empty value, has something to forget.
    // Without this line the last check would pass on the state left by `created(action(4))`.
    created(offering(action(4), report));
    created(offering(action(4), nullptr));
    EXPECT_FALSE(service.reportDataResult());
}

TEST_F(WorkflowCommandsTest, TheEmailGoesToTheServiceOfItsObjectTypeAndItsJobIsFollowed)
{
    // Requests and defects share one method of the request service; actions and reports have their
    // own.
    const std::vector<std::pair<ObjectType, QString>> routes{
        {ObjectType::ObjectType_Action, QStringLiteral("ActionService/SendEmailForAction")},
        {ObjectType::ObjectType_Report, QStringLiteral("ReportService/SendEmailForReport")},
        {ObjectType::ObjectType_Request, QStringLiteral("RequestService/SendEmailForRequest")},
        {ObjectType::ObjectType_Defect, QStringLiteral("RequestService/SendEmailForRequest")},
    };
    for (const auto &[type, method] : routes) {
        // Needed on each round: requests and defects use the same method, so without the reset the
        // defect round would find two calls.
        server.reset();
        miravolt_api::SendEmailCommand command;
        command.set_objecttype(type);
        command.set_objectid(7);
        const auto sent = testing_support::runTask(commands::EmailCommandService::sendEmailApi(command));
        EXPECT_TRUE(sent.isSuccess()) << method.toStdString();
        EXPECT_EQ(onlyRequest(method)["ObjectID"].toInt(), 7) << method.toStdString();
    }

    // The whole run on a request: sent as built until the e-mail editor is installed.
    server.reset();
    run(commands::newSendEmailCommand(), caller(ObjectType::ObjectType_Request, 1));
    EXPECT_EQ(onlyRequest(QStringLiteral("RequestService/SendEmailForRequest"))["ObjectID"].toInt(), 1);
    // Only the run through the command starts a monitor. The four direct calls above followed no
    // job, so one entry is left.
    ASSERT_EQ(monitored.size(), 1u);
    // The job id is not fixed, so only the ending, which names the command, is compared.
    EXPECT_TRUE(monitored[0].ends_with(" for send_email")) << monitored[0];
}

TEST_F(WorkflowCommandsTest, RequestApprovalIsOfferedFrom415ForAnActionWithoutALock)
{
    // Makes an active state for the action in the fake record store, with an optional lock and an
    // optional running operation, and returns the matching caller parameters.
    const auto withState = [&](int id, std::shared_ptr<const miravolt_api::Lock> lock,
                               std::optional<meta::StashItemOperationStatus> op) {
        const record::CallerParameters parameters = action(id);
        meta::RecordStateFields fields{.i = 1};
        if (op)
            fields.op = meta::OpState{.status = *op, .name = "save"};
        records.setActive(std::make_shared<const record::ObjectRecordState>(fields, parameters.record)->setRecordLock(lock));
        return parameters;
    };
    auto serverLock = std::make_shared<miravolt_api::Lock>();
    serverLock->add_status("AtRequestApproval");
    struct Case {
        std::string what;
        std::string version;
        // A function rather than a value, so the state is set up inside the loop, after the
        // connection of its own case, and not while the table is being built.
        std::function<record::CallerParameters()> parameters;
        bool offered;
    };
    // Each case with a state uses its own id, 5 to 8, so it cannot pick up the state of another;
    // action 4 has none. Offered from 4.1.5 on, the approval is held back by a lock from the
    // server and also by a retrieve or submit still running.
    const std::vector<Case> cases{
        {"4.1.4", "4.1.4", [] { return action(4); }, false},
        {"4.1.5 without a state", "4.1.5", [] { return action(4); }, true},
        {"4.1.5, a state without a lock", "4.1.5", [&] { return withState(5, nullptr, std::nullopt); }, true},
        {"the server's lock", "4.4.3", [&] { return withState(6, serverLock, std::nullopt); }, false},
        {"a running retrieve", "4.4.3", [&] { return withState(7, nullptr, meta::StashItemOperationStatus::Retrieving); }, false},
        {"a running submit", "4.4.3", [&] { return withState(8, nullptr, meta::StashItemOperationStatus::Submitting); }, false},
    };
    for (const Case &c : cases) {
        connect(c.version, true);
        EXPECT_EQ(commands::newRequestApprovalCommand()->commandAvailable(c.parameters()), c.offered) << c.what;
    }
}

TEST_F(WorkflowCommandsTest, RequestApprovalAsksSendsAndClearsOrKeepsTheRefusal)
{
    const std::string question = "Please confirm the approval of this Request [Cancel / Confirm Approval]";
    // "Cancel" presses a button, while the empty string matches no label and leaves the dialog
    // without an answer. Both must send nothing.
    for (const std::string &dismissal : {std::string("Cancel"), std::string()}) {
        pressing = dismissal;
        run(commands::newRequestApprovalCommand(), action(4));
        EXPECT_TRUE(journal(QStringLiteral("ActionService/RequestApproval")).isEmpty()) << dismissal;
    }
    // One question for each of the two dismissed runs.
    EXPECT_EQ(asked, std::vector<std::string>(2, question));
    EXPECT_TRUE(store.states.empty()) << "nothing was sent";

    pressing = "Confirm Approval";
    run(commands::newRequestApprovalCommand(), action(4));
    EXPECT_EQ(onlyRequest(QStringLiteral("ActionService/RequestApproval"))["ActionID"].toInt(), 4);
    // The text form of the command's record key: the record type, the action's object key, two
    // empty parts and the command id. The store writes it behind the name of each event.
    const std::string key = "RecordKey((RecordType.Command," +
                            meta::objectKeyString(meta::objectKeyFor(ObjectType::ObjectType_Action, {.id = 4})) +
                            ",null,null,request_approval))";
    // A success both clears the command's state and forgets it; the order of the two is not
    // checked.
    EXPECT_NE(std::ranges::find(store.events, "clear " + key), store.events.end());
    EXPECT_NE(std::ranges::find(store.events, "forget " + key), store.events.end());
    EXPECT_TRUE(errors.posted.empty());

    // Action 2's approval has been requested already: refused, kept with its error.
    store.events.clear();
    // Another action is used because action 4 has just had its approval requested.
    run(commands::newRequestApprovalCommand(), action(2));
    EXPECT_FALSE(cleared());
    // No error had been posted up to this run, as checked above, so this one belongs to the
    // refusal.
    ASSERT_EQ(errors.posted.size(), 1u);
    EXPECT_NE(errors.posted[0].message().find("already been requested"), std::string::npos) << errors.posted[0].message();
    ASSERT_FALSE(store.states.empty());
    // The newest state is the one left by the refused run. It must carry the failure, unlike the
    // successful run, whose state was cleared.
    const auto kept = record::CommandRecordState::cast(store.states.back());
    ASSERT_TRUE(kept->result());
    EXPECT_TRUE(kept->result()->isFailure());
}

TEST_F(WorkflowCommandsTest, TheHistoriesAreOfferedFrom443OnTheirOwnTypeAndSendNothing)
{
    struct Case {
        std::string version;
        ObjectType type;
        bool action;
        bool request;
    };
    // 4.4.2 and 4.4.3 lie on either side of the limit. At 4.4.3 each command accepts its own
    // object type and turns down the other.
    const std::vector<Case> cases{
        {"4.4.2", ObjectType::ObjectType_Action, false, false},
        {"4.4.2", ObjectType::ObjectType_Request, false, false},
        {"4.4.3", ObjectType::ObjectType_Action, true, false},
        {"4.4.3", ObjectType::ObjectType_Request, false, true},
    };
    for (const Case &c : cases) {
        connect(c.version, true);
        EXPECT_EQ(commands::actionAssignmentHistoryCommand()->commandAvailable(caller(c.type, 1)), c.action) << c.version;
        EXPECT_EQ(commands::requestAssignmentHistoryCommand()->commandAvailable(caller(c.type, 1)), c.request) << c.version;
    }

    // The loop has reconnected several times, so the session for the runs below is opened afresh.
    connect("4.4.3", true);
    const RecordCommandPtr request = commands::requestAssignmentHistoryCommand();
    EXPECT_EQ(request->id(), "request_assignment_history_command");
    EXPECT_EQ(request->caption(), "Assignment History");
    run(request, caller(ObjectType::ObjectType_Request, 1));
    run(commands::actionAssignmentHistoryCommand(), action(4));
    ASSERT_EQ(histories.size(), 2u);
    // The queries are kept in the order of the runs, the request first and the action second. Each
    // carries its own context name and the key of the object it was started from.
    EXPECT_EQ(histories[0].context(), "OBSHistoryForRequest");
    EXPECT_EQ(histories[0].parameterobjectkey().objecttype(), ObjectType::ObjectType_Request);
    EXPECT_EQ(histories[0].parameterobjectkey().int32value(), 1);
    EXPECT_TRUE(histories[0].withoutdefaultcriteria());
    EXPECT_EQ(histories[1].context(), "OBSHistoryForAction");
    EXPECT_EQ(histories[1].parameterobjectkey().int32value(), 4);

    // After each dialog the send step stored an empty success, and nothing reached the server.
    testing_support::processPendingEvents();
    std::vector<std::string> successes;
    for (const meta::RecordStatePtr &state : store.states) {
        const auto command = record::CommandRecordState::cast(state);
        // A state counts only if it has a result, the result is a success and the message in it is
        // not null; states stored before the result are passed over.
        if (command->result() && command->result()->isSuccess() && command->result()->value() && *command->result()->value())
            successes.push_back((*command->result()->value())->GetDescriptor()->full_name());
    }
    // One for each of the two runs.
    EXPECT_EQ(successes, std::vector<std::string>(2, "google.protobuf.Empty"));
    EXPECT_TRUE(server.journal().isEmpty());
}

miravolt_api::GetReportsByObjectTypeResult reportList()
{
    miravolt_api::GetReportsByObjectTypeResult list;
    // Two reports, so that choosing the second shows a real search and not simply the first entry.
    for (const auto &[name, definition] : {std::pair{"Request form", "request-form"}, std::pair{"Request summary", "request-summary"}}) {
        miravolt_api::Report *report = list.add_reports();
        report->set_reportname(name);
        report->set_reportdefinition(definition);
    }
    return list;
}

// The key of the "reports" command on request 1, shared by the tests of the record model and the
// page below.
meta::RecordKey reportKey()
{
    return meta::RecordKey(meta::RecordType::Command, meta::objectKeyFor(ObjectType::ObjectType_Request, {.id = 1}),
                           std::nullopt, std::nullopt, "reports");
}

miravolt_api::Report chosen(std::string definition)
{
    miravolt_api::Report report;
    report.set_reportdefinition(std::move(definition));
    return report;
}

// Builds the model's record and returns its report definition, or "(nothing)" when the field holds
// no text. The parameter is const so that a temporary model can be passed, and the cast is needed
// because building is not a const operation. It expects the build to succeed.
std::string definitionShown(const commands::ReportsRecordModel &model)
{
    const auto built = testing_support::runTask(const_cast<commands::ReportsRecordModel &>(model).buildRecord());
    const meta::LooseValue value = built.value()->record()["ReportDefinition"];
    const auto *text = std::get_if<std::string>(&value);
    return text ? *text : "(nothing)";
}

TEST(ReportsRecordModelTest, TheFormShowsTheChosenDefinitionHiddenAndTheReportData)
{
    using meta::Result;
    // The model gets the finished result of the report list and the chosen report; the definition
    // shown is the one of the listed report that matches the choice.
    commands::ReportsRecordModel model(reportKey(), {}, Result<miravolt_api::GetReportsByObjectTypeResult>::success(reportList()),
                                       chosen("request-summary"));
    EXPECT_TRUE(testing_support::runTask(model.load()).isSuccess());
    const auto built = testing_support::runTask(model.buildRecord());
    ASSERT_TRUE(built.isSuccess());
    const std::vector<record::FormFieldData> &items = built.value()->formItems().fieldItems();
    // Stops the test here if the number of fields is wrong, since both are read by position below.
    ASSERT_EQ(items.size(), 2u);
    const auto &definition = items[0].field().formAttribute();
    EXPECT_EQ(items[0].group(), " ");
    EXPECT_EQ(definition->path(), "ReportDefinition");
    EXPECT_EQ(definition->caption(), "Report Definition");
    EXPECT_TRUE(definition->fieldData().hidden);
    EXPECT_EQ(definition->objectType(), ObjectType::ObjectType_Report);
    const auto &data = items[1].field().formAttribute();
    EXPECT_EQ(data->path(), "ReportDataResultData");
    EXPECT_EQ(data->caption(), " ");
    EXPECT_EQ(data->objectAttribute()->metadata().dataType, "GeneratedMessage");
    EXPECT_EQ(data->inputType(), "multiline");
    EXPECT_EQ(data->objectType(), ObjectType::ObjectType_Report);
    EXPECT_EQ(definitionShown(model), "request-summary");

    // Nothing when no listed report matches, and a failed list is the load's failure.
    EXPECT_EQ(definitionShown(commands::ReportsRecordModel(
                  reportKey(), {}, Result<miravolt_api::GetReportsByObjectTypeResult>::success(reportList()), chosen("gone"))),
              "(nothing)");
    // The list arrives as a failure, which `load` passes on. The record can still be built, only
    // without a definition.
    commands::ReportsRecordModel failed(reportKey(), {},
                                        Result<miravolt_api::GetReportsByObjectTypeResult>(
                                            std::make_shared<const meta::Err>(meta::validationFailed("no reports"))),
                                        chosen("request-summary"));
    EXPECT_TRUE(testing_support::runTask(failed.load()).isFailure());
    EXPECT_EQ(definitionShown(failed), "(nothing)");
}

TEST(ReportsRecordModelTest, ClearingTheReportDataStoresAnEmptyReport)
{
    miravolt_api::LoadReportCommand command;
    // The command starts with report data in it, so the empty report at the end can only come from
    // the clearing.
    command.mutable_reportdataresultdata()->set_reportname("Request form");
    std::optional<FormState> submitted;
    commands::CommandForRecordModelPage page({
        .title = "Request form",
        .model = FormState(reportKey(), std::make_shared<const miravolt_api::LoadReportCommand>(command)),
        .buildRecordModel = [&](const meta::RecordKey &key, meta::MessagePtr message) -> std::unique_ptr<record::RecordModel> {
            // The cast to a reference throws if the page hands over any other kind of message, so
            // a wrong type cannot go unnoticed.
            return commands::ReportsRecordModel::make(key, dynamic_cast<const miravolt_api::LoadReportCommand &>(*message),
                                                      reportList(), chosen("request-form"));
        },
        .onSubmit = [&](QObject *, FormState form) { submitted = std::move(form); },
    });
    const std::unique_ptr<record::RecordModel> model = page.selectModel(page.getRecordKey());
    const auto built = testing_support::runTask(model->buildRecord());
    ASSERT_TRUE(built.isSuccess());
    meta::ChangeMap changes;
    // Plays the user emptying the field: the change marks it as cleared and is applied to a copy
    // of the built record, which is then submitted.
    changes.set("ReportDataResultData", meta::makeCleared());
    const meta::Record record = built.value()->record().updated(changes);
    QObject context;
    testing_support::runTask(page.submitRecord(&context, std::make_shared<const record::ObjectRecordState>(meta::RecordStateFields{}, record),
                                               std::make_shared<record::FormItemCollection>(built.value()->formItems())));
    ASSERT_TRUE(submitted);
    const auto &sent = commandOf<miravolt_api::LoadReportCommand>(*submitted);
    // The field is still present but empty: clearing writes a report without content instead of
    // removing the field. The size of 0 shows that the earlier name is gone.
    EXPECT_TRUE(sent.has_reportdataresultdata());
    EXPECT_EQ(sent.reportdataresultdata().ByteSizeLong(), 0u);
}

TEST(ReportsRecordModelTest, AStashedReportPageKeepsNoTokenOfItsReport)
{
    miravolt_api::LoadReportCommand command;
    // The two tokens share a word that appears nowhere else in the command, so one search of the
    // stored text covers both.
    miravolt_api::ReportDataResult *report = command.mutable_reportdataresultdata();
    report->set_reportname("Request form");
    report->set_pbiembededtoken("embed-secret");
    report->set_powerbiaccesstoken("access-secret");
    const std::string stored =
        FormState(reportKey(), std::make_shared<const miravolt_api::LoadReportCommand>(command)).toJson().dump();
    EXPECT_EQ(stored.find("secret"), std::string::npos) << stored;
    // Shows that the report itself was stored and only the tokens were left out; otherwise an
    // empty text would pass the check above.
    EXPECT_NE(stored.find("Request form"), std::string::npos) << stored;
}

} // namespace workflow_command_tests
