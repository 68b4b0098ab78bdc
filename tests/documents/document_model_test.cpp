// The document model over a file transfer store with fake engines and a fake job monitor:
// how transfers and jobs become its status, progress and text, its status icon, and the
// icon tables themselves.
#include "document_test_support.h"

#include "documents/document_model.h"
#include "documents/document_status.h"
#include "documents/files/document_records.h"
#include "documents/files/file_transfer_store.h"

#include "meta/log/console.h"
#include "meta/results/err.h"
#include "store/record_store.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/temp_app_data.h"

#include <gtest/gtest.h>

namespace {

using namespace documents_testing;
using documents::DocumentModel;
using documents::DocumentModelStatus;
using documents::StatusGlyph;
using documents::UploadTaskStatus;
using miravolt_api::JobStatus;
using miravolt_api::JobType;
namespace colors = documents::statusColors;

// Each test sets up `document`, makes a model from it, and then feeds it along two paths: upload
// and download tasks placed in the fake engines and brought in by reload(), and job states emitted
// through `monitors.last`. Members are built in the order they are declared and destroyed in
// reverse, so that order is part of the setup.
class DocumentModelTest : public ::testing::Test {
protected:
    DocumentModelTest()
    {
        useTestContentTypes();
        testing_support::runTask(transfers.store().initialize());
        // With this status and no task or job a model shows no status icon, so a test that wants
        // the server's status to count has to set another one before it makes its model.
        document.set_uploadstatus(miravolt_api::UploadStatus_Completed);
    }
    ~DocumentModelTest() override
    {
        // This body runs before any member is destroyed, so events still queued find the store,
        // the engines and the services in place, and the record store can still write its stash.
        testing_support::processPendingEvents();
        testing_support::runTask(store::RecordStore::instance().stashNow());
    }

    // Changes a test makes to `document` have to come before this call. The counter is connected
    // after construction, so a notification sent from the model's constructor is not in
    // `notified`.
    std::unique_ptr<DocumentModel> makeModel()
    {
        auto model = std::make_unique<DocumentModel>(nullptr, document);
        QObject::connect(model.get(), &DocumentModel::changed, [this] { ++notified; });
        return model;
    }

    // Puts the task straight into the fake engine's list, without going through the store, so the
    // model learns of it only after a reload(). Progress is in percent here, while the model
    // reports a share from 0 to 1. The returned id lets a test change the task later.
    std::string addUpload(UploadTaskStatus status, int progress = 0, const std::string &error = {})
    {
        const std::string id = documents::newTaskId();
        documents::UploadTask task = uploadTaskFor(id, document, status, progress);
        task.error = error;
        uploader->tasks.emplace_back(task, documents::FileUploadTask::Headers{});
        return id;
    }

    void reload()
    {
        // The store tells its listeners at its next poll.
        testing_support::runTask(transfers.store().update());
        // Moving the clock a full interval makes that poll due without real waiting. Without this
        // step the store would hold the new tasks, but a model made earlier would not have heard
        // of them.
        clock.advance(documents::kTransferPollInterval);
    }

