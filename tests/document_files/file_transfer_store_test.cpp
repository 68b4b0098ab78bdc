// The file transfer store over engines the test drives: its actions, the poll on the fake
// clock, the uploader's reports and the ends of uploads and downloads.
#include "transfer_test_support.h"

#include "documents/files/document_queues.h"
#include "documents/files/document_records.h"
#include "documents/files/file_transfer_store.h"

#include "meta/log/console.h"
#include "record/command_state.h"
#include "store/record_store.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "platform/documents_folder.h"
#include "support/temp_app_data.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace document_files_testing;
using documents::FileDownloadTask;
using documents::FileUploadTask;
using documents::UploadTaskStatus;

// The record-store actions the store dispatched.
class RecordActions final : public meta::StoreBase {
public:
    RecordActions()
    {
        // The handler copies each key it is sent and does nothing else, so a test can count the
        // clears and compare their keys. It sees only what is dispatched while this object lives,
        // so a test must create it before the upload ends.
        on(store::clearRecordState, [this](const meta::RecordKey &key) { cleared.push_back(key); });
    }
    std::vector<meta::RecordKey> cleared;
};

// A test puts tasks into the fake engines, lets the store read them by initialize(), update() or a
// tick of the fake clock, then changes them through the fakes and looks at the store's state, at
// what the fakes were told to remove and at notified.
class FileTransferStoreTest : public ::testing::Test {
protected:
    FileTransferStoreTest()
    {
        useTestContentTypes();
        // The connection has no receiver object that could end it, so it lasts as long as the
        // store. It counts every change from the start of the test, which is why tests set
        // notified back to 0 right before the step they measure.
        QObject::connect(&transfers.store(), &meta::StoreBase::changed, [this] { ++notified; });
    }

    // What the store dispatched reaches the record store of this test.
    ~FileTransferStoreTest() override
    {
        // The destructor body runs before the members go, so the record store is still there.
        // Queued events come first: what they dispatch has to arrive before stashNow() runs.
        testing_support::processPendingEvents();
        testing_support::runTask(store::RecordStore::instance().stashNow());
    }

    documents::FileTransferManager &store() { return transfers.store(); }

    void initialize() { testing_support::runTask(store().initialize()); }

    template <typename P, typename A>
    void dispatch(const meta::Action<P> &action, A &&argument)
    {
        // Runs the dispatch to its end before it returns, so a test can check the state on the
        // next line.
        testing_support::runTask(action.dispatch(std::forward<A>(argument)).wait());
    }

    std::string addDownload(const miravolt_api::Document &document, int value = 1)
    {
        // The file name is the DocumentID with .pdf, so document 11 downloads as 11.pdf.
        const std::string id = downloader->enqueue(document, std::to_string(document.documentid()) + ".pdf",
                                                   platform::applicationDocumentsFolder().toStdString(), "http://127.0.0.1:9/x?access_token=T");
        // The value is the raw download status: 1 enqueued, 2 running, 3 complete, 4 failed. Tests
        // call update() afterwards to bring the new task into the store.
        downloader->set(id, value, 0);
        return id;
    }

    std::string addUpload(const miravolt_api::Document &document, UploadTaskStatus status, int progress = 0)
    {
        const std::string id = documents::newTaskId();
        // The task goes straight into the fake's list with no report, so the store learns of it at
        // its next initialize() or update(), already in the given status.
        uploader->tasks.emplace_back(uploadTaskFor(id, document, status, progress), FileUploadTask::Headers{});
        return id;
    }

    // Members are built in this order and destroyed in reverse. The clock and the app data
    // therefore exist before the record store and the transfer store and outlast both, and the two
    // fakes must stand before transfers, which takes them as arguments.
    testing_support::FakeClock clock;
    testing_support::TempAppData appData;
    store::ScopedRecordStore records{std::string("transfers.db")};
    std::shared_ptr<FakeUploader> uploader = std::make_shared<FakeUploader>();
    std::shared_ptr<FakeDownloader> downloader = std::make_shared<FakeDownloader>();
    documents::ScopedFileTransferManager transfers{uploader, downloader};
    meta::ConsoleCapture console;
    int notified = 0;
};

