// The mail of a work order issued by e-mail once its job has ended with success: when it is
// opened, its body, the document links (fetched once while fresh) and a link that cannot be
// made.

#include "job_test_support.h"

#include "jobs/work_order_mail.h"

#include "api/client/miravolt_api_client.h"
#include "api/signin/current_api_client.h"
#include "api/signin/system_settings_client.h"
#include "api/system_service_client.h"
#include "meta/settings/system_preference.h"
#include "meta/settings/system_setting.h"
#include "meta/settings/system_settings_api.h"
#include "record/command_state.h"

#include <QUrlQuery>

namespace work_order_mail_test {

using namespace jobs_testing;

// The system settings read from the server while it lives.
class ServerSystemSettings {
public:
    // Takes the present settings API out and keeps it, then installs the one that asks the server.
    // The initialiser runs before the body, so what is remembered is the API from before
    // install().
    ServerSystemSettings()
        : m_previous(meta::setSystemSettingsApi(nullptr))
    {
        api::SystemSettingsClient::install();
    }
    ~ServerSystemSettings() { meta::setSystemSettingsApi(m_previous); }
    // Not copyable, because a second object would put the previous API back a second time, perhaps
    // while another one is in use.
    ServerSystemSettings(const ServerSystemSettings &) = delete;
    ServerSystemSettings &operator=(const ServerSystemSettings &) = delete;

private:
    meta::SystemSettingsApi *m_previous;
};

// The organisation's system preference as the server holds it, read again into the settings
// cache.
void allowMailProgram(bool allowed)
{
    miravolt_api::UpdateSystemSettingsCommand command;
    auto *entry = command.add_settings();
    entry->set_key("AllowOutlookWhenAvailable");
    entry->set_value(allowed ? "true" : "false");
    const auto updated = testing_support::runTask(api::currentApiClient().call(
        [command](const api::Api &api) { return api.system().updateSystemSettings(command); }));
    ASSERT_TRUE(updated.isSuccess()) << updated.error()->toString();
    testing_support::runTask(
        meta::SystemSetting<bool>::load(meta::SystemPreference::allowOutlookWhenAvailable(), true));
    ASSERT_EQ(meta::getSetting(&meta::SystemPreference::allowOutlookWhenAvailable), allowed);
}

// A completed job whose creation details name the way of issue. The details are filled in whatever
// the type is, so a job of another type differs from a work order by its type alone.
record::MonitoredJob workOrderJob(miravolt_api::JobType type, miravolt_api::IssueBy issueBy)
{
    miravolt_api::JobKey key;
    key.set_job_type(type);
    key.set_job_id("job");
    miravolt_api::JobState state;
    *state.mutable_job_key() = key;
    state.mutable_progress()->set_status(miravolt_api::JobStatus_Completed);
    state.mutable_creation_details()->mutable_issue_work_order()->set_issueby(issueBy);
    return record::MonitoredJob::started(key, assetRecord(3)).withState(state);
}

// The record key of the form that issues the work order of an action. Different action IDs give
// different forms, which the round loop further down relies on.
meta::RecordKey workOrderRecord(int actionId = 2)
{
    miravolt_api::ObjectKey action;
    action.set_objecttype(miravolt_api::ObjectType_Action);
    action.set_int32value(actionId);
    return meta::RecordKey(meta::RecordType::Command, action, std::nullopt, std::nullopt, "issue_work_order");
}

// The rows after the second each change one thing against a case that opens the mail: the version,
// the preference, the way of issue or the job type. The versions 4.2.2 and 4.2.1 sit on both sides
// of the limit, so a shift by one patch version would be noticed.
TEST_F(JobMonitorTest, TheMailProgramOpensOnlyForAWorkOrderIssuedByMailOnAServerThatAllowsIt)
{
    struct Row {
        miravolt_api::JobType type;
        const char *apiVersion;
        miravolt_api::IssueBy issueBy;
        bool allowed;
        bool opens;
    };
    using namespace miravolt_api;
    const std::vector<Row> table {
        {JobType_IssueWorkOrder, "4.4.3", IssueBy_ElectronicMail, true, true},
        {JobType_IssueWorkOrder, "4.2.2", IssueBy_ElectronicMail, true, true},
        {JobType_IssueWorkOrder, "4.2.1", IssueBy_ElectronicMail, true, false},
        {JobType_IssueWorkOrder, "4.4.3", IssueBy_ElectronicMail, false, false},
        {JobType_IssueWorkOrder, "4.4.3", IssueBy_Printer, true, false},
        {JobType_ConditionRecalculation, "4.4.3", IssueBy_ElectronicMail, true, false},
    };
    ServerSystemSettings systemSettings;
    for (const Row &row : table) {
        SCOPED_TRACE(std::string(JobType_Name(row.type)) + " " + row.apiVersion + " " + IssueBy_Name(row.issueBy)
            + (row.allowed ? " allowed" : ""));
        // Must come before allowMailProgram, which talks through the current client. It lives for
        // one row, so the next one starts from the outer session again.
        testing_support::ScopedSession versioned(sessionOn(server, row.apiVersion));
        allowMailProgram(row.allowed);
        EXPECT_EQ(jobs::isOpenDefaultMailingApp(workOrderJob(row.type, row.issueBy)), row.opens);
    }
}

// Pins the exact spacing: an empty line before and after the heading and after each document, then
// a single space at the very end. The documents keep the order in which they were given.
TEST(WorkOrderMailTest, TheBodyIsTheMessageThenOneLineOfEachDocumentsLink)
{
    EXPECT_EQ(
        jobs::workOrderEmailBody("Please fix.", {{"Pump manual", "https://l/1"}, {"Pump photo", "https://l/2"}}),
        "Please fix.\n\nAttachments\n\n\u2022 Pump manual : https://l/1\n\n\u2022 Pump photo : https://l/2\n\n ");
    EXPECT_EQ(jobs::documentLinkKey(12), "DocumentLink12");
}

// The same work order ends twice, and the links are compared on the second mail. That one is built
// from links already fetched, so the checks of its body also show that a reused link is complete.
TEST_F(JobMonitorTest, AnEndedWorkOrderOpensTheMailWithALinkOfEachDocumentFetchedOnceWhileFresh)
{
    ServerSystemSettings systemSettings;
    RecordingLauncher launcher;
    platform::ScopedUrlLauncher launching(launcher);
    allowMailProgram(true);
    const QJsonArray completed{step("JobStatus_Processing"), step("JobStatus_Completed", 1, succeeded())};
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Each on a form of its own: clearing a record drops its jobs.
        const meta::RecordKey form = workOrderRecord(2 + round);
        activate(record::CommandRecordState::notLoaded(form));
        monitorAndSettle(addJob("JobType_IssueWorkOrder", completed), form);
        tick();
        // Waits for the mail of this round before the next begins: one launch after round 0, two
        // after round 1. Otherwise the second job could ask for the links before the first had
        // stored them.
        testing_support::waitFor([&] { return launcher.launched.size() == std::size_t(round + 1); });
    }
    const QUrl mail = launcher.launched.back();
    EXPECT_EQ(mail.scheme(), "mailto");
    EXPECT_EQ(mail.path(), "orders@brightline.test");
    const QUrlQuery query(mail);
    // The last mail belongs to the form of action 3, yet its subject names work order 2. The
    // subject therefore comes from the job and not from the form it was started on.
    EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded), "Work order 2: Replace mechanical seals");
    const QString body = query.queryItemValue("body", QUrl::FullyDecoded);
    EXPECT_TRUE(body.startsWith("Please replace the mechanical seals of Inlet Pump 1.")) << body.toStdString();
    // Decoding the query once gives back the link as it was put in, and the link's own query still
    // has its colons written as %3A.
    const QString link = server.baseUrl().toString() + "/documents/1?expires=2024-01-31T00%3A00%3A02Z";
    EXPECT_TRUE(body.contains(QString::fromUtf8("\u2022 Pump manual : ") + link)) << body.toStdString();
    EXPECT_TRUE(body.contains(QString::fromUtf8("\u2022 Pump photo : "))) << body.toStdString();

    const QJsonArray asked = server.journal(QStringLiteral("DocumentService/GenerateDocumentLink"));
    // Two rounds with two documents would make four calls if nothing were reused.
    ASSERT_EQ(asked.size(), 2) << "one call for each document; the second mail reuses the links";
    // Thirty days back from the expected date is 2024-01-01 00:00:02 UTC, the test's time when the
    // link was asked for.
    EXPECT_EQ(asked[0].toObject()["request"].toObject()["ExpiryDate"].toString(), "2024-01-31T00:00:02Z")
        << "30 days ahead, in UTC";
    EXPECT_EQ(told.count(), 0u);
}

