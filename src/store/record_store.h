#pragma once

// The application-wide store of record states: the active copy of every open object record
// and command form, mirrored into the stash of the connection's local database. It changes
// only through its actions and tells its listeners after each.

#include "store/record_repository.h"

#include "meta/records/record_state.h"
#include "meta/records/record_controller.h"
#include "meta/runtime/clock.h"
#include "meta/runtime/store.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace store {

struct SetRecordTitle {
    meta::RecordKey recordKey;
    std::string title;
};

// The record store's actions.
extern const meta::Action<meta::RecordStatePtr> setRecordState;
// setRecordState for a sender that needs the outcome: `written` completes with true once the
// state is the active copy and, where its status asks for one, its stash row is written;
// with false when the write failed (the failure goes out as a record error of the key).
struct RecordStateWrite {
    meta::RecordStatePtr state;
    meta::Completion<bool> written;
};
extern const meta::Action<RecordStateWrite> writeRecordState;
extern const meta::Action<meta::RecordKey> unloadRecordState;
extern const meta::Action<meta::RecordKey> clearRecordState;
extern const meta::Action<meta::RecordKey> markRecordStateAsDeleted;
extern const meta::Action<SetRecordTitle> setRecordTitle;
extern const meta::Action<miravolt_api::DownloadOfflineStreamDataResult> storeDownloadedDataInLocalDB;
// storeDownloadedDataInLocalDB for a sender that needs the outcome: `stored` completes with
// null once the chunk is committed, or with the failure of a chunk that was rolled back. The
// store takes the chunk's content over (moved, never copied, and freed on the database's
// thread).
struct DownloadedChunkWrite {
    std::shared_ptr<miravolt_api::DownloadOfflineStreamDataResult> chunk;
    meta::Completion<meta::FailurePtr> stored;
};
extern const meta::Action<DownloadedChunkWrite> writeDownloadedData;
// Actions of the pinned items and of the job monitor that clearing a record dispatches; a
// dispatch completes at once while nothing handles them.
extern const meta::Action<meta::RecordKey> forgetPinned;
extern const meta::Action<meta::RecordKey> clearJobsForRecord;

// How stored states are read back, and the one kind-specific operation the sync manager
// needs: the record library installs them.
struct StateReaders {
    StateReader object;
    StateReader command;
    // The object state marked as conflicting with the server's revision.
    std::function<meta::RecordStatePtr(const meta::RecordStatePtr &state, meta::Revision revision)>
        setConflictingRevision;
    // A command form state of `key` holding `command`, stashed for later: counter 1, status
    // SavedModifiedForLater, no last edit, result or operation.
    std::function<meta::RecordStatePtr(const meta::RecordKey &key, meta::MessagePtr command)> stashedCommand;
};
StateReaders setStateReaders(StateReaders readers);
const StateReaders &stateReaders();

// The database file name of the connection selected in the current API session:
// the connection name followed by ".db", "records.db" without one. A name holding anything
// but letters, digits, blanks, "_", "-" and "." (or starting with ".") has every other
// character (and a leading ".") replaced by "_" and "-" plus the first 8 hex digits of its
// SHA-256 appended.
std::string currentDatabaseFileName();
std::string databaseFileName(const std::optional<std::string> &connectionName);

class RecordStore final : public meta::StoreBase {
    Q_OBJECT

public:
    // On `repositoryName`, by default the current connection's database file.
    explicit RecordStore(std::optional<std::string> repositoryName = std::nullopt);
    ~RecordStore() override;

    // The store in force: the run's, made at first use, or the one a test installed.
    static RecordStore &instance();

    // The active copies, in the order they became active.
    const std::vector<meta::RecordStatePtr> &states() const { return m_states; }
    RecordRepository &repository() { return *m_repository; }
    const std::shared_ptr<RecordRepository> &sharedRepository() const { return m_repository; }
    // Whether a stash pass is due.
    bool stashPending() const;

