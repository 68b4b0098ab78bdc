/*
 * Follows record states from dispatched actions into the record store's active copies, on into the
 * stash, and back through load, index, sync and clear. The fixture replaces shared hooks (state
 * readers, error sender, notification poster, repository factory) with ones it can observe and
 * restores the previous ones afterwards. Many tests swap the SQL stash for an in-memory one whose
 * check-ins can be held at a gate, made to fail and read from a log; others work on the simple
 * stash file or a real database. A fake clock drives the delayed stash pass, so it runs when a
 * test advances the time. Tests set the stash mode and plant files before the first use of the
 * store, which is created on demand.
 */
#include "store/record_store.h"
#include "store/key_value_storage.h"
#include "store/sql_database.h"
#include "store/sync_manager.h"
#include "wire/json_text.h"

#include "record/command_state.h"
#include "record/object_state.h"
#include "record/state_readers.h"

#include "support/fake_clock.h"
#include "support/file_notice_recorder.h"
#include "support/gated_stash_repository.h"
#include "support/run_task.h"
#include "support/temp_app_data.h"

#include "meta/future/clear_session_cache.h"
#include "meta/keys/object_key.h"
#include "meta/log/console.h"
#include "meta/log/logging_client.h"
#include "meta/records/record_error_sender.h"
#include "meta/results/err.h"
#include "meta/results/grpc_service_error.h"
#include "meta/settings/in_memory_preference_store.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"
#include "meta/settings/unknown_error_notification.h"
#include "meta/values/string_value.h"

#include "miravolt_software/api_v4/enums.pb.h"
#include "miravolt_software/api_v4/contractor.pb.h"
#include "miravolt_software/api_v4/offline_data.pb.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

using namespace store;
using meta::RecordStatePtr;
using meta::StashItemStatus;
using record::CommandRecordState;
using record::ObjectRecordState;
using testing_support::runTask;
using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {

miravolt_api::ObjectKey assetKey(int id, miravolt_api::ObjectType type = miravolt_api::ObjectType_Asset)
{
    return meta::objectKeyFor(type, {.id = id});
}

meta::RecordKey objectKey(int id, miravolt_api::ObjectType type = miravolt_api::ObjectType_Asset,
                          std::string typeParameter = {})
{
    return meta::RecordKey(meta::RecordType::Object, assetKey(id, type), std::nullopt, std::nullopt,
                           std::move(typeParameter));
}

// Shares its object key with objectKey(id) and differs in record type and type parameter, so a
// command and an object record can exist side by side for the same asset.
meta::RecordKey commandKey(int id)
{
    return meta::RecordKey(meta::RecordType::Command, assetKey(id), std::nullopt, std::nullopt, "delete_object");
}

// An object state of `key` with one field, `changes` pending updates.
RecordStatePtr storeObjectState(const meta::RecordKey &key, StashItemStatus status = StashItemStatus::NotStashed,
                           bool changed = false, std::int64_t i = 3)
{
    meta::Record record(key,
                        std::make_shared<const meta::RecordValue>(
                            meta::RecordFieldMap{{"AssetDescription", std::make_shared<const meta::StringValue>("Pump")}},
                            ""),
                        meta::Revision());
    // The update is laid over the base value "Pump", which gives the record a pending edit to save
    // or send.
    if (changed)
        record = record.updated({{"AssetDescription", meta::makeUpdate(std::make_shared<const meta::StringValue>("New"))}});
    // Tests use the counter i to tell successive copies of the same key apart, in the log as well
    // as in the stored rows.
    return std::make_shared<const ObjectRecordState>(meta::RecordStateFields{.i = i, .status = status}, record);
}

RecordStatePtr commandState(const meta::RecordKey &key, StashItemStatus status = StashItemStatus::SavedModifiedForLater)
{
    return std::make_shared<const CommandRecordState>(2, key, status, record::CommandRecordFormState::fresh(key));
}

meta::FailurePtr failure(std::string message)
{
    return std::make_shared<const meta::Err>(meta::ErrStatusCode::failed_precondition, std::move(message));
}

// Names the base pointer as return type, since load() and checkout() take a reader that is not
// tied to one kind of state.
const StateReader objectReader = [](const Json &json) -> RecordStatePtr { return ObjectRecordState::fromJson(json); };

using GatedRepository = testing_support::GatedStashRepository;

class RecordStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Starting from an empty set keeps the previous readers for TearDown and leaves just what
        // installRecordStateReaders() registers.
        previousReaders = setStateReaders({});
        record::installRecordStateReaders();
        previousErrors = meta::setRecordErrorSender([this](const meta::RecordKey &key, const meta::FailurePtr &error) {
            recordErrors.emplace_back(key, error);
        });
        previousPoster = meta::setNotificationPoster(
            [this](const meta::UnknownErrorNotification &notification) { notifications.push_back(notification.error); });
    }
    // Runs before the members are destroyed, so the callbacks that capture this fixture are
    // already replaced when the scoped store is taken down.
    void TearDown() override
    {
        setStateReaders(previousReaders);
        meta::setRecordErrorSender(previousErrors);
        meta::setNotificationPoster(previousPoster);
        // Set only by useGatedRepository(); the other tests never touch the factory.
        if (previousFactory)
            RecordRepository::setSqlRepositoryFactory(*previousFactory);
    }

    // The stash of the store's repository in memory, so that writes can be held and counted.
    GatedRepository &useGatedRepository()
    {
        // The factory hands ownership of the repository to its caller, so the test keeps a raw
        // pointer to it, in a shared cell that the factory can still fill after this lambda has
        // been copied. A later refresh runs the factory again and overwrites the cell, while the
        // reference returned below still means the first repository.
        auto made = std::make_shared<GatedRepository *>(nullptr);
        previousFactory = RecordRepository::setSqlRepositoryFactory([made](const std::string &) {
            auto repository = std::make_unique<GatedRepository>();
            *made = repository.get();
            return repository;
        });
        scoped.emplace("gated.db");
        // Finishing init() here keeps start-up work out of what the tests hold and count, and the
        // cell has to be filled before it is dereferenced below.
        runTask(scoped->store().repository().init());
        return **made;
    }
    // Creating the store on first use lets a test choose the simple stash or plant files
    // beforehand.
    RecordStore &store()
    {
        if (!scoped)
            scoped.emplace("records.db");
        return scoped->store();
    }
    template <typename P, typename... A>
    void dispatch(const meta::Action<P> &action, A &&...payload)
    {
        // Waits for the work the action started, then drains the event queue so that follow-up
        // work posted there has run before the test looks. It would hang on work held at a gate,
        // so such tests start their tasks themselves.
        runTask(action.dispatch(std::forward<A>(payload)...).wait());
        testing_support::processPendingEvents();
    }
    void setSimpleStash(bool on)
    {
        dispatch(meta::setSetting, meta::ISettingPtr(meta::enableSimpleStash()->update(on)));
    }

    // Members are destroyed in reverse order, so the scoped store goes while the settings, the
    // clock and the folder declared above it still exist. settings in turn holds on to
    // preferences, which must stay ahead of it.
    testing_support::TempAppData appData;
    testing_support::FakeClock clock;
    meta::InMemoryPreferenceStore preferences;
    meta::ScopedSettingsStore settings{preferences};
    std::optional<ScopedRecordStore> scoped;
    std::vector<std::pair<meta::RecordKey, meta::FailurePtr>> recordErrors;
    std::vector<meta::FailurePtr> notifications;
    StateReaders previousReaders;
    meta::RecordErrorSender previousErrors;
    meta::NotificationPoster previousPoster;
    std::optional<RecordRepository::Factory> previousFactory;
};

