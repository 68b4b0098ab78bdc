// The download of documents: the addresses of a document, and against the fixture server the
// built-in downloader under the file transfer store, its answers and its failures.
#include "transfer_test_support.h"

#include "documents/files/built_in_file_downloader.h"
#include "documents/files/enqueue_download.h"
#include "documents/files/file_transfer_store.h"
#include "documents/files/local_document_files.h"

#include "api/http/document_download.h"
#include "meta/log/console.h"
#include "store/record_store.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/run_task.h"
#include "platform/documents_folder.h"
#include "support/temp_app_data.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

using namespace document_files_testing;
using documents::FileDownloadTask;
using testing_support::FixtureServer;

TEST(DocumentDownloadTest, TheAddressesOfADocumentNameItsOwnerAndTheToken)
{
    // Built by hand with owner key 3 and document id 57; the options are filled in below, so no
    // session or server is needed.
    api::DocumentDownload download{assetKey(3), 57, {}};
    download.httpClientOptions.baseAddress = QUrl(QStringLiteral("https://127.0.0.1:9/api/"));
    download.httpClientOptions.headers = {{QStringLiteral("Request-Timeout"), QStringLiteral("10")},
                                          {QStringLiteral("Authorization"), QStringLiteral("Bearer TOKEN-1")}};
    const QUrl uri = download.uri();
    // The token is taken from the Authorization header with the Bearer prefix dropped, because the
    // address has to work without headers. The other header does not show up in the query.
    EXPECT_EQ(uri.toString(QUrl::FullyEncoded),
              QStringLiteral("https://127.0.0.1:9/api/download/document?object_type=Asset&document_id=57&access_token=TOKEN-1&object_id=3"));
    // The thumbnail differs in its path alone and shares the whole query with the document.
    EXPECT_EQ(download.thumbnailUri().path(), QStringLiteral("/api/download/thumbnail"));
    EXPECT_EQ(download.thumbnailUri().query(), uri.query());

    // Authorization is the last entry, so pop_back removes exactly that header. The access_token
    // parameter then disappears altogether and is not sent empty.
    download.httpClientOptions.headers.pop_back();
    EXPECT_EQ(download.uri().query(), QStringLiteral("object_type=Asset&document_id=57&object_id=3")) << "no token, no key";
}

TEST(DocumentDownloadTest, WithoutAnApiSessionTheDownloadIsAFailureNotAnException)
{
    useTestContentTypes();
    testing_support::TempAppData appData;
    documents::ScopedFileTransferManager transfers{std::make_shared<FakeUploader>(), std::make_shared<FakeDownloader>()};
    // Answers with no options, which is how the absence of a session looks to enqueueDownload.
    const api::ApiSessionOptionsProvider none = [] { return std::optional<api::HttpClientOptions>(); };
    const meta::Result<documents::EnqueueFileTransferResult> result
        = testing_support::runTask(documents::enqueueDownload(makeDocument(3, 1, 5), none));
    ASSERT_TRUE(result.isFailure());
    // The failure comes before anything is queued, so no entry is left behind in the store.
    EXPECT_TRUE(transfers.store().state().tasksById.empty());
}

// Fixture with the real downloader under the transfer manager and a fake uploader beside it.
// enqueue() goes through the public entry point, entry() and finalValue() read the result from the
// store, and the journal shows what was actually requested.
class DocumentDownloadFixtureTest : public ::testing::Test {
protected:
    DocumentDownloadFixtureTest()
    {
        useTestContentTypes();
        server.reset();
    }

    // The demo documents of asset 3, as GetDocuments answers them.
    static miravolt_api::Document demoDocument(int id)
    {
        // Document 1 is a PDF and document 2 a PNG created 60 seconds later. The content type
        // decides the extension of the stored file, which gives 1.pdf and 2.png.
        miravolt_api::Document document = makeDocument(3, id, id == 1 ? 1'709'544'600 : 1'709'544'660, 0,
                                                       id == 2 ? "image/png" : "application/pdf");
        document.set_uploadstatus(miravolt_api::UploadStatus_Completed);
        return document;
    }

    meta::Result<documents::EnqueueFileTransferResult> enqueue(const miravolt_api::Document &document)
    {
        // Returns as soon as the download is queued or answered from a local file; finalValue()
        // waits for the end of the transfer.
        return testing_support::runTask(documents::enqueueDownload(document));
    }

    // The latest entry of the document's downloads.
    std::shared_ptr<const FileDownloadTask> entry(int documentId)
    {
        std::shared_ptr<const FileDownloadTask> found;
        // The loop does not stop at the first match, so the last one in the map's order wins. This
        // matters when the same document is queued repeatedly. The cast gives null if the match is
        // not a download.
        for (const auto &[id, task] : transfers.store().state().tasksById)
            if (task->document().documentid() == documentId)
                found = std::dynamic_pointer_cast<const FileDownloadTask>(task);
        return found;
    }