    // The active copy of `key`, or null (printing "No active copies found in memory...").
    meta::RecordStatePtr get(const meta::RecordKey &key) const;
    // The active copy as a T; null without one; std::logic_error for a copy of another kind.
    template <typename T>
    std::shared_ptr<const T> getAs(const meta::RecordKey &key) const
    {
        const meta::RecordStatePtr state = get(key);
        if (!state)
            return nullptr;
        auto typed = std::dynamic_pointer_cast<const T>(state);
        if (!typed)
            throw std::logic_error("the active copy of " + key.toString() + " is of another kind");
        return typed;
    }

    // The active copy when it is of `kind`; else the stashed copy, activated (counter 1, at the
    // end of the order); null when neither exists.
    QCoro::Task<meta::RecordStatePtr> load(meta::RecordKey key, meta::RecordState::Kind kind, StateReader fromJson);
    // The stashed copy, activated even when an active copy exists; null without one.
    QCoro::Task<meta::RecordStatePtr> loadForCommandFromStash(meta::RecordKey key, StateReader fromJson);
    // The active copy's status, else the stash row's.
    QCoro::Task<std::optional<meta::StashItemStatus>> getStatus(meta::RecordKey key);
    // The active copy's failure; without an active copy, the stashed state's.
    QCoro::Task<meta::FailurePtr> getError(meta::RecordKey key);
    QCoro::Task<std::vector<StashEntryInfo>> index(bool isOrderByCreatedAt = false);
    // Marks the stash row of `key` as being sent (RecordRepository::markSubmitting). Until the
    // outcome is stored (a clear, or a state of the key written to the stash) the stash pass
    // leaves the row, and so its mark, alone.
    QCoro::Task<void> markSubmitting(meta::RecordKey key);
    // The mark taken off again when a sending ended with nothing to store; the stash pass
    // writes the row again.
    QCoro::Task<void> unmarkSubmitting(meta::RecordKey key);
    // Whether the stash row of `key` was found not to read when it was last loaded. Such a row
    // is kept: the stash pass never writes over it; only a state of the key written to the
    // stash (the user's save or discard) or a clear replaces it.
    bool stashRowUnreadable(const meta::RecordKey &key) const;

    // Readers of the local database, forwarded to the repository in force (RecordRepository).
    QCoro::Task<std::optional<StashEntryInfo>> getStashItemByObjectKey(miravolt_api::ObjectKey key,
                                                                       bool isFromDataTable = false);
    QCoro::Task<std::optional<miravolt_api::ObjectHeader>> getStashItemObjectHeaderData(miravolt_api::ObjectKey key);
    QCoro::Task<std::optional<miravolt_api::GetDocumentsResult>> getStashDocumentList(miravolt_api::ObjectKey key);
    QCoro::Task<bool> removeStashDocument(miravolt_api::Document document);
    QCoro::Task<std::optional<bool>> updateStashDocumentDescription(miravolt_api::Document document);
    QCoro::Task<std::optional<miravolt_api::RelateCommand>> getRelatedStashItemData(std::string typeParameter,
                                                                                  miravolt_api::ObjectKey key);
    QCoro::Task<std::optional<nlohmann::ordered_json>>
    getCacheUnmodifiedForLaterCommandStashItemData(std::string typeParameter, miravolt_api::ObjectKey key);
    // The readers of the offline copy; getAssetTypeList reads getAssetTypeData and
    // getLocalObjectData getViewsObjectData.
    QCoro::Task<std::optional<miravolt_api::AssetTypeEntity>> getAssetTypeList(std::int32_t id);
    QCoro::Task<std::vector<miravolt_api::AssetTypeEntity>> getAssetTypeListData();
    QCoro::Task<miravolt_api::ObjectHeader> getHeaderDataFromAssetTypeData(miravolt_api::ObjectKey key);
    QCoro::Task<std::vector<miravolt_api::ObjectHeader>> getHeaderListData(miravolt_api::ObjectKey key);
    QCoro::Task<std::optional<miravolt_api::ObjectHeader>> getHeaderDataByObjectKey(miravolt_api::ObjectKey key);
    QCoro::Task<miravolt_api::GetCodeListsResult> getCodeItemListData(CodeListSelector selector);
    QCoro::Task<std::optional<miravolt_api::AttributeSet>> getAttributeSetData(std::int32_t id);
    QCoro::Task<miravolt_api::GetAttributeSetFieldNamesResponse> getAttributeSetFieldsData();
    QCoro::Task<miravolt_api::Enumeration> getEnumerationDataByType(miravolt_api::EnumerationType type);
    QCoro::Task<miravolt_api::ContractorEntity> getContractorDataByObjectKey(miravolt_api::ObjectKey key);
    QCoro::Task<std::optional<miravolt_api::ListFiltersResult>> getViewFilterData(std::string context);
    QCoro::Task<std::shared_ptr<const google::protobuf::Message>> getMapViewInfoData(std::int32_t mapViewId, bool isMapBaseLayerInfo = false, bool isMapViewInfo = false);
    QCoro::Task<std::optional<std::int32_t>> getStdActionIdFromDefectObjectKey(miravolt_api::ObjectKey key);
    QCoro::Task<bool> checkObjectIsAvailableInLocalDB(miravolt_api::ObjectKey key);
    QCoro::Task<std::optional<std::string>> getLocalObjectData(miravolt_api::ObjectKey key);
    QCoro::Task<void> clearTableFromLocalDB();
    QCoro::Task<std::shared_ptr<const google::protobuf::Message>> getViewFindResultData(miravolt_api::FindQuery query);

