// The uploads that start import jobs and the Import page's rules: the kinds by API version, the
// endpoint addresses, the answers, the requests read back on the fixture server, the progress of
// a tap on a kind, the size limit of a document zip and the paced document stream on the fake
// clock, and real imports of the CSV files beside this test.

#include "job_test_support.h"
#include "jobs_tests_paths.h"

#include "geopackage_files.h"

#include "jobs/document_import.h"
#include "jobs/import_page_model.h"
#include "jobs/import_requests.h"
#include "jobs/import_tracker.h"
#include "jobs/job_card_rules.h"

#include "api/asset_service_client.h"
#include "api/signin/current_api_client.h"
#include "api/transport/client_channel_factory.h"
#include "api/client/miravolt_api_client.h"
#include "meta/log/console.h"
#include "meta/results/err.h"
#include "meta/runtime/progress_tracker_controller.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <stdexcept>

namespace import_uploads_test {

using namespace jobs_testing;
using namespace std::chrono_literals;

// The tests climb from plain rules to real transport. The rule tests call the jobs functions
// directly; ImportUploadTest sends real requests and reads them back from the server's journal;
// ImportPageModelTest swaps both kinds of upload for coroutines with preset answers;
// DocumentStreamTest pulls a document's messages one by one, and its transport variant sends them
// over each channel. They share a fake clock, so a refresh or a pause between pieces ends only
// when the test advances it. Progress items are collected in PublishedProgress, and pending events
// are processed before most checks of them.
QString importFile(const char *name)
{
    return QStringLiteral(MIRAVOLT_IMPORT_FILES "/") + QString::fromLatin1(name);
}

// The memory the process holds now (VmRSS), in bytes.
qint64 resident()
{
    // Linux offers this file; where it cannot be opened, or has no such line, the answer is -1.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // A line such as "VmRSS:   1234 kB" loses its first 6 characters and is trimmed and split to
    // "1234"; the unit is 1024 bytes, so the answer is 1263616.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    return -1;
}

// Null for a success as well as for an error of another type, so callers assert the pointer before
// reading it. It points into the result's error, so the result has to be kept in a variable
// meanwhile.
const meta::Err *errOf(const meta::Result<std::string> &result)
{
    return dynamic_cast<const meta::Err *>(result.error().get());
}

// Every item the page's progress controller publishes, as "status: message".
class PublishedProgress {
public:
    explicit PublishedProgress(meta::ProgressTrackerController &controller)
    {
        controller.listen(&m_context, [this](const meta::ProgressTrackerItem &item) {
            // These two checks run for each item heard, so a test that merely owns a
            // PublishedProgress also proves the key and that nothing is published as modal.
            EXPECT_EQ(item.key, jobs::kSubmitImportKey);
            EXPECT_FALSE(item.modal);
            // An item without a message ends in a colon and a space, which is why expected texts
            // such as "ProgressStatus.success: " keep their trailing space.
            items.push_back(meta::progressStatusText(item.status) + ": " + item.message.value_or(""));
        });
    }
    std::vector<std::string> items;

private:
    // Declared after items and so destroyed first, while the vector the listener writes to still
    // exists.
    QObject m_context;
};

TEST(ImportRules, TheKindsFollowTheApiVersion)
{
    // The order counts, because whole vectors are compared: documents go in front of these seven
    // and retiring assets goes behind them.
    const std::vector<QString> always{"Import Actions", "Import Assets", "Import Defects", "Import Asset Inspections",
                                      "Import Requests", "Import Log Books", "Import a GeoPackage"};
    // The versions sit on both sides of each border: 4.2.4 gives 7 entries, 4.2.5 adds retiring
    // for 8, 4.2.7 still has 8, and 4.2.8 adds documents for 9.
    const struct {
        std::string version;
        bool documents;
        bool retire;
    } cases[] = {{"4.2.4", false, false}, {"4.2.5", false, true}, {"4.2.7", false, true}, {"4.2.8", true, true},
                 {"4.4.3", true, true}};
    for (const auto &c : cases) {
        // importEntries() takes no argument and goes by the current session, so each case puts its
        // own session in place until the end of the round.
        testing_support::ScopedSession session{sessionOn(FixtureServer::shared(), c.version)};
        std::vector<QString> expected;
        if (c.documents)
            expected.push_back("Import Documents");
        expected.insert(expected.end(), always.begin(), always.end());
        if (c.retire)
            expected.push_back("Retire Assets");
        std::vector<QString> texts;
        for (const jobs::ImportEntry &entry : jobs::importEntries())
            texts.push_back(entry.text);
        EXPECT_EQ(texts, expected) << c.version;
    }
}

TEST(ImportRules, AddressesKindsKeysAndSelection)
{
    // Nine combinations have to give one address: whatever number of slashes meets at the joint,
    // from none to five, exactly one remains.
    for (const char *server : {"http://h:5", "http://h:5/", "http://h:5///"})
        for (const char *path : {"/api/geo/add_geo_package", "api/geo/add_geo_package", "//api/geo/add_geo_package"})
            EXPECT_EQ(jobs::importEndpointAddress(server, path).toString(), "http://h:5/api/geo/add_geo_package")
                << server << " " << path;

    // The CSV kinds carry their own name at the end of a common path, while retiring assets and
    // GeoPackages each have a fixed path elsewhere.
    const std::pair<const char *, const char *> kinds[] = {
        {"Asset", "/api/import/add/Asset"},          {"AssetInspection", "/api/import/add/AssetInspection"},
        {"RetireAssets", "/api/assets/retire_assets"}, {"GeoPackageImport", "/api/geo/add_geo_package"}};
    for (const auto &[kind, path] : kinds) {
        const auto parameters = jobs::importParametersFor(kind, "/tmp/f");
        ASSERT_TRUE(parameters) << kind;
        EXPECT_EQ(parameters->endpointPath(), path);
        EXPECT_EQ(parameters->contentType, kind == std::string("GeoPackageImport") ? "application/geopackage+sqlite3"
                                                                                   : "text/csv");
        EXPECT_EQ(jobs::importFileExtension(kind), kind == std::string("GeoPackageImport") ? ".gpkg" : ".csv");
    }
    // Documents go up as a stream and not as a form upload, so there are no parameters for them,
    // yet the file chooser still needs their extension.
    EXPECT_FALSE(jobs::importParametersFor("ImportDocument", "/tmp/f.zip"));
    EXPECT_EQ(jobs::importFileExtension("ImportDocument"), ".zip");

    EXPECT_EQ(jobs::importListKey(Qt::Key_A, Qt::ControlModifier), jobs::ImportListKey::toggleSelection);
    EXPECT_EQ(jobs::importListKey(Qt::Key_A, Qt::NoModifier), jobs::ImportListKey::none);
    EXPECT_EQ(jobs::importListKey(Qt::Key_Delete, Qt::NoModifier), jobs::ImportListKey::deleteSelected);
    const std::vector<std::string> all{"a", "b", "c"};
    // The toggle works on the list as a whole: with nothing selected it takes all three, and with
    // just "b" selected it clears the selection instead of turning it into "a" and "c".
    EXPECT_EQ(jobs::toggledSelection({}, all), all);
    EXPECT_TRUE(jobs::toggledSelection({"b"}, all).empty());
}

TEST(ImportRules, AnswersBecomeResults)
{
    // A row with a value expects success, and its code and message go unused. A null printed text
    // means that no status code may be printed at all, as for status 0, where no answer arrived.
    // The 404 row has a readable JSON string as its body and still fails: the status is judged
    // before the body.
    const struct {
        int status;
        const char *reason;
        const char *body;
        std::optional<std::string> value;
        meta::ErrStatusCode code;
        std::string message;
        const char *printed;
    } cases[] = {
        {200, "OK", "\"job-1\"", "job-1", {}, {}, "Status code: true"},
        {201, "Created", " \"job-2\"\n", "job-2", {}, {}, "Status code: true"},
        {200, "OK", "{\"jobId\":\"x\"}", {}, meta::ErrStatusCode::invalid_argument,
         "Failed to decode response: the answer is not a JSON string", "Status code: true"},
        {200, "OK", "job-3", {}, meta::ErrStatusCode::invalid_argument, "Failed to decode response: ",
         "Status code: true"},
        {0, "", "", {}, meta::ErrStatusCode::cancelled, "no response", nullptr},
        {401, "Unauthorized", "", {}, meta::ErrStatusCode::invalid_argument, "Unauthorized", "Status code: false"},
        {404, "Not Found", "\"job\"", {}, meta::ErrStatusCode::invalid_argument, "Not Found", "Status code: false"},
        {500, "", "", {}, meta::ErrStatusCode::invalid_argument, "", "Status code: false"},
    };
    for (const auto &c : cases) {
        // A fresh capture for each case, made before the call, so that the output of an earlier
        // row cannot satisfy this one.
        meta::ConsoleCapture console;
        const meta::Result<std::string> result = jobs::importAnswerResult(c.status, c.reason, c.body);
        if (c.value) {
            EXPECT_EQ(result.value(), c.value) << c.body;
        } else {
            const meta::Err *err = errOf(result);
            ASSERT_TRUE(err) << c.status << c.body;
            EXPECT_EQ(err->status(), c.code) << c.status << c.body;
            // Compared as a prefix, since the decoding error for the bare job-3 goes on with text
            // that the table leaves open.
            EXPECT_EQ(err->text().substr(0, c.message.size()), c.message) << c.status << c.body;
        }
        if (c.printed)
            EXPECT_TRUE(console.contains(c.printed)) << c.status;
        else
            EXPECT_FALSE(console.contains("Status code")) << c.status;
    }
}

class ImportUploadTest : public JobMonitorTest {
protected:
    // Runs the real command against the fixture server and blocks until it has its result, for at
    // most 30 s.
    meta::Result<std::string> upload(std::shared_ptr<const jobs::AddImportParameters> parameters)
    {
        return testing_support::runTask(jobs::addImportCommand(std::move(parameters)), 30s);
    }
    // The journal may hold several calls to the path, so the newest is taken. Without a call the
    // object is empty, and reading its fields would give empty strings and zeros rather than an
    // error.
    QJsonObject lastUpload(const QString &path)
    {
        const QJsonArray calls = server.journal("POST " + path);
        return calls.isEmpty() ? QJsonObject() : calls.last().toObject();
    }

