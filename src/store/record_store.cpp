/*
 * Holds the active record states in memory and copies them to a local database through a
 * RecordRepository. The constructor binds the actions to the on... handlers; those that change
 * m_states do so before they await the repository, and a delayed stash pass writes working copies
 * later. m_sending and m_unreadable, both keyed by storage key, keep that pass away from rows it
 * must not overwrite. Coroutines that await the repository hold their own shared_ptr to it, since
 * refresh() may replace m_repository meanwhile, and check a QPointer before they touch the store
 * again. Loading runs the other way, from checkoutRow through activate into m_states.
 */
#include "store/record_store.h"

#include "store/file_notices.h"

#include "api/signin/session_store.h"
#include "meta/future/clear_session_cache.h"
#include "meta/keys/object_key.h"
#include "meta/log/console.h"
#include "meta/log/logging_client.h"
#include "meta/records/record_error_sender.h"
#include "meta/results/err.h"
#include "meta/settings/unknown_error_notification.h"
#include "platform/app_paths.h"

#include "miravolt_software/api_v4/asset_type.pb.h"
#include "miravolt_software/api_v4/contractor.pb.h"
#include "miravolt_software/api_v4/documents.pb.h"
#include "miravolt_software/api_v4/enumeration.pb.h"
#include "miravolt_software/api_v4/enums.pb.h"
#include "miravolt_software/api_v4/knowledgebase.pb.h"
#include "miravolt_software/api_v4/offline_data.pb.h"
#include "miravolt_software/api_v4/relations.pb.h"
#include "miravolt_software/api_v4/shared_types.pb.h"
#include "miravolt_software/api_v4/value.pb.h"
#include "miravolt_software/api_v4/view.pb.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace store {

// A const at namespace scope has internal linkage by default in C++. The extern declarations in
// the header are what let other sources use these definitions, so an action added here needs one
// there too.
const meta::Action<meta::RecordStatePtr> setRecordState("setRecordState");
const meta::Action<RecordStateWrite> writeRecordState("writeRecordState");
const meta::Action<meta::RecordKey> unloadRecordState("unloadRecordState");
const meta::Action<meta::RecordKey> clearRecordState("clearRecordState");
const meta::Action<meta::RecordKey> markRecordStateAsDeleted("markRecordStateAsDeleted");
const meta::Action<SetRecordTitle> setRecordTitle("setRecordTitle");
const meta::Action<miravolt_api::DownloadOfflineStreamDataResult> storeDownloadedDataInLocalDB(
    "storeDownloadedDataInLocalDB");
const meta::Action<DownloadedChunkWrite> writeDownloadedData("writeDownloadedData");
// The constructor registers no handler for this action or for clearJobsForRecord; onClear only
// dispatches them.
const meta::Action<meta::RecordKey> forgetPinned("forgetPinned");
const meta::Action<meta::RecordKey> clearJobsForRecord("clearJobsForRecord");

namespace {

// Not an owning pointer. It is null until instance() or a ScopedRecordStore sets it, and becomes
// null again when the store it points to is destroyed.
RecordStore *g_installed = nullptr;

// The function-local static is built at the first call, so readers can be installed during static
// initialisation whatever the order of the source files.
StateReaders &installedReaders()
{
    static StateReaders readers;
    return readers;
}

// Quiet time before a stash pass. Each new state restarts it: states set at 0 ms and 1500 ms lead
// to a single pass at 3500 ms.
constexpr std::chrono::milliseconds kStashDelay{2000};

bool isNameCharacter(char c)
{
    // The cast is needed because std::isalnum is undefined for negative values, which a plain char
    // can hold for bytes above 127.
    return std::isalnum(static_cast<unsigned char>(c)) || c == ' ' || c == '_' || c == '-' || c == '.';
}

// A leading dot is refused although dots are allowed further on, which keeps out "..", "." and
// hidden file names.
bool plainName(const std::string &name)
{
    return !name.empty() && name.front() != '.' && std::all_of(name.begin(), name.end(), isNameCharacter);
}

// No state and a state without an operation both give nullopt, so onSetRecordState sees no change
// when a new record arrives with no operation running.
std::optional<meta::StashItemOperationStatus> operationStatus(const meta::RecordStatePtr &state)
{
    if (!state || !state->op())
        return std::nullopt;
    return state->op()->status;
}

} // namespace

