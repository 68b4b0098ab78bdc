/*
 * Runs the sync manager over a real record store in a temporary folder, with a fake clock and with
 * sync targets that note what they are given and answer from prepared results. A test stashes
 * entries while `offline` is true, turns it off, starts a run with autoSubmitStashItems and lets
 * finishRun move the clock through the pauses between entries. It then compares what was sent with
 * what is left in the stash, since the outcome of an entry shows in its row: cleared, kept, or
 * kept with an error. The targets, state readers and error senders are process-wide, so the
 * fixture swaps them in before each test and back after it.
 */
#include "store/record_store.h"
#include "store/sync_manager.h"

#include "record/command_state.h"
#include "record/object_state.h"
#include "record/state_readers.h"

#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/temp_app_data.h"

#include "api/session/session_dependencies.h"
#include "meta/keys/object_key.h"
#include "meta/log/console.h"
#include "meta/records/record_error_sender.h"
#include "meta/results/err.h"
#include "meta/settings/unknown_error_notification.h"
#include "meta/values/string_value.h"

#include <gtest/gtest.h>

#include <set>

using namespace store;
using meta::RecordStatePtr;
using meta::StashItemStatus;
using testing_support::runTask;
using namespace std::chrono_literals;

namespace {

meta::RecordKey syncObjectKey(int id)
{
    return meta::RecordKey(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = id}));
}

// The type parameter is part of the key and tells commands on one asset apart. It also matters to
// the sync, which passes over "offline_data_download" but runs "delete_object".
meta::RecordKey syncCommandKey(int id, std::string typeParameter)
{
    return meta::RecordKey(meta::RecordType::Command, meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = id}),
                           std::nullopt, std::nullopt, std::move(typeParameter));
}

// Builds the record with the value "Pump" and then updates it to "New", so that the state carries
// a pending edit and not just a loaded value.
RecordStatePtr edited(const meta::RecordKey &key)
{
    const meta::Record record = meta::Record(key,
                                             std::make_shared<const meta::RecordValue>(
                                                 meta::RecordFieldMap{{"AssetDescription",
                                                                       std::make_shared<const meta::StringValue>("Pump")}},
                                                 ""),
                                             meta::Revision())
                                    .updated({{"AssetDescription",
                                               meta::makeUpdate(std::make_shared<const meta::StringValue>("New"))}});
    return std::make_shared<const record::ObjectRecordState>(
        meta::RecordStateFields{.i = 2, .status = StashItemStatus::SavedModifiedForLater}, record);
}

RecordStatePtr command(const meta::RecordKey &key)
{
    return std::make_shared<const record::CommandRecordState>(2, key, StashItemStatus::SavedModifiedForLater,
                                                              record::CommandRecordFormState::fresh(key));
}

// The editor and last edit matter when `accepted` is false: the store then keeps them as the
// conflicting revision of the record.
miravolt_api::ChangeSetResult answer(bool accepted)
{
    miravolt_api::ChangeSetResult result;
    result.set_accepted(accepted);
    result.set_editor("eve");
    result.mutable_lastedit()->set_seconds(1700000000);
    return result;
}

