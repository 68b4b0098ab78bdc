// Opening a document with recorders in place of the screens and the system, deleting one
// offline and, against the fixture server, online; asking the server for a records-management
// document's link; and the content-types table holding no program types.
#include "document_test_support.h"

#include "documents/document_model.h"
#include "documents/files/document_queues.h"
#include "documents/files/document_records.h"
#include "documents/files/file_transfer_store.h"
#include "documents/files/upload_requests.h"

#include "meta/log/console.h"
#include "meta/runtime/assets.h"
#include "meta/results/err.h"
#include "store/record_store.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/run_task.h"
#include "support/temp_app_data.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using namespace documents_testing;
using documents::EnqueueFileTransferResult;

class DocumentActionsTest : public ::testing::Test {
protected:
    // The members below are already built when this body runs, so the store is initialised against
    // the scoped record store and the fake uploader and downloader.
    DocumentActionsTest()
    {
        useTestContentTypes();
        testing_support::runTask(transfers.store().initialize());
    }
    // Runs before any member is destroyed, so callbacks still queued find calls, the services and
    // the transfer manager alive, and the stash is written while its record store and temporary
    // directory still exist.
    ~DocumentActionsTest() override
    {
        testing_support::processPendingEvents();
        testing_support::runTask(store::RecordStore::instance().stashNow());
    }

    // Builds services that record instead of acting. The lambdas capture this and read download
    // and offline at the moment of the call, so a test can change either one after construction
    // and the next action sees it.
    documents::DocumentActionServices recorders()
    {
        documents::DocumentActionServices s;
        s.showAddDocumentRecordCommand = [this](QObject *, miravolt_api::Document d) -> QCoro::Task<void> {
            calls.push_back("form " + std::to_string(d.documentid()));
            co_return;
        };
        s.viewImage = [this](QWidget *, const miravolt_api::Document &d, bool allowDelete) {
            calls.push_back("image viewer " + d.link() + (allowDelete ? " allowDelete" : ""));
        };
        s.enqueueDownload = [this](miravolt_api::Document d) -> QCoro::Task<meta::Result<EnqueueFileTransferResult>> {
            calls.push_back("download " + std::to_string(d.documentid()));
            // Answers with a copy, so download keeps its value and serves several opens in a row.
            meta::Result<EnqueueFileTransferResult> answer = download;
            co_return answer;
        };
        // A failure without a message is recorded as "error " with nothing after it.
        s.showError = [this](QWidget *, meta::FailurePtr f) { calls.push_back("error " + f->message().value_or("")); };
        s.showSnackBar = [this](QWidget *, const QString &text) { calls.push_back("snack " + text.toStdString()); };
        s.offlineModeActive = [this] { return offline; };
        s.clearAddDocumentRecordCommand = [this](miravolt_api::Document d) -> QCoro::Task<void> {
            calls.push_back("clear command " + std::to_string(d.documentid()));
            co_return;
        };
        return s;
    }

    // A queued upload of the document whose file is at `path`.
    void addUpload(const miravolt_api::Document &document, const QString &path)
    {
        documents::UploadTask task = uploadTaskFor(documents::newTaskId(), document);
        // The path is stored in two parts: for /tmp/x/7.pdf, savedDir is /tmp/x and filename is
        // 7.pdf. Whether a file exists at the joined path is what the tests vary.
        task.savedDir = QFileInfo(path).absolutePath().toStdString();
        task.filename = QFileInfo(path).fileName().toStdString();
        // The task is put straight into the fake uploader's list, bypassing the normal enqueue, so
        // the store has to be updated afterwards to take it in.
        uploader->tasks.emplace_back(task, documents::FileUploadTask::Headers{});
        testing_support::runTask(transfers.store().update());
    }

    // Opens the document and returns only what this open recorded, because calls is emptied first.
    // The result is a copy, so a later open does not change it. The null parent widget is fine
    // here because the recorders ignore it.
    std::vector<std::string> open(const miravolt_api::Document &document, bool allowDelete = false)
    {
        calls.clear();
        testing_support::runTask(documents::openDocument(nullptr, document, allowDelete));
        return calls;
    }

