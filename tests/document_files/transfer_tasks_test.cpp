// The task records' text forms, the document identity and the command key of a document.
#include "transfer_test_support.h"

#include "documents/files/document_records.h"
#include "documents/files/transfer_tasks.h"

#include "meta/log/console.h"
#include "meta/log/logging_client.h"
#include "meta/results/err.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

namespace {

using namespace document_files_testing;
using documents::DownloadTaskStatus;
using documents::UploadTaskStatus;

const QString kSignedUrl = QStringLiteral("https://127.0.0.1:9/c/b.pdf?sv=1&sig=SECRET");
// The text forms must show the address up to the question mark and drop the rest, where the marker
// word stands.
const QString kTokenUrl = QStringLiteral("https://127.0.0.1:9/download/document?document_id=1&access_token=SECRET");

TEST(TransferTasksTest, TextFormsNameEveryFieldAndNeverTheQuery)
{
    useTestContentTypes();
    const miravolt_api::Document document = makeDocument(3, 12, 1'700'000'000);
    documents::UploadTask upload = uploadTaskFor("17", document, UploadTaskStatus::running, 40);
    // A copy that differs in the error alone: the error part appears in the text when there is one
    // and is left out when it is empty.
    documents::UploadTask failed = upload;
    failed.error = "Server refused";
    documents::UploadTask tokenUpload = upload;
    tokenUpload.url = QUrl(kTokenUrl);
    // The values are the task id, status, progress, address, file name, folder and creation time,
    // in the order in which the text form prints them.
    const documents::DownloadTask download{"18", {2}, 55, kTokenUrl.toStdString(), "12.pdf", "/tmp/docs", 1'700'000'000};
    // The headers go with the task, but its text form does not print them.
    const documents::FileUploadTask fileUpload(upload, {{"x-ms-blob-type", "BlockBlob"}});
    const documents::FileDownloadTask fileDownload(document, download);

    struct Row {
        std::string text;
        std::string expected;
    };
    const std::vector<Row> table{
        {upload.toString(), "UploadTask(taskId: 17, status: UploadTaskStatus.running, progress: 40, url: "
                            "https://127.0.0.1:9/c/b.pdf, filename: b.pdf, savedDir: /tmp/docs)"},
        {failed.toString(), "UploadTask(taskId: 17, status: UploadTaskStatus.running, progress: 40, url: "
                            "https://127.0.0.1:9/c/b.pdf, filename: b.pdf, savedDir: /tmp/docs, error: Server refused)"},
        {tokenUpload.toString(), "UploadTask(taskId: 17, status: UploadTaskStatus.running, progress: 40, url: "
                                 "https://127.0.0.1:9/download/document, filename: b.pdf, savedDir: /tmp/docs)"},
        {download.toString(), "DownloadTask(taskId: 18, status: DownloadTaskStatus(2), progress: 55, url: "
                              "https://127.0.0.1:9/download/document, filename: 12.pdf, savedDir: /tmp/docs, "
                              "timeCreated: 1700000000)"},
        {fileUpload.toString(), "FileUploadTask(running,40,https://127.0.0.1:9/c/b.pdf -> /tmp/docs/b.pdf)"},
        {fileDownload.toString(), "FileDownloadTask(running,55,/tmp/docs/12.pdf -> https://127.0.0.1:9/download/document)"},
        {documents::toString(DownloadTaskStatus{3}), "DownloadTaskStatus(3)"},
        {documents::toString(UploadTaskStatus::complete), "UploadTaskStatus.complete"},
    };
    for (const Row &row : table) {
        EXPECT_EQ(row.text, row.expected);
        // The marker is searched for on its own as well, so a wrong expectation in the table could
        // not let a query through unnoticed.
        EXPECT_EQ(row.text.find("SECRET"), std::string::npos) << row.text;
    }
    // Values outside 1 to 6, such as 0 and 7, get a name of their own and cause no failure.
    const std::vector<std::pair<int, std::string>> names{{1, "enqueued"}, {2, "running"},  {3, "complete"},
                                                         {4, "failed"},   {5, "canceled"}, {6, "paused"},
                                                         {0, "undefined"}, {7, "undefined"}};
    for (const auto &[value, name] : names)
        EXPECT_EQ(documents::downloadTaskStatusString({value}), name) << value;
}

TEST(TransferTasksTest, AnUploadTaskNeedsADocumentOfASupportedType)
{
    useTestContentTypes();
    // The capture has to exist before the first constructor call, which logs the message and then
    // throws.
    meta::ConsoleCapture console;
    documents::UploadTask unreadable = uploadTaskFor("1", makeDocument(3, 0, 5));
    unreadable.documentJson = "not json";
    EXPECT_THROW(documents::FileUploadTask(unreadable, {}), std::invalid_argument);
    EXPECT_TRUE(console.contains("Cached document data could not be used. Please reset storage"));
    // The document can be read here, but its content type is not a supported one. That is refused
    // with the same exception, so callers need to handle one kind.
    EXPECT_THROW(documents::FileUploadTask(uploadTaskFor("2", makeDocument(3, 0, 5, 0, "application/x-unknown")), {}),
                 std::invalid_argument);
    documents::UploadTask empty = uploadTaskFor("3", makeDocument(3, 0, 5));
    empty.documentJson.clear();
    EXPECT_THROW(documents::FileUploadTask(empty, {}), std::invalid_argument);

    const documents::FileUploadTask task(uploadTaskFor("4", makeDocument(3, 0, 5), UploadTaskStatus::running, 30),
                                         {{"a", "b"}});
    // markAsFailed returns a new task and keeps the progress of 30, so it stays visible how far
    // the upload came.
    const documents::FileUploadTask failed = task.markAsFailed(meta::Err(meta::ErrStatusCode::unhandled, "Disk full"));
    EXPECT_EQ(failed.status(), UploadTaskStatus::failed);
    EXPECT_EQ(failed.progress(), 30);
    EXPECT_FALSE(failed.uploadTask().error.empty());
    // Cancelling starts from the failed task and sets the progress to 0. The error and the headers
    // have to survive both steps, as the last two checks show.
    const documents::FileUploadTask cancelled = failed.markAsCancelled();
    EXPECT_EQ(cancelled.status(), UploadTaskStatus::canceled);
    EXPECT_EQ(cancelled.progress(), 0);
    EXPECT_EQ(cancelled.uploadTask().error, failed.uploadTask().error) << "the error carries over";
    EXPECT_EQ(cancelled.headers(), task.headers());
}

TEST(TransferTasksTest, DocumentsAreEqualByOwnerAndIdOrCreateSecond)
{
    // The owner must be the same in every case. After that an equal DocumentID other than 0 is
    // enough, and so is an equal create second. Owner 3 with id 12 at seconds 100 and 200 is one
    // document, and so are ids 12 and 13 at second 100. Two ids of 0 prove nothing, so seconds 100
    // and 101 make two documents.
    struct Row {
        const char *name;
        miravolt_api::Document a;
        miravolt_api::Document b;
        bool equal;
    };
    const std::vector<Row> table{
        {"same owner and DocumentID 12", makeDocument(3, 12, 100), makeDocument(3, 12, 200), true},
        {"DocumentID 0, same second, other nanos", makeDocument(3, 0, 100, 1), makeDocument(3, 0, 100, 999), true},
        {"DocumentID 0, other seconds", makeDocument(3, 0, 100), makeDocument(3, 0, 101), false},
        {"other owners, same id", makeDocument(3, 12, 100), makeDocument(4, 12, 100), false},
        {"other ids, same second", makeDocument(3, 12, 100), makeDocument(3, 13, 100), true},
    };
    for (const Row &row : table)
        EXPECT_EQ(documents::documentsAreEqual(row.a, row.b), row.equal) << row.name;
}

TEST(TransferTasksTest, TheCommandKeyOfADocument)
{
    // The status decides together with the id. Document 12 is keyed by its id and as edit_document
    // once it is received or completed. While it is uploading it is keyed by its create time and
    // as add_document, although it has an id. With neither a usable id nor a create time there is
    // no key.
    struct Row {
        const char *name;
        int documentId;
        miravolt_api::UploadStatus status;
        bool withCreateTime;
        std::optional<std::string> typeParameter;
        bool byId;
    };
    const std::vector<Row> table{
        {"completed", 12, miravolt_api::UploadStatus_Completed, true, "edit_document", true},
        {"received", 12, miravolt_api::UploadStatus_Received, true, "edit_document", true},
        {"uploading", 12, miravolt_api::UploadStatus_Uploading, true, "add_document", false},
        {"new", 0, miravolt_api::UploadStatus_NotStarted, true, "add_document", false},
        {"nothing to key it by", 0, miravolt_api::UploadStatus_NotStarted, false, std::nullopt, false},
    };
    for (const Row &row : table) {
        SCOPED_TRACE(row.name);
        miravolt_api::Document document = makeDocument(3, row.documentId, 1'700'000'000, 250);
        document.set_uploadstatus(row.status);
        if (!row.withCreateTime)
            document.clear_createtime();
        const std::optional<meta::RecordKey> key = documents::documentToRecordKey(document);
        // An empty typeParameter in the row means that no key is expected, so the row ends after
        // this check.
        ASSERT_EQ(key.has_value(), row.typeParameter.has_value());
        if (!key)
            continue;
        EXPECT_EQ(key->type(), meta::RecordType::Command);
        EXPECT_EQ(key->objectKey().SerializeAsString(), assetKey(3).SerializeAsString());
        EXPECT_EQ(key->typeParameter(), *row.typeParameter);
        ASSERT_TRUE(key->objectKey2());
        EXPECT_EQ(key->objectKey2()->objecttype(), miravolt_api::ObjectType_Document);
        if (row.byId) {
            // The rows that are keyed by id all use DocumentID 12.
            EXPECT_EQ(key->objectKey2()->int32value(), 12);
        } else {
            // The kind of value is checked first, because reading an unset timestamp would give 0
            // seconds and hide which kind the key holds.
            ASSERT_TRUE(key->objectKey2()->has_timestampvalue());
            EXPECT_EQ(key->objectKey2()->timestampvalue().seconds(), 1'700'000'000);
        }
    }
}

TEST(TransferTasksTest, IdsOfOneMillisecondStayApartAndKeysCarryTheWholeCreateTime)
{
    // The fake clock stands still until it is advanced, so the first two ids fall into the same
    // millisecond.
    testing_support::FakeClock clock;
    const std::string first = documents::newTaskId();
    const std::string second = documents::newTaskId();
    EXPECT_EQ(first, std::to_string(clock.now().toMSecsSinceEpoch()));
    EXPECT_NE(first, second);
    // Finding the first id at position 0 means that the second begins with it. The ids of one
    // millisecond thus share their beginning and differ in what follows.
    EXPECT_EQ(second.rfind(first, 0), 0u) << "the millisecond first, then a sequence number: " << second;
    clock.advance(std::chrono::milliseconds(1));
    // A new millisecond gives the bare number again, with nothing added.
    EXPECT_EQ(documents::newTaskId(), std::to_string(clock.now().toMSecsSinceEpoch()));

    useTestContentTypes();
    const documents::FileDownloadTask morning(makeDocument(3, 0, 1'700'000'000, 5), {"1", {1}, 0, "u", "a", "d", 0});
    // 30000 seconds later, which is 8 hours and 20 minutes. DocumentID, owner and nanos are the
    // same, so the seconds alone must keep the two keys apart.
    const documents::FileDownloadTask evening(makeDocument(3, 0, 1'700'030'000, 5), {"2", {1}, 0, "u", "a", "d", 0});
    // The key holds the owner, the DocumentID and the create time. The nanos follow the point as a
    // plain number and not as a decimal fraction: 5 nanos are written as .5.
    EXPECT_EQ(morning.key(), "DocumentTransfer(Asset(3),0,1700000000.5)");
    EXPECT_NE(morning.key(), evening.key()) << "two documents of one day keep their own entries";
}

} // namespace
