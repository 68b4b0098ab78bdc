/*
 * Drives WorkOrderFormState, the state behind a form that issues a work order, against a fixture
 * server and a fake clock. A test calls connect() first to open a session with a chosen API
 * version and feature flags, then may store the Outlook setting, and then builds a form that
 * depends on both. The chosen report, documents and email texts end up in the form's command,
 * which the tests read back. With previews on, picking a report also starts a job, and the test
 * plays the job monitor by putting jobs into the shared store. Submitting hands the state to a
 * callback whose answer the test chooses.
 */
#include "work_order_test_support.h"

#include "actions/report_export_service.h"
#include "actions/work_order_form_state.h"
#include "api/client/miravolt_api_client.h"
#include "api/http/transfer_http_client.h"
#include "api/signin/current_api_client.h"
#include "api/signin/system_settings_client.h"
#include "api/system_service_client.h"
#include "meta/future/future_value_store.h"
#include "meta/runtime/store.h"
#include "meta/settings/settings_store.h"
#include "store/record_store.h"
#include "meta/settings/system_preference.h"
#include "meta/settings/system_setting.h"
#include "meta/settings/system_settings_api.h"
#include "support/fake_clock.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/run_task.h"
#include "support/temp_app_data.h"
#include "widgets/email/rich_text_delta.h"

#include "miravolt_software/api_v4/system.pb.h"

#include <gtest/gtest.h>

#include <QJsonObject>

#include <google/protobuf/empty.pb.h>

#include <chrono>

namespace work_order_form_state_test {

using namespace actions;
using namespace work_order_testing;
using namespace std::chrono_literals;
using testing_support::FakeClock;
using testing_support::FixtureServer;
using testing_support::waitFor;

// `previews` decides whether picking a report starts a preview. A loading preview blocks
// submitting, so tests about other rules turn it off.
std::shared_ptr<const miravolt_api::AvailableFeatures> features(bool emails, bool previews)
{
    auto f = std::make_shared<miravolt_api::AvailableFeatures>();
    f->set_emails(emails);
    f->set_previewworkorder(previews);
    return f;
}

// Documents 41 and 43 are marked as used and 42 is not, so a form that took over all three would
// be noticed. The message is HTML so that its conversion to plain text can be checked. Every call
// builds an equal, separate value, which lets a test apply the same proposal twice.
miravolt_api::ListWorkOrdersResult proposal()
{
    miravolt_api::ListWorkOrdersResult result;
    result.mutable_actiondescription()->set_value("Exercise valve");
    *result.add_reports() = standardReport();
    *result.add_reports() = contractorReport();
    for (const auto &[id, name, used] : std::initializer_list<std::tuple<int, const char *, bool>>{
             {41, "Valve drawing", true}, {42, "Site photo", false}, {43, "Safety plan", true}}) {
        auto *document = result.add_relateddocuments();
        document->set_documentid(id);
        document->set_documentdescription(name);
        document->set_usedinworkorder(used);
    }
    result.mutable_contractoremailaddress()->set_value("orders@brightline.test");
    result.mutable_subject()->set_value("Work order 4");
    result.mutable_message()->set_value("<p>Please carry out <b>work order 4</b>.</p>");
    return result;
}

// The record-store actions the issue dispatched.
class RecordActions final : public meta::StoreBase {
public:
    RecordActions()
    {
        // Keys are recorded in order of dispatch from construction on, so a test decides by where
        // it creates this object which submits it observes.
        on(store::clearRecordState, [this](const meta::RecordKey &key) { cleared.push_back(key); });
    }
    std::vector<meta::RecordKey> cleared;
};

class WorkOrderFormStateTest : public ::testing::Test {
protected:
    // setSystemSettingsApi returns the API it replaces, so clearing it here also saves the
    // previous one for the destructor to put back. install() has to come afterwards, or the saved
    // pointer would be this test's own client.
    WorkOrderFormStateTest() : server(FixtureServer::shared()), m_previousSettingsApi(meta::setSystemSettingsApi(nullptr))
    {
        server.reset();
        api::SystemSettingsClient::install();
    }
    ~WorkOrderFormStateTest() override { meta::setSystemSettingsApi(m_previousSettingsApi); }

    void connect(std::string apiVersion = "4.4.3", bool emails = true, bool previews = true)
    {
        // The old session is destroyed before the new one is built. A plain assignment would
        // construct the new session while the old one still existed, and tests that loop over
        // cases connect several times.
        session.reset();
        testing_support::SessionOptions options;
        options.apiVersion = std::move(apiVersion);
        options.availableFeatures = features(emails, previews);
        session = std::make_unique<testing_support::FixtureSession>(server, options);
    }