    // Declaration order matters from here on: members are built top to bottom and destroyed bottom
    // to top. The temporary directory outlives the record store, calls outlives the launcher and
    // opener that hold its address, and each of those outlives the scoped object installing it.
    testing_support::TempAppData appData;
    store::ScopedRecordStore records{std::string("document_actions.db")};
    std::shared_ptr<FakeUploader> uploader = std::make_shared<FakeUploader>();
    documents::ScopedFileTransferManager transfers{uploader, std::make_shared<FakeDownloader>()};
    std::vector<std::string> calls;
    meta::Result<EnqueueFileTransferResult> download = meta::Result<EnqueueFileTransferResult>::success({});
    bool offline = false;
    documents::ScopedDocumentActionServices services{recorders()};
    RecordingUrlLauncher launcher{&calls};
    platform::ScopedUrlLauncher launching{launcher};
    RecordingFileOpener opener{&calls};
    platform::ScopedFileOpener opening{opener};
    meta::ConsoleCapture console;
};

using Calls = std::vector<std::string>;

// Content type, upload status, link and the presence of a queued file decide between no action,
// the form, a download followed by an open, the browser and the image viewer. Each case uses its
// own document id, so an upload queued for one does not affect another.
TEST_F(DocumentActionsTest, EachKindOfDocumentOpensItsOwnWay)
{
    // One empty file plays two parts: it is what the download reports as complete, and it is the
    // file behind some of the queued uploads. Opening it for writing is enough to create it; the
    // temporary QFile closes it at the end of the statement.
    const QString onDevice = QDir(appData.path()).filePath("7.pdf");
    QFile(onDevice).open(QIODevice::WriteOnly);
    download = meta::Result<EnqueueFileTransferResult>::success(documents::FileTransferComplete{onDevice});

    miravolt_api::Document diary = makeDocument(3, 1, 100, 0, documents::kDiaryNoteContentType);
    EXPECT_EQ(open(diary), Calls{}) << "a diary note is read in its card";

    // A failed upload leads to the form whether or not its file is still on the device, so the
    // second open, after a task is queued, has to give the same answer as the first.
    miravolt_api::Document failed = makeDocument(3, 2, 200);
    failed.set_uploadstatus(miravolt_api::UploadStatus_Error);
    EXPECT_EQ(open(failed), Calls{"form 2"}) << "without its file";
    addUpload(failed, onDevice);
    EXPECT_EQ(open(failed), Calls{"form 2"}) << "with its file";

    miravolt_api::Document waiting = makeDocument(3, 3, 300);
    waiting.set_uploadstatus(miravolt_api::UploadStatus_NotStarted);
    const Calls opened{"download 3", "open " + onDevice.toStdString() + " as application/pdf"};
    EXPECT_EQ(open(waiting), opened) << "no task";
    // gone.pdf is never created. The task alone is not enough to bring up the form; without its
    // file the document is downloaded as if no task existed.
    addUpload(waiting, QDir(appData.path()).filePath("gone.pdf"));
    EXPECT_EQ(open(waiting), opened) << "its task's file is gone";
    miravolt_api::Document pending = makeDocument(3, 4, 400);
    pending.set_uploadstatus(miravolt_api::UploadStatus_NotStarted);
    addUpload(pending, onDevice);
    EXPECT_EQ(open(pending), Calls{"form 4"}) << "its task's file is there";

    // With an empty content type an https link is handed to the launcher whole, query included,
    // and no download is asked for.
    miravolt_api::Document web = makeDocument(3, 5, 500, 0, "");
    web.set_link("https://example.test/page?q=1");
    web.set_uploadstatus(miravolt_api::UploadStatus_Completed);
    EXPECT_EQ(open(web), Calls{"launch https://example.test/page?q=1"});

    // The upper-case scheme shows that the https test ignores case while the link is passed on
    // unchanged. This is also the case that checks allowDelete reaching the viewer.
    miravolt_api::Document webImage = makeDocument(3, 6, 600, 0, "image/png");
    webImage.set_link("HTTPS://example.test/a.png");
    webImage.set_uploadstatus(miravolt_api::UploadStatus_Completed);
    EXPECT_EQ(open(webImage, true), Calls{"image viewer HTTPS://example.test/a.png allowDelete"});

    miravolt_api::Document workOrder = makeDocument(3, 7, 700, 0, documents::kWorkOrderPdfContentType);
    workOrder.set_uploadstatus(miravolt_api::UploadStatus_Completed);
    // Earlier opens may have logged too, so the console is emptied to make the SHARE line below
    // belong to this open.
    console.clear();
    // The extra parentheses keep the commas inside the braces from being read by the preprocessor
    // as further macro arguments.
    EXPECT_EQ(open(workOrder), (Calls{"download 7", "open " + onDevice.toStdString() + " as application/pdf"}));
    EXPECT_TRUE(console.contains("SHARE " + onDevice.toStdString() + " (7)")) << console.text();
}