// Replaces the process-wide hooks for the length of a test. What SetUp replaces is kept in the
// `previous` members for TearDown, except the session dependencies, which are reset to empty ones.
class SyncManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Emptied first only to get hold of the readers that were set; the next call then installs
        // the real ones.
        previousReaders = setStateReaders({});
        record::installRecordStateReaders();
        // Looks at the member on every call, so a test can go online or offline between two
        // check-ins, or even in the middle of a run.
        api::SessionDependencies::install({.offlineModeActive = [this] { return offline; }});
        previousPoster = meta::setNotificationPoster(
            [this](const meta::UnknownErrorNotification &notification) { notifications.push_back(notification.error); });
        previousErrors = meta::setRecordErrorSender(
            [this](const meta::RecordKey &key, const meta::FailurePtr &) { recordErrors.push_back(key); });
        // The three functions are, in order, the submission of an object edit, the run of a
        // command, and the question whether the server already holds an edit.
        previousTargets = setSyncTargets(SyncTargets{
            [this](miravolt_api::ObjectKey key, meta::Record) -> QCoro::Task<meta::Result<miravolt_api::ChangeSetResult>> {
                // Noted before the throw and before the answer is looked up, so an entry whose
                // sending fails still appears in `sent`.
                sent.emplace_back("object " + std::to_string(key.int32value()), clock.now());
                if (throwFor == key.int32value())
                    throw std::runtime_error("broken");
                // Throws for an id without a prepared answer, which would end the run. A test has
                // to add an answer for each object it expects to be sent, unless `throwFor` names
                // it.
                auto next = objectAnswers.at(key.int32value());
                co_return next;
            },
            [this](QObject *context, meta::RecordKey key) -> QCoro::Task<bool> {
                // Runs that reach a command through this target must be started with `runContext`;
                // a test with another caller brings its own target.
                EXPECT_EQ(context, &runContext);
                sent.emplace_back("command " + std::to_string(key.objectKey().int32value()), clock.now());
                co_return true;
            },
            [this](miravolt_api::ObjectKey key, meta::Record) -> QCoro::Task<bool> {
                asked.push_back(key.int32value());
                co_return appliedOnServer.contains(key.int32value());
            }});
    }
    void TearDown() override
    {
        setStateReaders(previousReaders);
        setSyncTargets(previousTargets);
        meta::setNotificationPoster(previousPoster);
        meta::setRecordErrorSender(previousErrors);
        api::SessionDependencies::install({});
    }

    // Stores the entry under the present value of `offline`, which decides whether a later run
    // sends it. The minute added afterwards gives entries distinct times, so that oldest first is
    // a definite order.
    void stash(const RecordStatePtr &state)
    {
        runTask(scoped.store().repository().checkin(state));
        clock.advance(1min);
    }
    // Lets the run go on until it has sent `count` entries, the clock moving 500 ms at a time.
    void runUntilSent(std::size_t count)
    {
        for (int step = 0; step < 40 && sent.size() < count; ++step) {
            testing_support::waitFor([&] { return sent.size() >= count || !SyncManager::running() || clock.pendingTimers() > 0; });
            if (sent.size() < count && clock.pendingTimers() > 0)
                clock.advance(500ms);
        }
    }
    void finishRun()
    {
        // Each step waits until the run has ended or sits in a pause, and only then moves the
        // clock. The limit of 40 steps, at most 20 seconds of fake time, keeps a run that does not
        // end from hanging the test.
        for (int step = 0; step < 40 && SyncManager::running(); ++step) {
            testing_support::waitFor([&] { return !SyncManager::running() || clock.pendingTimers() > 0; });
            if (clock.pendingTimers() > 0)
                clock.advance(500ms);
        }
        testing_support::processPendingEvents();
    }

    // The order of these members matters: the folder exists before the store opens its database
    // and goes only after the store is closed, as members are destroyed in reverse order.
    testing_support::TempAppData appData;
    testing_support::FakeClock clock{QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC)};
    ScopedRecordStore scoped{"records.db"};
    // Starts as true so that entries count as made offline, which is what a run looks for. Tests
    // set it to false before a run that should send.
    bool offline = true;
    // The id whose submission throws; 0 stands for none, as the numbered assets of these tests
    // start at 1.
    int throwFor = 0;
    QObject runContext;
    // Ids whose edit the server is taken to hold already. `asked` collects the ids a run inquired
    // about, in order.
    std::set<int> appliedOnServer;
    std::vector<int> asked;
    std::map<int, meta::Result<miravolt_api::ChangeSetResult>> objectAnswers;
    // Each entry has its label and the fake time of its sending, from which the pauses can be
    // measured.
    std::vector<std::pair<std::string, QDateTime>> sent;
    std::vector<meta::FailurePtr> notifications;
    std::vector<meta::RecordKey> recordErrors;
    StateReaders previousReaders;
    SyncTargets previousTargets;
    meta::NotificationPoster previousPoster;
    meta::RecordErrorSender previousErrors;
};

