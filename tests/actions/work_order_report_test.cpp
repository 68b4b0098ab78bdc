/*
 * Follows a WorkOrderReport from the preview request to the exported PDF, including the ways this
 * can fail. getWorkOrderReport asks the fixture server for a preview and hands the resulting job
 * to the monitor; the tests then play the monitor by calling store.setJobs, and the model reacts
 * to what the store holds. A finished job starts an export that is polled on the fake clock, so
 * time passes when a test advances it. The fixture records change notifications, messages and
 * error dialogs as they occur, because intermediate states are gone by the time a test looks.
 */
#include "work_order_test_support.h"

#include "actions/report_export_service.h"
#include "api/http/transfer_http_client.h"
#include "support/fake_clock.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/run_task.h"
#include "support/temp_app_data.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include <chrono>

namespace work_order_report_test {

using namespace actions;
using namespace work_order_testing;
using namespace std::chrono_literals;
using miravolt_api::JobStatus_Completed;
using miravolt_api::JobStatus_CompletedWithError;
using miravolt_api::JobStatus_Processing;
using miravolt_api::JobStatus_Queued;
using testing_support::FakeClock;
using testing_support::FixtureServer;
using testing_support::waitFor;

// The report definition's name, which the model uses as its key for messages, errors, files and
// job states.
const QString standardKey = QStringLiteral("WorkOrders/Standard");

// Progress is an estimate from elapsed time, rising from min to max over the given seconds. After
// 7 s of 15 between 10 and 50 it is 10 + 40 * 7 / 15 = 28.67, cut to 28; after 4 s of 10 between
// 50 and 95 it is 68.
TEST(WorkOrderReportProgress, TimeBasedPercent)
{
    const QDateTime start(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC);
    struct Case {
        qint64 ms;
        int expected, min, max, seconds;
    };
    // Elapsed time counts in whole seconds: 999 ms gives 10, where fractions would give 12. Beyond
    // the given duration the result stays at max, as with 20 s of 15. Mind the order: a case lists
    // seconds last, while the function takes them before min and max.
    for (const Case &c : {Case{7000, 28, 10, 50, 15}, Case{20000, 50, 10, 50, 15}, Case{999, 10, 10, 50, 15},
                          Case{4000, 68, 50, 95, 10}, Case{12000, 95, 50, 95, 10}, Case{500, 50, 50, 95, 10}}) {
        EXPECT_EQ(WorkOrderReport::timeBasedPercent(start, start.addMSecs(c.ms), c.seconds, c.min, c.max), c.expected) << c.ms;
    }
    EXPECT_EQ(WorkOrderReport::getTextMessage(28), QStringLiteral("Report is getting generated... (28%)"));
}

class WorkOrderReportTest : public ::testing::Test {
protected:
    WorkOrderReportTest() : server(FixtureServer::shared())
    {
        server.reset();
        session = std::make_unique<testing_support::FixtureSession>(server);
        model = std::make_unique<WorkOrderReport>(
            newFormState(), store, nullptr,
            std::make_unique<ReportExportService>(server.baseUrl().toString(), api::TransferHttpClient()));
        // The message is captured at every change, so a test can look for a percentage that was
        // shown briefly during an export.
        QObject::connect(model.get(), &WorkOrderReport::changed, [this] {
            ++notifications;
            seenMessages << model->messageFor(standardKey);
        });
        QObject::connect(model.get(), &WorkOrderReport::errorRaised, [this](const QString &text) { dialogs << text; });
        model->setCurrentReportKey(standardKey);
    }

    int calls(const QString &method) { return int(server.journal(method).size()); }
    // Matches the end of the method name, so it counts requests that start an export and leaves
    // out the polling that follows.
    int exportStarts()
    {
        int n = 0;
        for (const QJsonValue &call : server.journal())
            n += call.toObject().value(QStringLiteral("method")).toString().endsWith(QStringLiteral("/ExportTo"));
        return n;
    }

    // Steps the fake clock a second at a time until `done`.
    void drive(const std::function<bool()> &done)
    {
        // Server replies arrive in real time while polling waits on the fake clock. The clock
        // therefore moves once a timer is pending; advancing earlier would add seconds the model
        // had not waited for and distort the percentages. `done` is checked again after the wait
        // because a reply may already have finished the work.
        while (!done()) {
            waitFor([&] { return done() || clock.pendingTimers() > 0; });
            if (!done())
                clock.advance(1s);
        }
    }

    // Members are destroyed in reverse order, so the model, declared after the session, clock,
    // store and monitor, goes before them.
    FixtureServer &server;
    testing_support::TempAppData appData;
    FakeClock clock{QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC)};
    std::unique_ptr<testing_support::FixtureSession> session;
    lists::InMemoryJobMonitorStore store;
    MonitorJobRecorder monitor;
    std::unique_ptr<WorkOrderReport> model;
    int notifications = 0;
    QStringList seenMessages;
    QStringList dialogs;
};