// Returns the readers that were in force, so that a caller can install its own for a while and put
// the old ones back.
StateReaders setStateReaders(StateReaders readers)
{
    StateReaders previous = std::move(installedReaders());
    installedReaders() = std::move(readers);
    return previous;
}

// The reference is to the one shared set: a caller that keeps it sees whatever setStateReaders
// installs later.
const StateReaders &stateReaders()
{
    return installedReaders();
}

// "Plant 7" gives "Plant 7.db". "Plant/7" gives "Plant_7-" plus eight hex digits and ".db", and
// ".x" gives "_x-" plus its digits and ".db". A missing or empty name gives "records.db".
std::string databaseFileName(const std::optional<std::string> &connectionName)
{
    if (!connectionName || connectionName->empty())
        return "records.db";
    std::string name = *connectionName;
    if (!plainName(name)) {
        // The hash is taken before the loop changes the name. "a/b" and "a:b" both become "a_b",
        // and only the digits of their original spelling keep their files apart.
        const QByteArray hash = QCryptographicHash::hash(QByteArray::fromStdString(name), QCryptographicHash::Sha256);
        for (std::size_t i = 0; i < name.size(); ++i) {
            // The loop works on bytes, not on letters, so a character of several bytes can turn
            // into several underscores. The test on index 0 handles the leading dot, which
            // isNameCharacter alone would let through.
            if (!isNameCharacter(name[i]) || (i == 0 && name[i] == '.'))
                name[i] = '_';
        }
        name += "-" + hash.toHex().left(8).toStdString();
    }
    const std::string file = name + ".db";
    const QDir folder(platform::applicationDataFolder());
    const QString path = QDir::cleanPath(folder.filePath(QString::fromStdString(file)));
    // Second barrier after the character check: the file must lie directly in the data folder once
    // the path is normalised, or the default name is used.
    if (QFileInfo(path).absolutePath() != QDir::cleanPath(folder.absolutePath()))
        return "records.db";
    return file;
}

std::string currentDatabaseFileName()
{
    const auto &session = api::sessionStore().model().apiSession();
    if (!session || !session->database())
        return databaseFileName(std::nullopt);
    return databaseFileName(session->database()->connectionName);
}

RecordStore::RecordStore(std::optional<std::string> repositoryName)
    : m_repository(std::make_shared<RecordRepository>(repositoryName ? *repositoryName : currentDatabaseFileName()))
{
    // A handler bound with onConditional answers whether the listeners are to be told, as
    // onWriteDownloadedData does with false. Handlers bound with on give no such answer.
    onConditional(setRecordState, [this](const meta::RecordStatePtr &state) { return onSetRecordState(state); });
    onConditional(writeRecordState, [this](const RecordStateWrite &write) { return onWriteRecordState(write); });
    on(unloadRecordState, [this](const meta::RecordKey &key) { return onUnload(key); });
    on(clearRecordState, [this](const meta::RecordKey &key) { return onClear(key); });
    on(markRecordStateAsDeleted, [this](const meta::RecordKey &key) { onMarkAsDeleted(key); });
    on(setRecordTitle, [this](const SetRecordTitle &title) { return onSetTitle(title); });
    on(storeDownloadedDataInLocalDB,
       [this](const miravolt_api::DownloadOfflineStreamDataResult &chunk) { return onStoreDownloadedData(chunk); });
    onConditional(writeDownloadedData, [this](const DownloadedChunkWrite &write) { return onWriteDownloadedData(write); });
    on(meta::clearSessionCache, [this] { trash(); });
    // Lets code that knows only the meta layer set record states. The lambda captures nothing and
    // goes through the action, so it holds no pointer to this store. The dispatcher it replaces is
    // kept for the destructor.
    m_previousDispatcher = meta::setRecordStateDispatcher(
        [](meta::RecordStatePtr state) { setRecordState.dispatch(std::move(state)); });
}

RecordStore::~RecordStore()
{
    // The timer's callback captures this, so it must not fire after the store is gone.
    if (m_stashTimer)
        m_stashTimer->cancel();
    // Puts back the dispatcher found at construction. Stores whose lifetimes overlap must
    // therefore end in the reverse order of their creation, or an older dispatcher would displace
    // the one still in use.
    meta::setRecordStateDispatcher(std::move(m_previousDispatcher));
    if (g_installed == this)
        g_installed = nullptr;
}