TEST_F(SyncManagerTest, SendsOfflineEntriesOldestFirstAndRecordsTheirOutcomes)
{
    // The three answers cover the three outcomes: asset 1 is accepted, asset 3 is turned down by a
    // successful call, and the call for asset 5 itself fails.
    objectAnswers.emplace(1, meta::Result<miravolt_api::ChangeSetResult>::success(answer(true)));
    objectAnswers.emplace(3, meta::Result<miravolt_api::ChangeSetResult>::success(answer(false)));
    objectAnswers.emplace(5, meta::Result<miravolt_api::ChangeSetResult>(
                                 std::make_shared<const meta::Err>(meta::ErrStatusCode::failed_precondition, "refused")));
    stash(edited(syncObjectKey(1)));                              // 10:00
    stash(command(syncCommandKey(2, "offline_data_download")));   // 10:01
    stash(edited(syncObjectKey(3)));                              // 10:02
    stash(command(syncCommandKey(4, "delete_object")));           // 10:03
    stash(edited(syncObjectKey(5)));                              // 10:04
    offline = false;
    stash(edited(syncObjectKey(6)));                              // made online: stays
    meta::ConsoleCapture console;

    SyncManager::autoSubmitStashItems(&runContext);
    // Entries 3 and 5 are still stashed when the second run takes its list, so this also checks
    // that an entry with a recorded outcome does not go out again.
    SyncManager::autoSubmitStashItems(&runContext); // one more run follows, over the list of that moment
    finishRun();

    std::vector<std::string> order;
    for (const auto &[what, at] : sent)
        order.push_back(what);
    EXPECT_EQ(order, (std::vector<std::string>{"object 1", "object 3", "command 4", "object 5"}))
        << "no entry twice; the download command and the online entry are not sent";
    // Between objects 1 and 3 lies the download command of 10:01. Two pauses of 500 ms make the
    // 1000 ms, although only two entries were sent.
    EXPECT_GE(sent[1].second.toMSecsSinceEpoch() - sent[0].second.toMSecsSinceEpoch(), 1000)
        << "the pause after the skipped command applies too";
    // Command 4 directly follows object 3, so a single pause of 500 ms is enough.
    EXPECT_GE(sent[2].second.toMSecsSinceEpoch() - sent[1].second.toMSecsSinceEpoch(), 500);
    EXPECT_TRUE(console.contains("commandResult :: true"));

    RecordStore &store = scoped.store();
    EXPECT_EQ(runTask(store.getStatus(syncObjectKey(1))), std::nullopt) << "accepted: cleared";
    EXPECT_EQ(runTask(store.repository().getStatus(syncObjectKey(3))), StashItemStatus::SavedModifiedForLater)
        << "not accepted: the edit stays";
    // The conflict is looked up in the store's active state, whereas the check before it reads the
    // stashed row.
    const auto conflicting = record::ObjectRecordState::cast(store.get(syncObjectKey(3)));
    ASSERT_TRUE(conflicting && conflicting->conflictingRevision());
    EXPECT_EQ(conflicting->conflictingRevision()->editor(), "eve");
    EXPECT_EQ(runTask(store.getStatus(syncCommandKey(4, "delete_object"))), std::nullopt);
    const meta::FailurePtr refused = runTask(store.getError(syncObjectKey(5)));
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->message(), "refused");
    // Reads the row back through the object reader, which shows that the failure was written to
    // the stash and is not just held in memory.
    const RecordStatePtr rejected = runTask(store.repository().checkout(syncObjectKey(5), stateReaders().object));
    ASSERT_TRUE(rejected && rejected->result());
    EXPECT_EQ(rejected->result()->error()->message(), "refused") << "the stash keeps the error";
    EXPECT_TRUE(recordErrors.empty()) << "offline entries post no record error";
    EXPECT_EQ(runTask(store.getStatus(syncObjectKey(6))), StashItemStatus::SavedModifiedForLater);
    EXPECT_TRUE(notifications.empty());
    EXPECT_TRUE(asked.empty()) << "entries never sent before are not looked up";
}

TEST_F(SyncManagerTest, AnExceptionEndsTheRunAndAnUnreadableEntryStays)
{
    objectAnswers.emplace(2, meta::Result<miravolt_api::ChangeSetResult>::success(answer(true)));
    stash(edited(syncObjectKey(1)));
    stash(edited(syncObjectKey(2)));
    stash(edited(syncObjectKey(3)));
    offline = false;
    // Entry 1 no longer reads as an object state.
    const StateReaders installed = stateReaders();
    // The wrapper holds its own copy of the installed readers, because this call replaces them.
    // The other two readers are passed on unchanged.
    setStateReaders({[installed](const nlohmann::ordered_json &json) -> RecordStatePtr {
                         // Finds asset 1 by the text "2":1 in the compact JSON of its key. The
                         // text would also match ids that merely begin with 1, such as 10, so the
                         // ids in this test stay at 1 to 3.
                         if (json["record"]["recordKey"]["objectKey"].dump().find("\"2\":1") != std::string::npos)
                             throw std::invalid_argument("unreadable");
                         return installed.object(json);
                     },
                     installed.command, installed.setConflictingRevision});
    // Asset 3 needs no prepared answer, because the throw comes before the lookup.
    throwFor = 3;
    SyncManager::autoSubmitStashItems();
    finishRun();
    std::vector<std::string> order;
    for (const auto &[what, at] : sent)
        order.push_back(what);
    // The run passes over unreadable entry 1 and goes on to 2; the exception at 3 is what ends it.
    EXPECT_EQ(order, (std::vector<std::string>{"object 2", "object 3"}));
    EXPECT_EQ(runTask(scoped.store().getStatus(syncObjectKey(1))), StashItemStatus::SavedModifiedForLater)
        << "neither sent nor cleared";
    // The single notification is that of the exception; the unreadable entry raises none.
    ASSERT_EQ(notifications.size(), 1u);
    EXPECT_EQ(notifications[0]->message(), "broken");
}

