// The upload requests: the upload an AddDocument answer asks for, the document's address and
// the user texts of failed uploads as tables; against the fixture server, enqueueUpload over an
// uploader the test drives (what it checks, the order of a new upload, retries) and
// cancelUpload.
#include "upload_test_support.h"

#include "documents/files/document_queues.h"
#include "documents/files/file_transfer_store.h"
#include "documents/files/upload_errors.h"

#include "api/http/transfer_http_client.h"
#include "api/session/miravolt_api_session.h"
#include "meta/log/console.h"
#include "meta/results/err.h"
#include "meta/results/http_service_error.h"
#include "store/record_store.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/temp_app_data.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>

namespace {

using namespace document_files_testing;
using documents::UploadRequestParameters;
using testing_support::FixtureServer;

TEST(GetServerAddressTest, OnlyAPrefixWithAStoreComesBeforeTheName)
{
    EXPECT_EQ(documents::getServerAddress("TRIM://Store/", "a.pdf"), "TRIM://Store/a.pdf");
    EXPECT_EQ(documents::getServerAddress("x trim://records/y", "a.pdf"), "x trim://records/ya.pdf");
    EXPECT_EQ(documents::getServerAddress("", "a.pdf"), "a.pdf");
    EXPECT_EQ(documents::getServerAddress("Store/", "a.pdf"), "a.pdf");
}

// Checks three decisions: how the address is resolved against the session's base, when the
// session's token goes along, and which method is used. The table varies the address and method,
// while the answer's headers stay the same in all rows.
TEST(FromAddDocumentResultTest, TheAddressMethodAndHeadersOfTheUpload)
{
    // The base has its own port and a path, so the rows can differ from it in one part at a time.
    // The relative "uploads/7" resolves below that path, to "/base/uploads/7".
    const api::SessionModel model = testing_support::connectedSessionModel(QUrl("https://api.example:8443/base"),
                                                                           QStringLiteral("TOKEN-1"), {});
    const api::MiravoltApiSession &session = *model.apiSession();
    struct Case {
        const char *name;
        std::string uri;
        std::string method;
        std::string expectedUri;
        // True where the session's authorization header must be sent. Scheme, host and port must
        // all match the base: port 9443 or plain http on the same host is enough to keep the token
        // back.
        bool token;
        // An empty method becomes "POST". A given one is kept as written, so "post" stays in lower
        // case.
        std::string expectedMethod;
    };
    const std::vector<Case> cases = {
        {"the API server", "https://api.example:8443/uploads/7", "", "https://api.example:8443/uploads/7", true, "POST"},
        {"relative", "uploads/7?a=1", "post", "https://api.example:8443/base/uploads/7", true, "post"},
        {"another host", "https://blob.example/c/7.pdf?sv=1&sig=a%2Bb", "PUT", "https://blob.example/c/7.pdf?sv=1&sig=a%2Bb",
         false, "PUT"},
        {"another port", "https://api.example:9443/u", "POST", "https://api.example:9443/u", false, "POST"},
        {"plain http on the same host and port", "http://api.example:8443/u", "POST", "http://api.example:8443/u", false, "POST"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        miravolt_api::AddDocumentResult answer;
        answer.mutable_document()->set_documentid(7);
        // The document in the answer names its own type, which must win over the "application/pdf"
        // passed as the fallback below.
        answer.mutable_document()->set_contenttype("image/png");
        answer.set_uploaduri(c.uri);
        answer.set_uploadmethod(c.method);
        (*answer.mutable_uploadheaders())["X-Ticket"] = "t1";
        (*answer.mutable_uploadheaders())["Request-Timeout"] = "30";
        const UploadRequestParameters parameters = documents::fromAddDocumentResult(session, answer, "application/pdf");
        // Absolute addresses are compared in encoded form, so an escape like the "%2B" in a
        // signature must come through unchanged. The relative row is compared without its query
        // and so settles the scheme, host, port and path.
        if (std::string(c.name) != "relative")
            EXPECT_EQ(parameters.uri.toString(QUrl::FullyEncoded).toStdString(), c.expectedUri);
        else
            EXPECT_EQ(parameters.uri.adjusted(QUrl::RemoveQuery).toString().toStdString(), c.expectedUri);
        EXPECT_EQ(parameters.method, c.expectedMethod);
        EXPECT_EQ(parameters.document.contenttype(), "image/png");
        // The maps are compared whole, so one header too many fails the row as surely as a missing
        // one. For another host nothing but the two headers of the answer may remain.
        documents::FileUploadTask::Headers expected{{"Request-Timeout", "30"}, {"X-Ticket", "t1"}};
        if (c.token)
            expected["authorization"] = "Bearer TOKEN-1";
        EXPECT_EQ(parameters.headers, expected) << "the server's headers replace the session's of the same name";
    }

    meta::ConsoleCapture console;
    // This answer has an address but no document. The content type then comes from the fallback
    // argument, and the gap is logged rather than treated as a failure.
    miravolt_api::AddDocumentResult incomplete;
    incomplete.set_uploaduri("/u");
    EXPECT_EQ(documents::fromAddDocumentResult(session, incomplete, "application/pdf").document.contenttype(),
              "application/pdf");
    EXPECT_TRUE(console.contains("API is reporting an incomplete document object upon adding a document."));
}

// A failed transfer gets its text from its kind, a server's answer from its status. What has no
// text of its own, such as status 502, a bad certificate or a plain error reading "disk full",
// gets the generic text, so the inner message does not reach the user.
TEST(MapUploadErrorTest, EachKindOfFailureHasItsText)
{
    // Puts the kind into the failure's code. The default status of 503 stands beside it, and the
    // expected texts still follow the kind: a connection timeout with 503 reads as a timeout.
    const auto transfer = [](api::TransferFailureKind kind, int status = 503) {
        return meta::HttpServiceError("http://h", "PUT", "/b", status, api::transferFailureCode(kind), "x");
    };
    // Carries no transfer code, so the status alone can decide the text.
    const auto answer = [](int status) { return meta::HttpServiceError("", "POST", "/u", status); };
    const std::string generic = documents::kGenericUploadErrorText;
    struct Case {
        std::shared_ptr<const meta::Failure> failure;
        std::string text;
    };
    const std::vector<Case> cases = {
        {std::make_shared<meta::HttpServiceError>(transfer(api::TransferFailureKind::connectionTimeout)),
         "Upload timed out. Please check your internet connection and try again."},
        {std::make_shared<meta::HttpServiceError>(transfer(api::TransferFailureKind::transferTimeout, 0)),
         "Upload timed out. Please check your internet connection and try again."},
        {std::make_shared<meta::HttpServiceError>(answer(403)),
         "Upload failed. You don\u2019t have permission to upload this file. Please contact your Miravolt Administrator."},
        {std::make_shared<meta::HttpServiceError>(answer(404)),
         "Upload service is not available. Please try again or contact your Miravolt Administrator if the issue persists."},
        {std::make_shared<meta::HttpServiceError>(answer(413)),
         "Upload failed. File content is too large, or the server has insufficient resources. Please try again or "
         "contact your Miravolt Administrator if the issue persists."},
        {std::make_shared<meta::HttpServiceError>(answer(500)),
         "An internal server error occurred. Please try again or contact your Miravolt Administrator if the issue persists."},
        {std::make_shared<meta::HttpServiceError>(transfer(api::TransferFailureKind::cancelled, 0)), "Upload was cancelled."},
        {std::make_shared<meta::HttpServiceError>(transfer(api::TransferFailureKind::connectionError)),
         "Upload failed. Please check your internet connection and try again."},
        {std::make_shared<meta::HttpServiceError>(transfer(api::TransferFailureKind::badCertificate, 0)), generic},
        {std::make_shared<meta::HttpServiceError>(transfer(api::TransferFailureKind::other, 0)), generic},
        {std::make_shared<meta::HttpServiceError>(answer(502)), generic},
        {std::make_shared<meta::Err>(meta::ErrStatusCode::unhandled, "disk full"), generic},
    };
    for (const Case &c : cases)
        EXPECT_EQ(documents::mapUploadError(*c.failure).what(), c.text) << c.failure->toString();
}

// Runs enqueueUpload and cancelUpload against the shared fixture server, with a record store, an
// app data folder and transfer engines of its own for each test. Members are built in the order
// they are declared and destroyed in reverse, so the transfer manager starts after the session and
// the record store and ends before them. Keep that order when adding a member.
class EnqueueUploadTest : public ::testing::Test {
protected:
    EnqueueUploadTest()
    {
        // The server outlives the single test, so documents, journal, faults and settings of an
        // earlier one must go. The constructor body runs after the members below are built, the
        // session included.
        server.reset();
    }

    // Waits for the whole request to finish. An empty `source` leaves finding the session to
    // enqueueUpload; a test passes its own to make the session disappear.
    meta::Result<documents::EnqueueFileTransferResult> enqueue(const miravolt_api::AddDocumentCommand &command,
                                                               bool retryUpload = true,
                                                               documents::UploadSessionSource source = {})
    {
        return testing_support::runTask(documents::enqueueUpload(command, retryUpload, std::move(source)));
    }

    // The document service calls the server received, in order.
    std::vector<std::string> documentCalls()
    {
        std::vector<std::string> names;
        // The journal holds calls to other services too, so they are filtered by prefix.
        // "DocumentService/" has 16 characters, which makes "DocumentService/AddDocument" read
        // "AddDocument".
        for (const QJsonValue &call : server.journal())
            if (const QString method = call.toObject()["method"].toString(); method.startsWith("DocumentService/"))
                names.push_back(method.mid(16).toStdString());
        return names;
    }

    // Before anything that could start loading the shipped table.
    const bool contentTypes = (useTestContentTypes(), true);
    FixtureServer &server = FixtureServer::shared();
    testing_support::FixtureSession session{server};
    testing_support::TempAppData appData;
    store::ScopedRecordStore records{std::string("upload_requests.db")};
    std::shared_ptr<FakeUploader> uploader = std::make_shared<FakeUploader>();
    documents::ScopedFileTransferManager transfers{uploader, std::make_shared<FakeDownloader>()};
    meta::ConsoleCapture console;
};

TEST_F(EnqueueUploadTest, WhatIsMissingOrRefusedFailsTheRequest)
{
    const miravolt_api::AddDocumentCommand command = newDocumentCommand(1'767'225'600);
    // Answers that there is no session, as after a sign-out while the request was under way.
    const auto noSession = [] { return std::optional<api::MiravoltApiSession>(); };
    struct Case {
        const char *name;
        // Called inside the loop and not while the table is built. Otherwise the copies written by
        // later rows would already exist when the row "no copy" runs.
        std::function<miravolt_api::AddDocumentCommand()> prepare;
        documents::UploadSessionSource source;
        meta::ErrStatusCode status;
        std::string text;
    };
    // The order of the rows matters. The copy written for "no description" belongs to the same
    // create time as `command` and stays on disk, so the session row gets past the file check;
    // placed earlier it would fail with "No file selected".
    const std::vector<Case> cases = {
        {"no copy", [&] { return command; }, {}, meta::ErrStatusCode::invalid_argument, "No file selected"},
        {"a copy made under another create time",
         [&] {
             // The local copy is found by create time, so one made a single second later does not
             // count as the file of this command.
             writeLocalCopy(newDocumentCommand(1'767'225'601), "x");
             return command;
         },
         {}, meta::ErrStatusCode::invalid_argument, "No file selected"},
        {"no description",
         [&] {
             // The copy has to exist here, or the missing file would be reported before the
             // missing description.
             writeLocalCopy(command, "x");
             return newDocumentCommand(1'767'225'600, 3, "");
         },
         {}, meta::ErrStatusCode::invalid_argument, "No document description was set"},
        {"no session after the call", [&] { return command; }, noSession, meta::ErrStatusCode::must_authenticate,
         "session expired"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const meta::Result<documents::EnqueueFileTransferResult> result = enqueue(c.prepare(), true, c.source);
        ASSERT_TRUE(result.isFailure());
        const auto *err = dynamic_cast<const meta::Err *>(result.error().get());
        // Status and text can be read only from a meta::Err. The fatal check stops the test before
        // a null pointer is used and prints what the failure was instead.
        ASSERT_NE(err, nullptr) << result.error()->toString();
        EXPECT_EQ(err->status(), c.status);
        EXPECT_EQ(err->text(), c.text);
    }
    EXPECT_TRUE(uploader->enqueued.empty());

    // The copy left by the table lets the command pass the local checks, so this failure comes
    // from the server. Its message has to survive in the result, and nothing may be queued.
    server.injectFault(QJsonObject{{"method", "DocumentService/AddDocument"}, {"kind", "status"},
                                   {"code", "permission_denied"}, {"message", "no documents for you"}});
    const meta::Result<documents::EnqueueFileTransferResult> refused = enqueue(command);
    ASSERT_TRUE(refused.isFailure());
    EXPECT_NE(refused.error()->toString().find("no documents for you"), std::string::npos);
    EXPECT_TRUE(uploader->enqueued.empty());
}

// Follows one command through its life: a first upload that replaces an earlier document, a retry
// after a failure, a fresh start when the retry is impossible, and a retry with no further attempt
// allowed. Each stage builds on the tasks, documents and counts that the one before left behind.
TEST_F(EnqueueUploadTest, ANewUploadRemovesTheEarlierDocumentAnnouncesItAndQueuesTheFile)
{
    miravolt_api::AddDocumentCommand command = newDocumentCommand(1'767'225'600);
    command.set_locationprefix("TRIM://Store/");
    const QString copy = writeLocalCopy(command, randomBytes(1234), QStringLiteral("Pump manual.pdf"));
    // An earlier attempt left a document for the same create time on the server.
    ASSERT_TRUE(testing_support::runTask(documents::enqueueExistingUpload(command)).isSuccess());
    // Drops the setup's own calls from the journal, so that documentCalls() below shows just what
    // enqueueUpload sent.
    server.control("DELETE", QStringLiteral("journal"));
    QObject context;
    std::vector<int> deleted;
    documents::documentDeletedQueue().listen(&context, [&](const miravolt_api::Document &d) { deleted.push_back(d.documentid()); });

    ASSERT_TRUE(enqueue(command).isSuccess());
    // The documents are looked up first, the one with the same create time is removed, and the new
    // one is announced last. Announcing first would put two documents of one create time on the
    // server.
    EXPECT_EQ(documentCalls(), (std::vector<std::string>{"GetDocuments", "RemoveDocument", "AddDocument"}));
    ASSERT_EQ(deleted.size(), 1u);
    const QJsonObject added = server.journal(QStringLiteral("DocumentService/AddDocument"))[0].toObject()["request"].toObject();
    const QString name = QFileInfo(copy).fileName();
    // The name in the address is that of the local copy, joined to the command's prefix as in
    // getServerAddress().
    EXPECT_EQ(added["Address"].toString(), "TRIM://Store/" + name);
    // The length is that of the 1234 bytes written above. It is compared as text because the JSON
    // form of protobuf writes 64-bit integers as strings.
    EXPECT_EQ(added["ContentLength"].toString(), QStringLiteral("1234"));

    ASSERT_EQ(uploader->enqueued.size(), 1u);
    const FakeUploader::Enqueued &queued = uploader->enqueued[0];
    EXPECT_EQ(queued.filename, name.toStdString());
    EXPECT_EQ(queued.savedDir, QFileInfo(copy).absolutePath().toStdString());
    EXPECT_EQ(queued.method, "POST");
    EXPECT_GT(queued.document.documentid(), 0);
    const std::string id = uploader->tasks[0].taskId();
    // The log line is expected to show the address without its query, so the comparison text is
    // cut the same way.
    const std::string uri = documents::urlWithoutQuery(QString::fromStdString(queued.url));
    EXPECT_TRUE(console.contains("deleted document " + std::to_string(deleted[0]) + "\n"));
    const std::size_t announced = console.text().find("Adding new document with create time:1767225600\n");
    const std::size_t logged = console.text().find("added upload " + id + " " + queued.savedDir + "/" + queued.filename + " -> " + uri);
    // A text that is not found gives npos, the largest value, and "announced < logged" would then
    // hold by accident. Both positions are therefore checked before they are compared.
    ASSERT_NE(announced, std::string::npos);
    ASSERT_NE(logged, std::string::npos);
    EXPECT_LT(console.text().find("deleted document"), announced);
    EXPECT_LT(announced, logged);
    EXPECT_NE(transfers.store().get<documents::FileUploadTask>(id), nullptr) << "the store took the task in";

    // The upload failed: the next request retries it under a new id, without a new document.
    uploader->set(id, documents::UploadTaskStatus::failed, 40, "Upload timed out.");
    // The store keeps its own view of the tasks. It has to take in the failed status before the
    // next request, which decides from that view whether to retry.
    testing_support::runTask(transfers.store().update());
    server.control("DELETE", QStringLiteral("journal"));
    ASSERT_TRUE(enqueue(command).isSuccess());
    EXPECT_EQ(uploader->retried, (std::vector<std::string>{id}));
    // A retry uses the document and address of the first attempt again, so the server must hear
    // nothing.
    EXPECT_TRUE(documentCalls().empty());
    // The retried task takes the place of the failed one, so the list still has one entry.
    ASSERT_EQ(uploader->tasks.size(), 1u);
    const documents::FileUploadTask &retried = uploader->tasks[0];
    EXPECT_NE(retried.taskId(), id);
    EXPECT_EQ(retried.url(), queued.url);
    EXPECT_EQ(retried.headers(), queued.headers);
    EXPECT_EQ(retried.uploadTask().error, "Upload timed out.");
    EXPECT_TRUE(console.contains("retrying upload " + id + " (newTaskId " + retried.taskId() + ") "));

    // The uploader lost the task: the store drops it and the upload starts afresh, once.
    testing_support::runTask(transfers.store().update());
    // The fake still lists the task, but its retry() now throws as if the task were unknown.
    uploader->retryFails = true;
    const meta::Result<documents::EnqueueFileTransferResult> afresh = enqueue(command);
    ASSERT_TRUE(afresh.isSuccess()) << afresh.error()->toString();
    // The second entry is the attempt that threw; the uploader notes it before failing. The two
    // uploads enqueued are the first one and the one started afresh.
    EXPECT_EQ(uploader->retried.size(), 2u);
    EXPECT_EQ(uploader->enqueued.size(), 2u);
    // The journal was last cleared before the retry, which sent no calls, so these three all
    // belong to the fresh start. It removes the document of the lost upload before announcing a
    // new one.
    EXPECT_EQ(documentCalls(), (std::vector<std::string>{"GetDocuments", "RemoveDocument", "AddDocument"}));

    // A retry that fails when no further attempt is allowed queues nothing.
    testing_support::runTask(transfers.store().update());
    // With `retryUpload` false a failed retry ends the request instead of starting a new upload,
    // so the count of enqueued files stays at two.
    const meta::Result<documents::EnqueueFileTransferResult> lost = enqueue(command, false);
    ASSERT_TRUE(lost.isFailure());
    const auto *err = dynamic_cast<const meta::Err *>(lost.error().get());
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(err->status(), meta::ErrStatusCode::unimplemented);
    EXPECT_EQ(err->text(),
              "Failed to queue upload task. There was a problem initialising the upload data on this device.");
    EXPECT_EQ(uploader->enqueued.size(), 2u);
}

// Goes through three states of the server with the same owner and create time: no document, a
// document of another owner, and one of the owner's own. The first two succeed without deleting
// anything.
TEST_F(EnqueueUploadTest, CancelUploadRemovesOnlyTheOwnersDocumentOfThatCreateTime)
{
    google::protobuf::Timestamp at;
    at.set_seconds(1'767'225'600);
    QObject context;
    std::vector<int> deleted;
    documents::documentDeletedQueue().listen(&context, [&](const miravolt_api::Document &d) { deleted.push_back(d.documentid()); });

    EXPECT_TRUE(testing_support::runTask(documents::cancelUpload(assetKey(3), at)).isSuccess()) << "nothing to remove";
    EXPECT_TRUE(deleted.empty());

    // The server lists another asset's document of the same create time too.
    server.updateSettings(QJsonObject{{"documentsAcrossOwners", true}});
    // Owner 4 has a document with the very same create time. As the server now lists it for owner
    // 3 too, the create time alone does not identify the document and the owner has to be compared
    // as well.
    ASSERT_TRUE(testing_support::runTask(documents::enqueueExistingUpload(newDocumentCommand(at.seconds(), 4))).isSuccess());
    EXPECT_TRUE(testing_support::runTask(documents::cancelUpload(assetKey(3), at)).isSuccess());
    EXPECT_TRUE(deleted.empty()) << "another object's document stays";
    EXPECT_TRUE(server.journal(QStringLiteral("DocumentService/RemoveDocument")).isEmpty());

    ASSERT_TRUE(testing_support::runTask(documents::enqueueExistingUpload(newDocumentCommand(at.seconds(), 3))).isSuccess());
    EXPECT_TRUE(testing_support::runTask(documents::cancelUpload(assetKey(3), at)).isSuccess());
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_TRUE(console.contains("deleted document " + std::to_string(deleted[0])));
    // The journal was not cleared during the test, so a single entry shows that neither of the
    // earlier calls asked the server to remove something.
    EXPECT_EQ(server.journal(QStringLiteral("DocumentService/RemoveDocument")).size(), 1);
}

} // namespace