    jobs::ScopedImportTracker scopedTracker;
};

TEST_F(ImportUploadTest, TheRequestCarriesOneFileFieldTheTokenAndAcceptsJson)
{
    // An address with trailing "/"s still gives one "/" before the path.
    const QString token = server.apiToken();
    // The token is read before this session takes the place of the current one, so that the
    // request can still be matched with the server's own token.
    testing_support::ScopedSession slashes{offlineSession(QUrl(server.baseUrl().toString() + "///"), token)};
    const meta::Result<std::string> answer =
        upload(std::make_shared<jobs::AddRetireAssetsImportParameters>(importFile("retire_assets.csv")));
    ASSERT_TRUE(answer.value()) << (answer.error() ? answer.error()->toString() : "");
    const QJsonObject call = lastUpload("/api/assets/retire_assets");
    ASSERT_FALSE(call.isEmpty()) << "the path is /api/assets/retire_assets";
    const QJsonObject request = call["request"].toObject();
    EXPECT_EQ(request["field"].toString(), "file");
    EXPECT_EQ(request["filename"].toString(), "retire_assets.csv");
    EXPECT_EQ(request["contentType"].toString(), "text/csv");
    // The server counts the bytes of the file part, without the multipart framing around it, so
    // the number equals the size on disk.
    EXPECT_EQ(request["bytes"].toInt(), QFile(importFile("retire_assets.csv")).size());
    const QJsonObject headers = call["metadata"].toObject();
    EXPECT_EQ(headers["authorization"].toString(), "Bearer " + token);
    EXPECT_EQ(headers["accept"].toString(), "application/json");
}

TEST_F(ImportUploadTest, FailuresAreErrValues)
{
    const QString path = QStringLiteral("/api/import/add/Defect");
    // One constant parameter object serves all four uploads of this file: the three refused ones
    // and the dropped one.
    const auto csv = std::make_shared<jobs::AddCsvImportParameters>("Defect", importFile("assets.csv"));
    for (const auto &[status, reason] :
         std::vector<std::pair<int, QString>>{{401, "Unauthorized"}, {404, "Not Found"}, {500, "Server Error"}}) {
        server.injectFault(QJsonObject{{"method", path}, {"kind", "httpStatus"}, {"status", status}, {"reason", reason},
                                       {"message", "refused"}});
        const meta::Result<std::string> answer = upload(csv);
        const meta::Err *err = errOf(answer);
        ASSERT_TRUE(err) << status;
        // The HTTP status does not choose the code: 401, 404 and 500 all become invalid_argument.
        // The text is the reason phrase and not the "refused" sent as the message.
        EXPECT_EQ(err->status(), meta::ErrStatusCode::invalid_argument);
        EXPECT_EQ(err->text(), reason.toStdString());
    }
    // The connection is dropped every time (the network layer may send a POST again once).
    server.injectFault(QJsonObject{{"method", path}, {"kind", "drop"}, {"count", 3}});
    const meta::Result<std::string> lost = upload(csv);
    const meta::Err *dropped = errOf(lost);
    ASSERT_TRUE(dropped);
    // A lost connection reads like status 0 in the table of answers: cancelled, with no HTTP
    // reason to show.
    EXPECT_EQ(dropped->status(), meta::ErrStatusCode::cancelled);
    EXPECT_EQ(dropped->text(), "no response");

    // The uploads above are in the journal already, so the check compares counts instead of
    // expecting none.
    const int before = int(server.journal("POST " + path).size());
    const meta::Result<std::string> missing =
        upload(std::make_shared<jobs::AddCsvImportParameters>("Defect", importFile("missing.csv")));
    const meta::Err *unreadable = errOf(missing);
    ASSERT_TRUE(unreadable);
    EXPECT_EQ(unreadable->status(), meta::ErrStatusCode::cancelled);
    // Finding the text at position 0 is a test for a prefix. The name is given without its folder,
    // and what follows the colon is left open.
    EXPECT_EQ(unreadable->text().rfind("Could not encode multipart file with name missing.csv: ", 0), 0u)
        << unreadable->text();
    EXPECT_EQ(int(server.journal("POST " + path).size()), before) << "nothing is sent";
}

TEST_F(ImportUploadTest, TheAssetsCsvUpdatesItsGoodRowsAndItsJobEndsWithTheMarker)
{
    const meta::Result<std::string> answer =
        upload(std::make_shared<jobs::AddCsvImportParameters>("Asset", importFile("assets.csv")));
    ASSERT_TRUE(answer.value());
    // The expected values contain a comma and quotation marks, so they also show that quoted CSV
    // fields reach the asset unharmed.
    for (const auto &[id, description, location] : std::vector<std::tuple<int, std::string, std::string>>{
             {2, "Pump Station North, renewed", "North bank"}, {3, "Inlet Pump One", "Bay \"A\""}}) {
        const auto asset = testing_support::runTask(api::currentApiClient().call(
            [id = id](const api::Api &api) {
                google::protobuf::Int32Value value;
                value.set_value(id);
                return api.asset().getAsset(value);
            }));
        ASSERT_TRUE(asset.value()) << id;
        EXPECT_EQ(asset.value()->record().assetdescription(), description);
        EXPECT_EQ(asset.value()->record().location().value(), location);
    }
    const QString jobId = QString::fromStdString(*answer.value());
    // The tracker lists the job; its second report is its end.
    auto &tracker = scopedTracker.tracker();
    // Each round moves the clock once to let its refresh end, and waits for that end before the
    // next round, because a request made during a running refresh is dropped.
    for (int i = 0; i < 2; ++i) {
        jobs::refreshImportJobStates.dispatch();
        clock.advance(jobs::kImportRefreshMinimum);
        testing_support::waitFor([&] { return !tracker.refreshing(); });
    }
    // The asserted count makes front() valid and shows that the list holds no job besides this
    // upload's.
    ASSERT_EQ(tracker.states().size(), 1u);
    const jobs::ImportJobStatePtr state = tracker.states().front();
    EXPECT_EQ(state->jobId(), jobId.toStdString());
    // Completed with an error and not failed: assets 2 and 3 were updated above, while the row for
    // asset 999 was turned down.
    EXPECT_EQ(state->jobState().progress().status(), miravolt_api::JobStatus_CompletedWithError);
    EXPECT_NE(state->jobState().result().error().error().value().find("Use the 'Output to CSV' task to see the errors"),
              std::string::npos);
    const meta::Result<QString> written =
        testing_support::runTask(tracker.downloadErrorFile(jobId.toStdString(), "rejected.csv"));
    ASSERT_TRUE(written.value());
    // The task's value is the path of the file it wrote, and the content is read back from there.
    QFile rejected(*written.value());
    ASSERT_TRUE(rejected.open(QIODevice::ReadOnly));
    // One rejected record on two physical lines: its quoted location contains a line break, which
    // has to survive the download unchanged.
    EXPECT_EQ(rejected.readAll(), "Row,AssetID,AssetDescription,Location,Error\r\n"
                                  "2,999,No such asset,\"nowhere\r\nat all\",no asset 999\r\n");
}

TEST_F(ImportUploadTest, AGeoPackageWrittenByGdalMakesAPausedGeoPackageJob)
{
    // The package is made by an outside program, so the test is skipped, not failed, on a machine
    // without it.
    if (QStandardPaths::findExecutable("ogr2ogr").isEmpty())
        GTEST_SKIP() << "ogr2ogr (gdal-bin) is not installed";
    QTemporaryDir folder;
    QFile features(folder.filePath("network.geojson"));
    ASSERT_TRUE(features.open(QIODevice::WriteOnly));
    // A point, a line and a polygon, so the package holds more than one kind of geometry.
    features.write(R"({"type":"FeatureCollection","features":[
        {"type":"Feature","properties":{"name":"Pump"},"geometry":{"type":"Point","coordinates":[151.2,-33.8]}},
        {"type":"Feature","properties":{"name":"Main"},"geometry":{"type":"LineString","coordinates":[[151.2,-33.8],[151.3,-33.9]]}},
        {"type":"Feature","properties":{"name":"Site"},"geometry":{"type":"Polygon","coordinates":[[[151,-33],[151.1,-33],[151.1,-33.1],[151,-33]]]}}]})");
    features.close();
    const QString gpkg = folder.filePath("network.gpkg");
    // The order matters: the first run creates the package with the layer "assets", and the second
    // needs -update to add the layer "second" to that existing file.
    for (const QStringList &arguments :
         {QStringList{"-f", "GPKG", gpkg, features.fileName(), "-nln", "assets"},
          QStringList{"-f", "GPKG", "-update", gpkg, features.fileName(), "-nln", "second"}}) {
        QProcess ogr;
        ogr.start("ogr2ogr", arguments);
        ASSERT_TRUE(ogr.waitForFinished(60000));
        ASSERT_EQ(ogr.exitCode(), 0) << ogr.readAllStandardError().toStdString();
    }
    const meta::Result<std::string> answer = upload(std::make_shared<jobs::AddGeoPackageImportParameters>(gpkg));
    ASSERT_TRUE(answer.value());
    const QJsonObject request = lastUpload("/api/geo/add_geo_package")["request"].toObject();
    EXPECT_EQ(request["contentType"].toString(), "application/geopackage+sqlite3");
    EXPECT_EQ(request["filename"].toString(), "network.gpkg");
    EXPECT_EQ(request["bytes"].toInteger(), QFileInfo(gpkg).size());
    auto &tracker = scopedTracker.tracker();
    jobs::refreshImportJobStates.dispatch();
    clock.advance(jobs::kImportRefreshMinimum);
    // Both conditions are needed: not refreshing alone could also be true before the refresh has
    // begun, with the list still empty.
    testing_support::waitFor([&] { return !tracker.states().empty() && !tracker.refreshing(); });
    const miravolt_api::JobState &state = tracker.states().front()->jobState();
    EXPECT_EQ(state.job_key().job_id(), *answer.value());
    EXPECT_EQ(state.job_key().job_type(), miravolt_api::JobType_GeoPackageImport);
    EXPECT_EQ(state.progress().status(), miravolt_api::JobStatus_Paused);
    EXPECT_TRUE(jobs::showsPrepareImport(jobs::jobCardOf(*tracker.states().front()))) << "its card offers Prepare import";
}