// The stash row is marked before its change set goes out; a marked row found by a later run
// (the program ended between the sending and the recording of its outcome) is sent again only
// when the server lacks its changes, and a marked creation is kept for the user.
TEST_F(SyncManagerTest, AnInterruptedSendingIsNotRepeatedOnceTheServerHoldsTheEdit)
{
    objectAnswers.emplace(2, meta::Result<miravolt_api::ChangeSetResult>::success(answer(true)));
    objectAnswers.emplace(4, meta::Result<miravolt_api::ChangeSetResult>::success(answer(true)));
    google::protobuf::Timestamp created;
    created.set_seconds(1714550000);
    // Identified by its creation time and not by a number, as an asset the user has just made.
    const meta::RecordKey newAsset(meta::RecordType::Object,
                                   meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.createTime = created}));
    stash(edited(syncObjectKey(1))); // landed before the program ended
    stash(edited(syncObjectKey(2))); // did not land
    stash(edited(newAsset));
    stash(edited(syncObjectKey(4))); // never sent
    RecordStore &store = scoped.store();
    // Leaves the three rows as a run would that ended after the marking and before recording an
    // outcome. Asset 4 stays unmarked for comparison.
    for (const meta::RecordKey &key : {syncObjectKey(1), syncObjectKey(2), newAsset})
        runTask(store.markSubmitting(key));
    appliedOnServer = {1};
    std::vector<bool> markedWhileSending;
    // Setting empty targets returns the fixture's own, which are changed below and set again. This
    // has to be finished before the run starts.
    SyncTargets targets = setSyncTargets({});
    const auto submit = targets.submitObject;
    targets.submitObject = [&, submit](miravolt_api::ObjectKey key,
                                       meta::Record record) -> QCoro::Task<meta::Result<miravolt_api::ChangeSetResult>> {
        // Reads the stash from within the submission, so the mark is found only if it was written
        // before the call went out.
        const std::vector<StashEntryInfo> entries = co_await scoped.store().index(true);
        for (const StashEntryInfo &entry : entries) {
            if (entry.recordKey.objectKey().int32value() == key.int32value())
                markedWhileSending.push_back(entry.opStatus == meta::StashItemOperationStatus::Submitting);
        }
        QCoro::Task<meta::Result<miravolt_api::ChangeSetResult>> sending = submit(key, record);
        co_return co_await std::move(sending);
    };
    setSyncTargets(targets);
    offline = false;

    SyncManager::autoSubmitStashItems();
    finishRun();

    std::vector<std::string> order;
    for (const auto &[what, at] : sent)
        order.push_back(what);
    // Asset 1 is missing because the server holds its edit, and the new asset because sending it
    // again might create it twice.
    EXPECT_EQ(order, (std::vector<std::string>{"object 2", "object 4"}));
    EXPECT_EQ(asked, (std::vector<int>{1, 2})) << "only marked existing objects are looked up";
    EXPECT_EQ(markedWhileSending, (std::vector<bool>{true, true})) << "the mark is written before the call";
    // Asset 1 is cleared as well, though this run did not send it: the server's confirmation
    // counts as its outcome.
    for (const int id : {1, 2, 4})
        EXPECT_EQ(runTask(store.getStatus(syncObjectKey(id))), std::nullopt) << id;
    const RecordStatePtr kept = runTask(store.repository().checkout(newAsset, stateReaders().object));
    ASSERT_TRUE(kept && kept->result() && kept->result()->isFailure());
    EXPECT_NE(kept->result()->error()->message().value_or("").find("may have been created on the server already"),
              std::string::npos);
    const std::vector<StashEntryInfo> left = runTask(store.index(true));
    // Only the new asset is left, so `left[0]` below is its entry.
    ASSERT_EQ(left.size(), 1u);
    EXPECT_FALSE(left[0].opStatus.has_value()) << "the mark goes with the next check-in";
    EXPECT_FALSE(left[0].isDataOffline.value_or(false)) << "stored online: later runs leave it to the user";
    EXPECT_TRUE(notifications.empty());
}