    // Waits until the store holds the final status of the document's download.
    int finalValue(int documentId)
    {
        // Values from 3 on are final: 3 is a completed download, 4 a failed one. The downloader's
        // own list must be empty too, so that it has also finished with the task before files are
        // checked.
        testing_support::waitFor([&] {
            const auto task = entry(documentId);
            return task && task->status().value >= 3 && downloader->loadTasks().empty();
        });
        return entry(documentId)->status().value;
    }

    int downloadsSent() { return server.journal(QStringLiteral("GET /download/document")).size(); }

    // Hidden files are listed as well, so a leftover temporary file cannot go unnoticed because of
    // its name.
    QStringList filesInDirectory() { return QDir(platform::applicationDocumentsFolder()).entryList(QDir::Files | QDir::Hidden); }

    FixtureServer &server = FixtureServer::shared();
    testing_support::FixtureSession session{server};
    testing_support::TempAppData appData;
    store::ScopedRecordStore records{std::string("downloads.db")};
    std::shared_ptr<documents::BuiltInFileDownloader> downloader = std::make_shared<documents::BuiltInFileDownloader>();
    // Shares the downloader with the fixture, so tests can look at the queue that the manager
    // fills.
    documents::ScopedFileTransferManager transfers{std::make_shared<FakeUploader>(), downloader};
    meta::ConsoleCapture console;
};

TEST_F(DocumentDownloadFixtureTest, QueuedDownloadsRunOneAfterTheOtherIntoExactlyTheServedBytes)
{
    // The delay keeps the first download running long enough to observe the second one still
    // waiting behind it.
    server.injectFault(QJsonObject{{"method", "/download/document"}, {"kind", "delay"}, {"delayMs", 300}});
    ASSERT_TRUE(std::holds_alternative<documents::FileTransferEnqueued>(*enqueue(demoDocument(1)).value()));
    ASSERT_TRUE(std::holds_alternative<documents::FileTransferEnqueued>(*enqueue(demoDocument(2)).value()));
    // Once the request is in the journal the first task is running, so the two states read next do
    // not depend on timing.
    testing_support::waitFor([&] { return downloadsSent() == 1; });
    const std::vector<FileDownloadTask> listed = downloader->loadTasks();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].status().value, 2);
    EXPECT_EQ(listed[1].status().value, 1) << "the second waits while the first runs";

    EXPECT_EQ(finalValue(1), 3);
    EXPECT_EQ(finalValue(2), 3);
    const QJsonArray sent = server.journal(QStringLiteral("GET /download/document"));
    // The journal lists the requests in order of arrival, so the two ids below also show that the
    // queue order was kept.
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].toObject()["request"].toObject()["document_id"].toString(), QStringLiteral("1"));
    EXPECT_EQ(sent[1].toObject()["request"].toObject()["document_id"].toString(), QStringLiteral("2"));

    QFile pdf(platform::applicationDocumentsFolder() + "/1.pdf");
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    // Size, beginning and end are all checked, so a file that was cut short or had something added
    // would be noticed.
    EXPECT_EQ(bytes.size(), 2048);
    EXPECT_TRUE(bytes.startsWith("%PDF-1.4"));
    EXPECT_TRUE(bytes.endsWith("%%EOF\n"));
    EXPECT_EQ(QFileInfo(platform::applicationDocumentsFolder() + "/2.png").size(), 69);
    EXPECT_EQ(filesInDirectory(), (QStringList{"1.pdf", "2.png"})) << "no temporary file is left";
    EXPECT_EQ(entry(1)->progress(), 100);

    // Queuing the same document again finds the stored file and answers with its path at once; the
    // request count stays at two.
    const meta::Result<documents::EnqueueFileTransferResult> again = enqueue(demoDocument(1));
    ASSERT_TRUE(again.isSuccess());
    ASSERT_TRUE(std::holds_alternative<documents::FileTransferComplete>(*again.value()));
    EXPECT_EQ(std::get<documents::FileTransferComplete>(*again.value()).path, platform::applicationDocumentsFolder() + "/1.pdf");
    EXPECT_EQ(downloadsSent(), 2) << "a document on the device is not fetched again";
}