RecordStore &RecordStore::instance()
{
    // The store made here is never deleted by this class. After an installed store is destroyed
    // with nothing put in its place, the next call makes a new one.
    if (!g_installed)
        g_installed = new RecordStore();
    return *g_installed;
}

bool RecordStore::stashPending() const
{
    return m_stashTimer && m_stashTimer->isActive();
}

// The iterator is valid only until m_states next changes, so it must not be kept across a co_await
// or a call of removeActiveCopies.
std::vector<meta::RecordStatePtr>::iterator RecordStore::find(const meta::RecordKey &key)
{
    return std::find_if(m_states.begin(), m_states.end(),
                        [&](const meta::RecordStatePtr &state) { return state->recordKey() == key; });
}

meta::RecordStatePtr RecordStore::get(const meta::RecordKey &key) const
{
    const auto found = std::find_if(m_states.begin(), m_states.end(),
                                    [&](const meta::RecordStatePtr &state) { return state->recordKey() == key; });
    if (found == m_states.end()) {
        meta::consolePrint("No active copies found in memory...");
        return nullptr;
    }
    return *found;
}

// Compares storage keys, the same strings that m_sending and m_unreadable hold, whereas find
// compares the record keys themselves.
void RecordStore::removeActiveCopies(const meta::RecordKey &key)
{
    const std::string storageKey = key.storageKey();
    std::erase_if(m_states,
                  [&](const meta::RecordStatePtr &state) { return state->recordKey().storageKey() == storageKey; });
    meta::consolePrint("active states: " + std::to_string(m_states.size()));
}

// Removing before appending leaves one copy for the key and puts it at the end of the order, even
// if an older copy stood further up.
meta::RecordStatePtr RecordStore::activate(const meta::RecordStatePtr &state)
{
    meta::RecordStatePtr active = state->unstash(true);
    removeActiveCopies(active->recordKey());
    m_states.push_back(active);
    return active;
}

const StateReader &RecordStore::readerFor(const meta::RecordKey &key) const
{
    const StateReaders &readers = stateReaders();
    // Every type other than Command is read with the object reader.
    const StateReader &reader = key.type() == meta::RecordType::Command ? readers.command : readers.object;
    // Inside the coroutines that call this, the exception ends up in their task and reaches
    // whoever awaits it.
    if (!reader)
        throw std::logic_error("no reader of stored record states is installed");
    return reader;
}

// Works in two stages: the active copy is replaced without suspending, so callers find the new
// state in memory at once, and then the row is written if the state asks for it. Nothing after the
// co_await uses a member, so the store may go while the write is running.
QCoro::Task<bool> RecordStore::onSetRecordState(meta::RecordStatePtr state)
{
    if (!state)
        co_return false;
    const meta::RecordKey key = state->recordKey();
    try {
        auto existing = find(key);
        // A cleared copy counts as absent: the new state is appended as a fresh record instead of
        // taking over the old place in the order.
        if (existing != m_states.end() && (*existing)->status() == meta::StashItemStatus::Cleared) {
            removeActiveCopies(key);
            existing = m_states.end();
        }
        // Held as a shared pointer because the slot is overwritten below.
        const meta::RecordStatePtr before = existing == m_states.end() ? nullptr : *existing;
        if (operationStatus(before) != operationStatus(state))
            meta::debugLog().debug(operationChangeText(*state));
        // A state without an object type or with status NotStashed stays in memory at this point;
        // the stash pass scheduled below deals with working copies separately.
        const bool persist = key.objectKey().objecttype() != miravolt_api::ObjectType_None &&
                             state->status() != meta::StashItemStatus::NotStashed;
        const meta::RecordStatePtr active = state->unstash();
        existing = find(key);
        // Assigning in place keeps the record's position in states(); only a key without a copy
        // goes to the end.
        if (existing != m_states.end())
            *existing = active;
        else
            m_states.push_back(active);
        scheduleStashPass();
        if (persist) {
            // Done when the write is requested, not when it ends: this state settles a pending
            // sending or replaces an unreadable row, so the stash pass may write the key again.
            rowReplaced(key);
            const meta::RecordStatePtr stashed = state->stashWorkingCopy();
            const auto repository = m_repository;
            co_await repository->checkin(stashed);
            meta::consolePrint("persisted " + key.storageKey() + " " + meta::stashItemStatusText(stashed->status()));
        }
        co_return true;
    } catch (...) {
        // Only the write is lost here. If the new state was already placed in m_states, it stays
        // there as the active copy.
        meta::sendRecordError(key, failureOf(std::current_exception()));
    }
    co_return false;
}