    // The organisation's "Allow Outlook Email, when available", read again into the cache.
    void allowOutlook(bool allowed)
    {
        miravolt_api::UpdateSystemSettingsCommand command;
        auto *entry = command.add_settings();
        entry->set_key("AllowOutlookWhenAvailable");
        entry->set_value(allowed ? "true" : "false");
        // The change goes through the current API client, so connect() has to run before this
        // helper. The value travels as the text "true" or "false".
        const auto updated = testing_support::runTask(api::currentApiClient().call(
            [command](const api::Api &api) { return api.system().updateSystemSettings(command); }));
        // A fatal assertion leaves just this helper: after a failed update the test itself carries
        // on, with the cached setting not read again.
        ASSERT_TRUE(updated.isSuccess()) << updated.error()->toString();
        testing_support::runTask(meta::SystemSetting<bool>::load(meta::SystemPreference::allowOutlookWhenAvailable(), true));
    }

    // Without `submit` the form gets an empty function, which is enough for tests that do not
    // submit. The export service points at the fixture server, so its answers follow the settings
    // a test gives that server.
    std::unique_ptr<WorkOrderFormState> makeForm(commands::SendFunction submit = {})
    {
        return std::make_unique<WorkOrderFormState>(
            newFormState(), std::move(submit), store, nullptr,
            std::make_unique<ReportExportService>(server.baseUrl().toString(), api::TransferHttpClient()));
    }

    FixtureServer &server;
    testing_support::TempAppData appData;
    // The start time is fixed because the proposal's key contains it and the age of a preview is
    // measured against this clock.
    FakeClock clock{QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC)};
    // The proposal and the system settings a test loads stay with the test: the later tests
    // of the process (the form's screen, the send-email dialog) load their own.
    meta::ScopedFutureValueStore futures;
    std::unique_ptr<testing_support::FixtureSession> session;
    lists::InMemoryJobMonitorStore store;
    MonitorJobRecorder monitor;

private:
    meta::SystemSettingsApi *m_previousSettingsApi;
};

TEST_F(WorkOrderFormStateTest, TheEmailRowAndInputsFollowTheServerAndTheSetting)
{
    struct Case {
        std::string apiVersion;
        bool emails, outlook;
        bool row, inputs;
    };
    // The row shows when the server can send emails, or when Outlook is allowed and the API is
    // recent enough: with Outlook but no emails, 4.4.3 has the row and 4.2.1 does not. The text
    // inputs are missing in just that 4.4.3 case. The third case shows that hiding the row does
    // not hide the inputs once email is chosen.
    for (const Case &c : {Case{"4.4.3", true, false, true, true}, Case{"4.4.3", false, true, true, false},
                          Case{"4.4.3", false, false, false, true}, Case{"4.2.1", false, true, false, true},
                          Case{"4.2.1", true, true, true, true}}) {
        SCOPED_TRACE(c.apiVersion + (c.emails ? " emails" : "") + (c.outlook ? " outlook" : ""));
        connect(c.apiVersion, c.emails, false);
        allowOutlook(c.outlook);
        auto form = makeForm();
        EXPECT_EQ(form->shouldShowIssueByEmail(), c.row);
        EXPECT_FALSE(form->showTextInput());
        // Ticking works even where the row is hidden, so the command and the inputs can be checked
        // for every combination.
        form->setIssueByEmailChecked(true);
        EXPECT_EQ(form->command().issueby(), miravolt_api::IssueBy_ElectronicMail);
        EXPECT_EQ(form->showTextInput(), c.inputs);
        form->toggleReport(standardReport());
        // Without the setting the address, the subject and the message's text are needed.
        EXPECT_EQ(form->canSubmit(), c.outlook);
    }
}

