/*
 * Exports report PDFs through a service and checks the requests, the callbacks and the files that
 * result, against a fixture server and a fake clock. A test starts an export with callbacks that
 * collect into an outcome, then steps the clock through the two-second waits between status checks
 * until the task or its outcome is complete. The server's journal shows which requests were made;
 * the temporary application data folder holds the saved files. The server is shared between tests,
 * so it is reset before each one. An outcome and its service must outlive the running task, except
 * where a test destroys the service on purpose.
 */
#include "actions/report_export_service.h"

#include "api/http/transfer_http_client.h"
#include "documents/files/local_document_files.h"
#include "support/fake_clock.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/run_task.h"
#include "support/temp_app_data.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <chrono>

namespace report_export_service_test {

using namespace actions;
using namespace std::chrono_literals;
using testing_support::FakeClock;
using testing_support::FixtureServer;
using testing_support::waitFor;

// The fixture's embedded result (testserver/lib/work_order_handlers.mjs).
ReportExportRequest fixtureReport(QString key = QStringLiteral("WorkOrders/Standard"))
{
    // The slash, space, question mark and hash in the two ids would change the address if they
    // went into a path as they are, so the tests can see that they are percent-encoded.
    return {QStringLiteral("bi-access-token-4"), std::move(key), QStringLiteral("workspace/west 4"),
            QStringLiteral("report?4#a")};
}

// Collects what the two callbacks of one export deliver. Counting both kinds together shows that a
// call ends once, either with an error or with a file.
struct Outcome {
    QStringList errors;
    QStringList files;
    int calls() const { return int(errors.size() + files.size()); }
};

class ReportExportServiceTest : public ::testing::Test {
protected:
    ReportExportServiceTest() : server(FixtureServer::shared())
    {
        // The settings and the journal of an earlier test are dropped before the session connects.
        server.reset();
        session = std::make_unique<testing_support::FixtureSession>(server);
    }

    // The export requests the fixture received, in order ("POST …/ExportTo", "GET …").
    QJsonArray exportCalls()
    {
        // The journal also holds the calls of the session, so entries are picked by the path the
        // export requests share.
        QJsonArray calls;
        for (const QJsonValue &call : server.journal())
            if (call.toObject().value(QStringLiteral("method")).toString().contains(QStringLiteral(" /v1.0/myorg/")))
                calls.append(call);
        return calls;
    }
    int checks()
    {
        int n = 0;
        // Counts the status checks: the pattern needs the export's id at the end, so neither the
        // start, which ends in ExportTo, nor the download, which ends in /file, matches.
        for (const QJsonValue &call : exportCalls())
            n += call.toObject().value(QStringLiteral("method")).toString().contains(QRegularExpression("/exports/[^/]+$"));
        return n;
    }

    QCoro::Task<> start(ReportExportService &service, Outcome &outcome, ReportExportRequest request = fixtureReport())
    {
        // The key is copied because the save step runs long after this function has returned.
        // Service and outcome are held by reference and belong to the test.
        const QString key = request.key;
        return service.exportPdf(
            request, [&outcome](const QString &text) { outcome.errors << text; },
            [&outcome](const QString &file) { outcome.files << file; },
            [&service, key](QByteArray bytes) { return service.savePdf(std::move(bytes), key); });
    }

    // Steps the 2 s waits until every outcome has arrived.
    void drive(const std::function<bool()> &done)
    {
        while (!done()) {
            // The clock moves on when the service has set its next two-second timer. Advancing
            // earlier would pass before the timer exists, and the export would then wait on a
            // clock nobody moves.
            waitFor([&] { return done() || clock.hasTimerDueIn(2s); });
            // The wait can also end because the last outcome arrived; then there is no timer left
            // to run.
            if (!done())
                clock.advance(2s);
        }
    }

    ReportExportService makeService() { return ReportExportService(server.baseUrl().toString(), api::TransferHttpClient()); }