// The job itself succeeds; what fails is the link of a document the server does not have. The user
// has to be told, and no mail with a gap in its attachments may open.
TEST_F(JobMonitorTest, ALinkThatCannotBeMadeIsShownAndNoMailOpens)
{
    ServerSystemSettings systemSettings;
    RecordingLauncher launcher;
    platform::ScopedUrlLauncher launching(launcher);
    allowMailProgram(true);
    activate(record::CommandRecordState::notLoaded(workOrderRecord()));
    // Document 99 does not exist on the server, and its ID is looked for in the error text below.
    // The other details are those of an ordinary work order by e-mail, so nothing else stands in
    // the way of the mail.
    const QJsonObject document{{"ObjectKey", QJsonObject{{"objectType", "ObjectType_Asset"}, {"int32Value", 3}}},
                               {"DocumentID", 99},
                               {"DocumentDescription", "Missing"}};
    const QJsonObject details{
        {"issueWorkOrder",
         QJsonObject{{"IssueBy", "IssueBy_ElectronicMail"},
                     {"ContractorEmailMetadata", QJsonObject{{"EmailAddress", "orders@brightline.test"}}},
                     {"RelatedDocuments", QJsonArray{document}}}}};
    monitorAndSettle(
        addJob("JobType_IssueWorkOrder", QJsonArray{step("JobStatus_Completed", 1, succeeded())}, {}, details),
        workOrderRecord());
    testing_support::waitFor([&] { return !told.unknown.empty(); });
    EXPECT_NE(told.unknown[0].text.find("document with id '99' not found"), std::string::npos) << told.unknown[0].text;
    EXPECT_TRUE(told.unknown[0].alwaysShow);
    // The message alone does not prove that the mail was given up. The pending events run first,
    // so a launch that comes after the message would be seen.
    testing_support::processPendingEvents();
    EXPECT_TRUE(launcher.launched.empty());
}

} // namespace work_order_mail_test