TEST_F(FileTransferStoreTest, ActionsChangeOnlyWhatTheyFindAndNotifyAsTheyShould)
{
    initialize();
    notified = 0;
    dispatch(documents::monitorTransfer, documents::FileTransferTaskPtr());
    EXPECT_EQ(notified, 1) << "monitorTransfer without a task still notifies";

    // Asset 3 owns a and b, asset 4 owns the one between them, so a removal by owner has to skip
    // an entry in the middle of the list.
    const std::string a = addDownload(makeDocument(3, 11, 100));
    const std::string other = addDownload(makeDocument(4, 12, 200));
    const std::string b = addDownload(makeDocument(3, 13, 300));
    testing_support::runTask(store().update());
    ASSERT_EQ(store().state().tasksById.size(), 3u);

    notified = 0;
    // An unknown id must leave no trace: no notification, no lost entry and no call to the
    // downloader.
    dispatch(documents::removeTransferForTaskId, std::optional<std::string>("no-such-task"));
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(store().state().tasksById.size(), 3u);
    EXPECT_TRUE(downloader->removed.empty());

    // Two tasks go in one action, yet the count rises by one: the store notifies once per action
    // and not once per task.
    dispatch(documents::removeTransfersForObject, std::optional<miravolt_api::ObjectKey>(assetKey(3)));
    EXPECT_EQ(notified, 1);
    ASSERT_EQ(downloader->removed.size(), 2u);
    EXPECT_EQ(downloader->removed[0], std::make_pair(false, a)) << "in tasksById order";
    EXPECT_EQ(downloader->removed[1], std::make_pair(false, b));
    ASSERT_EQ(store().state().tasksById.size(), 1u);
    EXPECT_EQ(store().state().tasksById[0].first, other);
    // The entries are held twice, by id and by key, and a removal has to shrink both in step.
    EXPECT_EQ(store().state().tasksByKey.size(), 1u);

    // The create time 999 differs from the 200 the task was added with. Owner 4 and DocumentID 12
    // are enough to find it.
    dispatch(documents::removeTransferForDocument, std::optional<miravolt_api::Document>(makeDocument(4, 12, 999)));
    EXPECT_EQ(notified, 2);
    EXPECT_TRUE(store().state().tasksById.empty());
}

TEST_F(FileTransferStoreTest, ForDocumentFindsOnlyTheSameDocument)
{
    initialize();
    // Both documents have DocumentID 0 and create second 100, so the owner is all that can tell
    // them apart. The look-up below asks with nanos 7, which neither has, because nanos play no
    // part in the match.
    addDownload(makeDocument(3, 0, 100, 1));
    addDownload(makeDocument(4, 0, 100, 2));
    testing_support::runTask(store().update());
    const auto found = store().forDocument<FileDownloadTask>(makeDocument(4, 0, 100, 7));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->document().objectkey().int32value(), 4) << "the owner counts, not only the second";
    EXPECT_FALSE(store().forDocument<FileDownloadTask>(makeDocument(5, 0, 100)));
    // The download of this very document is in the store, but the type asked for is part of the
    // look-up, so an upload is not found.
    EXPECT_FALSE(store().forDocument<FileUploadTask>(makeDocument(4, 0, 100)));
}