TEST(StashStatusTest, StatusesOperationsAndEntries)
{
    // Pins each number to its name in both directions. Rows hold the status by name, so a renamed
    // status would no longer match rows already stored.
    const std::vector<std::pair<int, std::string>> statuses{
        {0, "NotStashed"}, {1, "SavedModifiedForLater"}, {2, "PendingNetworkConnectivity"},
        {3, "BusinessRuleViolationOrServerFailure"}, {4, "ChangeConflict"}, {5, "CacheUnmodifiedForLater"},
        {6, "Cleared"}, {7, "Deleted"}};
    for (const auto &[index, name] : statuses) {
        EXPECT_EQ(meta::stashItemStatusFromIndex(index), meta::stashItemStatusFromName(name)) << name;
        EXPECT_EQ(meta::stashItemStatusName(*meta::stashItemStatusFromIndex(index)), name);
    }
    EXPECT_EQ(meta::stashItemStatusFromIndex(8), std::nullopt);
    EXPECT_EQ(meta::stashItemStatusText(StashItemStatus::Cleared), "StashItemStatus.Cleared");
    using Op = meta::StashItemOperationStatus;
    // Equality of operation states looks at the status alone; the name only describes the
    // operation.
    EXPECT_EQ((meta::OpState{Op::Submitting, "a"}), (meta::OpState{Op::Submitting, "b"}));
    EXPECT_NE((meta::OpState{Op::Submitting, "a"}), (meta::OpState{Op::Retrieving, "a"}));
    EXPECT_EQ(meta::OpState::fromJson(Json{{"status", "Retrieving"}, {"name", "LOAD"}}).name, "LOAD");
    EXPECT_THROW(meta::OpState::fromJson(Json{{"status", "Waiting"}, {"name", "x"}}), std::invalid_argument);

    const Json entry{{"recordKey", objectKey(12).toJson()}, {"status", "SavedModifiedForLater"}};
    const StashEntryInfo read = StashEntryInfo::fromJson(entry);
    EXPECT_EQ(read.recordKey, objectKey(12));
    // Absent optional members read as empty and do not make the entry unreadable.
    EXPECT_FALSE(read.opStatus || read.title || read.isDataOffline);
    // Each entry departs from the readable one above in a single point: no status, an unknown
    // status, a number as lastEdit, an unknown opStatus.
    for (const auto &broken : {Json{{"recordKey", objectKey(12).toJson()}},
                               Json{{"recordKey", objectKey(12).toJson()}, {"status", "Stashed"}},
                               Json{{"recordKey", objectKey(12).toJson()}, {"status", "Deleted"}, {"lastEdit", 5}},
                               Json{{"recordKey", objectKey(12).toJson()}, {"status", "Deleted"}, {"opStatus", "Busy"}}})
        EXPECT_THROW(StashEntryInfo::fromJson(broken), std::invalid_argument) << broken.dump();

    const auto base = storeObjectState(objectKey(12));
    EXPECT_FALSE(loadFailed(*base));
    // A missing connection counts as a failed load, whereas an answer that refuses the request,
    // such as not_found below, does not.
    EXPECT_TRUE(loadFailed(*base->pendingConnectivity(std::make_shared<const meta::GrpcServiceError>(4, "slow", "h"))));
    EXPECT_FALSE(loadFailed(*base->businessRuleViolation(
        std::make_shared<const meta::Err>(meta::ErrStatusCode::not_found, "gone"))));
}