TEST_F(ImportUploadTest, A300MBGeoPackageGoesUpWithoutTheMemoryGrowingByItsSize)
{
    QTemporaryDir folder;
    const QString gpkg = folder.filePath("large.gpkg");
    const qint64 size = 300LL * 1000 * 1000;
    {
        // A real package (the server reads it), grown sparse: SQLite reads only its own pages.
        geopackage_files::writeTestPackage(gpkg);
        QFile file(gpkg);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.resize(size)) << "a sparse file";
    }
    // Memory taken once, when the client is set up, has to be part of the starting value, or it
    // would count as growth. The answer to this small upload is not looked at.
    upload(std::make_shared<jobs::AddGeoPackageImportParameters>(importFile("retire_assets.csv"))); // the client is made
    const qint64 before = resident();
    qint64 most = before;
    // Sampled while the body goes out.
    QTimer sampler;
    // The timer fires while runTask keeps the event loop going, so the peak during the upload is
    // caught; one more reading follows after the timer has stopped.
    QObject::connect(&sampler, &QTimer::timeout, [&] { most = std::max(most, resident()); });
    sampler.start(10);
    const meta::Result<std::string> answer = testing_support::runTask(
        jobs::addImportCommand(std::make_shared<jobs::AddGeoPackageImportParameters>(gpkg)), std::chrono::minutes(3));
    sampler.stop();
    most = std::max(most, resident());
    ASSERT_TRUE(answer.value()) << answer.error()->toString();
    EXPECT_EQ(lastUpload("/api/geo/add_geo_package")["request"].toObject()["bytes"].toInteger(), size);
    // The limit is 67108864 bytes, less than a quarter of the 300000000 in the file, so a body
    // held in memory as a whole would exceed it.
    EXPECT_LT(most - before, 64LL << 20) << "the resident memory grew by " << (most - before) << " bytes";
}