TEST_F(FileTransferStoreTest, ThePollRunsEvery500MsWhileATransferWaitsOrRuns)
{
    initialize();
    // The timer starts with the store even when there is nothing to poll. Its first tick is the
    // one that finds this out.
    EXPECT_TRUE(store().pollTimerRunning());
    clock.advance(std::chrono::milliseconds(500));
    EXPECT_EQ(notified, 1) << "the first poll notifies once";
    EXPECT_FALSE(store().pollTimerRunning()) << "and stops the timer without a transfer";
    clock.advance(std::chrono::seconds(2));
    EXPECT_EQ(notified, 1);

    // Each row adds one active transfer and later ends it. An upload ends by leaving the
    // uploader's list, a download by reaching a final status, 3 or 4.
    struct Row {
        const char *name;
        std::function<void()> add;
        std::function<void()> end;
    };
    // The lambdas of the table hold this by reference: add writes the id and end reads it, so it
    // has to be declared before the table and outlive it.
    std::string id;
    const std::vector<Row> table{
        {"an enqueued upload", [&] { id = addUpload(makeDocument(3, 0, 10), UploadTaskStatus::enqueued); },
         [&] { uploader->tasks.clear(); }},
        {"a running upload", [&] { id = addUpload(makeDocument(3, 0, 11), UploadTaskStatus::running); },
         [&] { uploader->tasks.clear(); }},
        {"a queued download", [&] { id = addDownload(makeDocument(3, 21, 12), 1); }, [&] { downloader->set(id, 3, 100); }},
        {"a running download", [&] { id = addDownload(makeDocument(3, 22, 13), 2); }, [&] { downloader->set(id, 4, 0); }},
    };
    for (const Row &row : table) {
        SCOPED_TRACE(row.name);
        row.add();
        testing_support::runTask(store().update());
        EXPECT_TRUE(store().pollTimerRunning()) << "update restarts a stopped timer";
        notified = 0;
        // 1500 ms hold three ticks of 500 ms, hence the three notifications below, although
        // nothing about the transfer changes between them.
        clock.advance(std::chrono::milliseconds(1500));
        EXPECT_EQ(notified, 3) << "one notification a tick";
        EXPECT_TRUE(store().pollTimerRunning());
        row.end();
        // This gives two ticks: one can take in the end of the transfer and the next finds nothing
        // left to wait for.
        clock.advance(std::chrono::milliseconds(1000));
        EXPECT_FALSE(store().pollTimerRunning()) << "the timer stops once nothing waits or runs";
    }
}