TEST_F(RecordStoreTest, RepositoryRunsStashOperationsInRequestOrder)
{
    GatedRepository &stash = useGatedRepository();
    RecordRepository &repository = store().repository();
    meta::Completion<> gate;
    stash.gates.push_back(gate);
    // The three check-ins share a key and differ in the counter, which the log shows. The first
    // takes the gate and stays held.
    auto first = testing_support::startTask(repository.checkin(storeObjectState(objectKey(12), StashItemStatus::Deleted, false, 1)));
    auto second = testing_support::startTask(repository.checkin(storeObjectState(objectKey(12), StashItemStatus::Deleted, false, 2)));
    auto third = testing_support::startTask(repository.checkin(storeObjectState(objectKey(12), StashItemStatus::Deleted, false, 3)));
    // The second has no gate of its own and still waits, because the repository runs one stash
    // operation at a time.
    EXPECT_FALSE(second.isDone());
    EXPECT_FALSE(repository.idle());
    gate.complete();
    // Opening the gate lets the whole queue run within complete(), so no events need processing
    // before the checks.
    EXPECT_TRUE(third.isDone());
    EXPECT_EQ(stash.log, (std::vector<std::string>{"checkin 1", "checkin 2", "checkin 3"}));
    EXPECT_EQ(runTask(repository.checkout(objectKey(12), objectReader))->i(), 3);

    const StateReader throwing = [](const Json &) -> RecordStatePtr { throw std::invalid_argument("unreadable"); };
    // The reader's exception must not leave checkout(): the caller sees the same null as for a key
    // that has no row.
    EXPECT_EQ(runTask(repository.checkout(objectKey(12), throwing)), nullptr) << "an unreadable state reads as none";
    stash.failClear = true;
    EXPECT_THROW(runTask(repository.clear(objectKey(12))), std::runtime_error);
    stash.failClear = false;
    runTask(repository.clear(objectKey(12)));
    EXPECT_EQ(stash.log.back(), "clear " + objectKey(12).storageKey()) << "a failure does not block the next";
    EXPECT_EQ(runTask(repository.checkout(objectKey(99), objectReader)), nullptr);
}

// A test's store ends the work asked of it before it goes: a page closed at a test's end
// dispatched its last write and its unload, which ran later in a store that was gone, on a
// folder deleted meanwhile ("disk I/O error"), while the next test ran.
TEST_F(RecordStoreTest, AScopedStoreEndsTheWorkAskedOfItBeforeItGoes)
{
    const meta::RecordKey key = objectKey(12);
    std::shared_ptr<RecordRepository> repository;
    {
        // Hides the fixture's member of the same name, which stays empty in this test. The
        // repository is shared out of the store so that the result can be read once the store is
        // gone.
        ScopedRecordStore scoped("ending.db");
        repository = scoped.store().sharedRepository();
        // Dispatched directly, not through the fixture's dispatch(), which would wait: the write
        // and the unload must still be outstanding when the block ends.
        setRecordState.dispatch(storeObjectState(key, StashItemStatus::SavedModifiedForLater, true));
        unloadRecordState.dispatch(key);
    }
    EXPECT_TRUE(repository->idle());
    const RecordStatePtr stored = runTask(repository->checkout(key, objectReader));
    ASSERT_TRUE(stored) << "the write ran while its store was there";
    EXPECT_EQ(stored->status(), StashItemStatus::SavedModifiedForLater);
}