// Follows what happens after the download answers: a completed file goes to the opener and its
// complaint to a snack bar, a queued transfer stops there, and a failure is shown as an error
// without reaching the opener.
TEST_F(DocumentActionsTest, TheOpenersAnswerAndAFailedDownloadReachTheUser)
{
    miravolt_api::Document pdf = makeDocument(3, 8, 800);
    pdf.set_uploadstatus(miravolt_api::UploadStatus_Completed);
    const std::string path = QDir(appData.path()).filePath("8.pdf").toStdString();
    download = meta::Result<EnqueueFileTransferResult>::success(documents::FileTransferComplete{QString::fromStdString(path)});
    const std::string opened = "open " + path + " as application/pdf";

    // This exact answer is replaced by the app's own advice, whereas the "Permission denied" below
    // is shown word for word.
    opener.answer = QStringLiteral("No APP found to open this file");
    EXPECT_EQ(open(pdf), (Calls{"download 8", opened, std::string("snack ") + documents::kNoAppFoundAdvice}));
    opener.answer = QStringLiteral("Permission denied");
    EXPECT_EQ(open(pdf), (Calls{"download 8", opened, "snack Permission denied"}));

    download = meta::Result<EnqueueFileTransferResult>::success(documents::FileTransferEnqueued{});
    EXPECT_EQ(open(pdf), Calls{"download 8"}) << "the model opens it when the download completes";

    download = meta::Err(meta::ErrStatusCode::invalid_argument, "unsupported type");
    EXPECT_EQ(open(pdf), (Calls{"download 8", "error unsupported type"}));
}

// Offline, the sign of the document id decides: a negative id only has its stored command cleared,
// a positive one is refused with nothing touched, and zero succeeds.
TEST_F(DocumentActionsTest, OfflineADocumentAddedOfflineLeavesTheStashAndAServerDocumentStays)
{
    offline = true;
    miravolt_api::Document added = makeDocument(3, -110011004, 900);
    calls.clear();
    EXPECT_TRUE(testing_support::runTask(documents::performDeleteDocument(added)).isSuccess());
    EXPECT_EQ(calls, Calls{"clear command -110011004"});

    calls.clear();
    const meta::Result<> server = testing_support::runTask(documents::performDeleteDocument(makeDocument(3, 2, 901)));
    ASSERT_TRUE(server.isFailure()) << "a server document cannot be deleted offline";
    // The cast is to a reference, so a failure of another type throws std::bad_cast and fails the
    // test instead of yielding a null pointer.
    EXPECT_EQ(dynamic_cast<const meta::Err &>(*server.error()).status(), meta::ErrStatusCode::invalid_argument);
    EXPECT_NE(server.error()->message()->find("offline"), std::string::npos);
    EXPECT_EQ(calls, Calls{}) << "nothing cleared";

    EXPECT_TRUE(testing_support::runTask(documents::performDeleteDocument(makeDocument(3, 0, 902))).isSuccess())
        << "a new document never sent";
}