QCoro::Task<bool> RecordStore::onWriteRecordState(RecordStateWrite write)
{
    // onSetRecordState turns a failed write into false instead of throwing, so the completion
    // below is reached in that case too. A null state also gives false.
    const bool written = co_await onSetRecordState(write.state);
    write.written.complete(written);
    co_return written;
}

void RecordStore::scheduleStashPass()
{
    // Cancelling the earlier timer makes a run of quick edits end in one pass, counted from the
    // last edit.
    if (m_stashTimer)
        m_stashTimer->cancel();
    m_stashTimer = meta::runAfter(kStashDelay, this, [this] { stashPass(); });
}

QCoro::Task<void> RecordStore::stashNow()
{
    // Without this the delayed pass would still come and write the same copies a second time.
    if (m_stashTimer)
        m_stashTimer->cancel();
    co_await stashPass();
}

meta::RecordStatePtr RecordStore::copyThePassMayWrite(const meta::RecordKey &key)
{
    const auto active = find(key);
    if (active == m_states.end() || (*active)->op())
        return nullptr;
    const std::string storageKey = key.storageKey();
    // Both sets are consulted again for each record, since a sending may start or a load may find
    // an unreadable row while the pass awaits an earlier write.
    if (m_sending.contains(storageKey) || m_unreadable.contains(storageKey))
        return nullptr;
    return *active;
}

void RecordStore::rowReplaced(const meta::RecordKey &key)
{
    m_sending.erase(key.storageKey());
    m_unreadable.erase(key.storageKey());
}

bool RecordStore::stashRowUnreadable(const meta::RecordKey &key) const
{
    return m_unreadable.contains(key.storageKey());
}

QCoro::Task<void> RecordStore::stashPass()
{
    // The loop runs over a copy of the list because handlers may add, replace or erase entries of
    // m_states during each co_await.
    const std::vector<meta::RecordStatePtr> copies = m_states;
    const auto repository = m_repository;
    // Turns null when the store is destroyed during a write, so that the loop stops before it
    // calls copyThePassMayWrite on a store that is gone.
    const QPointer<RecordStore> self(this);
    try {
        for (const meta::RecordStatePtr &copy : copies) {
            if (copy->op() || !self)
                break;
            // Asked at the request: a clear requested before it has already dropped the active
            // copy, and one requested after it is applied after it. A copy replaced since the
            // snapshot (a newer edit, a saved state) is written as it stands now, so that a pass
            // that runs last (the exit request's) never leaves a newer edit out.
            const meta::RecordStatePtr current = copyThePassMayWrite(copy->recordKey());
            if (!current)
                continue;
            const meta::RecordStatePtr stashed = current->stashWorkingCopy();
            co_await repository->checkin(stashed);
            meta::consolePrint("persisted " + stashed->recordKey().storageKey() + " " +
                               meta::stashItemStatusText(stashed->status()));
        }
    } catch (...) {
        // The try block spans the loop, so the first failed write ends this pass and is reported
        // once as a general notification, not as an error of a single record.
        meta::sendNotification(meta::UnknownErrorNotification::of(failureOf(std::current_exception())));
    }
}

QCoro::Task<meta::RecordStatePtr> RecordStore::load(meta::RecordKey key, meta::RecordState::Kind kind,
                                                      StateReader fromJson)
{
    const auto existing = find(key);
    // The key alone is not enough. With an active copy of another kind the stash is read, and that
    // copy is replaced only if a stored state is found; otherwise it stays active and the result
    // is null.
    if (existing != m_states.end() && (*existing)->kind() == kind)
        co_return meta::RecordStatePtr(*existing);
    co_return co_await loadForCommandFromStash(std::move(key), std::move(fromJson));
}

QCoro::Task<meta::RecordStatePtr> RecordStore::loadForCommandFromStash(meta::RecordKey key, StateReader fromJson)
{
    const auto repository = m_repository;
    const QPointer<RecordStore> self(this);
    const CheckedOut found = co_await repository->checkoutRow(key, std::move(fromJson));
    // A store that went meanwhile (a test's) activates nothing.
    if (!self)
        co_return meta::RecordStatePtr();
    // An unreadable row and a missing row may both come back without a state. Recording the
    // difference here is what keeps the stash pass from writing over content that could not be
    // read; a later load that succeeds lifts the block.
    if (found.unreadable)
        m_unreadable.insert(key.storageKey());
    else
        m_unreadable.erase(key.storageKey());
    if (!found.state)
        co_return meta::RecordStatePtr();
    co_return activate(found.state);
}