TEST_F(RecordStoreTest, SimpleStashKeepsStatesInItsOwnFile)
{
    // Plants a file under the database's name that is no usable database. With the simple stash on
    // it must be neither opened as one nor changed, which the last check confirms.
    QFile database(QDir(appData.path()).filePath("records.db"));
    ASSERT_TRUE(database.open(QIODevice::WriteOnly));
    database.write("SQLite format 3");
    database.close();
    setSimpleStash(true);
    RecordRepository &repository = store().repository();
    const miravolt_api::ObjectKey asset = objectKey(1).objectKey();
    // The operations return different types, so each is wrapped in a coroutine that awaits it and
    // drops the result. A coroutine lambda finds its captures in the lambda object, so the table
    // must outlive the tasks; runTask() finishes each one within its round of the loop.
    const std::vector<std::pair<std::string, std::function<QCoro::Task<void>()>>> offlineOperations{
        {"checkInOfflineData", [&]() -> QCoro::Task<void> { co_await repository.checkInOfflineData({}); }},
        {"getStashItemByObjectKey", [&]() -> QCoro::Task<void> { co_await repository.getStashItemByObjectKey(asset); }},
        {"getStashItemObjectHeaderData",
         [&]() -> QCoro::Task<void> { co_await repository.getStashItemObjectHeaderData(asset); }},
        {"getStashDocumentList", [&]() -> QCoro::Task<void> { co_await repository.getStashDocumentList(asset); }},
        {"removeStashDocument", [&]() -> QCoro::Task<void> { co_await repository.removeStashDocument({}); }},
        {"updateStashDocumentDescription",
         [&]() -> QCoro::Task<void> { co_await repository.updateStashDocumentDescription({}); }},
        {"getRelatedStashItemData",
         [&]() -> QCoro::Task<void> { co_await repository.getRelatedStashItemData("relate", asset); }},
        {"getCacheUnmodifiedForLaterCommandStashItemData",
         [&]() -> QCoro::Task<void> { co_await repository.getCacheUnmodifiedForLaterCommandStashItemData("c", asset); }},
        {"getAssetTypeData", [&]() -> QCoro::Task<void> { co_await repository.getAssetTypeData(1); }},
        {"getAssetTypeListData", [&]() -> QCoro::Task<void> { co_await repository.getAssetTypeListData(); }},
        {"getHeaderDataFromAssetTypeData",
         [&]() -> QCoro::Task<void> { co_await repository.getHeaderDataFromAssetTypeData(asset); }},
        {"getHeaderListData", [&]() -> QCoro::Task<void> { co_await repository.getHeaderListData(asset); }},
        {"getHeaderDataByObjectKey", [&]() -> QCoro::Task<void> { co_await repository.getHeaderDataByObjectKey(asset); }},
        {"getCodeItemListData", [&]() -> QCoro::Task<void> { co_await repository.getCodeItemListData(std::int32_t(1)); }},
        {"getAttributeSetData", [&]() -> QCoro::Task<void> { co_await repository.getAttributeSetData(1); }},
        {"getAttributeSetFieldsData", [&]() -> QCoro::Task<void> { co_await repository.getAttributeSetFieldsData(); }},
        {"getEnumerationDataByType",
         [&]() -> QCoro::Task<void> { co_await repository.getEnumerationDataByType(miravolt_api::EnumerationType_ValueType); }},
        {"getContractorDataByObjectKey",
         [&]() -> QCoro::Task<void> { co_await repository.getContractorDataByObjectKey(asset); }},
        {"getViewFilterData", [&]() -> QCoro::Task<void> { co_await repository.getViewFilterData("Assets"); }},
        {"getMapViewInfoData", [&]() -> QCoro::Task<void> { co_await repository.getMapViewInfoData(1); }},
        {"getStdActionIdFromDefectObjectKey",
         [&]() -> QCoro::Task<void> { co_await repository.getStdActionIdFromDefectObjectKey(asset); }},
        {"checkObjectIsAvailableInLocalDB",
         [&]() -> QCoro::Task<void> { co_await repository.checkObjectIsAvailableInLocalDB(asset); }},
        {"getViewsObjectData", [&]() -> QCoro::Task<void> { co_await repository.getViewsObjectData(asset); }},
        {"clearTableFromLocalDB", [&]() -> QCoro::Task<void> { co_await repository.clearTableFromLocalDB(); }},
        {"getViewFindResultData", [&]() -> QCoro::Task<void> { co_await repository.getViewFindResultData({}); }},
        {"the record store's getLocalObjectData", [&]() -> QCoro::Task<void> {
             co_await store().getLocalObjectData(asset);
         }},
    };
    for (const auto &[name, operation] : offlineOperations) {
        try {
            // Each operation has to end in a StoreError marked as not implemented. Returning
            // normally is reported as a failure, and an exception of another type leaves the test.
            runTask(operation());
            ADD_FAILURE() << name << " needs the database";
        } catch (const StoreError &error) {
            EXPECT_TRUE(meta::notImplemented(*error.failure())) << name;
        }
    }

    // Five check-ins cover four keys, yet the index below lists two: it leaves out the unmodified
    // copy of 3 and the new action of 4, and the second check-in of 1 replaces the first.
    runTask(repository.checkin(storeObjectState(objectKey(1), StashItemStatus::SavedModifiedForLater, true)));
    runTask(repository.checkin(commandState(commandKey(2))));
    runTask(repository.checkin(storeObjectState(objectKey(3), StashItemStatus::CacheUnmodifiedForLater)));
    runTask(repository.checkin(storeObjectState(objectKey(4, miravolt_api::ObjectType_Action, "new_action_for_asset"),
                                           StashItemStatus::SavedModifiedForLater, true)));
    runTask(repository.checkin(storeObjectState(objectKey(1), StashItemStatus::SavedModifiedForLater, true, 9)));
    runTask(repository.updateTitle(commandKey(2), "Delete pump"));
    const auto entries = runTask(repository.index());
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].recordKey, commandKey(2)) << "a title update keeps the place";
    EXPECT_EQ(entries[0].title, "Delete pump");
    EXPECT_EQ(entries[1].recordKey, objectKey(1)) << "a new check-in moves to the end";
    // Being left out of the index does not mean being absent: the row of 3 is still stored and
    // answers with its status.
    EXPECT_EQ(runTask(repository.getStatus(objectKey(3))), StashItemStatus::CacheUnmodifiedForLater);

    QFile kv(QDir(appData.path()).filePath("records.db.kv"));
    ASSERT_TRUE(kv.open(QIODevice::ReadOnly));
    const Json file = wire::parseJsonText(kv.readAll().toStdString());
    // A row is kept as indented JSON text inside a string of the outer object, so it is compared
    // as text. The expected state carries counter 9, that of the second check-in.
    EXPECT_EQ(file[objectKey(1).storageKey()].get<std::string>(), storeObjectState(objectKey(1), StashItemStatus::SavedModifiedForLater, true, 9)->toJson().dump(2));
    QFile again(database.fileName());
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), "SQLite format 3") << "the database file is left alone";
}

TEST_F(RecordStoreTest, StashPassRunsTwoSecondsAfterTheLastUpdate)
{
    GatedRepository &stash = useGatedRepository();
    // An unstashed state goes to memory alone at first; the row appears when the pass runs.
    dispatch(setRecordState, storeObjectState(objectKey(12)));
    EXPECT_TRUE(stash.log.empty());
    // Steps to the last millisecond before the limit, then over it: nothing at 1999 ms, the write
    // at 2000 ms.
    clock.advance(1999ms);
    EXPECT_TRUE(stash.log.empty());
    clock.advance(1ms);
    ASSERT_EQ(stash.log.size(), 1u);
    // A copy without edits is stored as cached, not with the NotStashed status it has in memory.
    EXPECT_EQ(stash.rows[objectKey(12).storageKey()]["status"], "CacheUnmodifiedForLater");

    stash.log.clear();
    // Each update restarts the delay. The updates fall at 0, 1, 2, 3 and 4 s and the loop ends at
    // 5 s, so the pass is due at 4 + 2 = 6 s, one more second on.
    for (int k = 0; k < 5; ++k) {
        dispatch(setRecordState, storeObjectState(objectKey(12), StashItemStatus::NotStashed, false, 10 + k));
        clock.advance(1000ms);
    }
    EXPECT_TRUE(stash.log.empty());
    clock.advance(1000ms);
    EXPECT_EQ(stash.log.size(), 1u) << "one pass, 2 s after the fifth update";

    stash.log.clear();
    dispatch(setRecordState, storeObjectState(objectKey(13), StashItemStatus::SavedModifiedForLater, true));
    EXPECT_EQ(stash.log.size(), 1u) << "a stashed status is written at once";
    dispatch(setRecordState, storeObjectState(objectKey(14, miravolt_api::ObjectType_None), StashItemStatus::SavedModifiedForLater, true));
    EXPECT_EQ(stash.log.size(), 1u) << "a key without object type waits for the pass";
    // Keys 12, 13 and 14, one active copy each: repeated updates of 12 replaced its copy instead
    // of adding more.
    EXPECT_EQ(store().states().size(), 3u);
    EXPECT_EQ(store().states().back()->status(), StashItemStatus::NotStashed) << "the active copy is unstashed";

    // A copy with an operation in flight ends the pass.
    stash.log.clear();
    // The active copies stand in the order 12, 13, 14. The pass writes 12, meets the operation on
    // 13 and does not get to 14.
    dispatch(setRecordState, storeObjectState(objectKey(13))->setActiveOpState(
                                 meta::OpState{meta::StashItemOperationStatus::Submitting, "save"}));
    clock.advance(2000ms);
    EXPECT_EQ(stash.log.size(), 1u) << "only the copy before the busy one";

    // A failing check-in ends the pass and is posted.
    stash.log.clear();
    // Puts an idle copy in place of the busy one, which would otherwise end this pass as well and
    // hide the effect of the failing check-in.
    dispatch(setRecordState, storeObjectState(objectKey(13)));
    // Just one check-in is set to fail. A pass that carried on after it would write the remaining
    // copies and show up in the log.
    stash.failNext = 1;
    clock.advance(2000ms);
    EXPECT_TRUE(stash.log.empty()) << "the first failure ends the pass";
    ASSERT_EQ(notifications.size(), 1u);
    EXPECT_EQ(notifications[0]->message(), "disk full");
}