// Checks the classification rules on one document changed step by step, so each expectation
// depends on the fields set above it.
TEST(DocumentActionRulesTest, WhatMakesAWebLinkANetworkImageOrAnOfflineDocument)
{
    miravolt_api::Document d;
    d.set_link("https://x.test/a");
    EXPECT_TRUE(documents::documentIsHyperlink(d));
    EXPECT_FALSE(documents::documentIsNetworkImage(d));
    // Only the content type changes here, and the same https link turns from a hyperlink into a
    // network image; the two are mutually exclusive for this link.
    d.set_contenttype("image/jpeg");
    EXPECT_FALSE(documents::documentIsHyperlink(d));
    EXPECT_TRUE(documents::documentIsNetworkImage(d));
    d.set_link("http://x.test/a");
    EXPECT_FALSE(documents::documentIsNetworkImage(d)) << "only https";
    EXPECT_EQ(documents::documentViewTypeForContentType("image/png"), documents::DocumentViewType::image);
    EXPECT_EQ(documents::documentViewTypeForContentType(documents::kDiaryNoteContentType), documents::DocumentViewType::diaryNote);
    EXPECT_EQ(documents::documentViewTypeForContentType("application/pdf"), documents::DocumentViewType::unknown);
    d.set_documentid(-110011);
    EXPECT_TRUE(documents::documentAddedOffline(d));
    d.set_documentid(110011);
    EXPECT_FALSE(documents::documentAddedOffline(d));
    EXPECT_TRUE(documents::isRecordsManagementLink("TRIM://trim/1")) << "either case, as the server writes both";
    EXPECT_FALSE(documents::isRecordsManagementLink("blob://trim/1"));
}

// Server files are opened with the system's program for their type: the shipped table must
// not name a type that runs code.
TEST(ContentTypesTableTest, HoldsNoProgramTypes)
{
    // Lower-casing the whole table lets the lower-case extensions below also catch entries written
    // as .EXE or .Bat.
    const QString text = QString::fromUtf8(meta::readAsset(QStringLiteral("content_types.csv"))).toLower();
    // Without this check an unreadable or empty table would pass, since the loop only looks for
    // things that must be absent.
    ASSERT_TRUE(text.contains("application/pdf"));
    for (const char *extension : {".exe", ".bat", ".cmd", ".ps1", ".vbs", ".js", ".msi", ".sh", ".desktop", ".com", ".scr"}) {
        // The extension must stand between separators, white space or the ends of the text. So
        // ".js" matches in "a,.js,b" but not inside ".json", and escaping makes the dot match only
        // a dot.
        const QRegularExpression named(QStringLiteral("(^|[,;\\s])") + QRegularExpression::escape(extension) + "([,;\\s]|$)");
        EXPECT_FALSE(named.match(text).hasMatch()) << extension;
    }
}

// Against the fixture server.
class DocumentServerTest : public DocumentActionsTest {
protected:
    // The server object is shared between tests, so it is reset before each test body; the
    // recorders of the base fixture are already in place by then.
    DocumentServerTest() { server.reset(); }

    // Lists the document service calls in journal order without their prefix. "DocumentService/"
    // is 16 characters long, so "DocumentService/RemoveDocument" becomes "RemoveDocument"; calls
    // to other services are left out.
    std::vector<std::string> documentCalls()
    {
        std::vector<std::string> names;
        for (const QJsonValue &call : server.journal())
            if (const QString method = call.toObject()["method"].toString(); method.startsWith("DocumentService/"))
                names.push_back(method.mid(16).toStdString());
        return names;
    }

    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
    testing_support::FixtureSession session{server};
};