QCoro::Task<void> RecordStore::markSubmitting(meta::RecordKey key)
{
    // Inserted before the first suspension, so a stash pass that runs while the mark is being
    // written already leaves the row alone.
    m_sending.insert(key.storageKey());
    const auto repository = m_repository;
    co_await repository->markSubmitting(std::move(key));
}

QCoro::Task<void> RecordStore::unmarkSubmitting(meta::RecordKey key)
{
    const auto repository = m_repository;
    const QPointer<RecordStore> self(this);
    // Taken now because key is moved into the repository call below.
    const std::string storageKey = key.storageKey();
    co_await repository->unmarkSubmitting(std::move(key));
    // The block is lifted only after the row's mark is off. If that write throws, the key stays in
    // m_sending and the stash pass keeps away from the row.
    if (self)
        m_sending.erase(storageKey);
}

QCoro::Task<std::optional<meta::StashItemStatus>> RecordStore::getStatus(meta::RecordKey key)
{
    const auto existing = find(key);
    if (existing != m_states.end())
        co_return (*existing)->status();
    const auto repository = m_repository;
    co_return co_await repository->getStatus(key);
}

QCoro::Task<meta::FailurePtr> RecordStore::getError(meta::RecordKey key)
{
    const auto existing = find(key);
    // An active copy decides the answer even when it has no result: null is returned then, without
    // looking at the stash.
    if (existing != m_states.end()) {
        const auto &result = (*existing)->result();
        co_return result ? meta::FailurePtr(result->error()) : meta::FailurePtr();
    }
    const auto repository = m_repository;
    const meta::RecordStatePtr stored = co_await repository->checkout(key, readerFor(key));
    if (!stored || !stored->result())
        co_return meta::FailurePtr();
    co_return meta::FailurePtr(stored->result()->error());
}

QCoro::Task<std::vector<StashEntryInfo>> RecordStore::index(bool isOrderByCreatedAt)
{
    const auto repository = m_repository;
    co_return co_await repository->index(isOrderByCreatedAt);
}

namespace {

// Runs `call` on `repository`, which it keeps until the answer is in.
template <typename F>
auto forward(std::shared_ptr<RecordRepository> repository, F call) -> decltype(call(*repository))
{
    // The repository and the callable are parameters by value, so both live in this coroutine's
    // frame until the answer is in. With references they would dangle once the calling method has
    // returned.
    co_return co_await call(*repository);
}

} // namespace

QCoro::Task<std::optional<StashEntryInfo>> RecordStore::getStashItemByObjectKey(miravolt_api::ObjectKey key,
                                                                                bool isFromDataTable)
{
    // This method and the forwarding ones below are plain functions that hand back the task of
    // forward. Their arguments are gone when they return, hence the lambdas capture by value;
    // capturing by reference would break them at the first suspension.
    return forward(m_repository, [key, isFromDataTable](RecordRepository &r) {
        return r.getStashItemByObjectKey(key, isFromDataTable);
    });
}

QCoro::Task<std::optional<miravolt_api::ObjectHeader>> RecordStore::getStashItemObjectHeaderData(miravolt_api::ObjectKey key)
{
    return forward(m_repository, [key](RecordRepository &r) { return r.getStashItemObjectHeaderData(key); });
}

QCoro::Task<std::optional<miravolt_api::GetDocumentsResult>> RecordStore::getStashDocumentList(miravolt_api::ObjectKey key)
{
    return forward(m_repository, [key](RecordRepository &r) { return r.getStashDocumentList(key); });
}

// Asks the repository alone. An active copy in m_states is not updated, and the same holds for
// updateStashDocumentDescription.
QCoro::Task<bool> RecordStore::removeStashDocument(miravolt_api::Document document)
{
    return forward(m_repository, [document](RecordRepository &r) { return r.removeStashDocument(document); });
}

QCoro::Task<std::optional<bool>> RecordStore::updateStashDocumentDescription(miravolt_api::Document document)
{
    return forward(m_repository, [document](RecordRepository &r) { return r.updateStashDocumentDescription(document); });
}