// The Import page's model over a fake chooser and fake uploads.
class ImportPageModelTest : public ImportUploadTest {
protected:
    ImportPageModelTest()
    {
        // The answers are members read when the call is made, so a test can change them between
        // two taps. sentPaths shows which of the two ways an import took; the document way has no
        // endpoint path and is noted as "documents".
        model.setImportCall([this](std::shared_ptr<const jobs::AddImportParameters> parameters)
                                -> QCoro::Task<meta::Result<std::string>> {
            sentPaths.push_back(parameters->endpointPath());
            co_return importAnswer;
        });
        model.setDocumentImportCall(
            [this](std::shared_ptr<jobs::DocumentImportCommands>) -> QCoro::Task<meta::Result<std::string>> {
                sentPaths.push_back("documents");
                co_return documentAnswer;
            });
    }

    // The page ends, then the refresh it asked for last: no call of it runs on after the test.
    ~ImportPageModelTest() override
    {
        // Stopped first, because the loop below moves the clock, and a running page would answer
        // its ticks with new refreshes.
        model.stop();
        // An exception that leaves a destructor ends the whole program, so a wait that runs out is
        // turned into a failure of this test.
        try {
            testing_support::waitFor([&] {
                if (!scopedTracker.tracker().refreshing())
                    return true;
                clock.advance(jobs::kImportRefreshMinimum);
                return false;
            }, std::chrono::minutes(1));
        } catch (const std::exception &) {
            ADD_FAILURE() << "the import list's refresh did not end";
        }
    }