TEST_F(WorkOrderFormStateTest, IssueWaitsForAFormatAndTheEmailTexts)
{
    connect("4.4.3", true, false);
    allowOutlook(false);
    auto form = makeForm();
    EXPECT_EQ(form->command().issueby(), miravolt_api::IssueBy_None);
    EXPECT_FALSE(form->canSubmit());
    form->toggleReport(standardReport());
    EXPECT_TRUE(form->canSubmit());
    // Toggling the selected report a second time clears the selection, so the form cannot be
    // submitted again until another format is picked.
    form->toggleReport(standardReport());
    EXPECT_FALSE(form->selectedReport());
    EXPECT_FALSE(form->canSubmit());
    form->toggleReport(contractorReport());

    form->setIssueByEmailChecked(true);
    // The fields are filled step by step to separate the reasons for a refusal: first the address
    // and subject are missing, then the subject is there but the address is malformed.
    form->messageDocument()->setPlainText(QStringLiteral("Please start on Monday."));
    EXPECT_FALSE(form->canSubmit());
    form->setEmailAddress(QStringLiteral("not an address"));
    form->setSubject(QStringLiteral("Work order 4"));
    EXPECT_FALSE(form->canSubmit());
    form->setEmailAddress(QStringLiteral("orders@brightline.test"));
    EXPECT_TRUE(form->canSubmit());
    // Blank text counts as missing. Three spaces as the subject, or spaces around a line break as
    // the message, block submitting although the field is not empty.
    form->setSubject(QStringLiteral("   "));
    EXPECT_FALSE(form->canSubmit());
    form->setSubject(QStringLiteral("Work order 4"));
    form->messageDocument()->setPlainText(QStringLiteral("  \n "));
    EXPECT_FALSE(form->canSubmit());
    EXPECT_EQ(form->command().contractoremailmetadata().emailaddress(), "orders@brightline.test");
    // The command holds the message as delta JSON, not plain text, and follows the document even
    // while the blank message blocks submitting.
    EXPECT_EQ(QString::fromStdString(form->command().contractoremailmetadata().emailmessage()),
              widgets::deltaJsonFromDocument(*form->messageDocument()));

    auto printer = newFormState();
    // The state shares its command as const data, so a change needs a copy, which update() then
    // turns into a new state.
    auto command = std::make_shared<miravolt_api::IssueWorkOrderCommand>(
        *std::static_pointer_cast<const miravolt_api::IssueWorkOrderCommand>(printer.command()));
    command->set_issueby(miravolt_api::IssueBy_Printer);
    WorkOrderFormState printed(printer.update(command), {}, store);
    printed.toggleReport(standardReport());
    // Issuing by printer is refused here even with a report selected.
    EXPECT_FALSE(printed.canSubmit());
}

TEST_F(WorkOrderFormStateTest, TheProposalAppliesOnceAndARefreshKeepsWhatWasTyped)
{
    connect("4.4.3", true, false);
    auto form = makeForm();
    form->applyProposal(proposal());
    // Documents marked as used are taken over in the proposal's order: 41 and 43, without 42.
    ASSERT_EQ(form->command().relateddocuments_size(), 2);
    EXPECT_EQ(form->command().relateddocuments(0).documentid(), 41);
    EXPECT_EQ(form->command().relateddocuments(1).documentid(), 43);
    EXPECT_EQ(form->emailAddress(), QStringLiteral("orders@brightline.test"));
    EXPECT_EQ(form->subject(), QStringLiteral("Work order 4"));
    EXPECT_EQ(widgets::plainTextOf(*form->messageDocument()), QStringLiteral("Please carry out work order 4."));
    EXPECT_TRUE(form->loaded());

    form->setSubject(QStringLiteral("Typed subject"));
    form->messageDocument()->setPlainText(QStringLiteral("Typed message"));
    // Toggling removes 41 and appends 42, which turns [41, 43] into [43, 42]. If the second
    // proposal were applied in full, the list would be [41, 43] again and the typed texts would be
    // lost.
    form->toggleDocument(proposal().relateddocuments(0));
    form->toggleDocument(proposal().relateddocuments(1));
    form->applyProposal(proposal());
    EXPECT_EQ(form->subject(), QStringLiteral("Typed subject"));
    EXPECT_EQ(widgets::plainTextOf(*form->messageDocument()), QStringLiteral("Typed message"));
    ASSERT_EQ(form->command().relateddocuments_size(), 2);
    EXPECT_EQ(form->command().relateddocuments(0).documentid(), 43);
    EXPECT_EQ(form->command().relateddocuments(1).documentid(), 42);

    // Select all covers the documents of the applied proposal whether or not they are marked as
    // used, hence 3. Clearing it empties the list and does not go back to the used ones.
    form->setSelectAll(true);
    EXPECT_TRUE(form->selectAllChecked());
    EXPECT_EQ(form->command().relateddocuments_size(), 3);
    form->setSelectAll(false);
    EXPECT_EQ(form->command().relateddocuments_size(), 0);

    // Without documents the box stays as it was.
    auto empty = makeForm();
    empty->applyProposal(miravolt_api::ListWorkOrdersResult());
    empty->setSelectAll(true);
    EXPECT_FALSE(empty->selectAllChecked());
}