QCoro::Task<std::optional<miravolt_api::RelateCommand>> RecordStore::getRelatedStashItemData(std::string typeParameter,
                                                                                             miravolt_api::ObjectKey key)
{
    return forward(m_repository,
                   [typeParameter, key](RecordRepository &r) { return r.getRelatedStashItemData(typeParameter, key); });
}

QCoro::Task<std::optional<nlohmann::ordered_json>>
RecordStore::getCacheUnmodifiedForLaterCommandStashItemData(std::string typeParameter, miravolt_api::ObjectKey key)
{
    return forward(m_repository, [typeParameter, key](RecordRepository &r) {
        return r.getCacheUnmodifiedForLaterCommandStashItemData(typeParameter, key);
    });
}

QCoro::Task<std::optional<miravolt_api::AssetTypeEntity>> RecordStore::getAssetTypeList(std::int32_t id)
{
    return forward(m_repository, [id](RecordRepository &r) { return r.getAssetTypeData(id); });
}

QCoro::Task<std::vector<miravolt_api::AssetTypeEntity>> RecordStore::getAssetTypeListData()
{
    return forward(m_repository, [](RecordRepository &r) { return r.getAssetTypeListData(); });
}

QCoro::Task<miravolt_api::ObjectHeader> RecordStore::getHeaderDataFromAssetTypeData(miravolt_api::ObjectKey key)
{
    return forward(m_repository, [key](RecordRepository &r) { return r.getHeaderDataFromAssetTypeData(key); });
}

QCoro::Task<std::vector<miravolt_api::ObjectHeader>> RecordStore::getHeaderListData(miravolt_api::ObjectKey key)
{
    return forward(m_repository, [key](RecordRepository &r) { return r.getHeaderListData(key); });
}

QCoro::Task<std::optional<miravolt_api::ObjectHeader>> RecordStore::getHeaderDataByObjectKey(miravolt_api::ObjectKey key)
{
    return forward(m_repository, [key](RecordRepository &r) { return r.getHeaderDataByObjectKey(key); });
}

QCoro::Task<miravolt_api::GetCodeListsResult> RecordStore::getCodeItemListData(CodeListSelector selector)
{
    return forward(m_repository, [selector](RecordRepository &r) { return r.getCodeItemListData(selector); });
}

QCoro::Task<std::optional<miravolt_api::AttributeSet>> RecordStore::getAttributeSetData(std::int32_t id)
{
    return forward(m_repository, [id](RecordRepository &r) { return r.getAttributeSetData(id); });
}

QCoro::Task<miravolt_api::GetAttributeSetFieldNamesResponse> RecordStore::getAttributeSetFieldsData()
{
    return forward(m_repository, [](RecordRepository &r) { return r.getAttributeSetFieldsData(); });
}

QCoro::Task<miravolt_api::Enumeration> RecordStore::getEnumerationDataByType(miravolt_api::EnumerationType type)
{
    return forward(m_repository, [type](RecordRepository &r) { return r.getEnumerationDataByType(type); });
}

QCoro::Task<miravolt_api::ContractorEntity> RecordStore::getContractorDataByObjectKey(miravolt_api::ObjectKey key)
{
    return forward(m_repository, [key](RecordRepository &r) { return r.getContractorDataByObjectKey(key); });
}

QCoro::Task<std::optional<miravolt_api::ListFiltersResult>> RecordStore::getViewFilterData(std::string context)
{
    return forward(m_repository, [context](RecordRepository &r) { return r.getViewFilterData(context); });
}

QCoro::Task<std::shared_ptr<const google::protobuf::Message>> RecordStore::getMapViewInfoData(std::int32_t mapViewId, bool isMapBaseLayerInfo, bool isMapViewInfo)
{
    return forward(m_repository, [mapViewId, isMapBaseLayerInfo, isMapViewInfo](RecordRepository &r) { return r.getMapViewInfoData(mapViewId, isMapBaseLayerInfo, isMapViewInfo); });
}

QCoro::Task<std::optional<std::int32_t>> RecordStore::getStdActionIdFromDefectObjectKey(miravolt_api::ObjectKey key)
{
    return forward(m_repository, [key](RecordRepository &r) { return r.getStdActionIdFromDefectObjectKey(key); });
}

QCoro::Task<bool> RecordStore::checkObjectIsAvailableInLocalDB(miravolt_api::ObjectKey key)
{
    return forward(m_repository, [key](RecordRepository &r) { return r.checkObjectIsAvailableInLocalDB(key); });
}