    // Stands in for the file dialog: it notes the extensions it was asked for and answers with the
    // given path, or with nothing for a cancelled choice. A coroutine lambda reads its captures
    // from the lambda object, so that object would have to outlive any co_await added here.
    jobs::ImportPageModel::FileChoice choose(std::optional<QString> path)
    {
        return [this, path](QStringList extensions) -> QCoro::Task<std::optional<QString>> {
            asked.push_back(extensions.join(","));
            co_return path;
        };
    }
    // Goes the whole way of a tap and drops its result; tests that need the result call
    // submitImport() themselves. The events are processed so that the published items have reached
    // progress.
    void tap(const QString &kind, std::optional<QString> path)
    {
        testing_support::runTask(model.tapImportKind(kind, choose(std::move(path))));
        testing_support::processPendingEvents();
    }

    jobs::ImportPageModel model;
    // Built from the model's controller, so it has to stay declared after the model.
    PublishedProgress progress{model.progressController()};
    meta::Result<std::string> importAnswer = meta::Result<std::string>::success("job-9");
    meta::Result<std::string> documentAnswer = meta::Result<std::string>::success("docs-9");
    std::vector<QString> sentPaths;
    std::vector<QString> asked;
};

TEST_F(ImportPageModelTest, ATapReportsImportingThenNoFileOrAddedAndSuccessWhenTheListGrows)
{
    model.start();
    tap("Defect", std::nullopt);
    EXPECT_EQ(progress.items,
              (std::vector<std::string>{"ProgressStatus.refreshing: importing tasks", "ProgressStatus.failed: no file selected"}));
    EXPECT_TRUE(sentPaths.empty());
    EXPECT_TRUE(told.unknown.empty()) << "a cancelled choice tells nothing more";

    progress.items.clear();
    importAnswer = meta::Result<std::string>(std::make_shared<const meta::Err>(meta::ErrStatusCode::invalid_argument, "Unauthorized"));
    tap("Asset", importFile("assets.csv"));
    EXPECT_EQ(progress.items.back(), "ProgressStatus.failed: no file selected") << "every upload error reads so";
    ASSERT_EQ(told.unknown.size(), 1u) << "the error itself is told";
    EXPECT_EQ(told.unknown[0].text, "Unauthorized");

    progress.items.clear();
    importAnswer = meta::Result<std::string>::success("job-9");
    // The kind alone decides the extension asked for and the path; the file is a CSV, which does
    // not matter as the fake upload never reads it.
    tap("GeoPackageImport", importFile("assets.csv"));
    EXPECT_EQ(progress.items, (std::vector<std::string>{"ProgressStatus.refreshing: importing tasks",
                                                        "ProgressStatus.refreshing: import added, updating list"}));
    // Three choices but two uploads: the first tap asked for a file and got none, so it sent
    // nothing.
    EXPECT_EQ(asked, (std::vector<QString>{"csv", "csv", "gpkg"}));
    EXPECT_EQ(sentPaths, (std::vector<QString>{"/api/import/add/Asset", "/api/geo/add_geo_package"}));

    // The tracker lists a new job: the item succeeds.
    progress.items.clear();
    // Up to here the last item stays at refreshing, because a successful upload alone does not
    // finish it. The jobs posted now make the empty list grow, and that does.
    server.control("POST", QStringLiteral("import_jobs"));
    testing_support::waitFor([&] {
        clock.advance(jobs::kImportPageTick);
        return !model.states().empty();
    });
    testing_support::processPendingEvents();
    EXPECT_EQ(progress.items, (std::vector<std::string>{"ProgressStatus.success: "}));
}

