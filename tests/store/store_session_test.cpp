// What the store keeps for the signed-in session: the saved session in the preference files,
// and the documents added offline, credited to the signed-in user.
#include "session_store_fixture.h"

#include "store/preferences.h"
#include "store/record_store.h"
#include "store/sql_record_repository.h"

#include "record/command_state.h"
#include "record/state_readers.h"

#include "support/run_task.h"
#include "support/temp_app_data.h"

#include "api/session/session_document.h"
#include "meta/keys/object_key.h"

#include "miravolt_software/api_v4/documents.pb.h"
#include "miravolt_software/api_v4/enums.pb.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <QDir>
#include <QFile>

#include <optional>

using namespace sign_in_testing;
using testing_support::processPendingEvents;
using testing_support::runTask;

namespace {

// Gives each test its own application data folder and puts the process-wide state readers back
// afterwards, so that a test which installs the record readers does not leave them to the tests
// that follow in the same process.
class StoreSessionTest : public SessionStoreTest {
protected:
    void TearDown() override
    {
        store::setStateReaders(previousReaders);
        SessionStoreTest::TearDown();
    }

    testing_support::TempAppData appData;
    // The initializer does the swap: it installs empty readers and keeps the ones that were set.
    // Each test therefore starts without readers, and the tests that read the stash install them
    // first.
    store::StateReaders previousReaders = store::setStateReaders({});
};

TEST_F(StoreSessionTest, ASessionSavedThroughTheSessionStoreComesBackFromNewPreferenceFiles)
{
    const QByteArray key = "test-dummy-secure-preferences-k1";
    scoped.reset(); // the fixture's store keeps its session in memory
    // Declared outside the block because it is compared with the restored model after the first
    // files are gone.
    nlohmann::ordered_json written;
    {
        // The block ends the life of these files and of the session store over them, so what is
        // read back further down must come from the disk. `first` is declared after `files`
        // because it refers to the secure one and has to be destroyed before it.
        store::PreferenceFiles files = store::makePreferenceFiles(key);
        api::ScopedSessionStore first(*files.secure);
        setModel(connectedModel());
        runTask(api::sessionStore().save());
        written = sessionModelToJson(api::sessionStore().model());
        // Makes sure there is a session to lose: two empty models would also compare equal at the
        // end.
        EXPECT_EQ(written["apiSession"]["accessToken"], "T");
    }
    QFile file(QDir(appData.path()).filePath("todo_preferences.db"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The raw bytes are searched for a property name of the session's JSON, which would stand
    // there in plain text if the file were not encrypted.
    const QByteArray stored = file.readAll();
    EXPECT_FALSE(stored.contains("apiSession")) << "the saved session is encrypted";

    store::PreferenceFiles again = store::makePreferenceFiles(key);
    api::ScopedSessionStore second(*again.secure);
    // Set before the restore, so that the connected status has to come from the saved session.
    network = false;
    restoreSession.dispatch();
    processPendingEvents();
    EXPECT_EQ(sessionModelToJson(api::sessionStore().model()), written);
    EXPECT_EQ(api::sessionStore().model().status(), SessionStatus::connected);
}

miravolt_api::ObjectKey documentOwner(int id)
{
    return meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = id});
}

google::protobuf::Timestamp at(int minute)
{
    google::protobuf::Timestamp stamp;
    // Minute 5 gives 09:05 UTC of a fixed day. The minute has to lie between 0 and 59, as QTime is
    // invalid beyond that.
    stamp.set_seconds(QDateTime(QDate(2024, 3, 1), QTime(9, minute), Qt::UTC).toSecsSinceEpoch());
    return stamp;
}

// The stashed add command of a document of `object` made at `minute`.
meta::RecordStatePtr addedDocument(const miravolt_api::ObjectKey &object, int minute, const std::string &description)
{
    auto command = std::make_shared<miravolt_api::AddDocumentCommand>();
    *command->mutable_objectkey() = object;
    command->set_documentdescription(description);
    command->set_contenttype("image/png");
    *command->mutable_createtime() = at(minute);
    // The creation time goes into the key as well as into the command, so two documents of one
    // object made at different minutes have different keys and are separate stash entries.
    const meta::RecordKey key(meta::RecordType::Command, object,
                              meta::objectKeyFor(miravolt_api::ObjectType_Document, {.createTime = at(minute)}),
                              std::nullopt, "add_document");
    return std::make_shared<const record::CommandRecordState>(2, key, meta::StashItemStatus::SavedModifiedForLater,
                                                              record::CommandRecordFormState(key, command));
}

// Notes every state dispatched to the record store.
class StateRecorder final : public meta::StoreBase {
public:
    StateRecorder()
    {
        // Listens from construction on, so a state dispatched earlier is not in the list.
        on(store::setRecordState, [this](const meta::RecordStatePtr &state) { states.push_back(state); });
    }
    std::vector<meta::RecordStatePtr> states;
};

TEST_F(StoreSessionTest, DocumentsAddedOfflineAreListedRemovedAndChangedThroughTheStash)
{
    // The fixture left the readers empty; the stashed commands cannot be read back as states
    // without these.
    record::installRecordStateReaders();
    store::SqlRecordRepository repository("records.db");
    runTask(repository.init());
    EXPECT_EQ(runTask(repository.getStashDocumentList(documentOwner(30))), std::nullopt) << "none, not an empty result";

    runTask(repository.checkin(addedDocument(documentOwner(30), 1, "Front")));
    runTask(repository.checkin(addedDocument(documentOwner(30), 2, "Back")));
    // Belongs to another asset, so that a listing which ignored the owner would give three
    // documents and not two.
    runTask(repository.checkin(addedDocument(documentOwner(31), 3, "Other")));

    // Without a services profile both parts of the name are empty.
    auto listed = runTask(repository.getStashDocumentList(documentOwner(30)));
    ASSERT_TRUE(listed.has_value());
    ASSERT_EQ(listed->documents_size(), 2);
    // With both names empty, only the space that joins them is left.
    EXPECT_EQ(listed->documents(0).createdby(), " ");

    // The documents were checked in before this, yet the next listing credits them to the
    // signed-in user: the name is worked out when listing and not kept from the check-in.
    setModel(connectedModel()); // signed in as Ann Lee
    listed = runTask(repository.getStashDocumentList(documentOwner(30)));
    ASSERT_EQ(listed->documents_size(), 2);
    for (int i = 0; i < 2; ++i) {
        const miravolt_api::Document &document = listed->documents(i);
        EXPECT_EQ(document.createdby(), "Ann Lee");
        EXPECT_EQ(document.objectkey().int32value(), 30);
        EXPECT_EQ(document.contenttype(), "image/png");
        // The listing keeps the order of creation: index 0 is the document of minute 1, index 1
        // that of minute 2.
        EXPECT_EQ(document.createtime().seconds(), at(i + 1).seconds());
        // A search backwards from position 0 can match only at the start, so this checks that the
        // decimal digits of the id begin with 1000.
        EXPECT_EQ(std::to_string(document.documentid()).rfind("1000", 0), 0u) << document.documentid();
    }
    EXPECT_EQ(listed->documents(0).documentdescription(), "Front");

    EXPECT_TRUE(runTask(repository.removeStashDocument(listed->documents(1))));
    // The same document again: nothing is left to remove, which is reported as false and not as an
    // error.
    EXPECT_FALSE(runTask(repository.removeStashDocument(listed->documents(1))));
    EXPECT_EQ(runTask(repository.getStashDocumentList(documentOwner(30)))->documents_size(), 1);

    // Works on the same database as `repository`, so the change made through the store can be read
    // back through the repository.
    store::ScopedRecordStore records("records.db");
    StateRecorder recorder;
    miravolt_api::Document changed = listed->documents(0);
    changed.set_documentdescription("Front view");
    EXPECT_EQ(runTask(records.store().updateStashDocumentDescription(changed)), std::optional<bool>(true));
    ASSERT_EQ(recorder.states.size(), 1u);
    const meta::RecordStatePtr sent = recorder.states.front();
    EXPECT_EQ(sent->i(), 1);
    EXPECT_EQ(sent->status(), meta::StashItemStatus::SavedModifiedForLater);
    EXPECT_FALSE(sent->op() || sent->result() || sent->lastEdit());
    EXPECT_EQ(runTask(repository.getStashDocumentList(documentOwner(30)))->documents(0).documentdescription(), "Front view");
    // The two answers differ on purpose: the record store reports its active copy, the repository
    // the stashed row, which must still be there after the update.
    EXPECT_EQ(runTask(records.store().getStatus(sent->recordKey())), meta::StashItemStatus::NotStashed)
        << "the active copy";
    EXPECT_EQ(runTask(repository.getStatus(sent->recordKey())), meta::StashItemStatus::SavedModifiedForLater);

    // `listed` still holds the document removed above. Updating it gives no value, where a
    // successful update gives true.
    EXPECT_EQ(runTask(repository.updateStashDocumentDescription(listed->documents(1))), std::nullopt)
        << "a removed document";
}

// A sign-in deletes the local data of the session it ends while the page it opens reads the
// stash (the page of a new request, the stash page): the reads wait for the deletion and
// find the stash empty.
TEST_F(StoreSessionTest, ThePagesReadsDuringASessionsDeletionOfItsLocalDataFindItEmpty)
{
    record::installRecordStateReaders();
    store::ScopedRecordStore records("records.db");
    runTask(records.store().repository().checkin(addedDocument(documentOwner(30), 1, "Front")));
    // Shows that the stash holds an entry beforehand; otherwise the empty results below would
    // prove nothing.
    ASSERT_EQ(runTask(records.store().index(true)).size(), 1u);

    // The three tasks are started without waiting for each other, the deletion first. Running the
    // deletion to its end here would leave no overlap for the reads to wait through.
    auto deleted = testing_support::startTask(records.store().repository().destroy());
    auto listed = testing_support::startTask(records.store().index(true));
    auto documents = testing_support::startTask(records.store().getStashDocumentList(documentOwner(30)));
    testing_support::waitFor([&] { return deleted.isDone() && listed.isDone() && documents.isDone(); });
    EXPECT_FALSE(deleted.failed() || listed.failed() || documents.failed());
    EXPECT_TRUE(listed.value().empty());
    EXPECT_EQ(documents.value(), std::nullopt);
}
} // namespace