// A stashed command is marked before it is run again: one found marked was cut off after it
// went out and is kept for the user with a failure that says so, never run twice; a run that
// does not send its command takes the mark off, so that the next run sends it.
TEST_F(SyncManagerTest, AnInterruptedCommandIsKeptForTheUserAndAnUnsentOneStaysUnmarked)
{
    const meta::RecordKey interrupted = syncCommandKey(1, "tag_asset_as_inspected");
    const meta::RecordKey unsent = syncCommandKey(2, "tag_asset_as_inspected");
    stash(command(interrupted));
    stash(command(unsent));
    RecordStore &store = scoped.store();
    // Only the first command is marked, as if a run had been cut off while carrying it out.
    runTask(store.markSubmitting(interrupted));
    std::vector<bool> markedWhileRunning;
    SyncTargets targets = setSyncTargets({});
    // Replaces the fixture's command target, which answers true. The false given here means that
    // the command did not go out, so its entry has to stay and lose its mark.
    targets.runCommand = [&](QObject *, meta::RecordKey key) -> QCoro::Task<bool> {
        sent.emplace_back("command " + std::to_string(key.objectKey().int32value()), clock.now());
        for (const StashEntryInfo &entry : co_await scoped.store().index(true)) {
            if (entry.recordKey == key)
                markedWhileRunning.push_back(entry.opStatus == meta::StashItemOperationStatus::Submitting);
        }
        co_return false;
    };
    setSyncTargets(targets);
    offline = false;

    SyncManager::autoSubmitStashItems(&runContext);
    finishRun();

    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, "command 2") << "the interrupted command is not run again";
    EXPECT_EQ(markedWhileRunning, std::vector<bool>{true}) << "the mark is committed before the run";
    const RecordStatePtr kept = runTask(store.repository().checkout(interrupted, stateReaders().command));
    ASSERT_TRUE(kept && kept->result() && kept->result()->isFailure());
    EXPECT_NE(kept->result()->error()->message().value_or("").find("may have been carried out on the server"),
              std::string::npos);
    for (const StashEntryInfo &entry : runTask(store.index(true))) {
        EXPECT_FALSE(entry.opStatus.has_value()) << entry.recordKey.toString() << ": no mark is left";
        if (entry.recordKey == interrupted) {
            EXPECT_FALSE(entry.isDataOffline.value_or(false)) << "stored online: later runs leave it to the user";
        }
    }
    EXPECT_EQ(runTask(store.getStatus(unsent)), StashItemStatus::SavedModifiedForLater) << "kept for the next run";
}

// A request while a run goes on leaves the running run its own context to the end; the run
// that follows hands the newest caller's context to its commands.
TEST_F(SyncManagerTest, ARunKeepsTheContextItStartedWith)
{
    stash(command(syncCommandKey(1, "delete_object")));
    stash(command(syncCommandKey(2, "delete_object")));
    offline = false;
    QObject laterCaller;
    std::vector<std::pair<int, QObject *>> ran;
    // While set, the next command to run waits on this completion, which keeps the first run going
    // for as long as the test needs.
    std::optional<meta::Completion<>> hold;
    SyncTargets targets = setSyncTargets({});
    targets.runCommand = [&](QObject *context, meta::RecordKey key) -> QCoro::Task<bool> {
        ran.emplace_back(key.objectKey().int32value(), context);
        if (hold) {
            // Copied out before the reset, which destroys the value in `hold`. The copies share
            // one completion, so completing the test's `gate` lets this one go on. After the reset
            // later commands no longer wait.
            const meta::Completion<> gate = *hold;
            hold.reset();
            co_await gate;
        }
        // Leaves both commands in the stash, so that the second run finds the same two again.
        co_return false;
    };
    setSyncTargets(targets);
    meta::Completion<> gate;
    hold = gate;

    SyncManager::autoSubmitStashItems(&runContext);
    // The second request must arrive while the first run is busy, so the test waits until the
    // first command is held at the gate. The gate is opened only after that request.
    testing_support::waitFor([&] { return !ran.empty(); });
    SyncManager::autoSubmitStashItems(&laterCaller);
    gate.complete();
    finishRun();

    const std::vector<std::pair<int, QObject *>> expected{
        {1, &runContext}, {2, &runContext}, {1, &laterCaller}, {2, &laterCaller}};
    EXPECT_EQ(ran, expected) << "the first run ends with its own context; the next run has the newest";
}

