// The built-in uploader against the fixture server: the multipart POST and the block upload
// with what they send and report, their failures and notifications, the retries of a block on
// the fake clock, and whole files that go up and come back down byte for byte.
#include "upload_test_support.h"

#include "documents/files/built_in_file_downloader.h"
#include "documents/files/built_in_file_uploader.h"
#include "documents/files/document_queues.h"
#include "documents/files/enqueue_download.h"
#include "documents/files/file_transfer_store.h"
#include "documents/files/upload_errors.h"

#include "api/session/miravolt_api_session.h"
#include "meta/log/console.h"
#include "meta/results/http_service_error.h"
#include "platform/documents_folder.h"
#include "store/record_store.h"
#include "support/fake_clock.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/temp_app_data.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "wire/json_text.h"

#include <nlohmann/json.hpp>

namespace {

using namespace document_files_testing;
using documents::BuiltInFileUploader;
using documents::UploadTaskStatus;
using testing_support::FixtureServer;

using Report = std::pair<UploadTaskStatus, int>;

// Fixture for driving the uploader against the fixture server. upload() writes a local copy,
// announces the document and queues the task, finished() waits until the uploader is idle and
// hands back the task, and reports keeps what the progress callback delivered in between. Tests
// therefore check three views of one upload: the reports, the server's journal and the console.
class BuiltInFileUploaderTest : public ::testing::Test {
protected:
    BuiltInFileUploaderTest()
    {
        // The server is a shared object that outlives the single test, so requests journalled
        // earlier would spoil the counts if it were not reset first.
        server.reset();
        // Reports are appended in the order they arrive, under their task id, so a test can
        // compare the whole sequence of one upload even when several tasks were queued.
        uploader->setProgressCallback([this](const std::string &id, UploadTaskStatus status, int progress) {
            reports[id].emplace_back(status, progress);
        });
    }

    // Call this before upload(): the address comes out of the announcement, so a later change does
    // not reach a document that is already announced. With "api" and "other-host" the file goes as
    // one POST to /uploads, with "blob" as PUT requests to /blobs.
    void useTarget(const char *target) { server.updateSettings(QJsonObject{{"documentUploadTarget", target}}); }