TEST_F(RecordStoreTest, AWriteWithItsOutcomeTellsWhetherTheStashRowWasWritten)
{
    GatedRepository &stash = useGatedRepository();
    // The successful round has to come first, because it leaves the row that the failing round
    // expects to find untouched.
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "the check-in fails" : "checked in");
        recordErrors.clear();
        stash.failNext = fails ? 1 : 0;
        RecordStateWrite write;
        write.state = storeObjectState(objectKey(7), StashItemStatus::SavedModifiedForLater, true);
        // Taken before the dispatch as the test's own handle on the outcome; it completes together
        // with the one inside the write.
        const meta::Completion<bool> written = write.written;
        dispatch(writeRecordState, write);
        ASSERT_TRUE(written.isCompleted());
        EXPECT_EQ(written.value(), !fails);
        // A failed check-in is also reported through the record error sender, in addition to the
        // false outcome.
        EXPECT_EQ(recordErrors.size(), fails ? 1u : 0u);
        EXPECT_EQ(stash.rows.count(objectKey(7).storageKey()), 1u) << "the first write's row stays";
        EXPECT_NE(store().get(objectKey(7)), nullptr) << "the active copy is kept either way";
    }
}

TEST_F(RecordStoreTest, ActionsOnActiveCopiesAndTheStash)
{
    GatedRepository &stash = useGatedRepository();
    // clearRecordState removes the command's row and its object twin's.
    const meta::RecordKey command = commandKey(12);
    // Same object key and type parameter as the command, but of type Object. Its row is planted
    // directly, since no active copy of it is needed.
    const meta::RecordKey twin(meta::RecordType::Object, assetKey(12), std::nullopt, std::nullopt, "delete_object");
    dispatch(setRecordState, commandState(command));
    stash.rows[twin.storageKey()] = storeObjectState(twin)->toJson();
    int pinned = 0;
    int jobs = 0;
    // A further store listening to the same actions counts how often clearing a record makes the
    // pinned items or the jobs react.
    struct Listener final : meta::StoreBase {
        Listener(int &pinned, int &jobs)
        {
            on(forgetPinned, [&pinned](const meta::RecordKey &) { ++pinned; });
            on(clearJobsForRecord, [&jobs](const meta::RecordKey &) { ++jobs; });
        }
    } listener(pinned, jobs);
    dispatch(clearRecordState, command);
    EXPECT_TRUE(stash.rows.empty());
    EXPECT_TRUE(store().states().empty());
    stash.failClear = true;
    dispatch(clearRecordState, command);
    ASSERT_EQ(recordErrors.size(), 1u);
    EXPECT_EQ(recordErrors[0].second->message(), "failed to clear " + command.toString());
    // Once for each of the two clears: the jobs of a record are dropped even when removing its
    // stash row fails.
    EXPECT_EQ(jobs, 2);
    stash.failClear = false;
    // The object of a cleared command or saved copy stays among the recent items; the key of a
    // new object, gone once it is saved, is forgotten.
    EXPECT_EQ(pinned, 0);
    miravolt_api::ObjectKey created;
    created.set_objecttype(miravolt_api::ObjectType_Asset);
    // A key holding a timestamp instead of an id marks an object that has not been saved yet,
    // unlike the integer keys cleared before, which left the pinned count at 0.
    created.mutable_timestampvalue()->set_seconds(1'700'000'000);
    dispatch(clearRecordState, meta::RecordKey(meta::RecordType::Object, created));
    EXPECT_EQ(pinned, 1);

    // load activates a stashed copy with counter 1 at the end.
    dispatch(setRecordState, storeObjectState(objectKey(1)));
    // The planted row has counter 40 and a refusal. Loading it must start the counter again at 1
    // but keep the refusal, which getError() reports below.
    stash.rows[objectKey(2).storageKey()] =
        storeObjectState(objectKey(2), StashItemStatus::BusinessRuleViolationOrServerFailure, true, 40)
            ->businessRuleViolation(failure("refused"))
            ->toJson();
    const RecordStatePtr loaded = runTask(store().load(objectKey(2), meta::RecordState::Kind::Object, objectReader));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->i(), 1);
    EXPECT_EQ(store().states().back(), loaded);
    EXPECT_EQ(runTask(store().load(objectKey(77), meta::RecordState::Kind::Object, objectReader)), nullptr);

    // getError reads the active copy only when there is one.
    EXPECT_EQ(runTask(store().getError(objectKey(2)))->message(), "refused");
    dispatch(setRecordState, loaded->clearResult());
    EXPECT_EQ(runTask(store().getError(objectKey(2))), nullptr);
    // With the active copy unloaded, getError() can answer only from the stash row, so the null
    // shows that the cleared result was written there too.
    dispatch(unloadRecordState, objectKey(2));
    EXPECT_EQ(runTask(store().getError(objectKey(2))), nullptr) << "the stash copy lost its error";
    EXPECT_EQ(store().get(objectKey(2)), nullptr);

    // markRecordStateAsDeleted changes memory only.
    const std::size_t writes = stash.log.size();
    dispatch(markRecordStateAsDeleted, objectKey(1));
    EXPECT_EQ(store().get(objectKey(1))->status(), StashItemStatus::Deleted);
    EXPECT_EQ(stash.log.size(), writes);

    // Clearing the session cache trashes the stash and tells the listeners twice.
    QObject screen;
    // The listener is bound to screen, which is declared first and therefore outlives the counting
    // done in this block.
    int heard = 0;
    recordStoreToken.listen(&screen, [&] { ++heard; });
    dispatch(meta::clearSessionCache);
    EXPECT_TRUE(store().states().empty());
    EXPECT_EQ(stash.log.back(), "destroy");
    EXPECT_EQ(heard, 2);
    // A pass still due would write copies of the old session into the stash that was just emptied.
    EXPECT_FALSE(store().stashPending());
}