    FixtureServer &server;
    testing_support::TempAppData appData;
    FakeClock clock;
    std::unique_ptr<testing_support::FixtureSession> session;
};

TEST_F(ReportExportServiceTest, ExportsThroughTheThreeRequestsIntoTheConnectionsFolder)
{
    ReportExportService service = makeService();
    // The slash in the key becomes an underscore, so the key names one file and not a folder with
    // a file in it.
    const QString expected = QDir(documents::localDocumentDirectory()).filePath(QStringLiteral("harbourside_prod/WorkOrders_Standard.pdf"));
    QDir().mkpath(QFileInfo(expected).absolutePath());
    QFile old(expected);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // Text that is no PDF, under the same name: the PDF tools further down could not read it if it
    // were still there.
    old.write("an older export");
    old.close();

    Outcome outcome;
    auto task = testing_support::startTask(start(service, outcome));
    drive([&] { return outcome.calls() == 1; });

    ASSERT_EQ(outcome.files, QStringList{expected}) << outcome.errors.join(u'\n').toStdString();
    EXPECT_TRUE(outcome.errors.isEmpty());
    EXPECT_EQ(service.exportedFile(QStringLiteral("WorkOrders/Standard")), expected);

    // The ids as one path segment each: workspace/west 4 becomes workspace%2Fwest%204, and
    // report?4#a becomes report%3F4%23a.
    const QString root = QStringLiteral("/v1.0/myorg/groups/workspace%2Fwest%204/reports/report%3F4%23a");
    const QJsonArray calls = exportCalls();
    QStringList methods;
    for (const QJsonValue &call : calls) {
        methods << call.toObject().value(QStringLiteral("method")).toString();
        const QJsonObject headers = call.toObject().value(QStringLiteral("metadata")).toObject();
        EXPECT_EQ(headers.value(QStringLiteral("authorization")).toString(), QStringLiteral("Bearer bi-access-token-4"));
        EXPECT_EQ(headers.value(QStringLiteral("content-type")).toString(), QStringLiteral("application/json"));
    }
    const QString status = QStringLiteral("GET ") + root + QStringLiteral("/exports/export-1");
    // One start, three status checks and the download. The third check reports the export as
    // finished, so there are two more waits after the first one.
    EXPECT_EQ(methods, (QStringList{QStringLiteral("POST ") + root + QStringLiteral("/ExportTo"), status, status, status,
                                    status + QStringLiteral("/file")}));
    EXPECT_EQ(calls.first().toObject().value(QStringLiteral("request")).toObject(), (QJsonObject{{"format", "PDF"}}));

    // The file is the fixture's one-page PDF, the older one replaced and no temporary left.
    QProcess info;
    // This needs the programs pdfinfo and pdftotext on the machine; without them the wait fails
    // and the test stops here.
    info.start(QStringLiteral("pdfinfo"), {expected});
    ASSERT_TRUE(info.waitForFinished(30000));
    EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput()).contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))));
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {expected, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    EXPECT_TRUE(text.readAllStandardOutput().contains("Work order preview"));
    EXPECT_EQ(QDir(QFileInfo(expected).absolutePath()).entryList(QDir::Files), QStringList{QStringLiteral("WorkOrders_Standard.pdf")});
}

TEST_F(ReportExportServiceTest, EachFailureReachesOnErrorOnceAndALaterCallStartsAfresh)
{
    // The server's setting for one failure, the text the caller must get, and how many status
    // checks are made before the export gives up.
    struct Case {
        QJsonObject mode;
        QString text;
        int checks;
    };
    // The running case bounds the wait: 60 checks at two seconds each are two minutes on the fake
    // clock. A refused or incomplete start makes no check at all, and a failed download comes
    // after the usual three.
    const QList<Case> cases = {
        {{{"failedAt", 3}}, "Exception: Export failed with status: Failed", 3},
        {{{"running", true}}, "Exception: Export timed out", 60},
        {{{"start401", true}}, "Exception: Export start failed (401): Export refused for this token", 0},
        {{{"statusError", 500}}, "Exception: Status check failed (500): The export service failed", 1},
        {{{"downloadError", 404}}, "Exception: Download failed (404): No such file", 3},
        {{{"startWithoutId", true}}, "Exception: Export start answered no export id", 0},
        {{{"statusWithoutStatus", true}}, "Exception: Status check answered no status", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QJsonDocument(c.mode).toJson(QJsonDocument::Compact).toStdString());
        server.reset();
        server.updateSettings({{"workOrderExport", c.mode}});
        ReportExportService service = makeService();
        Outcome outcome;
        auto task = testing_support::startTask(start(service, outcome));
        // Waits for the task itself and not for the first error, so a second callback from the
        // same call would still be counted.
        drive([&] { return task.isDone(); });
        EXPECT_EQ(outcome.errors, QStringList{c.text});
        EXPECT_TRUE(outcome.files.isEmpty());
        EXPECT_EQ(checks(), c.checks);
        bool downloaded = false;
        for (const QJsonValue &call : exportCalls())
            downloaded |= call.toObject().value(QStringLiteral("method")).toString().endsWith(QStringLiteral("/file"));
        // The file may be asked for only after a finished export, which among these cases is the
        // one where the download itself fails.
        EXPECT_EQ(downloaded, c.mode.contains(QStringLiteral("downloadError")));

        // The same service and key are used again. Had the failed export been remembered like a
        // finished one, the retry would fail or hang instead of saving a file.
        server.updateSettings({{"workOrderExport", QJsonObject{}}});
        Outcome again;
        auto retry = testing_support::startTask(start(service, again));
        drive([&] { return retry.isDone(); });
        EXPECT_EQ(again.files.size(), 1) << again.errors.join(u'\n').toStdString();
    }
}