TEST_F(FileTransferStoreTest, UploadReportsReloadOnANewStatusAndUpdateOnARepeatedOne)
{
    const miravolt_api::Document document = makeDocument(3, 0, 1'700'000'000);
    // The upload is added before initialize(), which has to pick up tasks that the uploader
    // already holds.
    const std::string id = addUpload(document, UploadTaskStatus::enqueued);
    initialize();
    ASSERT_TRUE(store().get<FileUploadTask>(id));

    notified = 0;
    // The store holds enqueued and the report says running. A status that differs from the stored
    // one makes the store read the tasks again.
    uploader->set(id, UploadTaskStatus::running, 0);
    EXPECT_EQ(store().get<FileUploadTask>(id)->status(), UploadTaskStatus::running) << "a new status reloads";
    EXPECT_EQ(notified, 0) << "no status handling on a reload";

    uploader->set(id, UploadTaskStatus::running, 0);
    EXPECT_EQ(notified, 0) << "the same status and progress update the entry quietly";
    // The status stays running while the progress goes from 0 to 30, so the entry is updated in
    // place and the change is announced.
    uploader->set(id, UploadTaskStatus::running, 30);
    EXPECT_EQ(store().get<FileUploadTask>(id)->progress(), 30);
    EXPECT_EQ(notified, 1) << "a new progress notifies";

    notified = 0;
    // This sends the report alone, without a task in the uploader's list, so there is nothing a
    // reload could find either.
    uploader->report("unknown", UploadTaskStatus::complete, 100);
    EXPECT_EQ(notified, 0) << "a report of an unknown id is ignored";
}

TEST_F(FileTransferStoreTest, ARepeatedCompleteClearsTheCommandAndAnnouncesTheDocument)
{
    RecordActions recorded;
    miravolt_api::Document document = makeDocument(3, 0, 1'700'000'000);
    // The status is set so that its absence from the announced copy means something.
    document.set_uploadstatus(miravolt_api::UploadStatus_Uploading);
    const std::string id = addUpload(document, UploadTaskStatus::running, 50);
    initialize();

    std::vector<miravolt_api::Document> announced;
    QObject early;
    documents::documentAddedQueue().listen(&early, [&](const miravolt_api::Document &d) { announced.push_back(d); });
    // Running to complete is a new status, so this report takes the reload path. The end of the
    // upload is handled when complete is reported again for an entry that is already complete.
    uploader->set(id, UploadTaskStatus::complete, 100);
    EXPECT_TRUE(store().get<FileUploadTask>(id)) << "the first complete only reloads";
    EXPECT_TRUE(announced.empty());

    uploader->set(id, UploadTaskStatus::complete, 100);
    testing_support::processPendingEvents();
    EXPECT_FALSE(store().get<FileUploadTask>(id)) << "the task leaves the store";
    EXPECT_TRUE(uploader->tasks.empty()) << "and the uploader";
    ASSERT_FALSE(uploader->removed.empty());
    EXPECT_EQ(uploader->removed.front(), std::make_pair(false, id)) << "its copy is kept";
    ASSERT_EQ(recorded.cleared.size(), 1u);
    EXPECT_EQ(recorded.cleared[0], *documents::documentToRecordKey(document));
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_FALSE(announced[0].has_uploadstatus()) << "the announced copy has no upload status";
    EXPECT_EQ(announced[0].createtime().seconds(), 1'700'000'000);

    std::vector<miravolt_api::Document> late;
    QObject afterwards;
    // The queue hands a document to those who listen at that moment and keeps nothing for later
    // listeners, so a listener has to be in place before the upload ends.
    documents::documentAddedQueue().listen(&afterwards, [&](const miravolt_api::Document &d) { late.push_back(d); });
    testing_support::processPendingEvents();
    EXPECT_TRUE(late.empty()) << "a listener that comes later gets nothing";
}

TEST_F(FileTransferStoreTest, ARepeatedFailureMarksTheCommandFailedWhenThereIsOne)
{
    // An empty shown means that the command must be left as it was. Otherwise it is the message
    // that the command's error has to carry.
    struct Row {
        const char *name;
        std::string error;
        bool withState;
        bool withCreateTime;
        bool removedFirst;
        std::string shown;
    };
    const std::vector<Row> table{
        {"the task's error", "Disk full", true, true, false, "Disk full"},
        {"no error text", "", true, true, false, "upload failed"},
        {"no command state", "Disk full", false, true, false, ""},
        {"no command key", "Disk full", true, false, false, ""},
        {"no longer in the store", "Disk full", true, true, true, ""},
    };
    initialize();
    std::int64_t seconds = 1'700'000'000;
    for (const Row &row : table) {
        SCOPED_TRACE(row.name);
        uploader->tasks.clear();
        // Every row gets its own create second, starting at 1700000001, and so its own command
        // key. A state left by one row cannot answer for the next.
        miravolt_api::Document document = makeDocument(3, 0, ++seconds);
        if (!row.withCreateTime)
            document.clear_createtime();
        // The key comes from a copy that keeps its create time. The row without a command key can
        // then still store a state and show that the failure did not reach it.
        const std::optional<meta::RecordKey> key = documents::documentToRecordKey(makeDocument(3, 0, seconds));
        if (row.withState)
            testing_support::runTask(store::setRecordState.dispatch(record::CommandRecordState::notLoaded(*key)).wait());
        const std::string id = documents::newTaskId();
        documents::UploadTask failed = uploadTaskFor(id, document, UploadTaskStatus::failed, 40);
        failed.error = row.error;
        uploader->tasks.emplace_back(failed, FileUploadTask::Headers{});
        // The task enters the store already failed at 40, so the report below repeats both values
        // and takes the path for a known status. Loading it does not mark the command: the last
        // row removes the task here and its state stays without a result.
        testing_support::runTask(store().update());
        if (row.removedFirst)
            dispatch(documents::removeTransferForTaskId, std::optional<std::string>(id));
        notified = 0;
        uploader->report(id, UploadTaskStatus::failed, 40);
        testing_support::processPendingEvents();
        EXPECT_EQ(notified, 0) << "the progress did not change";
        // The state is looked up after the queued events have run, so it shows what the failure
        // left behind.
        const meta::RecordStatePtr state = row.withState ? store::RecordStore::instance().get(*key) : nullptr;
        if (row.shown.empty()) {
            if (state) {
                EXPECT_FALSE(state->result()) << "nothing changes";
            }
            continue;
        }
        ASSERT_TRUE(state);
        EXPECT_FALSE(state->op()) << "the operation is over";
        ASSERT_TRUE(state->result() && state->result()->error());
        EXPECT_EQ(state->result()->error()->message(), row.shown);
    }
}

TEST_F(FileTransferStoreTest, AFailureOrCancellationFoundByAReloadEndsTheUpload)
{
    RecordActions recorded;
    const miravolt_api::Document failing = makeDocument(3, 0, 1'700'000'100);
    const meta::RecordKey key = *documents::documentToRecordKey(failing);
    // The failing upload gets a command state, since an error can only be marked on a command that
    // has one. The upload to be cancelled gets none.
    testing_support::runTask(store::setRecordState.dispatch(record::CommandRecordState::notLoaded(key)).wait());
    const std::string failed = addUpload(failing, UploadTaskStatus::running, 20);
    const std::string cancelled = addUpload(makeDocument(3, 0, 1'700'000'200), UploadTaskStatus::running, 20);
    initialize();

    // One report is enough here. Running to failed is a new status and causes a reload, and the
    // reload itself ends the upload, whereas a complete upload waits for the second report.
    uploader->set(failed, UploadTaskStatus::failed, 20, "Server refused");
    testing_support::processPendingEvents();
    const meta::RecordStatePtr state = store::RecordStore::instance().get(key);
    ASSERT_TRUE(state && state->result() && state->result()->error());
    EXPECT_EQ(state->result()->error()->message(), "Server refused");

    uploader->set(cancelled, UploadTaskStatus::canceled, 0);
    testing_support::processPendingEvents();
    EXPECT_FALSE(store().get<FileUploadTask>(cancelled));
    ASSERT_FALSE(uploader->removed.empty());
    EXPECT_EQ(uploader->removed.back(), std::make_pair(true, cancelled)) << "a cancelled upload goes with its copy";
    // Two uploads ended but one command was cleared. The failed upload keeps its command so that
    // the error can be shown.
    ASSERT_EQ(recorded.cleared.size(), 1u);
}

TEST_F(FileTransferStoreTest, TheStoreEndsDownloadsAndKeepsTheirFinalEntries)
{
    initialize();
    const std::string done = addDownload(makeDocument(3, 31, 1'700'000'000), 2);
    const std::string lost = addDownload(makeDocument(3, 32, 1'700'000'500), 2);
    testing_support::runTask(store().update());
    // Drops what was logged while the tasks were added, so the lines looked for below come from
    // the poll.
    console.clear();
    downloader->set(done, 2, 60);
    clock.advance(std::chrono::milliseconds(500));
    EXPECT_TRUE(console.contains("Updating file transfer task: ID: 31 createTime: 1700000000 progress: 60"));

    // Both downloads reach a final status before the same tick, so a single poll has to end them
    // both, each with its own choice about the file.
    downloader->set(done, 3, 100);
    downloader->set(lost, 4, 10);
    clock.advance(std::chrono::milliseconds(500));
    ASSERT_EQ(downloader->removed.size(), 2u);
    EXPECT_EQ(downloader->removed[0], std::make_pair(false, done)) << "a complete download keeps its file";
    EXPECT_EQ(downloader->removed[1], std::make_pair(true, lost)) << "a failed one goes with it";
    EXPECT_TRUE(console.contains("Updating file transfer task: ID: 32 createTime: 1700000500 progress: 10"));
    EXPECT_EQ(store().get<FileDownloadTask>(done)->status().value, 3) << "the entry keeps its final status";
    EXPECT_EQ(store().get<FileDownloadTask>(lost)->status().value, 4);
    // Entries with a final status stay in the store but do not count as waiting or running, so the
    // next tick can stop the timer.
    clock.advance(std::chrono::milliseconds(500));
    EXPECT_FALSE(store().pollTimerRunning());
}

} // namespace