QCoro::Task<std::optional<std::string>> RecordStore::getLocalObjectData(miravolt_api::ObjectKey key)
{
    return forward(m_repository, [key](RecordRepository &r) { return r.getViewsObjectData(key); });
}

QCoro::Task<std::shared_ptr<const google::protobuf::Message>> RecordStore::getViewFindResultData(miravolt_api::FindQuery query)
{
    return forward(m_repository, [query](RecordRepository &r) { return r.getViewFindResultData(query); });
}

QCoro::Task<void> RecordStore::clearTableFromLocalDB()
{
    // The active copies and the sending and unreadable sets are left as they are; trash is the
    // method that empties those.
    const auto repository = m_repository;
    co_await repository->clearTableFromLocalDB();
}

QCoro::Task<void> RecordStore::onUnload(meta::RecordKey key)
{
    // Dropped before the first wait, so a stash pass already under way finds no copy for the key
    // and skips it.
    removeActiveCopies(key);
    const auto repository = m_repository;
    const meta::RecordStatePtr stored = co_await repository->checkout(key, readerFor(key));
    // The stored state is written back without its result, so the outcome of an earlier operation
    // does not return at the next load. Without a stored state nothing is written.
    if (stored)
        co_await repository->checkin(stored->clearResult(true)->stashWorkingCopy());
}

QCoro::Task<void> RecordStore::onClear(meta::RecordKey key)
{
    // The same record under type Object. Clearing a command form thereby also clears the object
    // state stored beside it; for a key that is already of type Object, both names mean the same
    // record.
    const meta::RecordKey twin(meta::RecordType::Object, key.objectKey(), key.objectKey2(), key.parentObjectKey(),
                               key.typeParameter());
    removeActiveCopies(key);
    removeActiveCopies(twin);
    // Lifts the sending and unreadable blocks at the request, before the rows are deleted, so a
    // state set for the key afterwards is treated like that of any other record.
    rowReplaced(key);
    rowReplaced(twin);
    const auto repository = m_repository;
    std::exception_ptr failed;
    try {
        // If this first deletion throws, the second is not tried. The active copies are gone in
        // either case.
        co_await repository->clear(key);
        co_await repository->clear(twin);
        meta::consolePrint("cleared " + key.toString());
    } catch (...) {
        failed = std::current_exception();
    }
    if (failed) {
        const std::string description = "failed to clear " + key.toString();
        try {
            // Rethrown only to sort the failure: a std::exception keeps its details in the error,
            // while anything else is reported as unhandled with the description alone.
            std::rethrow_exception(failed);
        } catch (const std::exception &error) {
            meta::sendRecordError(key, std::make_shared<const meta::Err>(
                                           meta::Err::forException(error, meta::StackTrace::current(), description)));
        } catch (...) {
            meta::sendRecordError(key, std::make_shared<const meta::Err>(meta::ErrStatusCode::unhandled, description));
        }
    }
    // A stash copy cleared after a save or a command says nothing of its object, which stays
    // among the recent items (a deletion forgets it itself); only a new object's key, gone once
    // the object is saved, is forgotten.
    if (!meta::isExistingItem(key.objectKey()))
        forgetPinned.dispatch(key);
    // Dispatched after a failed clear as well, since the failure above is reported and not passed
    // on.
    clearJobsForRecord.dispatch(key);
}

void RecordStore::onMarkAsDeleted(const meta::RecordKey &key)
{
    const auto existing = find(key);
    // Replaces the copy in its slot, so its place in the order stays. No stash pass is scheduled
    // and no row is written here.
    if (existing != m_states.end())
        *existing = (*existing)->markAsDeleted();
}

QCoro::Task<void> RecordStore::onSetTitle(SetRecordTitle title)
{
    // The title goes to both places separately, to the active copy in memory and straight to the
    // row, so the two agree without waiting for a stash pass. Without an active copy only the
    // repository is asked.
    const auto existing = find(title.recordKey);
    if (existing != m_states.end())
        (*existing)->setTitle(title.title);
    const auto repository = m_repository;
    co_await repository->updateTitle(title.recordKey, title.title);
}

QCoro::Task<void> RecordStore::onStoreDownloadedData(miravolt_api::DownloadOfflineStreamDataResult chunk)
{
    const auto repository = m_repository;
    // A failure leaves through the task, unlike in onWriteDownloadedData, which hands it to the
    // sender.
    co_await repository->checkInOfflineData(std::move(chunk));
}