// A run that finds offline mode active sends nothing and clears nothing: sent offline, an entry
// would be stashed again and, answered as a success, cleared. The next run online sends it.
TEST_F(SyncManagerTest, ARunWhileOfflineLeavesTheStashForTheNextRun)
{
    objectAnswers.emplace(1, meta::Result<miravolt_api::ChangeSetResult>::success(answer(true)));
    stash(edited(syncObjectKey(1)));
    stash(command(syncCommandKey(2, "delete_object")));
    meta::ConsoleCapture console;

    // `offline` still has its initial value of true, so this run has to end without touching
    // either entry.
    SyncManager::autoSubmitStashItems(&runContext);
    finishRun();
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(console.contains("sync: offline mode is active"));
    RecordStore &store = scoped.store();
    EXPECT_EQ(runTask(store.getStatus(syncObjectKey(1))), StashItemStatus::SavedModifiedForLater);
    EXPECT_EQ(runTask(store.getStatus(syncCommandKey(2, "delete_object"))), StashItemStatus::SavedModifiedForLater);

    // The network goes between the first entry and the second: the second waits.
    offline = false;
    SyncTargets targets = setSyncTargets({});
    const auto submit = targets.submitObject;
    targets.submitObject = [&, submit](miravolt_api::ObjectKey key,
                                       meta::Record record) -> QCoro::Task<meta::Result<miravolt_api::ChangeSetResult>> {
        QCoro::Task<meta::Result<miravolt_api::ChangeSetResult>> sending = submit(key, record);
        meta::Result<miravolt_api::ChangeSetResult> result = co_await std::move(sending);
        // Set after the answer has arrived and before the run takes its next entry, so the change
        // falls exactly between the two.
        offline = true;
        co_return result;
    };
    setSyncTargets(targets);
    SyncManager::autoSubmitStashItems(&runContext);
    finishRun();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, "object 1");
    EXPECT_EQ(runTask(store.getStatus(syncObjectKey(1))), std::nullopt) << "sent online: cleared";
    EXPECT_EQ(runTask(store.getStatus(syncCommandKey(2, "delete_object"))), StashItemStatus::SavedModifiedForLater);

    offline = false;
    SyncManager::autoSubmitStashItems(&runContext);
    finishRun();
    // `sent` keeps growing over the runs of the test: one entry from the run before and one from
    // this, which shows that object 1 was not sent again.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].first, "command 2");
}

} // namespace

// A command's form keeps its working copy as an object record under the command's key: the
// sync sends the command once and not that copy as an edit of the object, while a real edit
// of the same object is sent; clearing the command clears its copy.
TEST_F(SyncManagerTest, ACommandsFormCopyGoesUpWithItsCommandAndNotAsAnObjectEdit)
{
    // The form copy has the same object id and would be given this answer too, so if it went out
    // it would show up as a second "object 7" in the order.
    objectAnswers.emplace(7, meta::Result<miravolt_api::ChangeSetResult>::success(answer(true)));
    const meta::RecordKey commandKey = syncCommandKey(7, "tag_asset_as_inspected");
    // Differs from the key of the real edit only in its type parameter, which it shares with the
    // command.
    const meta::RecordKey formCopy(meta::RecordType::Object, commandKey.objectKey(), std::nullopt, std::nullopt,
                                   "tag_asset_as_inspected");
    stash(edited(syncObjectKey(7)));
    // Stashed before its command, so the run meets the copy first and has to leave it alone until
    // the command has been dealt with.
    stash(edited(formCopy));
    stash(command(commandKey));
    offline = false;

    SyncManager::autoSubmitStashItems(&runContext);
    finishRun();
    std::vector<std::string> order;
    for (const auto &[what, at] : sent)
        order.push_back(what);
    EXPECT_EQ(order, (std::vector<std::string>{"object 7", "command 7"})) << "the edit, then the command, each once";
    RecordStore &store = scoped.store();
    EXPECT_EQ(runTask(store.getStatus(syncObjectKey(7))), std::nullopt);
    EXPECT_EQ(runTask(store.getStatus(commandKey)), std::nullopt);
    EXPECT_EQ(runTask(store.getStatus(formCopy)), std::nullopt) << "cleared with its command";
}