TEST_F(RecordStoreTest, OperationChangesAreLoggedAndGetReportsMissingCopies)
{
    const auto state = storeObjectState(objectKey(12));
    // The text has three forms, checked in turn: the operation under way, the message of a
    // failure, and OK when there is neither.
    const auto busy = state->setActiveOpState(meta::OpState{meta::StashItemOperationStatus::Submitting, "save"});
    EXPECT_EQ(operationChangeText(*busy), "RecordKey(" + objectKey(12).storageKey() +
                                              ") -> (StashItemStatus.NotStashed, OpState(StashItemOperationStatus.Submitting, save))");
    EXPECT_EQ(operationChangeText(*state->businessRuleViolation(failure("refused"))),
              "RecordKey(" + objectKey(12).storageKey() + ") -> (StashItemStatus.BusinessRuleViolationOrServerFailure, refused)");
    EXPECT_EQ(operationChangeText(*state), "RecordKey(" + objectKey(12).storageKey() + ") -> (StashItemStatus.NotStashed, OK)");

    // Called for its side effect: the store has to exist before the dispatch, or nothing would
    // handle the action.
    store();
    dispatch(setRecordState, busy);
    const auto entries = meta::loggingClient().view();
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(),
                            [&](const meta::LogEntry &entry) { return entry.message() == operationChangeText(*busy); }));
    // Asking for the wrong kind of state is a programming error and throws, while a key without an
    // active copy gives null, as checked below.
    EXPECT_THROW(store().getAs<CommandRecordState>(objectKey(12)), std::logic_error);
    EXPECT_NE(store().getAs<ObjectRecordState>(objectKey(12)), nullptr);
    meta::ConsoleCapture console;
    EXPECT_EQ(store().get(objectKey(99)), nullptr);
    EXPECT_TRUE(console.contains("No active copies found in memory..."));
}

TEST_F(RecordStoreTest, DatabaseFileNames)
{
    EXPECT_EQ(databaseFileName(std::nullopt), "records.db");
    // Letters, digits, spaces, underscores, hyphens and inner dots pass unchanged, so an ordinary
    // name stays recognisable and gets no hash.
    EXPECT_EQ(databaseFileName("Main DB_1-test.v2"), "Main DB_1-test.v2.db");
    // Names that would leave the folder, contain a separator or start with a dot are rewritten, so
    // that the result is a plain visible file name.
    for (const std::string name : {"../escape", "a/b", "c:\\d", ".hidden"}) {
        const std::string file = databaseFileName(name);
        EXPECT_EQ(file.find_first_of("/\\:"), std::string::npos) << file;
        EXPECT_NE(file.front(), '.') << file;
        // The rewritten name keeps its length and gains a separator, 8 hash characters and ".db":
        // "a/b" becomes 3 + 1 + 8 + 3 = 15 characters.
        EXPECT_EQ(file.size(), name.size() + 1 + 8 + 3) << file;
    }
    EXPECT_NE(databaseFileName("a/b"), databaseFileName("a:b")) << "the hash keeps replaced names apart";
    EXPECT_EQ(currentDatabaseFileName(), "records.db") << "no API session";
}

TEST_F(RecordStoreTest, RefreshKeepsOrReplacesTheRepository)
{
    GatedRepository &old = useGatedRepository();
    // Holding the first repository here keeps the gated stash behind it alive, so that old can
    // still be read at the end, after the refresh has replaced it.
    const std::shared_ptr<RecordRepository> first = store().sharedRepository();
    meta::Completion<> gate;
    old.gates.push_back(gate);
    auto queued = testing_support::startTask(store().repository().checkin(storeObjectState(objectKey(12), StashItemStatus::Deleted)));
    // Without an API session the wanted name is records.db, which differs from gated.db, so the
    // repository is replaced even though a check-in is still held at the gate.
    store().refresh();
    EXPECT_NE(store().sharedRepository(), first);
    EXPECT_EQ(store().repository().name(), "records.db");
    const std::shared_ptr<RecordRepository> second = store().sharedRepository();
    store().refresh();
    EXPECT_EQ(store().sharedRepository(), second) << "an unchanged name keeps the repository";
    gate.complete();
    EXPECT_TRUE(queued.isDone());
    EXPECT_FALSE(queued.failed()) << "the old repository ends what was queued";
    // The check-in ended on the stash it was queued for and did not move to the new repository.
    EXPECT_EQ(old.log.size(), 1u);
}