TEST_F(ReportExportServiceTest, CallsForOneKeyShareItsExport)
{
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "failing" : "succeeding");
        server.reset();
        if (fails)
            server.updateSettings({{"workOrderExport", QJsonObject{{"failedAt", 2}}}});
        ReportExportService service = makeService();
        Outcome first;
        Outcome second;
        auto one = testing_support::startTask(start(service, first));
        // The second call comes while the first is still running. It joins that export, so the
        // server sees a single start, yet each caller gets the result through its own callbacks.
        auto two = testing_support::startTask(start(service, second));
        drive([&] { return one.isDone() && two.isDone(); });
        int starts = 0;
        for (const QJsonValue &call : exportCalls())
            starts += call.toObject().value(QStringLiteral("method")).toString().endsWith(QStringLiteral("/ExportTo"));
        EXPECT_EQ(starts, 1);
        if (fails) {
            EXPECT_EQ(first.errors, QStringList{QStringLiteral("Exception: Export failed with status: Failed")});
            EXPECT_EQ(second.errors, first.errors);
            EXPECT_EQ(first.files.size() + second.files.size(), 0);
        } else {
            ASSERT_EQ(first.files.size(), 1);
            EXPECT_EQ(second.files, first.files);
            // Exported before: at once, without a request.
            const int requests = int(exportCalls().size());
            Outcome third;
            auto cached = testing_support::startTask(start(service, third));
            // Done before the clock or the event loop has moved, which is possible only when the
            // file is known from the earlier export.
            EXPECT_TRUE(cached.isDone());
            EXPECT_EQ(third.files, first.files);
            EXPECT_EQ(exportCalls().size(), requests);
        }
    }
}

TEST_F(ReportExportServiceTest, FilesStayInTheConnectionsFolderWhateverTheNames)
{
    ReportExportService service = makeService();
    const QString folder = QDir(documents::localDocumentDirectory()).filePath(QStringLiteral("harbourside_prod"));
    // Slashes, backslashes and colons turn into underscores, so ../../escape is one odd file name
    // and not a way up. A key of just two dots becomes two underscores.
    for (const auto &[key, name] : std::initializer_list<std::pair<QString, QString>>{
             {"../../escape", ".._.._escape.pdf"}, {"..", "__.pdf"}, {"a\\b:c", "a_b_c.pdf"}, {"/etc/passwd", "_etc_passwd.pdf"}}) {
        const meta::Result<QString> saved = testing_support::runTask(service.savePdf("%PDF-1.4", key));
        ASSERT_TRUE(saved.value()) << key.toStdString();
        EXPECT_EQ(*saved.value(), QDir(folder).filePath(name));
    }

    const QString base = documents::localDocumentDirectory();
    // The connection's name follows the same rule as the key. An empty name gives the base folder
    // itself, and /etc becomes _etc below the base instead of replacing it.
    for (const auto &[connection, expected] : std::initializer_list<std::pair<QString, QString>>{
             {"", base}, {"../x", base + "/.._x"}, {"..", base + "/__"}, {"/etc", base + "/_etc"}, {"west", base + "/west"}}) {
        const meta::Result<QString> path = workOrderPdfFolder(base, connection);
        ASSERT_TRUE(path.value()) << connection.toStdString();
        EXPECT_EQ(*path.value(), QDir::cleanPath(expected)) << connection.toStdString();
    }
}

TEST_F(ReportExportServiceTest, AServiceGoneDuringItsExportCallsNothing)
{
    auto service = std::make_unique<ReportExportService>(server.baseUrl().toString(), api::TransferHttpClient());
    Outcome outcome;
    auto task = testing_support::startTask(start(*service, outcome));
    // The export has been started on the server and now waits before its first status check, so
    // the service disappears in the middle of its work.
    waitFor([&] { return clock.hasTimerDueIn(2s); });
    service.reset();
    clock.advance(2s);
    // Gives whatever the expired timer would have resumed a chance to run, so that a late callback
    // or check would show up in the counts below.
    testing_support::processPendingEvents();
    EXPECT_EQ(outcome.calls(), 0);
    EXPECT_EQ(checks(), 0);
}

TEST_F(ReportExportServiceTest, WithoutAHostTheExportFailsNamingTheEntry)
{
    // There is no host to call, so the task ends without any wait and without a request. The error
    // names the configuration entry that has to be set.
    ReportExportService service(std::nullopt, api::TransferHttpClient());
    Outcome outcome;
    testing_support::runTask(start(service, outcome));
    ASSERT_EQ(outcome.errors.size(), 1);
    EXPECT_TRUE(outcome.errors.first().contains(QStringLiteral("\"businessIntelligenceHost\"")));
    EXPECT_TRUE(exportCalls().isEmpty());
}

} // namespace report_export_service_test