TEST_F(ImportPageModelTest, TheFirstTickLoadsThePageAndEachTickAsksForARefresh)
{
    server.control("POST", QStringLiteral("import_jobs"));
    model.start();
    // The clock stands still here: the jobs arrive without it, but the refresh that brought them
    // is not over until its minimum time has passed.
    testing_support::waitFor([&] { return !model.states().empty(); });
    EXPECT_FALSE(model.loaded()) << "the jobs are there, the page still loads until the first tick";
    const int before = int(server.journal("JobsService/GetJobState").size());
    clock.advance(jobs::kImportPageTick);
    EXPECT_TRUE(model.loaded());
    // The refresh started at the start lasts 2 s: the tick at 1 s is dropped, one at 2 or 3 s asks.
    int ticks = 1;
    // The journal is looked at before the clock moves, so a request that is already there costs no
    // further tick. The count starts at 1 for the tick made above.
    testing_support::waitFor([&] {
        if (int(server.journal("JobsService/GetJobState").size()) > before)
            return true;
        clock.advance(jobs::kImportPageTick);
        ++ticks;
        return false;
    });
    EXPECT_LE(ticks, 3);

    // A stopped page asks no more, whatever the time.
    model.stop();
    // A refresh may still be running when the page stops. It is brought to its end first, so that
    // its requests are in the count taken next.
    testing_support::waitFor([&] {
        clock.advance(jobs::kImportRefreshMinimum);
        return !scopedTracker.tracker().refreshing();
    });
    const int stopped = int(server.journal("JobsService/GetJobState").size());
    for (int tick = 0; tick < 3; ++tick)
        clock.advance(jobs::kImportPageTick);
    testing_support::processPendingEvents();
    EXPECT_FALSE(scopedTracker.tracker().refreshing());
    EXPECT_EQ(int(server.journal("JobsService/GetJobState").size()), stopped);
}

TEST_F(ImportPageModelTest, AZipOfExactly2point5GiBIsSentAndOneByteMoreIsRefused)
{
    QTemporaryDir folder;
    const QString zip = folder.filePath("docs.zip");
    {
        QFile file(zip);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The size sits exactly on the limit, which is still allowed; the single byte added
        // further down is what gets refused.
        ASSERT_TRUE(file.resize(jobs::kMaxDocumentZipSize)) << "a sparse file";
    }
    tap("ImportDocument", zip);
    EXPECT_EQ(sentPaths, (std::vector<QString>{"documents"}));
    // A document import publishes a success of its own before the tap goes on to "import added,
    // updating list". The GeoPackage tap in the test above has no such item in between.
    EXPECT_EQ(progress.items, (std::vector<std::string>{"ProgressStatus.refreshing: importing tasks",
                                                        "ProgressStatus.success: ",
                                                        "ProgressStatus.refreshing: import added, updating list"}));

    ASSERT_TRUE(QFile(zip).resize(jobs::kMaxDocumentZipSize + 1));
    progress.items.clear();
    // Called without the tap around it, because the result itself is checked. This is also why the
    // items below lack "importing tasks" and why the failure has no message: those texts come from
    // the tap.
    const meta::Result<std::string> refused =
        testing_support::runTask(model.submitImport("ImportDocument", choose(zip)));
    testing_support::processPendingEvents();
    EXPECT_EQ(sentPaths.size(), 1u) << "nothing is sent";
    EXPECT_EQ(told.infos, (std::vector<std::string>{"Please select a zip file less than 2.5 GB in size."}));
    ASSERT_TRUE(errOf(refused));
    EXPECT_EQ(errOf(refused)->status(), meta::ErrStatusCode::cancelled);
    EXPECT_EQ(progress.items, (std::vector<std::string>{"ProgressStatus.failed: "}));
    EXPECT_EQ(asked.back(), "zip");
}

// The document stream on the fake clock.
class DocumentStreamTest : public ImportUploadTest {
protected:
    // The size is part of the name, so files of different sizes can lie side by side in one
    // folder. The content is a computed pattern and no real archive, and size 0 skips the loop and
    // leaves an empty file.
    QString zipOf(qint64 size)
    {
        const QString path = folder.filePath(QStringLiteral("docs-%1.zip").arg(size));
        QFile file(path);
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and so cannot
        // stand in a function that returns one.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // Written 1 MiB at a time, so that making a large file does not grow the process.
        for (qint64 at = 0; at < size;) {
            // The last block is cut to what is left: size 10 gives one block of 10 bytes. The
            // inner loop fills each byte and moves the file position along with its index, so the
            // outer loop has no step of its own. At offset 100 the byte is 791900 >> 5 = 24746, of
            // which the low eight bits are 170.
            QByteArray bytes(std::min<qint64>(size - at, 1 << 20), Qt::Uninitialized);
            for (qint64 i = 0; i < bytes.size(); ++i, ++at)
                bytes[i] = char((at * 7919) >> 5);
            file.write(bytes);
        }
        return path;
    }