// The store lets go of its repository when the session's database takes over; nothing else
// holds it, and a check-in or a stash read still under way on it ends on it.
TEST_F(RecordStoreTest, ARepositoryLetGoOfByARefreshLivesUntilItsWorkHasEnded)
{
    GatedRepository &old = useGatedRepository();
    // A weak pointer, so that the test itself does not keep the repository alive; a shared one
    // would make the expiry checks below meaningless.
    const std::weak_ptr<RecordRepository> first = store().sharedRepository();
    meta::Completion<> gate;
    old.gates.push_back(gate);
    auto queued = testing_support::startTask(store().repository().checkin(storeObjectState(objectKey(12), StashItemStatus::Deleted)));
    // Queued behind the held check-in, so the repository has a read as well as a write to finish
    // after it was replaced.
    auto reading = testing_support::startTask(store().repository().index());
    store().refresh();
    ASSERT_NE(store().sharedRepository(), first.lock());
    EXPECT_FALSE(first.expired()) << "the check-in under way holds its repository";
    // The last use of old: once the gate opens, the repository may be destroyed and the reference
    // with it.
    EXPECT_EQ(old.log.size(), 0u);
    gate.complete();
    EXPECT_TRUE(queued.isDone());
    EXPECT_FALSE(queued.failed());
    EXPECT_TRUE(reading.isDone());
    EXPECT_TRUE(first.expired()) << "and lets it go once it has ended";
}

// The stash pass writes a snapshot of the open records one after another. A record whose
// edits reached the server and were cleared while the pass was under way is not written back
// (its edits would be sent again), and a row being sent keeps its mark.
TEST_F(RecordStoreTest, AStashPassWritesNoCopyClearedOrBeingSentSinceItBegan)
{
    GatedRepository &stash = useGatedRepository();
    // The saved status makes each state reach the stash at once, so three rows exist before the
    // pass, which is due 2 s after the last update.
    for (const int id : {1, 2, 3})
        dispatch(setRecordState, storeObjectState(objectKey(id), StashItemStatus::SavedModifiedForLater, true, 4));
    ASSERT_EQ(stash.rows.size(), 3u);

    // The pass starts; its first check-in is held while the second record is cleared.
    meta::Completion<> gate;
    stash.gates.push_back(gate);
    clock.advance(2000ms);
    // An empty gate list means that a check-in has taken the gate, so the pass is under way and
    // already holds its snapshot.
    ASSERT_TRUE(stash.gates.empty()) << "the pass waits at its first check-in";
    // Started without waiting, since the clear queues behind the held check-in and the fixture's
    // dispatch() would not return before the gate opens.
    auto cleared = testing_support::startTask(clearRecordState.dispatch(objectKey(2)).wait());
    testing_support::processPendingEvents();
    gate.complete();
    testing_support::processPendingEvents();
    ASSERT_TRUE(cleared.isDone());
    EXPECT_EQ(stash.rows.count(objectKey(2).storageKey()), 0u) << "not written back from the snapshot";
    EXPECT_EQ(stash.rows.count(objectKey(3).storageKey()), 1u) << "the pass goes on after it";

    // A sync run sends what is left, each edit once.
    std::vector<int> sent;
    // The replacement target accepts each submission and notes its id, so the list shows which
    // edits were sent and how often.
    const SyncTargets previous = setSyncTargets(SyncTargets{
        .submitObject = [&sent](miravolt_api::ObjectKey key,
                                meta::Record) -> QCoro::Task<meta::Result<miravolt_api::ChangeSetResult>> {
            sent.push_back(key.int32value());
            miravolt_api::ChangeSetResult accepted;
            accepted.set_accepted(true);
            co_return meta::Result<miravolt_api::ChangeSetResult>::success(accepted);
        }});
    SyncManager::autoSubmitStashItems();
    // The step limit ends the test even if the run never does: 20 steps of 500 ms make 10 s of
    // fake time. Waiting for a pending timer first matters, because advancing the clock before the
    // run has set its timer would have no effect on it.
    for (int step = 0; step < 20 && SyncManager::running(); ++step) {
        testing_support::waitFor([&] { return !SyncManager::running() || clock.pendingTimers() > 0; });
        clock.advance(500ms);
    }
    // Restored before the check, because the replacement refers to the local list sent.
    setSyncTargets(previous);
    EXPECT_EQ(sent, (std::vector<int>{1, 3}));

    // A row marked as being sent keeps the mark through a pass until its outcome is stored.
    dispatch(setRecordState, storeObjectState(objectKey(4), StashItemStatus::SavedModifiedForLater, true, 4));
    runTask(store().markSubmitting(objectKey(4)));
    // Gives the coming pass a row it must write, which proves that it ran and passed over key 4 on
    // purpose.
    dispatch(setRecordState, storeObjectState(objectKey(5), StashItemStatus::NotStashed, true, 4));
    clock.advance(2000ms);
    EXPECT_TRUE(stash.marked.contains(objectKey(4).storageKey())) << "the pass left the row being sent alone";
    EXPECT_EQ(stash.rows.count(objectKey(5).storageKey()), 1u);
    // A refusal is a stashed status and is therefore written at once, without waiting for a pass.
    // That write is what removes the mark.
    dispatch(setRecordState, storeObjectState(objectKey(4), StashItemStatus::BusinessRuleViolationOrServerFailure, true, 5));
    EXPECT_FALSE(stash.marked.contains(objectKey(4).storageKey())) << "the outcome replaced the row";
    const std::size_t before = stash.log.size();
    dispatch(setRecordState, storeObjectState(objectKey(5), StashItemStatus::NotStashed, true, 5));
    clock.advance(2000ms);
    // One write each for key 4, whose mark is gone, and key 5. The update of 5 just above only
    // serves to start another pass.
    EXPECT_EQ(stash.log.size(), before + 2) << "and later passes write it again";
}