TEST_F(DocumentDownloadFixtureTest, AFailedOrCutOffAnswerLeavesNoFile)
{
    // Pairs a fault with the console text it must cause. The two status rows expect the complete
    // line with the address, while the rows for broken bodies check just its beginning.
    struct Row {
        const char *kind;
        std::string console;
    };
    const std::vector<Row> table{
        {"http404", "download: 404 " + server.baseUrl().toString().toStdString() + "/download/document\n"},
        {"http500", "download: 500 " + server.baseUrl().toString().toStdString() + "/download/document\n"},
        {"cutBody", "download: "},
        {"shortBody", "download: The download broke off: "},
    };
    for (const Row &row : table) {
        SCOPED_TRACE(row.kind);
        // Without clearing, the text of an earlier row could satisfy this one; every row begins
        // with the same word.
        console.clear();
        server.injectFault(QJsonObject{{"method", "/download/document"}, {"kind", row.kind}});
        // The same document is used in each row, which also shows that a failed download does not
        // stand in the way of a new one.
        ASSERT_TRUE(enqueue(demoDocument(1)).isSuccess());
        EXPECT_EQ(finalValue(1), 4);
        EXPECT_TRUE(console.contains(row.console)) << console.text();
        EXPECT_FALSE(console.contains("access_token")) << "the address is written without its query";
        EXPECT_TRUE(filesInDirectory().isEmpty()) << filesInDirectory().join(", ").toStdString();
    }
}

TEST_F(DocumentDownloadFixtureTest, AnAnswerWithoutALengthShowsIndeterminateProgress)
{
    // A chunked answer carries no Content-Length, so there is no total from which a percentage
    // could be worked out.
    server.injectFault(QJsonObject{{"method", "/download/document"}, {"kind", "chunked"}});
    ASSERT_TRUE(enqueue(demoDocument(1)).isSuccess());
    // The state is caught while the download is running, so the list is checked for being empty
    // before its first task is read.
    testing_support::waitFor([&] {
        const std::vector<FileDownloadTask> listed = downloader->loadTasks();
        return !listed.empty() && listed[0].status().value == 2
            && listed[0].progress() == documents::BuiltInFileDownloader::kIndeterminateProgress;
    });
    // The unknown length affects the display alone: the download still completes with all 2048
    // bytes.
    EXPECT_EQ(finalValue(1), 3);
    EXPECT_EQ(QFileInfo(platform::applicationDocumentsFolder() + "/1.pdf").size(), 2048);
}

TEST_F(DocumentDownloadFixtureTest, TheCopyMadeForAnUploadIsAnsweredWithoutADownload)
{
    const miravolt_api::Document document = demoDocument(1);
    // The lookup goes by name: the document's name, an underscore, its formatted creation time and
    // the extension. The file has to be named exactly like this to be recognised as the upload's
    // copy.
    const QString copy = platform::applicationDocumentsFolder() + "/pump-manual_"
        + documents::formatTimestampForFilename(document.createtime()) + ".pdf";
    // The folder may not exist yet in the fresh app data, and opening a file for writing does not
    // create it.
    QDir().mkpath(platform::applicationDocumentsFolder());
    QFile file(copy);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("%PDF-copy");
    // Closing writes the buffered bytes to disk. Before that the lookup could see a smaller size
    // than the 9 bytes of "%PDF-copy" that the console text names.
    file.close();
    const meta::Result<documents::EnqueueFileTransferResult> result = enqueue(document);
    ASSERT_TRUE(result.isSuccess());
    ASSERT_TRUE(std::holds_alternative<documents::FileTransferComplete>(*result.value()));
    EXPECT_EQ(std::get<documents::FileTransferComplete>(*result.value()).path, copy);
    EXPECT_TRUE(console.contains("found original uploaded file: " + copy.toStdString() + " (9 bytes)"));
    EXPECT_EQ(downloadsSent(), 0);
}

TEST_F(DocumentDownloadFixtureTest, ACompletedRecordsManagementUploadRefreshesTheOwnersDocuments)
{
    // A separate manager with its own fake uploader, because the test has to set the state of an
    // upload by hand.
    auto uploader = std::make_shared<FakeUploader>();
    documents::ScopedFileTransferManager uploads{uploader, std::make_shared<FakeDownloader>()};
    miravolt_api::Document document = makeDocument(3, 0, 1'700'000'000);
    document.set_link("TRIM://store/1");
    const std::string id = "1";
    // The task is put into the uploader before the store is initialized, so it is there when the
    // store starts up, as after a restart of the app.
    uploader->tasks.emplace_back(uploadTaskFor(id, document, documents::UploadTaskStatus::complete, 100),
                                 documents::FileUploadTask::Headers{});
    testing_support::runTask(uploads.store().initialize());
    // Reports the completion once the store is initialized; this is what leads to the refresh.
    uploader->set(id, documents::UploadTaskStatus::complete, 100);
    // The refresh runs after the report and is not returned to the caller, so its console line is
    // the sign that it has finished.
    testing_support::waitFor([&] { return console.contains("Refreshed document list after TRIM upload"); });
    EXPECT_TRUE(console.contains("Refreshed document list after TRIM upload, found 2 documents"));
    // One completed upload causes a single request for the owner's documents.
    EXPECT_EQ(server.journal(QStringLiteral("DocumentService/GetDocuments")).size(), 1);
}

} // namespace