TEST_F(WorkOrderReportTest, FollowsThePreviewJobAndExportsTheReport)
{
    // Started without waiting, so that the 0% message can be seen before the server has replied.
    auto task = testing_support::startTask(model->getWorkOrderReport(standardReport()));
    EXPECT_EQ(model->messageFor(standardKey), QStringLiteral("Report is getting generated... (0%)"));
    EXPECT_TRUE(model->isLoading(standardKey));
    waitFor([&] { return task.isDone(); });

    const QJsonArray previews = server.journal(QStringLiteral("ActionService/PreviewWorkOrder"));
    ASSERT_EQ(previews.size(), 1);
    const QJsonObject sent = previews.first().toObject().value(QStringLiteral("request")).toObject();
    EXPECT_EQ(sent.value(QStringLiteral("ActionID")).toInt(), 4);
    EXPECT_EQ(sent.value(QStringLiteral("Report")).toObject().value(QStringLiteral("ReportDefinition")).toString(), standardKey);
    ASSERT_EQ(monitor.calls.size(), 1u);
    EXPECT_FALSE(monitor.calls[0].job.job_id().empty());
    EXPECT_EQ(monitor.calls[0].recordKey.typeParameter(), "issue_work_order" + standardKey.toStdString());
    EXPECT_EQ(monitor.calls[0].recordKey.objectKey().int32value(), 4);
    EXPECT_FALSE(monitor.calls[0].recordKey.objectKey2());
    // The request's task ends once the job is handed over, but the report counts as loading until
    // its export is finished.
    EXPECT_TRUE(model->isLoading(standardKey));

    const std::string jobId = monitor.calls[0].job.job_id();
    store.setJobs({previewJob(jobId, standardReport(), JobStatus_Queued, clock.now())});
    EXPECT_EQ(model->messageFor(standardKey), QStringLiteral("Report is getting generated... (0%)"));
    EXPECT_TRUE(model->shouldShowMessage());
    // Seven seconds of processing in the phase from 10 to 50 over 15 seconds give 28%.
    store.setJobs({previewJob(jobId, standardReport(), JobStatus_Processing, clock.now().addSecs(-7))});
    EXPECT_EQ(model->messageFor(standardKey), QStringLiteral("Report is getting generated... (28%)"));
    // The export phase starts when the job is first seen as finished, not at the job's own time:
    // no time has passed, so it shows 50%. Counting from 20 seconds ago would already give the
    // maximum of 95%.
    store.setJobs({previewJob(jobId, standardReport(), JobStatus_Completed, clock.now().addSecs(-20))});
    EXPECT_EQ(model->messageFor(standardKey), QStringLiteral("Report is getting generated... (50%)"));
    ASSERT_TRUE(model->jobStates().contains(standardKey));
    const QDateTime finishedAt = model->jobStates().at(standardKey).time;
    EXPECT_TRUE(model->isLoading(standardKey));

    // The job stays in the store; later changes keep the time it was first seen finished.
    drive([&] { return !model->isLoading(standardKey); });
    // Four one-second steps into the export give 50 + 45 * 4 / 10 = 68.
    EXPECT_TRUE(seenMessages.contains(QStringLiteral("Report is getting generated... (68%)")));
    EXPECT_EQ(model->messageFor(standardKey), QStringLiteral("Report generated... (100%)"));
    clock.advance(3min);
    store.setJobs({previewJob(jobId, standardReport(), JobStatus_Completed, clock.now().addSecs(-20))});
    EXPECT_EQ(model->jobStates().at(standardKey).time, finishedAt);
    EXPECT_EQ(model->errorFor(standardKey), QString());
    ASSERT_TRUE(model->pdfFile(standardKey));
    EXPECT_TRUE(QFileInfo::exists(*model->pdfFile(standardKey)));
    EXPECT_EQ(model->jobStates().at(standardKey).file, model->pdfFile(standardKey));
    EXPECT_TRUE(dialogs.isEmpty());
    EXPECT_EQ(exportStarts(), 1);

    // A ready report: no new request, no new export, loading ends at once.
    store.setJobs({});
    EXPECT_FALSE(model->shouldShowMessage());
    // The model keeps the finished report even after its job has left the store. The task is done
    // as soon as it starts, without waiting for the server.
    auto again = testing_support::startTask(model->getWorkOrderReport(standardReport()));
    EXPECT_TRUE(again.isDone());
    EXPECT_FALSE(model->isLoading(standardKey));
    EXPECT_EQ(calls(QStringLiteral("ActionService/PreviewWorkOrder")), 1);
    EXPECT_EQ(exportStarts(), 1);
}