    QTemporaryDir folder;
    // Declared before the listener built on it, and handed to the code under test by address, so
    // it has to outlive each stream of a test.
    meta::ProgressTrackerController controller;
    PublishedProgress progress{controller};
};

TEST_F(DocumentStreamTest, TwoFullChunksSendTwoMessages200msApartAndEndAfterAnEmptyRead)
{
    const QString path = zipOf(2 * jobs::kDocumentChunkSize);
    jobs::DocumentImportCommands commands(path, &controller);
    // Done without moving the clock, so there is no pause before the first piece.
    auto first = testing_support::runTask(commands.next());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->filename(), QStringLiteral("docs-%1.zip").arg(2 * jobs::kDocumentChunkSize).toStdString());
    EXPECT_EQ(qint64(first->chunk().size()), jobs::kDocumentChunkSize);

    auto second = testing_support::startTask(commands.next());
    testing_support::processPendingEvents();
    EXPECT_FALSE(second.isDone()) << "the next piece waits 200 ms";
    // One millisecond short of the pause nothing may happen, and the next millisecond has to
    // release the piece, which pins the pause from both sides.
    clock.advance(jobs::kDocumentChunkPause - 1ms);
    testing_support::processPendingEvents();
    EXPECT_FALSE(second.isDone());
    clock.advance(1ms);
    testing_support::waitFor([&] { return second.isDone(); });
    ASSERT_TRUE(second.value());
    EXPECT_EQ(second.value()->filename(), first->filename());

    // The file is an exact multiple of the piece size, so no short piece announces its end. It
    // takes a third read, after a pause like the one before, to find nothing left and return no
    // message.
    auto end = testing_support::startTask(commands.next());
    clock.advance(jobs::kDocumentChunkPause);
    testing_support::waitFor([&] { return end.isDone(); });
    EXPECT_FALSE(end.value());
    EXPECT_EQ(commands.chunks(), 3) << "the empty read counts";
    testing_support::processPendingEvents();
    // Each read first publishes the share already sent: 0 of 2, 1 of 2 and 2 of 2 pieces. The
    // third read then finds nothing and adds the "Processing" item.
    EXPECT_EQ(progress.items, (std::vector<std::string>{
                                  "ProgressStatus.refreshing: Uploading zip file contents, please wait (0%)",
                                  "ProgressStatus.refreshing: Uploading zip file contents, please wait (50%)",
                                  "ProgressStatus.refreshing: Uploading zip file contents, please wait (100%)",
                                  "ProgressStatus.refreshing: Processing, please wait",
                              }));
    EXPECT_EQ(first->chunk() + second.value()->chunk(),
              [&] {
                  QFile file(path);
                  file.open(QIODevice::ReadOnly);
                  return file.readAll().toStdString();
              }());
}

TEST_F(DocumentStreamTest, AnEmptyFileSendsNothingAndAnUnreadableOneEndsTheStream)
{
    jobs::DocumentImportCommands empty(zipOf(0), &controller);
    // No message at all is sent for an empty file: the first read is already the end of the
    // stream.
    EXPECT_FALSE(testing_support::runTask(empty.next()));
    jobs::DocumentImportCommands missing(folder.filePath("missing.zip"), &controller);
    meta::ConsoleCapture console;
    // An unreadable file ends the stream in the same way, without an exception, so the caller
    // cannot tell the two apart by the returned value; the console line does.
    EXPECT_FALSE(testing_support::runTask(missing.next()));
    EXPECT_TRUE(console.contains("Error reading file: "));
}

TEST_F(DocumentStreamTest, AFailedCallFailsTheItemAndIsPostedWhileSuccessAnswersTheJob)
{
    const QString path = zipOf(10);
    // Takes the place of the network call and never asks for a piece, so the failure comes from
    // the call itself and not from reading the file.
    const jobs::DocumentImportCall failing = [](std::shared_ptr<jobs::DocumentImportCommands>)
        -> QCoro::Task<meta::Result<std::string>> {
        co_return meta::Result<std::string>(
            std::make_shared<const meta::Err>(meta::ErrStatusCode::unhandled, "the server went away"));
    };
    const meta::Result<std::string> failed = testing_support::runTask(jobs::sendDataToServer(path, &controller, failing));
    testing_support::processPendingEvents();
    EXPECT_TRUE(failed.isFailure());
    // The item fails without a message; the text of the error goes to the user by the other way,
    // checked next.
    EXPECT_EQ(progress.items.back(), "ProgressStatus.failed: ");
    ASSERT_EQ(told.unknown.size(), 1u);
    EXPECT_EQ(told.unknown[0].text, "the server went away");
}

// Over each channel: gRPC-Web (false) and HTTP/2 (true).
class DocumentStreamTransportTest : public DocumentStreamTest, public testing::WithParamInterface<bool> {
protected:
    DocumentStreamTransportTest()
    {
        // The factory is a global, so the old one is kept here and put back in the destructor for
        // the tests that follow.
        m_previousFactory = api::makeClientChannelFromHttpClientOptions;
        const bool http2 = GetParam();
        // http2 is captured by value, because the factory is called long after this constructor
        // and its local variable are gone.
        api::makeClientChannelFromHttpClientOptions = [http2](QUrl address, api::HttpClientOptions options) {
            options.http2 = http2;
            return api::makeDefaultClientChannel(std::move(address), std::move(options));
        };
        // A channel cached from before would be used again and bypass the new factory. The
        // destructor clears the cache for the same reason, so that no channel of this test lives
        // on.
        api::MiravoltApiClient::resetChannelCache();
    }
    ~DocumentStreamTransportTest() override
    {
        api::makeClientChannelFromHttpClientOptions = m_previousFactory;
        api::MiravoltApiClient::resetChannelCache();
    }