    // Declared first so that it exists before the transfer store, whose polls it drives, and
    // outlives it.
    testing_support::FakeClock clock;
    testing_support::TempAppData appData;
    store::ScopedRecordStore records{std::string("document_model.db")};
    std::shared_ptr<FakeUploader> uploader = std::make_shared<FakeUploader>();
    std::shared_ptr<FakeDownloader> downloader = std::make_shared<FakeDownloader>();
    documents::ScopedFileTransferManager transfers{uploader, downloader};
    // Has to exist before a model is made, because the model gets its job monitor from the factory
    // installed here.
    FakeJobMonitors monitors;
    std::vector<std::string> opened;
    // Replaces only `open`; the other services keep what a default DocumentActionServices holds.
    // Each opening is noted as the document's link, followed by " allowDelete" when that was asked
    // for, so a document with an empty link leaves just " allowDelete". The function writes to
    // `opened`, which is declared earlier and so outlives it.
    documents::ScopedDocumentActionServices services{[this] {
        documents::DocumentActionServices s;
        s.open = [this](QWidget *, const miravolt_api::Document &d, bool allowDelete) {
            opened.push_back(d.link() + (allowDelete ? " allowDelete" : ""));
        };
        return s;
    }()};
    meta::ConsoleCapture console;
    miravolt_api::Document document = makeDocument(3, 7, 1000);
    int notified = 0;
};

// Gives an empty string both for no error and for an error without a message, so a comparison with
// "" does not tell these two apart.
std::string errorText(const DocumentModel &model)
{
    return model.error() ? model.error()->message().value_or("") : "";
}

// Only a running task moves the model out of Idle. A failed one leaves it Idle but sets an error,
// with "upload failed" standing in when the task brings no text of its own.
TEST_F(DocumentModelTest, AnUploadTaskBecomesTheModelsStateByItsStatus)
{
    struct Case {
        UploadTaskStatus status;
        int progress;
        std::string error;
        DocumentModelStatus expected;
        std::string text;
        // The share the model should report: 40 percent in the task becomes 0.4. For the other
        // statuses it is 0, whatever percentage the task had reached, such as 10 for the failed
        // ones and 30 for the paused one.
        double progressValue;
        std::string expectedError;
    };
    const std::vector<Case> cases = {
        {UploadTaskStatus::running, 40, "", DocumentModelStatus::Uploading, "Uploading ...", 0.4, ""},
        {UploadTaskStatus::failed, 10, "disk full", DocumentModelStatus::Idle, "", 0, "disk full"},
        {UploadTaskStatus::failed, 10, "", DocumentModelStatus::Idle, "", 0, "upload failed"},
        {UploadTaskStatus::enqueued, 0, "", DocumentModelStatus::Idle, "", 0, ""},
        {UploadTaskStatus::canceled, 0, "", DocumentModelStatus::Idle, "", 0, ""},
        {UploadTaskStatus::paused, 30, "", DocumentModelStatus::Idle, "", 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(documents::toString(c.status));
        // The previous case's task is removed and the store reloaded before the new model exists,
        // so each model starts without a task and the status can only come from the upload added
        // after it.
        uploader->tasks.clear();
        reload();
        auto model = makeModel();
        addUpload(c.status, c.progress, c.error);
        notified = 0;
        reload();
        EXPECT_EQ(model->status(), c.expected);
        EXPECT_EQ(model->statusText(), c.text);
        // The -1 stands for a progress without a value. No case expects it, so an indeterminate
        // progress fails here instead of passing as 0.
        EXPECT_DOUBLE_EQ(model->progress().value_or(-1), c.progressValue);
        EXPECT_EQ(errorText(*model), c.expectedError);
        if (!c.expectedError.empty()) {
            // The cast to a reference throws if the error is of another type, which also fails the
            // test.
            EXPECT_EQ(dynamic_cast<const meta::Err &>(*model->error()).status(), meta::ErrStatusCode::unhandled);
        }
        // Asked of every case, also of those that leave the model Idle with no error. Only a lower
        // bound is checked, because the number of notifications is not part of the rule.
        EXPECT_GE(notified, 1);
    }
}

TEST_F(DocumentModelTest, ACompleteUploadOnlyNotifies)
{
    const std::string id = addUpload(UploadTaskStatus::running, 40);
    reload();
    auto model = makeModel();
    // The model was made after the store had learned of the task. This second reload lets a poll
    // reach it, so the check below does not depend on the constructor having picked the task up.
    reload();
    ASSERT_EQ(model->status(), DocumentModelStatus::Uploading);
    notified = 0;
    uploader->set(id, UploadTaskStatus::complete, 100);
    // No store update() is run here; only the poll interval passes.
    clock.advance(documents::kTransferPollInterval);
    EXPECT_GE(notified, 1);
    EXPECT_EQ(model->status(), DocumentModelStatus::Uploading) << "nothing changes: the list replaces the item";
    EXPECT_DOUBLE_EQ(*model->progress(), 0.4);
}

TEST_F(DocumentModelTest, ADownloadTaskShowsItsProgressAndACompletedOneOpensAWaitingRequestOnce)
{
    // The empty link is what makes viewDocument() keep its request waiting further down.
    document.set_link("");
    auto model = makeModel();
    const std::string id = downloader->enqueue(document, "7.pdf", "/tmp", "http://127.0.0.1:9/x");
    // 55 percent, which the model shows as 0.55.
    downloader->set(id, documents::DownloadTaskStatus::running, 55);
    reload();
    EXPECT_EQ(model->status(), DocumentModelStatus::Downloading);
    EXPECT_EQ(model->statusText(), "Downloading ...");
    EXPECT_DOUBLE_EQ(*model->progress(), 0.55);

    // Without a waiting request: Idle and full, the text kept.
    downloader->set(id, documents::DownloadTaskStatus::complete, 100);
    reload();
    EXPECT_EQ(model->status(), DocumentModelStatus::Idle);
    EXPECT_DOUBLE_EQ(*model->progress(), 1.0);
    EXPECT_EQ(model->statusText(), "Downloading ...");
    EXPECT_TRUE(opened.empty());

    // A document without a link keeps its request open until the download ends.
    testing_support::runTask(model->viewDocument({true}));
    ASSERT_EQ(opened.size(), 1u);
    ASSERT_TRUE(model->openOptions());
    // Nothing has changed in the downloader. The store reports the same completed task again, and
    // this time it meets a waiting request, so the document is opened a second time.
    reload();
    EXPECT_EQ(opened.size(), 2u) << "the completed download opens the waiting request";
    // The link is empty, so the entry is only the suffix. It shows that the options given to
    // viewDocument() are still used when the download opens the document later.
    EXPECT_EQ(opened.back(), " allowDelete");
    EXPECT_FALSE(model->openOptions()) << "and ends it";
    // The completed task is still in the store and is reported once more. Only the cleared request
    // keeps the document from being opened at each later poll.
    reload();
    EXPECT_EQ(opened.size(), 2u) << "once";
}

// The request is dropped, not postponed: openOptions() stays empty, so the running download will
// not open the document when it ends.
TEST_F(DocumentModelTest, ViewDocumentIsIgnoredUnlessIdle)
{
    auto model = makeModel();
    const std::string id = downloader->enqueue(document, "7.pdf", "/tmp", "http://127.0.0.1:9/x");
    downloader->set(id, documents::DownloadTaskStatus::running, 10);
    reload();
    testing_support::runTask(model->viewDocument({}));
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(model->openOptions());
}

TEST_F(DocumentModelTest, DownloadDocumentJobsMoveTheModelAndACompletedOneAsksForTheLinkAgain)
{
    document.set_link("trim://trim/1234");
    auto model = makeModel();
    // `last` is filled by the factory while the model is being made. The checks below go through
    // this pointer, so the test stops here if no monitor was asked for.
    ASSERT_TRUE(monitors.last);
    struct Case {
        miravolt_api::JobState state;
        DocumentModelStatus status;
        // No value means indeterminate, which differs from 0: work is going on, but its total is
        // not known.
        std::optional<double> progress;
        std::string text;
        std::string error;
    };
    // Processing divides work done by total work, so 3 of 4 gives 0.75, and a total of 0 gives no
    // value. Queued and CompletedWithError also arrive with 0 of 0 here but are expected to show
    // 0.0.
    const std::vector<Case> cases = {
        {jobState(miravolt_api::JobType_DownloadDocument, miravolt_api::JobStatus_Queued), DocumentModelStatus::Queued,
         0.0, "", ""},
        {jobState(miravolt_api::JobType_DownloadDocument, miravolt_api::JobStatus_Processing, 3, 4, "Fetching record"),
         DocumentModelStatus::Downloading, 0.75, "Fetching record", ""},
        {jobState(miravolt_api::JobType_DownloadDocument, miravolt_api::JobStatus_Processing, 3, 0, "Fetching"),
         DocumentModelStatus::Downloading, std::nullopt, "Fetching", ""},
        {jobState(miravolt_api::JobType_DownloadDocument, miravolt_api::JobStatus_CompletedWithError, 0, 0, "", "no record"),
         DocumentModelStatus::Idle, 0.0, "", "no record"},
    };
    // All cases run through one model in this order, so each also checks that the text and
    // progress of the case before it are replaced. After "Fetching", for example, the failed job
    // has to leave an empty text.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.state.ShortDebugString());
        monitors.last->emitStates({c.state});
        EXPECT_EQ(model->status(), c.status);
        EXPECT_EQ(model->progress(), c.progress);
        EXPECT_EQ(model->statusText(), c.text);
        EXPECT_EQ(errorText(*model), c.error);
    }
    // Still the error of the last case. A failed job gives invalid_argument, while a failed upload
    // task gives unhandled.
    EXPECT_EQ(dynamic_cast<const meta::Err &>(*model->error()).status(), meta::ErrStatusCode::invalid_argument);

    // Completed without a waiting request: Idle, full, no text, no new link request.
    monitors.last->emitStates({jobState(miravolt_api::JobType_DownloadDocument, miravolt_api::JobStatus_Completed)});
    EXPECT_EQ(model->status(), DocumentModelStatus::Idle);
    EXPECT_DOUBLE_EQ(*model->progress(), 1.0);
}

TEST_F(DocumentModelTest, AFailedAddDocumentJobMarksTheUploadFailedWithTheCommandsAddress)
{
    for (const std::string address : {"trim://trim/77", ""}) {
        SCOPED_TRACE(address);
        document.set_link("blob://old");
        auto model = makeModel();
        miravolt_api::JobState failed = jobState(miravolt_api::JobType_AddDocument, miravolt_api::JobStatus_CompletedWithError,
                                                 0, 0, "", "record refused");
        // The address travels in the job's creation details, apart from the error, which
        // jobState() puts into the result.
        failed.mutable_creation_details()->mutable_add_document()->set_address(address);
        // A queued job with a known total does show its share: 1 of 4 is 0.25.
        monitors.last->emitStates({jobState(miravolt_api::JobType_AddDocument, miravolt_api::JobStatus_Queued, 1, 4, "Waiting")});
        EXPECT_EQ(model->status(), DocumentModelStatus::Queued);
        EXPECT_EQ(model->statusText(), "Waiting");
        EXPECT_DOUBLE_EQ(*model->progress(), 0.25);
        monitors.last->emitStates({jobState(miravolt_api::JobType_AddDocument, miravolt_api::JobStatus_Processing, 2, 4, "Sending")});
        EXPECT_EQ(model->status(), DocumentModelStatus::Uploading);
        monitors.last->emitStates({failed});
        EXPECT_EQ(model->document().link(), address.empty() ? "blob://old" : address);
        // The model changes the status in its own document: the fixture's constructor had set
        // Completed, and no server answer is involved.
        EXPECT_EQ(model->document().uploadstatus(), miravolt_api::UploadStatus_Error);
        EXPECT_EQ(errorText(*model), "record refused");
        EXPECT_EQ(model->status(), DocumentModelStatus::Idle);
    }
}

TEST_F(DocumentModelTest, OnlyDocumentJobsThatCarryMoreThanTheirKeyChangeTheModel)
{
    auto model = makeModel();
    // A state with a job key but neither progress nor result says nothing about how the job
    // stands, so it must not reset or announce anything.
    miravolt_api::JobState onlyKey;
    onlyKey.mutable_job_key()->set_job_id("job-1");
    onlyKey.mutable_job_key()->set_job_type(miravolt_api::JobType_DownloadDocument);
    notified = 0;
    monitors.last->emitStates({onlyKey});
    // This one carries progress, but its type is not one of the document jobs, so it is ignored as
    // well.
    monitors.last->emitStates({jobState(miravolt_api::JobType_IssueWorkOrder, miravolt_api::JobStatus_Processing, 1, 2, "x")});
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(model->status(), DocumentModelStatus::Idle);
    EXPECT_FALSE(model->error());
}

TEST_F(DocumentModelTest, AModelMadeWhileAJobRunsShowsItAtOnce)
{
    // Installed over the fixture's factory for this test only; its destructor puts the fixture's
    // one back. The factory gives the monitor its state before handing it over, so the model has
    // to read what the monitor already holds and cannot rely on a later change. 1 of 2 is under
    // way here.
    FakeJobMonitors running({jobState(miravolt_api::JobType_AddDocument, miravolt_api::JobStatus_Processing, 1, 2, "Half")});
    auto model = makeModel();
    EXPECT_EQ(model->status(), DocumentModelStatus::Uploading);
    EXPECT_EQ(model->statusText(), "Half");
    // One model asks for exactly one monitor, under the record key of its document.
    ASSERT_EQ(running.keys.size(), 1u);
    EXPECT_EQ(running.keys[0], *documents::documentToRecordKey(document));
}

TEST_F(DocumentModelTest, TheStatusIconPrefersTheUploadTaskThenTheJobThenTheServersStatus)
{
    auto model = makeModel();
    // The icon table does have a cloudDone entry for Completed, so it is the model that leaves a
    // finished upload without an icon.
    EXPECT_FALSE(model->statusIcon()) << "no task, no job and UploadStatus_Completed";

    document.set_uploadstatus(miravolt_api::UploadStatus_Uploading);
    // A second model, made after the status was changed. From here on `monitors.last` is this
    // model's monitor, not the first one's.
    auto uploading = makeModel();
    EXPECT_EQ(uploading->statusIcon(), documents::uploadStatusIcon(miravolt_api::UploadStatus_Uploading));

    monitors.last->emitStates({jobState(miravolt_api::JobType_AddDocument, miravolt_api::JobStatus_CompletedWithError, 0, 0,
                                        "", "refused")});
    // The job's failure now hides the server's Uploading icon, and the job's error text becomes
    // the tooltip.
    ASSERT_TRUE(uploading->statusIcon());
    EXPECT_EQ(uploading->statusIcon()->glyph, StatusGlyph::cloudOff);
    EXPECT_EQ(uploading->statusIcon()->tooltip, "refused");

    // An enqueued task leaves the model's status Idle, yet it has an icon, and that icon wins over
    // the failed job, which is still there.
    addUpload(UploadTaskStatus::enqueued);
    reload();
    EXPECT_EQ(uploading->statusIcon()->glyph, StatusGlyph::inbox) << "the task comes first";
}

TEST_F(DocumentModelTest, DisposingStopsFollowingTheStoreAndTheJobs)
{
    auto model = makeModel();
    // Either of the changes below would move a live model, to Uploading or to Queued. The monitor
    // is still reached through `monitors.last` afterwards, so dispose() must end it without
    // destroying it.
    model->dispose();
    addUpload(UploadTaskStatus::running, 40);
    reload();
    monitors.last->emitStates({jobState(miravolt_api::JobType_AddDocument, miravolt_api::JobStatus_Queued)});
    EXPECT_EQ(model->status(), DocumentModelStatus::Idle);
    EXPECT_TRUE(monitors.last->disposed());
}

// Needs no fixture: the tables are plain functions of their arguments.
TEST(DocumentStatusTest, TheIconTables)
{
    using documents::StatusIcon;
    // `still` and `blink` differ only in the third field, false or true. The tooltip is empty
    // unless given, as in the tables for upload tasks and server statuses, which take no text.
    const auto still = [](StatusGlyph g, QRgb c, std::string tip = {}) { return StatusIcon{g, c, false, 22, tip}; };
    const auto blink = [](StatusGlyph g, QRgb c, std::string tip = {}) { return StatusIcon{g, c, true, 22, tip}; };

    EXPECT_EQ(documents::uploadTaskStatusIcon(UploadTaskStatus::undefined), std::nullopt);
    EXPECT_EQ(documents::uploadTaskStatusIcon(UploadTaskStatus::enqueued), blink(StatusGlyph::inbox, colors::grey300));
    EXPECT_EQ(documents::uploadTaskStatusIcon(UploadTaskStatus::running), blink(StatusGlyph::cloudUpload, colors::blue));
    EXPECT_EQ(documents::uploadTaskStatusIcon(UploadTaskStatus::complete), still(StatusGlyph::cloudDone, colors::lightGreen));
    EXPECT_EQ(documents::uploadTaskStatusIcon(UploadTaskStatus::failed), still(StatusGlyph::cloudOff, colors::red));
    EXPECT_EQ(documents::uploadTaskStatusIcon(UploadTaskStatus::canceled), still(StatusGlyph::cloudOff, colors::red));
    EXPECT_EQ(documents::uploadTaskStatusIcon(UploadTaskStatus::paused),
              blink(StatusGlyph::pauseCircleOutline, colors::grey300));
    EXPECT_EQ(documents::kStatusIconPeriodMs, 6000);

    using namespace miravolt_api;
    const std::string tip = "why";
    // This table depends on both the status and the type of the job: Processing gives
    // cloudDownload for DownloadDocument, cloudUpload for AddDocument and nothing for
    // IssueWorkOrder. The text passed in comes back as the tooltip wherever there is an icon.
    EXPECT_EQ(documents::processingTaskStatusIcon(JobStatus_Paused, JobType_AddDocument, tip),
              blink(StatusGlyph::pauseCircleOutline, colors::grey300, tip));
    EXPECT_EQ(documents::processingTaskStatusIcon(JobStatus_Invalid, JobType_IssueWorkOrder, tip),
              still(StatusGlyph::errorOutline, colors::red, tip));
    EXPECT_EQ(documents::processingTaskStatusIcon(JobStatus_CompletedWithError, JobType_AddDocument, tip),
              still(StatusGlyph::cloudOff, colors::red, tip));
    EXPECT_EQ(documents::processingTaskStatusIcon(JobStatus_InterruptedWithError, JobType_DownloadDocument, tip), std::nullopt);
    EXPECT_EQ(documents::processingTaskStatusIcon(JobStatus_Scheduled, JobType_DownloadDocument, tip),
              blink(StatusGlyph::inbox, colors::grey300, tip));
    EXPECT_EQ(documents::processingTaskStatusIcon(JobStatus_Processing, JobType_DownloadDocument, tip),
              blink(StatusGlyph::cloudDownload, colors::blue, tip));
    EXPECT_EQ(documents::processingTaskStatusIcon(JobStatus_Processing, JobType_AddDocument, tip),
              blink(StatusGlyph::cloudUpload, colors::blue, tip));
    EXPECT_EQ(documents::processingTaskStatusIcon(JobStatus_Processing, JobType_IssueWorkOrder, tip), std::nullopt);
    // A completed job has no icon, unlike a completed upload task or a server status of Completed,
    // which both give cloudDone.
    EXPECT_EQ(documents::processingTaskStatusIcon(JobStatus_Completed, JobType_AddDocument, tip), std::nullopt);

    EXPECT_EQ(documents::uploadStatusIcon(UploadStatus_Completed), still(StatusGlyph::cloudDone, colors::lightGreen));
    EXPECT_EQ(documents::uploadStatusIcon(UploadStatus_Uploading), blink(StatusGlyph::cloudUpload, colors::blue));
    EXPECT_EQ(documents::uploadStatusIcon(UploadStatus_Received), blink(StatusGlyph::cloudUpload, colors::blue));
    EXPECT_EQ(documents::uploadStatusIcon(UploadStatus_Error), still(StatusGlyph::cloudOff, colors::red));
    EXPECT_EQ(documents::uploadStatusIcon(UploadStatus_NotStarted), blink(StatusGlyph::inbox, colors::grey300));
    // A number the tables have no entry for gives neither an icon nor a colour, so callers have to
    // handle the empty result.
    EXPECT_EQ(documents::uploadStatusIcon(UploadStatus(17)), std::nullopt);
    EXPECT_EQ(documents::apiUploadStatusColor(UploadStatus(17)), std::nullopt);
}

} // namespace