    // Announces a document whose file holds `bytes` and queues its upload (with `method`
    // instead of the server's when one is given); answers the task id.
    std::string upload(const QByteArray &bytes, std::int64_t seconds = 1'767'225'600, std::string method = {})
    {
        const miravolt_api::AddDocumentCommand command = newDocumentCommand(seconds);
        const QFileInfo file(writeLocalCopy(command, bytes));
        // The parameters stay in the fixture for later checks. A second upload() overwrites them,
        // so shownUri() refers to the document announced last.
        parameters = announce(command);
        // The address is passed fully encoded so that escaped characters in its query stay escaped
        // on the way to the uploader. Folder and file name are separate arguments.
        return uploader->enqueue(parameters.document, file.fileName().toStdString(), parameters.headers,
                                 method.empty() ? parameters.method : method, file.absolutePath().toStdString(),
                                 parameters.uri.toString(QUrl::FullyEncoded).toStdString());
    }

    documents::FileUploadTask finished(const std::string &id)
    {
        // This waits for the whole uploader, not just for this task: with several tasks queued it
        // returns after the last of them. Ended tasks stay listed until they are removed or
        // retried, which is why the lookup below still finds them.
        testing_support::waitFor([&] { return !uploader->busy(); });
        for (const documents::FileUploadTask &task : uploader->loadTasks())
            if (task.taskId() == id)
                return task;
        // ADD_FAILURE marks the test as failed without leaving the function; the ASSERT macros
        // cannot be used here because the function returns a value.
        ADD_FAILURE() << "task " << id << " is not listed";
        return uploader->loadTasks().front();
    }

    // Blocks and the block list are both PUT requests to /blobs and differ in their comp
    // parameter, so counts taken from this list include the commit.
    QJsonArray blobCalls() { return server.journal(QStringLiteral("PUT /blobs")); }

    // The form in which the console and the errors name the address: without the query, because
    // that is where the signature is.
    std::string shownUri() const { return documents::urlWithoutQuery(parameters.uri.toString()); }

    // Before anything that could start loading the shipped table.
    const bool contentTypes = (useTestContentTypes(), true);
    // Members are built in the order of their declaration, and the session is constructed from
    // this server, so the server has to stay above it.
    FixtureServer &server = FixtureServer::shared();
    testing_support::FixtureSession session{server};
    testing_support::TempAppData appData;
    std::shared_ptr<BuiltInFileUploader> uploader = std::make_shared<BuiltInFileUploader>();
    std::map<std::string, std::vector<Report>> reports;
    documents::UploadRequestParameters parameters;
    // Collects over the whole test and is not cleared between uploads, so an expected size counts
    // the notifications of the earlier uploads as well.
    NotificationRecorder notifications;
    meta::ConsoleCapture console;
};

// Sends the same kind of file twice, once to the API server and once to another authority. Only
// the first may receive the access token and the session's timeout header, while the headers the
// server handed out for the upload go along in both cases.
TEST_F(BuiltInFileUploaderTest, AMultipartPostCarriesTheFileAndTheSessionHeadersOnlyOnTheApiServer)
{
    const QString token = *api::sessionStore().model().apiSession()->accessToken();
    for (const bool apiServer : {true, false}) {
        SCOPED_TRACE(apiServer ? "api server" : "other authority");
        server.reset();
        reports.clear();
        useTarget(apiServer ? "api" : "other-host");
        const QByteArray bytes = randomBytes(300'000);
        const std::string id = upload(bytes);
        const documents::FileUploadTask task = finished(id);
        EXPECT_EQ(task.status(), UploadTaskStatus::complete);

        const QJsonArray calls = server.journal(QStringLiteral("POST /uploads"));
        // An ASSERT rather than an EXPECT, because the next lines index the first call.
        ASSERT_EQ(calls.size(), 1);
        const QJsonObject headers = calls[0].toObject()["metadata"].toObject();
        const QJsonObject sent = calls[0].toObject()["request"].toObject();
        // Both names lead to the same machine, but the host texts differ, and that is enough for
        // the second address to count as a foreign server.
        EXPECT_EQ(sent["host"].toString().startsWith(apiServer ? "127.0.0.1:" : "localhost:"), true);
        // Reading a header that is not there gives an empty string, so comparing with an empty
        // QString checks that nothing was sent under that name.
        EXPECT_EQ(headers["authorization"].toString(), apiServer ? "Bearer " + token : QString());
        EXPECT_EQ(headers["request-timeout"].toString(), apiServer ? QStringLiteral("10") : QString());
        EXPECT_FALSE(headers["x-upload-ticket"].toString().isEmpty()) << "the server's own headers go everywhere";
        EXPECT_EQ(sent["field"].toString(), QStringLiteral("document"));
        EXPECT_EQ(sent["filename"].toString().toStdString(), task.filename());
        EXPECT_EQ(sent["contentType"].toString(), QStringLiteral("application/pdf"));
        EXPECT_EQ(sent["bytes"].toInt(), bytes.size());

        // Running while the bytes go out, even all of them; complete only on the answer.
        const std::vector<Report> &seen = reports[id];
        // The shortest valid sequence has four reports: enqueued 0, running 0, complete 100,
        // complete 1. Indexing from both ends below relies on this.
        ASSERT_GE(seen.size(), 4u);
        EXPECT_EQ(seen[0], Report(UploadTaskStatus::enqueued, 0));
        EXPECT_EQ(seen[1], Report(UploadTaskStatus::running, 0));
        EXPECT_EQ(seen[seen.size() - 2], Report(UploadTaskStatus::complete, 100));
        EXPECT_EQ(seen.back(), Report(UploadTaskStatus::complete, 1));
        // Covers the reports between the fixed first two and last two. With six reports it checks
        // positions 2 and 3, with four it checks none. The strict comparison also rules out the
        // same percentage being reported twice. Writing at + 2 avoids a subtraction on an unsigned
        // size.
        for (std::size_t at = 2; at + 2 < seen.size(); ++at) {
            EXPECT_EQ(seen[at].first, UploadTaskStatus::running);
            EXPECT_GT(seen[at].second, seen[at - 1].second);
        }
        EXPECT_TRUE(console.contains("upload(via qt-network): POST " + shownUri() + " headers: ["));
    }
}

TEST_F(BuiltInFileUploaderTest, ARefusedPostFailsWithTheAnswerAsHttpErrorAndOneNotification)
{
    // Without a count the fault applies to one request, which is enough here because a refused
    // POST is not sent again.
    server.injectFault(QJsonObject{{"method", "/uploads"}, {"kind", "httpStatus"}, {"status", 401},
                                   {"message", R"({"error":"invalid_token"})"}, {"contentType", "application/json"}});
    const std::string id = upload(randomBytes(1000));
    const documents::FileUploadTask task = finished(id);
    EXPECT_EQ(task.status(), UploadTaskStatus::failed);
    EXPECT_EQ(reports[id].back().first, UploadTaskStatus::failed);

    ASSERT_EQ(notifications.posted.size(), 1u);
    EXPECT_TRUE(notifications.posted[0].alwaysShow);
    // The notification holds its error through a base type. The cast gives null for another kind
    // of error, so the ASSERT has to come before the first access.
    const auto *error = dynamic_cast<const meta::HttpServiceError *>(notifications.posted[0].error.get());
    ASSERT_NE(error, nullptr);
    // The host stays empty because the endpoint already carries the whole address, without its
    // query.
    EXPECT_EQ(error->host(), "");
    EXPECT_EQ(error->method(), "POST");
    EXPECT_EQ(error->endpoint(), shownUri());
    EXPECT_EQ(error->httpStatus(), 401);
    EXPECT_EQ(error->mimeType(), std::optional<std::string>("application/json"));
    // The message is the reason phrase of the status, while the body of the answer is kept
    // unparsed as the raw text.
    EXPECT_EQ(error->ownMessage(), std::optional<std::string>("Unauthorized"));
    EXPECT_EQ(error->raw(), std::optional<std::string>(R"({"error":"invalid_token"})"));
    EXPECT_FALSE(task.uploadTask().error.empty());
    EXPECT_TRUE(console.contains("upload: 401 " + shownUri()));
}

TEST_F(BuiltInFileUploaderTest, BlocksOfFourMiBThenTheBlockListWithTheWholeFilesMd5)
{
    struct Case {
        qint64 size;
        std::vector<std::pair<const char *, qint64>> blocks;
    };
    // The two sizes sit on either side of the block limit of 4 * 1024 * 1024 = 4,194,304 bytes. A
    // file of exactly that size makes one block and no empty second one; one byte more makes a
    // second block of a single byte.
    const std::vector<Case> cases = {
        {4'194'304, {{"MDAwMDAwMDAwMA==", 4'194'304}}},
        {4'194'305, {{"MDAwMDAwMDAwMA==", 4'194'304}, {"MDAwMDAwMDAwMQ==", 1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        // Journal, console and reports start empty for each size; otherwise the counts and the
        // console texts could be met by the case before.
        server.reset();
        console.clear();
        reports.clear();
        useTarget("blob");
        const QByteArray bytes = randomBytes(c.size);
        const std::string id = upload(bytes);
        ASSERT_EQ(finished(id).status(), UploadTaskStatus::complete) << finished(id).uploadTask().error;
        // The address must have a query, or the later check that no signature is printed would
        // hold without proving anything.
        ASSERT_TRUE(parameters.uri.hasQuery());

        const QJsonArray calls = blobCalls();
        // One request for each block, plus the commit at the end.
        ASSERT_EQ(calls.size(), qsizetype(c.blocks.size() + 1));
        // The expected block list is put together by hand and compared as text, so line breaks and
        // indentation count too. Entries are separated by a line break, and one more precedes the
        // closing tag.
        QByteArray list = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<BlockList>\n";
        qint64 offset = 0;
        for (std::size_t at = 0; at < c.blocks.size(); ++at) {
            const auto &[blockId, size] = c.blocks[at];
            const QJsonObject sent = calls[qsizetype(at)].toObject()["request"].toObject();
            const QJsonObject headers = calls[qsizetype(at)].toObject()["metadata"].toObject();
            EXPECT_EQ(sent["comp"].toString(), QStringLiteral("block"));
            EXPECT_EQ(sent["blockid"].toString(), QString::fromLatin1(blockId));
            EXPECT_EQ(sent["bytes"].toInteger(), size);
            // The comparison is ordered: the address's own parameters come first and unchanged,
            // then comp and blockid are appended.
            EXPECT_EQ(sent["queryKeys"].toArray(), (QJsonArray{"sv", "sr", "sig", "comp", "blockid"}));
            EXPECT_EQ(headers["x-ms-blob-type"].toString(), QStringLiteral("BlockBlob"));
            EXPECT_EQ(headers["x-ms-version"].toString(), QStringLiteral("2020-10-02"));
            EXPECT_EQ(headers["content-length"].toString(), QString::number(size));
            EXPECT_EQ(headers["content-type"].toString(), QStringLiteral("application/octet-stream"));
            // The headers that came with the task and those of the session stay off the block
            // requests.
            for (const char *taskHeader : {"x-ms-meta-documentid", "authorization", "request-timeout"})
                EXPECT_FALSE(headers.contains(taskHeader)) << taskHeader;
            // The raw id is the block's index padded to ten digits. Nine zeros in front of the
            // number give that width only for indexes below ten, which is enough for these cases.
            const std::string raw = "000000000" + std::to_string(at);
            // The printed range ends with the offset after the last byte. The second block of the
            // larger file therefore reads 4194304-4194305 with size 1.
            EXPECT_TRUE(console.contains("Uploading block: ID '" + std::string(blockId) + "' (raw '" + raw + "')\n  URL: "
                                         + shownUri() + "\n  Bytes: " + std::to_string(offset) + "-"
                                         + std::to_string(offset + size) + " (Size: " + std::to_string(size)
                                         + ")\n  Attempt: 1/3\n"));
            list += (at > 0 ? "\n" : "") + QByteArray("  <Latest>") + blockId + "</Latest>";
            offset += size;
        }
        list += "\n</BlockList>";
        const QJsonObject commit = calls.last().toObject();
        const QJsonObject headers = commit["metadata"].toObject();
        EXPECT_EQ(commit["request"].toObject()["comp"].toString(), QStringLiteral("blocklist"));
        EXPECT_EQ(commit["request"].toObject()["body"].toString().toUtf8(), list);
        EXPECT_EQ(headers["content-type"].toString(), QStringLiteral("application/xml"));
        EXPECT_EQ(headers["x-ms-version"].toString(), QStringLiteral("2020-10-02"));
        EXPECT_EQ(headers["content-length"].toString(), QString::number(list.size()));
        // The digest covers the whole file and not the block list that forms this request's body,
        // so the uploader has to work it out across all blocks.
        EXPECT_EQ(headers["x-ms-blob-content-md5"].toString().toLatin1(),
                  QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toBase64());
        // The request's own content type describes the XML, so the document's type travels in a
        // separate header.
        EXPECT_EQ(headers["x-ms-blob-content-type"].toString(), QStringLiteral("application/pdf"));
        EXPECT_TRUE(console.contains("\nCommitting block list...\n  URL: " + shownUri() + "\n  XML Payload:\n"
                                     + list.toStdString()));
        EXPECT_FALSE(console.contains("sig=")) << "no signature reaches the console";

        // (offset + sent, length): the percentages only grow, and 100 is running until the commit.
        const std::vector<Report> &seen = reports[id];
        ASSERT_GE(seen.size(), 4u);
        // One more fixed report than with a POST: the last block brings the progress to 100 while
        // the task is still running, then the commit adds the two complete reports.
        EXPECT_EQ(seen[seen.size() - 3], Report(UploadTaskStatus::running, 100));
        EXPECT_EQ(seen[seen.size() - 2], Report(UploadTaskStatus::complete, 100));
        EXPECT_EQ(seen.back(), Report(UploadTaskStatus::complete, 1));
        for (std::size_t at = 2; at + 2 < seen.size(); ++at)
            EXPECT_GT(seen[at].second, seen[at - 1].second);
    }
}

TEST_F(BuiltInFileUploaderTest, ARefusedBlockListFailsTheUploadOnceWithoutARetry)
{
    useTarget("blob");
    // The query in the method limits the fault to the commit, so the block before it is accepted.
    server.injectFault(QJsonObject{{"method", "/blobs?comp=blocklist"}, {"kind", "httpStatus"}, {"status", 500}});
    const std::string id = upload(randomBytes(10'000));
    const documents::FileUploadTask task = finished(id);
    EXPECT_EQ(task.status(), UploadTaskStatus::failed);
    EXPECT_EQ(task.uploadTask().error, documents::kBlockListFailedText);
    // A repeated commit would show up as a third request.
    EXPECT_EQ(blobCalls().size(), 2) << "one block, one block list";
    ASSERT_EQ(notifications.posted.size(), 1u);
    for (const Report &report : reports[id])
        EXPECT_NE(report.first, UploadTaskStatus::complete) << "nothing completes before the commit";
}

// Two uploads run on a fake clock: the first uses up its three attempts, the second recovers on
// its second attempt. Both documents are announced up front, and start() then only queues them.
TEST_F(BuiltInFileUploaderTest, AFailedBlockIsTriedAgainAfterTwoAndFourSecondsThreeTimesInAll)
{
    useTarget("blob");
    const QByteArray bytes = randomBytes(1000);
    const miravolt_api::AddDocumentCommand first = newDocumentCommand(1'767'225'600);
    const QFileInfo file(writeLocalCopy(first, bytes));
    const documents::UploadRequestParameters target = announce(first);
    const miravolt_api::AddDocumentCommand second = newDocumentCommand(1'767'225'700);
    const QFileInfo secondFile(writeLocalCopy(second, bytes));
    const documents::UploadRequestParameters secondTarget = announce(second);
    testing_support::FakeClock clock;
    const auto start = [&](const documents::UploadRequestParameters &p, const QFileInfo &f) {
        return uploader->enqueue(p.document, f.fileName().toStdString(), p.headers, p.method,
                                 f.absolutePath().toStdString(), p.uri.toString(QUrl::FullyEncoded).toStdString());
    };
    // The server answers in real time while the retry delay runs on the fake clock. Advancing
    // before the uploader has set its timer would not count towards the delay, so each step waits
    // for the timer first.
    const auto waiting = [&] { testing_support::waitFor([&] { return clock.pendingTimers() == 1; }); };

    // Three refusals use up exactly the three attempts, leaving none behind for the second upload.
    server.injectFault(QJsonObject{{"method", "/blobs?comp=block"}, {"kind", "httpStatus"}, {"status", 500}, {"count", 3}});
    const std::string failing = start(target, file);
    waiting();
    // One millisecond short of the delay nothing may happen, and the next millisecond must start
    // the attempt. The pair pins the delay to exactly two seconds, and the same is done for four
    // seconds below.
    clock.advance(std::chrono::milliseconds(1999));
    EXPECT_FALSE(console.contains("  Attempt: 2/3"));
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(console.contains("  Attempt: 2/3"));
    waiting();
    clock.advance(std::chrono::milliseconds(3999));
    EXPECT_FALSE(console.contains("  Attempt: 3/3"));
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(console.contains("  Attempt: 3/3"));
    const documents::FileUploadTask failed = finished(failing);
    EXPECT_EQ(failed.status(), UploadTaskStatus::failed);
    EXPECT_EQ(failed.uploadTask().error, documents::kBlockFailedText);
    EXPECT_EQ(blobCalls().size(), 3) << "no block list after a failed block";
    // After the third attempt no further retry is scheduled.
    EXPECT_EQ(clock.pendingTimers(), 0u);

    // A single refusal this time: the first attempt fails and the one after two seconds gets
    // through.
    server.injectFault(QJsonObject{{"method", "/blobs?comp=block"}, {"kind", "httpStatus"}, {"status", 500}});
    const std::string recovering = start(secondTarget, secondFile);
    waiting();
    clock.advance(std::chrono::seconds(2));
    EXPECT_EQ(finished(recovering).status(), UploadTaskStatus::complete);
    // The journal still holds the first upload: 3 + 2 + 1 = 6 requests.
    EXPECT_EQ(blobCalls().size(), 6) << "two attempts of the block, then the block list";
    // The one notification belongs to the first upload. A block that succeeds on a later attempt
    // posts none.
    EXPECT_EQ(notifications.posted.size(), 1u);
}

TEST_F(BuiltInFileUploaderTest, AnEmptyFileAnUnknownMethodOrAnAddressWithoutQueryFailsWithoutSending)
{
    useTarget("blob");
    // The uploader makes up the 400 answer itself: no request goes out, yet the error has the same
    // type as a refusal by the server.
    const std::string empty = upload(QByteArray());
    const documents::FileUploadTask emptyTask = finished(empty);
    EXPECT_EQ(emptyTask.status(), UploadTaskStatus::failed);
    ASSERT_EQ(notifications.posted.size(), 1u);
    const auto *error = dynamic_cast<const meta::HttpServiceError *>(notifications.posted[0].error.get());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->httpStatus(), 400);
    EXPECT_EQ(error->ownMessage(), std::optional<std::string>("Bad Request: File size is 0 bytes"));
    // Both sides are compared as parsed JSON, so the order of the keys and the spacing in the raw
    // text do not matter.
    EXPECT_EQ(wire::parseSortedJsonText(error->raw().value_or("{}")),
              nlohmann::json({{"error", "File is empty"}, {"code", 400}, {"message", "Attempting to upload a 0-byte file."}}));

    const std::string patch = upload(randomBytes(100), 1'767'225'700, "PATCH");
    const documents::FileUploadTask patchTask = finished(patch);
    EXPECT_EQ(patchTask.status(), UploadTaskStatus::failed) << "it does not stay running";
    EXPECT_EQ(patchTask.uploadTask().error, documents::kGenericUploadErrorText);
    // Counts for both uploads so far: neither the empty file nor the unknown method reached the
    // server.
    EXPECT_EQ(blobCalls().size(), 0);
    EXPECT_EQ(notifications.posted.size(), 2u);

    // Blocks go to the address's own query: an address without one cannot take them.
    useTarget("api");
    // The method decides the way a file is sent, so PUT selects the block upload even though this
    // target expects a POST.
    const std::string unsigned_ = upload(randomBytes(100), 1'767'225'800, "PUT");
    const documents::FileUploadTask unsignedTask = finished(unsigned_);
    EXPECT_EQ(unsignedTask.status(), UploadTaskStatus::failed);
    EXPECT_NE(unsignedTask.uploadTask().error.find("without its access parameters"), std::string::npos);
    EXPECT_TRUE(server.journal(QStringLiteral("POST /uploads")).isEmpty());
}

TEST_F(BuiltInFileUploaderTest, ARetryKeepsTheFailedTasksUploadAndARemovalReportsItCancelled)
{
    // The fault is spent on the first upload, so the next upload and the later retry are accepted.
    server.injectFault(QJsonObject{{"method", "/uploads"}, {"kind", "httpStatus"}, {"status", 500}});
    const std::string failed = upload(randomBytes(1000));
    const documents::FileUploadTask before = finished(failed);
    ASSERT_EQ(before.status(), UploadTaskStatus::failed);
    // A second task in the list gives the position check below a meaning: the retried task has to
    // come after this one.
    const std::string other = upload(randomBytes(10), 1'767'225'700);
    finished(other);

    // A retry replaces the failed task with a new one under a new id. The old id is unknown
    // afterwards, and retrying it again throws.
    const std::string retried = uploader->retry(failed);
    EXPECT_NE(retried, failed);
    const documents::FileUploadTask after = finished(retried);
    EXPECT_EQ(after.status(), UploadTaskStatus::complete) << "the fault was used up";
    EXPECT_EQ(after.headers(), before.headers());
    EXPECT_EQ(after.url(), before.url());
    // The error text of the failed attempt moves along to the new task and stays there even after
    // it completes.
    EXPECT_EQ(after.uploadTask().error, before.uploadTask().error);
    EXPECT_EQ(uploader->loadTasks().back().taskId(), retried) << "at the end of the queue";
    EXPECT_THROW(uploader->retry(failed), std::invalid_argument);

    // The local copy is deleted first, so the removal also has to work when there is no file left.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(after.fullPath())));
    uploader->remove(true, retried);
    // Removing a task that had already completed still reports it as cancelled with progress 0.
    EXPECT_EQ(reports[retried].back(), Report(UploadTaskStatus::canceled, 0));
    for (const documents::FileUploadTask &task : uploader->loadTasks())
        EXPECT_NE(task.taskId(), retried);
}

TEST_F(BuiltInFileUploaderTest, ATaskRemovedWhileItIsSentIsNotListedOrReportedAgain)
{
    // The delayed answer keeps the request open long enough for the removal to fall between
    // sending and answer.
    server.injectFault(QJsonObject{{"method", "/uploads"}, {"kind", "delay"}, {"delayMs", 200}});
    const std::string id = upload(randomBytes(1000));
    // Waiting for the journal entry makes sure the task is being sent and is not just queued when
    // it is removed.
    testing_support::waitFor([&] { return server.journal(QStringLiteral("POST /uploads")).size() == 1; });
    uploader->remove(false, id);
    EXPECT_EQ(reports[id].back(), Report(UploadTaskStatus::canceled, 0));
    // The uploader stays busy until the open request has ended, so only after this wait is it
    // certain that the late answer brought no further report.
    testing_support::waitFor([&] { return !uploader->busy(); });
    EXPECT_EQ(reports[id].back(), Report(UploadTaskStatus::canceled, 0)) << "the answer changes nothing";
    EXPECT_TRUE(uploader->loadTasks().empty());
}

// Puts the real uploader and the real downloader under one transfer manager, with a record store
// for its entries. The manager is declared last, so it is built after everything it works with and
// destroyed first.
class UploadRoundTripTest : public BuiltInFileUploaderTest {
protected:
    std::shared_ptr<documents::BuiltInFileDownloader> downloader = std::make_shared<documents::BuiltInFileDownloader>();
    store::ScopedRecordStore records{std::string("uploads.db")};
    documents::ScopedFileTransferManager transfers{uploader, downloader};
};

TEST_F(UploadRoundTripTest, ANineMiBFileGoesUpAndComesBackDownByteForByte)
{
    // The store is initialized before the first document is queued through it.
    testing_support::runTask(transfers.store().initialize());
    std::int64_t seconds = 1'767'225'600;
    for (const char *target : {"blob", "api"}) {
        SCOPED_TRACE(target);
        useTarget(target);
        // 9,437,201 bytes. On the blob target that makes two full blocks of 4,194,304 bytes and a
        // third of 1,048,593, so both the joining of blocks and an uneven rest are covered.
        const QByteArray bytes = randomBytes(9 * 1024 * 1024 + 17);
        // Each pass uses a new creation time, so the two targets work with different documents.
        const miravolt_api::AddDocumentCommand command = newDocumentCommand(++seconds);
        const QString copy = writeLocalCopy(command, bytes);
        QObject context;
        std::optional<miravolt_api::Document> added;
        documents::documentAddedQueue().listen(&context, [&](const miravolt_api::Document &d) { added = d; });
        const auto queued = testing_support::runTask(documents::enqueueUpload(command));
        ASSERT_TRUE(queued.isSuccess()) << queued.error()->toString();
        // A failed upload posts a notification and adds no document. Waiting for either one lets a
        // failure end the wait and show its error below.
        testing_support::waitFor([&] { return added.has_value() || !notifications.posted.empty(); });
        ASSERT_TRUE(added.has_value()) << notifications.posted[0].error->toString();

        // Without the local copy, the document is fetched from the server.
        ASSERT_TRUE(QFile::remove(copy));
        const auto fetching = testing_support::runTask(documents::enqueueDownload(*added));
        ASSERT_TRUE(fetching.isSuccess());
        // A fetched document is stored under the id the server gave it, not under the name of the
        // copy made for the upload.
        const QString path = platform::applicationDocumentsFolder() + "/" + QString::number(added->documentid()) + ".pdf";
        testing_support::waitFor([&] { return downloader->loadTasks().empty() && QFileInfo::exists(path); });
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of binary data,
        // as EXPECT_EQ would.
        EXPECT_TRUE(file.readAll() == bytes);
    }
}

} // namespace