// Two outcomes of an online delete are compared: "not found" still clears the stored command and
// announces the deletion, while any other refusal, here an internal error, does neither.
TEST_F(DocumentServerTest, OnlineDeleteCancelsTheUploadRemovesTheDocumentAndOnlyThenForgetsIt)
{
    std::vector<miravolt_api::Document> deleted;
    // Declared after deleted, so it is destroyed first; the listener tied to it writes into that
    // vector by reference.
    QObject context;
    documents::documentDeletedQueue().listen(&context, [&](const miravolt_api::Document &d) { deleted.push_back(d); });
    miravolt_api::Document gone = makeDocument(3, 404, 1200);
    server.control("DELETE", QStringLiteral("journal"));
    calls.clear();
    const meta::Result<> notFound = testing_support::runTask(documents::performDeleteDocument(gone));
    EXPECT_TRUE(meta::notFound(notFound)) << "the server's answer is handed on";
    const std::vector<std::string> sent = documentCalls();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), "RemoveDocument") << "after cancelUpload's calls";
    const QJsonObject request = server.journal("DocumentService/RemoveDocument").last().toObject()["request"].toObject();
    EXPECT_EQ(request["DocumentID"].toInt(), 404);
    EXPECT_EQ(calls, Calls{"clear command 404"}) << "not found counts as deleted";
    ASSERT_EQ(deleted.size(), 1u);

    // The fault replaces the server's answer with an internal status, which must not be mistaken
    // for "not found".
    server.injectFault(QJsonObject{{"method", "DocumentService/RemoveDocument"}, {"kind", "status"}, {"code", "internal"},
                                   {"message", "database locked"}});
    calls.clear();
    const meta::Result<> refused = testing_support::runTask(documents::performDeleteDocument(makeDocument(3, 1, 1300)));
    ASSERT_TRUE(refused.isFailure());
    EXPECT_FALSE(meta::notFound(refused));
    EXPECT_EQ(calls, Calls{}) << "a refused delete keeps the document and its command";
    // Still the one announcement from the first delete, so the refused one told no listener.
    EXPECT_EQ(deleted.size(), 1u);
}