    // Runs the stash pass due now, without waiting for its delay: every open record's working
    // copy is written to the stash as it stands (the program is about to end).
    QCoro::Task<void> stashNow();

    // Points the store at the current connection's database file; a repository on the same
    // file is kept. The old repository ends the operations already asked of it.
    void refresh();

private:
    QCoro::Task<bool> onSetRecordState(meta::RecordStatePtr state);
    QCoro::Task<bool> onWriteRecordState(RecordStateWrite write);
    QCoro::Task<void> onUnload(meta::RecordKey key);
    QCoro::Task<void> onClear(meta::RecordKey key);
    void onMarkAsDeleted(const meta::RecordKey &key);
    QCoro::Task<void> onSetTitle(SetRecordTitle title);
    QCoro::Task<void> onStoreDownloadedData(miravolt_api::DownloadOfflineStreamDataResult chunk);
    QCoro::Task<bool> onWriteDownloadedData(DownloadedChunkWrite write);
    QCoro::Task<void> trash();

    std::vector<meta::RecordStatePtr>::iterator find(const meta::RecordKey &key);
    void removeActiveCopies(const meta::RecordKey &key);
    meta::RecordStatePtr activate(const meta::RecordStatePtr &state);
    void scheduleStashPass();
    QCoro::Task<void> stashPass();
    const StateReader &readerFor(const meta::RecordKey &key) const;

    // The key's active copy as the stash pass may write it now, or none: the key is still open
    // (not cleared since the pass took its snapshot), its copy runs no operation, and its row is
    // not being sent and not an unreadable row kept for the user.
    meta::RecordStatePtr copyThePassMayWrite(const meta::RecordKey &key);
    // The key's row is written or gone: it is no longer being sent nor kept unread.
    void rowReplaced(const meta::RecordKey &key);

    std::vector<meta::RecordStatePtr> m_states;
    std::shared_ptr<RecordRepository> m_repository;
    // Storage keys of rows being sent, and of rows that did not read.
    std::set<std::string> m_sending;
    std::set<std::string> m_unreadable;
    meta::Timer m_stashTimer;
    meta::RecordStateDispatcher m_previousDispatcher;
};

inline RecordStore &recordStore()
{
    return RecordStore::instance();
}

inline constexpr meta::StoreToken<RecordStore> recordStoreToken{&recordStore};

// Installs a fresh store on `repositoryName` for the lifetime of the object (tests). Its end
// first lets the work already asked of the store end (at most ten seconds), with the event loop
// running.
class ScopedRecordStore {
public:
    explicit ScopedRecordStore(std::optional<std::string> repositoryName = std::nullopt);
    ~ScopedRecordStore();
    ScopedRecordStore(const ScopedRecordStore &) = delete;
    ScopedRecordStore &operator=(const ScopedRecordStore &) = delete;

    RecordStore &store() { return *m_store; }

private:
    void settle();

    std::unique_ptr<RecordStore> m_store;
    RecordStore *m_previous;
};

} // namespace store