    // Each poll moves the clock by one pause, as otherwise the stream would stop before its second
    // read. A failed assertion leaves this helper but not the test that called it.
    void uploadZip(const QString &zip)
    {
        auto sending = testing_support::startTask(jobs::sendDataToServer(zip, &controller));
        testing_support::waitFor([&] {
            clock.advance(jobs::kDocumentChunkPause);
            return sending.isDone();
        });
        ASSERT_TRUE(sending.value().value());
    }

private:
    api::ClientChannelFactory m_previousFactory;
};

TEST_P(DocumentStreamTransportTest, TheFixtureReceivesTheWholeZipWithoutADeadline)
{
    // 67108864 + 12345 = 67121209 bytes, which is no multiple of the piece size, so the last piece
    // is a short one.
    const qint64 size = (64LL << 20) + 12345;
    const QString path = zipOf(size);
    QByteArray digest;
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QCryptographicHash hash(QCryptographicHash::Sha256);
        // The hash reads the file through the device in blocks, so computing it does not pull the
        // whole file into memory before the first measurement.
        hash.addData(&file);
        digest = hash.result().toHex();
    }
    // A first small upload loads the transport (the HTTP/2 module and its libraries).
    uploadZip(zipOf(10));
    const qint64 residentBefore = resident();
    qint64 residentMost = residentBefore;
    auto sending = testing_support::startTask(jobs::sendDataToServer(path, &controller));
    // The pauses between pieces run on the fake clock; each piece is waited for on its own,
    // for up to a minute: on a loaded machine a 3 MiB piece through the fixture, or its answer
    // after the last one, took more than the usual ten seconds.
    while (!sending.isDone()) {
        // Taken before each wait, so a round ends with the next progress item or with the end of
        // the upload, and memory is measured about once for each piece.
        const std::size_t seen = progress.items.size();
        testing_support::waitFor(
            [&] {
                clock.advance(jobs::kDocumentChunkPause);
                return sending.isDone() || progress.items.size() > seen;
            },
            1min);
        residentMost = std::max(residentMost, resident());
    }
    ASSERT_TRUE(sending.value().value()) << sending.value().error()->toString();
    const QJsonObject received =
        server.control("GET", QStringLiteral("import_uploads")).toObject()["documents"].toArray().last().toObject();
    EXPECT_EQ(received["jobId"].toString().toStdString(), *sending.value().value());
    // Division rounded up: with pieces of 3 MiB, 67121209 bytes make 21 full ones and a rest of
    // 1060921 bytes, so 22 messages. The empty read at the end sends none.
    EXPECT_EQ(received["messages"].toInt(), int((size + jobs::kDocumentChunkSize - 1) / jobs::kDocumentChunkSize));
    EXPECT_EQ(received["bytes"].toInteger(), size);
    EXPECT_EQ(received["sha256"].toString(), QString::fromLatin1(digest));
    const QJsonObject call = server.journal("DocumentService/AddNewDocumentImport").last().toObject();
    // gRPC carries a call's deadline in this header, so its absence shows that a long upload is
    // not cut off by time.
    EXPECT_FALSE(call["metadata"].toObject().contains("grpc-timeout")) << "no deadline";
    EXPECT_EQ(call["transport"].toString(), "grpc") << "a gRPC-Web channel feeds the stream over HTTP/2";
    // Fed one piece at a time, the 64 MiB never stand in memory at once.
    const qint64 grown = residentMost - residentBefore;
    // Eight pieces leave room for buffers on the way; at 3 MiB each that is 24 MiB, well below the
    // 64 MiB that holding the whole file would take.
    EXPECT_LT(grown, 8 * jobs::kDocumentChunkSize) << "the resident memory grew by " << grown << " bytes";
}

TEST_P(DocumentStreamTransportTest, ARefusedStreamFailsTheItemAndTellsTheServersText)
{
    server.injectFault(QJsonObject{{"method", "DocumentService/AddNewDocumentImport"}, {"kind", "status"},
                                   {"code", "invalid_argument"}, {"message", "the zip is not a document batch"}});
    // One byte more than a piece makes a stream of two messages, so the refusal meets an upload
    // that is more than a single message.
    auto sending = testing_support::startTask(jobs::sendDataToServer(zipOf(jobs::kDocumentChunkSize + 1), &controller));
    testing_support::waitFor([&] {
        clock.advance(jobs::kDocumentChunkPause);
        return sending.isDone();
    });
    testing_support::processPendingEvents();
    ASSERT_TRUE(sending.value().isFailure());
    EXPECT_EQ(progress.items.back(), "ProgressStatus.failed: ");
    ASSERT_EQ(told.unknown.size(), 1u);
    // Searched for within the text, which leaves room for whatever the transport puts around the
    // server's message.
    EXPECT_NE(told.unknown[0].text.find("the zip is not a document batch"), std::string::npos) << told.unknown[0].text;
}

// Each test of the suite runs once per channel. The names replace the plain index in the report
// and consist of letters and digits, as GoogleTest does not accept a hyphen there.
INSTANTIATE_TEST_SUITE_P(BothChannels, DocumentStreamTransportTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &info) { return info.param ? "Http2" : "GrpcWeb"; });

} // namespace import_uploads_test