TEST_F(WorkOrderReportTest, AFailedJobIsShownOnceWithItsErrorAndTheContactLine)
{
    auto failed = previewJob("p-failed", standardReport(), JobStatus_CompletedWithError, clock.now());
    failed.mutable_result()->mutable_error()->mutable_error()->set_value("The report server is down");
    store.setJobs({failed});
    // The same failed job arrives twice, as it would with each refresh of the store, yet the
    // dialog is raised once.
    store.setJobs({failed});
    const QString text = QStringLiteral("The report server is down\n\nContact Miravolt Administrator.");
    EXPECT_EQ(model->errorFor(standardKey), text);
    EXPECT_FALSE(model->isLoading(standardKey));
    EXPECT_EQ(dialogs, QStringList{text});

    // The preview tab shows the error in red while the job is still held.
    EXPECT_TRUE(model->jobReportKeys().contains(standardKey));
    const PreviewContent shown = previewContent(*model, standardReport());
    EXPECT_EQ(shown.kind, PreviewContent::Kind::Error);
    EXPECT_EQ(shown.text, text);
    // With no format chosen the tab asks for one, even though a report's error is held.
    EXPECT_EQ(previewContent(*model, std::nullopt).text, QStringLiteral("Please select a work order format to preview"));
}

TEST_F(WorkOrderReportTest, ThePreviewTabShowsProgressWithoutItsPercentage)
{
    // No preview was requested through the model, so the progress comes from the stored job alone,
    // for a report that is not the current one.
    store.setJobs({previewJob("p5", contractorReport(), JobStatus_Processing, clock.now().addSecs(-7))});
    const PreviewContent shown = previewContent(*model, contractorReport());
    EXPECT_EQ(shown.kind, PreviewContent::Kind::Message);
    EXPECT_EQ(shown.text, QStringLiteral("Report is getting generated..."));
    EXPECT_EQ(cleanMessage(QStringLiteral("Report generated... (100%)")), QStringLiteral("Report generated..."));
}

TEST_F(WorkOrderReportTest, AnExportThatCannotStartFailsWithoutADialog)
{
    // A preview answered without a job, and a finished job without an access token.
    server.updateSettings({{"previewWithoutJob", true}});
    // With no job in the answer there is nothing to monitor, so the error is set by the time the
    // task ends and loading does not hang.
    testing_support::runTask(model->getWorkOrderReport(standardReport()));
    EXPECT_EQ(model->errorFor(standardKey), WorkOrderReport::failExportText());
    EXPECT_FALSE(model->isLoading(standardKey));
    EXPECT_TRUE(monitor.calls.empty());

    auto noToken = fixtureExport();
    noToken.clear_accesstoken();
    const QString contractorKey = QStringLiteral("WorkOrders/Contractor");
    // The missing token is noticed while the store's change is handled: the error is there right
    // after setJobs, with no clock step or server reply in between.
    store.setJobs({previewJob("p2", contractorReport(), JobStatus_Completed, clock.now(), 4, noToken)});
    EXPECT_EQ(model->errorFor(contractorKey),
              QStringLiteral("The report couldn\u2019t be generated at the moment. Please try again later or contact "
                             "Miravolt Administrator."));
    EXPECT_FALSE(model->isLoading(contractorKey));
    EXPECT_TRUE(dialogs.isEmpty());
}

TEST_F(WorkOrderReportTest, AFailedExportBecomesTheReportsErrorWithADialog)
{
    server.updateSettings({{"workOrderExport", QJsonObject{{"failedAt", 1}}}});
    store.setJobs({previewJob("p3", standardReport(), JobStatus_Completed, clock.now())});
    // The export does start here and fails while being polled, which is why the clock has to be
    // driven and why, unlike an export that cannot start, it raises a dialog.
    drive([&] { return !model->isLoading(standardKey); });
    EXPECT_EQ(model->errorFor(standardKey), QStringLiteral("Exception: Export failed with status: Failed"));
    EXPECT_EQ(dialogs, QStringList{model->errorFor(standardKey)});
    // No timer is left, so polling has stopped after the failure.
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(WorkOrderReportTest, AJobOfAnotherActionChangesOnlyTheJobKeys)
{
    // The job belongs to action 9 while the form is for action 4. It adds its report to the job
    // keys, but no state, message or export for this form.
    store.setJobs({previewJob("p9", standardReport(), JobStatus_Completed, clock.now(), 9)});
    EXPECT_EQ(model->jobReportKeys(), std::set<QString>{standardKey});
    EXPECT_EQ(notifications, 1);
    // An equal job leaves the set of keys unchanged, so no second notification is sent.
    store.setJobs({previewJob("p9", standardReport(), JobStatus_Completed, clock.now(), 9)});
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(model->messageFor(standardKey), WorkOrderReport::selectFormatText());
    EXPECT_TRUE(model->jobStates().empty());
    // Busy follows the job keys: the report is busy although this form has no job state for it.
    EXPECT_TRUE(model->isBusy(standardKey));
}

} // namespace work_order_report_test