QCoro::Task<bool> RecordStore::onWriteDownloadedData(DownloadedChunkWrite write)
{
    const auto repository = m_repository;
    // Stays null when the chunk is stored, and null is how the sender learns of success.
    meta::FailurePtr failure;
    try {
        co_await repository->checkInOfflineData(std::move(*write.chunk));
    } catch (...) {
        failure = failureOf(std::current_exception());
    }
    // Reached on success and on failure alike, so a sender waiting for the outcome gets its answer
    // in both cases.
    write.stored.complete(failure);
    // The offline tables are no part of the active copies: nothing to tell the listeners.
    co_return false;
}

QCoro::Task<void> RecordStore::trash()
{
    meta::consolePrint("trashing stash");
    // Memory is emptied before the files are deleted, so a stash pass that comes in between finds
    // none of the old copies to write back.
    m_states.clear();
    m_sending.clear();
    m_unreadable.clear();
    const auto repository = m_repository;
    const QPointer<RecordStore> self(this);
    std::exception_ptr failed;
    try {
        co_await repository->destroy();
    } catch (...) {
        // Kept for later so that the timer is cancelled and the listeners are told even if the
        // deletion failed.
        failed = std::current_exception();
    }
    if (!self)
        co_return;
    if (m_stashTimer)
        m_stashTimer->cancel();
    // Emitted by hand because the handler bound to clearSessionCache returns nothing and does not
    // pass this task on; listeners hear of the emptied store once the deletion has ended.
    Q_EMIT changed();
    if (failed) {
        // What is left would be read by the next user of this connection on this computer.
        const meta::FailurePtr failure = failureOf(failed);
        meta::consolePrint("trashing the stash failed: " + failure->toString());
        tellFileNotice(FileNotice{"Local data was not deleted",
                                  "The offline copy and stashed edits of this connection could not be deleted from this "
                                  "computer: " +
                                      failure->message().value_or(failure->toString())});
    }
}

void RecordStore::refresh()
{
    const std::string name = currentDatabaseFileName();
    // Keeping the repository for an unchanged name avoids a second one on the same file. When the
    // name differs, coroutines already under way finish on the old repository through their own
    // shared_ptr.
    if (m_repository->name() != name)
        m_repository = std::make_shared<RecordRepository>(name);
    meta::consolePrint("data ::: " + name);
}

ScopedRecordStore::ScopedRecordStore(std::optional<std::string> repositoryName)
    : m_store(std::make_unique<RecordStore>(std::move(repositoryName))), m_previous(g_installed)
{
    // m_previous has read g_installed by now, in the initialiser list. It may be null, in which
    // case instance() makes a store at its next use after this object ends.
    g_installed = m_store.get();
}

ScopedRecordStore::~ScopedRecordStore()
{
    // Must come before the switch below: work that resumes while settling may call recordStore()
    // and has to reach this store.
    settle();
    // m_store is destroyed after this body, when g_installed no longer points to it, so the
    // store's destructor leaves the restored pointer alone.
    g_installed = m_previous;
}

void ScopedRecordStore::settle()
{
    // The work already asked of this store ends while it is in force, on its own files: a page
    // that closed at the end of a test dispatched its last stash write and its unload, which
    // would otherwise run after the test's folder is gone, or resume in a store that no longer
    // exists while the next test runs.
    const std::shared_ptr<RecordRepository> repository = m_store->sharedRepository();
    // One limit for the whole wait, not for each round. When it passes, settle returns even if the
    // repository is still busy.
    const QDeadlineTimer deadline(std::chrono::seconds(10));
    for (;;) {
        // The actions dispatched so far start their work (each takes its repository turn when
        // it is asked), and what ended posts what follows it.
        for (int round = 0; round < 2; ++round) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
        // Checked only after the events have run. Tested earlier, the repository could look idle
        // while a dispatched action has not yet reached it.
        if (repository->idle() || deadline.hasExpired())
            return;
        // The database's worker answers through the event loop: wait for it without spinning.
        QEventLoop loop;
        QTimer poll;
        poll.setInterval(5);
        // Quitting only ends the inner wait. The outer loop then handles events again, because an
        // answer that has just arrived may have started further work.
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (repository->idle() || deadline.hasExpired())
                loop.quit();
        });
        poll.start();
        loop.exec();
    }
}

} // namespace store

#include "moc_record_store.cpp"