// A simple stash check-in is one replacing write of its file: when that write fails, the
// entry it would have replaced is still there, on disk and in what the stash answers.
TEST_F(RecordStoreTest, ASimpleStashCheckInThatCannotBeWrittenLeavesThePreviousEntry)
{
    int writes = 0;
    bool failing = false;
    const FileWriter writer = [&](const QString &path, const QByteArray &bytes, QString &error) {
        ++writes;
        if (failing) {
            error = QStringLiteral("disk full");
            return false;
        }
        return writeFileAtomically(path, bytes, error);
    };
    // Built directly, without a store, so that the writer can be injected and its calls counted.
    KVRecordRepository repository("records.db", writer);
    runTask(repository.checkin(storeObjectState(objectKey(1), StashItemStatus::SavedModifiedForLater, true, 3)));
    runTask(repository.checkin(storeObjectState(objectKey(2), StashItemStatus::SavedModifiedForLater, true, 3)));
    writes = 0;
    runTask(repository.checkin(storeObjectState(objectKey(1), StashItemStatus::SavedModifiedForLater, true, 4)));
    // Removing the entry and adding it again in two writes would lose it if the second one failed.
    EXPECT_EQ(writes, 1) << "one write replaces the entry and moves it to the end";
    EXPECT_EQ(runTask(repository.index(false)).back().recordKey, objectKey(1));

    failing = true;
    EXPECT_THROW(runTask(repository.checkin(storeObjectState(objectKey(1), StashItemStatus::SavedModifiedForLater, true, 5))),
                 std::runtime_error);
    // An absent row counts as -1, so a lost entry shows up as a failed comparison and not as an
    // exception.
    const auto counter = [](const std::optional<Json> &json) { return json ? (*json)["i"].get<int>() : -1; };
    EXPECT_EQ(counter(runTask(repository.checkout(objectKey(1)))), 4) << "the stash answers what the file holds";
    failing = false;
    // A second repository over the same file has no memory of the refused write and shows what is
    // really on disk.
    KVRecordRepository reread("records.db");
    EXPECT_EQ(counter(runTask(reread.checkout(objectKey(1)))), 4) << "the file holds the previous entry";
}

// A stash row that no longer reads is kept for the user: loading the record finds nothing to
// activate, the row is marked unreadable, the stash pass leaves it alone, and only a state
// written to the stash for the key (a save or a discard) or a clear replaces it.
TEST_F(RecordStoreTest, AnUnreadableStashRowIsKeptUntilTheRecordIsSavedOrCleared)
{
    GatedRepository &stash = useGatedRepository();
    // The row remains valid JSON, but its record is a text where the reader expects an object, so
    // it is the state that fails to read.
    Json damaged = storeObjectState(objectKey(6), StashItemStatus::SavedModifiedForLater, true, 4)->toJson();
    damaged["record"] = "no record";
    stash.rows[objectKey(6).storageKey()] = damaged;
    EXPECT_EQ(runTask(store().load(objectKey(6), meta::RecordState::Kind::Object, objectReader)), nullptr);
    EXPECT_TRUE(store().stashRowUnreadable(objectKey(6)));
    // The page opens the record as the server has it, unstashed, and edits another one.
    dispatch(setRecordState, storeObjectState(objectKey(6), StashItemStatus::NotStashed, false, 5));
    // Key 7 is there to show that the pass ran and wrote; otherwise the untouched row of 6 would
    // prove nothing.
    dispatch(setRecordState, storeObjectState(objectKey(7), StashItemStatus::NotStashed, true, 5));
    clock.advance(2000ms);
    EXPECT_EQ(stash.rows[objectKey(6).storageKey()], damaged) << "the pass does not write over it";
    EXPECT_EQ(stash.rows.count(objectKey(7).storageKey()), 1u);

    const RecordStatePtr saved = storeObjectState(objectKey(6), StashItemStatus::SavedModifiedForLater, true, 6);
    dispatch(setRecordState, saved);
    EXPECT_FALSE(store().stashRowUnreadable(objectKey(6))) << "the user's save replaced it";
    // What reaches the stash is the working copy derived from the saved state, so that form is
    // compared and not the state itself.
    EXPECT_EQ(stash.rows[objectKey(6).storageKey()], saved->stashWorkingCopy()->toJson());
}

// Signing out deletes the connection's files in both modes, and what could not be deleted is
// told to the user: it would be left for the next user of this computer.
TEST_F(RecordStoreTest, TrashingTheStashDeletesBothModesFilesAndTellsWhatStays)
{
    testing_support::FileNoticeRecorder notices;
    const QDir folder(appData.path());
    {
        // Leaves a real database file as an earlier run in the other mode would. The block closes
        // it again, since some platforms refuse to delete an open file.
        SqlDatabase previousRun("records.db");
        runTask(previousRun.init());
    }
    QFile kv(folder.filePath("records.db.kv"));
    ASSERT_TRUE(kv.open(QIODevice::WriteOnly));
    kv.write("{}");
    kv.close();
    // Has to come before store(), so that the store starts on the simple stash while the database
    // file merely lies beside it.
    setSimpleStash(true);
    store();
    dispatch(meta::clearSessionCache);
    // The deletion may finish after the dispatch has returned, so the test waits for the file to
    // go and then for the repository to fall idle.
    testing_support::waitFor([&] { return !QFile::exists(folder.filePath("records.db.kv")); });
    testing_support::waitFor([&] { return store().repository().idle(); });
    EXPECT_FALSE(QFile::exists(folder.filePath("records.db"))) << "the database of the other mode goes as well";
    EXPECT_TRUE(notices.notices.empty());

    setSimpleStash(false);
    // Creates the database file anew, now that the SQL mode is chosen, so there is something whose
    // deletion can fail.
    runTask(store().repository().init());
    ASSERT_TRUE(QFile::exists(folder.filePath("records.db")));
    // A remover that refuses every file imitates one that is locked or protected.
    const FileRemover previous = setFileRemover([](const QString &) { return false; });
    dispatch(meta::clearSessionCache);
    // The remover must stay in place until the notice arrives, as the deletion may still be
    // running. It is put back before the assertions, since a failed ASSERT would leave the test
    // early and keep it for the tests that follow.
    testing_support::waitFor([&] { return !notices.notices.empty(); });
    setFileRemover(previous);
    ASSERT_EQ(notices.notices.size(), 1u);
    EXPECT_NE(notices.notices[0].message.find("could not be deleted from this computer"), std::string::npos)
        << notices.notices[0].message;
    EXPECT_NE(notices.notices[0].message.find("records.db"), std::string::npos) << notices.notices[0].message;
}

} // namespace