TEST_F(WorkOrderFormStateTest, TheProposalLoadsUnderTheFormsKey)
{
    connect();
    auto form = makeForm();
    // The key joins action id 4 with the time in UTC to the millisecond, so forms of one action
    // opened at different times do not share a proposal.
    EXPECT_EQ(form->proposal().key(), "WorkOrderForm(4)2026-03-02T09:00:00.000Z");
    EXPECT_EQ(form->proposal().maxAge(), std::chrono::milliseconds(30s));
    const auto state = testing_support::runTask(form->proposal().nextState());
    ASSERT_TRUE(state->value()) << meta::qualifiedText(state->status());
    EXPECT_EQ(state->value()->reports_size(), 2);
    // The whole request object is compared, so an extra field beside ActionID would fail the test.
    EXPECT_EQ(server.journal(QStringLiteral("ActionService/ListWorkOrders")).first().toObject().value("request").toObject(),
              (QJsonObject{{"ActionID", 4}}));
}

TEST_F(WorkOrderFormStateTest, ALoadingPreviewHoldsIssueAndAFreshPreviewGivesItsReportId)
{
    connect();
    // The server refuses to start the export, which lets the preview job finish while its PDF does
    // not arrive.
    server.updateSettings({{"workOrderExport", QJsonObject{{"start401", true}}}});
    std::vector<commands::FormState> sent;
    // `sent` and `answer` are captured by reference and so must outlive the form. Changing
    // `answer` between submits gives each submit its own result.
    commands::SendResult answer = commands::SendResult(meta::Err(meta::ErrStatusCode::unhandled, "The action is locked"));
    auto form = makeForm([&](commands::FormState state) -> QCoro::Task<commands::SendResult> {
        sent.push_back(state);
        co_return answer;
    });
    ASSERT_TRUE(form->workOrderReport());
    form->toggleReport(standardReport());
    EXPECT_TRUE(form->workOrderReport()->isLoading(QStringLiteral("WorkOrders/Standard")));
    EXPECT_FALSE(form->canSubmit());
    // The job id comes with the server's reply to the preview request, so it can be read once the
    // monitor has been called.
    waitFor([&] { return !monitor.calls.empty(); });

    // The job finishes; its export is refused, which is the report's error.
    store.setJobs({previewJob(monitor.calls[0].job.job_id(), standardReport(), miravolt_api::JobStatus_Completed, clock.now())});
    waitFor([&] { return !form->workOrderReport()->anyLoading(); });
    // Loading has ended, but the report's error still blocks canSubmit. submitWorkOrder does not
    // consult canSubmit, so the direct call below sends the command anyway.
    EXPECT_FALSE(form->canSubmit());

    QStringList failures;
    const auto show = [&failures](const QString &text) { failures << text; };
    testing_support::runTask(form->submitWorkOrder(show));
    ASSERT_EQ(sent.size(), 1u);
    auto issued = std::static_pointer_cast<const miravolt_api::IssueWorkOrderCommand>(sent[0].command());
    // The finished job names a report, and its id is reused although exporting the PDF failed.
    EXPECT_EQ(issued->report().reportid(), "report?4#a");
    EXPECT_EQ(failures, QStringList{QStringLiteral("The action is locked")});

    // Five minutes on, the preview is too old to reuse; a job key goes to the job monitor.
    auto result = std::make_shared<miravolt_api::IssueWorkOrderResult>();
    result->mutable_job_key()->set_job_id("issue-1");
    answer = commands::SendResult::success(result);
    // An age of exactly five minutes is already over the limit, so the command goes out without a
    // report id.
    clock.advance(5min);
    testing_support::runTask(form->submitWorkOrder(show));
    ASSERT_EQ(sent.size(), 2u);
    issued = std::static_pointer_cast<const miravolt_api::IssueWorkOrderCommand>(sent[1].command());
    EXPECT_FALSE(issued->report().has_reportid());
    // The first call was for the preview job and the second is for the issue job, filed under the
    // form's own record key.
    ASSERT_EQ(monitor.calls.size(), 2u);
    EXPECT_EQ(monitor.calls[1].job.job_id(), "issue-1");
    EXPECT_EQ(monitor.calls[1].recordKey, formKey());
    EXPECT_EQ(failures.size(), 1);

    // Any other success clears the command's record state.
    RecordActions actions;
    answer = commands::SendResult::success(std::make_shared<google::protobuf::Empty>());
    testing_support::runTask(form->submitWorkOrder(show));
    EXPECT_EQ(actions.cleared, std::vector<meta::RecordKey>{formKey()});
    EXPECT_EQ(monitor.calls.size(), 2u);
}

} // namespace work_order_form_state_test