// Uploads a document for real, then deletes it with the id the server gave it, to check that
// cancelling the upload and deleting the document do not both send a removal.
TEST_F(DocumentServerTest, AnUploadedDocumentIsRemovedOnce)
{
    // On the server under its create time, as every uploaded document is.
    miravolt_api::AddDocumentCommand command;
    *command.mutable_objectkey() = assetKey(3);
    command.set_documentdescription("Pump manual");
    command.set_contenttype("application/pdf");
    command.mutable_createtime()->set_seconds(1'767'225'600);
    const auto added = testing_support::runTask(documents::enqueueExistingUpload(command));
    ASSERT_TRUE(added.isSuccess()) << added.error()->toString();
    const miravolt_api::Document uploaded = added.value()->document();
    ASSERT_GT(uploaded.documentid(), 0);
    // Cleared after the upload, so that the count below covers the delete alone.
    server.control("DELETE", QStringLiteral("journal"));
    calls.clear();
    const meta::Result<> deleted = testing_support::runTask(documents::performDeleteDocument(uploaded));
    EXPECT_TRUE(deleted.isSuccess()) << deleted.error()->toString();
    const QJsonArray removals = server.journal("DocumentService/RemoveDocument");
    ASSERT_EQ(removals.size(), 1) << "the delete is sent once";
    EXPECT_EQ(removals[0].toObject()["request"].toObject()["DocumentID"].toInt(), uploaded.documentid());
    EXPECT_EQ(calls, Calls{"clear command " + std::to_string(uploaded.documentid())});
}

// Walks through the answers to a link request in turn: a link, a link with a content type, a job
// to wait for, and a failure, then a document that needs no request. The request journal is
// cleared only once, so its counts add up over the whole test.
TEST_F(DocumentServerTest, ARecordsManagementDocumentAsksTheServerForItsLinkFirst)
{
    FakeJobMonitors monitors;
    std::vector<std::string> opened;
    documents::DocumentActionServices s;
    // Takes the place of the real open, so the test sees the link and content type the model
    // settled on instead of the document being opened.
    s.open = [&](QWidget *, const miravolt_api::Document &d, bool) { opened.push_back(d.link() + " " + d.contenttype()); };
    documents::ScopedDocumentActionServices opening{s};

    miravolt_api::Document trim = makeDocument(3, 2, 1400, 0, "image/png");
    trim.set_link("trim://trim/5001");
    trim.set_uploadstatus(miravolt_api::UploadStatus_Completed);
    documents::DocumentModel model(nullptr, trim);
    server.control("DELETE", QStringLiteral("journal"));
    testing_support::runTask(model.viewDocument({}));
    const QJsonArray asked = server.journal("DocumentService/GenerateDocumentLink");
    ASSERT_EQ(asked.size(), 1);
    const QJsonObject request = asked[0].toObject()["request"].toObject();
    EXPECT_EQ(request["DocumentID"].toInt(), 2);
    EXPECT_EQ(request["ObjectKey"].toObject()["int32Value"].toInt(), 3);
    // Optional request fields left unset must be absent from the request, not sent with empty
    // values.
    EXPECT_FALSE(request.contains("XThumbnailParameter"));
    EXPECT_FALSE(request.contains("ExpiryDate"));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened[0].starts_with(server.baseUrl().toString().toStdString() + "/documents/2?")) << opened[0];
    EXPECT_TRUE(opened[0].ends_with(" image/png")) << "an empty ContentType keeps the document's";

    // A reply naming a content type: the copy opened and the model's document take it.
    server.updateSettings(QJsonObject{{"documentLinkContentType", "image/jpeg"}});
    documents::DocumentModel typed(nullptr, trim);
    testing_support::runTask(typed.viewDocument({}));
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_TRUE(opened[1].ends_with(" image/jpeg"));
    EXPECT_EQ(typed.document().contenttype(), "image/jpeg");
    // Dropping the entry brings the list back to one, which the size checks in the next steps
    // count from.
    opened.pop_back();

    // No link yet: the server's job is followed for the document's record, and its completion
    // asks for the link again and opens the document.
    server.updateSettings(QJsonObject{{"documentLinkContentType", ""}, {"documentLinkJob", "fetch-5001"}});
    documents::DocumentModel fetched(nullptr, trim);
    testing_support::runTask(fetched.viewDocument({true}));
    ASSERT_EQ(monitors.started.size(), 1u);
    EXPECT_EQ(monitors.started[0].first.job_id(), "fetch-5001");
    EXPECT_EQ(monitors.started[0].second, *documents::documentToRecordKey(trim));
    EXPECT_EQ(opened.size(), 1u) << "nothing opens yet";
    // The options stay set while the job runs; they mark the open as still pending and are what
    // the completion goes on with.
    ASSERT_TRUE(fetched.openOptions());
    // The job must be switched off before completion is reported, otherwise the second link
    // request would be answered with a job again and nothing would open.
    server.updateSettings(QJsonObject{{"documentLinkJob", ""}});
    monitors.last->emitStates({jobState(miravolt_api::JobType_DownloadDocument, miravolt_api::JobStatus_Completed)});
    // The completion leads to another server request, so the event loop has to run until the
    // document opens.
    testing_support::waitFor([&] { return opened.size() == 2; });
    ASSERT_EQ(opened.size(), 2u);
    // One request each from the first two models and two from this one, before and after the job,
    // make four.
    EXPECT_EQ(server.journal("DocumentService/GenerateDocumentLink").size(), 4);
    opened.pop_back();

    // A document the server does not know: the failure is the model's error and ends the request.
    miravolt_api::Document unknown = trim;
    unknown.set_documentid(999);
    documents::DocumentModel refused(nullptr, unknown);
    testing_support::runTask(refused.viewDocument({}));
    // An assertion, not an expectation, because the next line dereferences the error.
    ASSERT_TRUE(refused.error());
    EXPECT_TRUE(meta::notFound(*refused.error()));
    EXPECT_FALSE(refused.openOptions());
    EXPECT_EQ(opened.size(), 1u);

    // A link whose upload failed is opened as it is.
    miravolt_api::Document failedUpload = trim;
    failedUpload.set_uploadstatus(miravolt_api::UploadStatus_Error);
    documents::DocumentModel direct(nullptr, failedUpload);
    testing_support::runTask(direct.viewDocument({}));
    // The stored link and content type arrive untouched, where a generated link would begin with
    // the server's address.
    EXPECT_EQ(opened.back(), "trim://trim/5001 image/png");
    // The fifth request came from the unknown document above, so this open added no request.
    EXPECT_EQ(server.journal("DocumentService/GenerateDocumentLink").size(), 5) << "none for it";
}

} // namespace
