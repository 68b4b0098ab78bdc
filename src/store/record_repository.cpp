/*
 * Puts one connection's stash and offline copy behind a facade that chooses its backend at each
 * call: the SQL database, or the key-value file when the simple stash setting is on. Operations on
 * single stash rows, the offline check-in and the deletions go through `serialised`, which queues
 * them on a shared turn; `index` and the offline readers initialise the backend and run without a
 * turn. The SQL backend comes from a replaceable factory, while the key-value one is implemented
 * here as JSON texts. Failures travel as exceptions inside the returned tasks, except that
 * `checkoutRow` turns an unreadable stored state into a flag.
 */
#include "store/record_repository.h"
#include "store/stash_secrets.h"

#include "wire/json_limits.h"

#include "store/key_value_storage.h"
#include "store/sql_record_repository.h"

#include "meta/log/console.h"
#include "meta/records/record_error_sender.h"
#include "meta/results/err.h"
#include "meta/results/errors.h"
#include "meta/runtime/async.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"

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

namespace store {

using Json = nlohmann::ordered_json;

// A null failure is accepted and gives the text "failure". The base class is initialised before
// the member, so `toString()` runs before the pointer is moved away.
StoreError::StoreError(meta::FailurePtr failure)
    : std::runtime_error(failure ? failure->toString() : std::string("failure")), m_failure(std::move(failure))
{
}

// Rethrows the exception only to sort it by type. `caught` must hold an exception, since
// rethrowing a null pointer is undefined.
meta::FailurePtr failureOf(std::exception_ptr caught)
{
    try {
        std::rethrow_exception(caught);
    } catch (const StoreError &error) {
        // The failure object is handed back as it is, so a failure passing through several layers
        // is not wrapped again.
        return error.failure();
    } catch (...) {
        return std::make_shared<const meta::Err>(meta::Err::coerce(std::current_exception()));
    }
}

// The end of the serialised operation requested last; each operation waits for the one
// before it.
struct RepositoryTurns {
    // Starts out completed, so the first operation finds nothing to wait for.
    meta::Completion<> last = [] {
        meta::Completion<> done;
        done.complete();
        return done;
    }();
};

namespace {

// Holds the factory in a function-local static, made on first use, and returns it by reference so
// that `setSqlRepositoryFactory` can replace it in place.
RecordRepository::Factory &sqlFactory()
{
    static RecordRepository::Factory factory = [](const std::string &name) -> std::unique_ptr<SimpleRecordRepository> {
        return std::make_unique<SqlRecordRepository>(name);
    };
    return factory;
}

bool simpleStashMode()
{
    // Read anew at each call, and an unset value counts as off, which selects the SQL database.
    return meta::getSetting(&meta::enableSimpleStash).value_or(false);
}

[[noreturn]] void notImplemented(const std::string &operation)
{
    throw StoreError(std::make_shared<const meta::Err>(
        meta::Err::notImplemented(operation + " is not available with the simple stash")));
}

} // namespace

// Touches no file: the backends are made by `impl` on first need.
RecordRepository::RecordRepository(std::string name)
    : m_name(std::move(name)), m_turns(std::make_shared<RepositoryTurns>())
{
}

RecordRepository::~RecordRepository() = default;

// Affects only SQL backends made afterwards; a repository that already holds one keeps it. An
// empty factory makes `impl` fall back to the simple stash.
RecordRepository::Factory RecordRepository::setSqlRepositoryFactory(Factory factory)
{
    Factory previous = std::move(sqlFactory());
    sqlFactory() = std::move(factory);
    return previous;
}

// Decides by the current setting each time, so one repository can come to hold both backends.
// Neither is dropped before the repository itself goes, so the returned reference stays valid as
// long as the repository does.
SimpleRecordRepository &RecordRepository::impl()
{
    if (!simpleStashMode() && sqlFactory()) {
        if (!m_sql)
            m_sql = sqlFactory()(m_name);
        return *m_sql;
    }
    if (!m_kv)
        m_kv = std::make_unique<KVRecordRepository>(m_name);
    return *m_kv;
}

bool RecordRepository::idle() const
{
    // Looks at the newest turn only; a repository that was never asked for anything answers true.
    return m_turns->last.isCompleted();
}

// QCoro tasks start running at the call, so the code up to the first suspension runs in the order
// of the requests. With A, B and C requested in a row, A finds the initial completed turn, B waits
// for A's turn and C for B's. `operation` is taken by value: it lives in this coroutine's frame,
// and its captures stay valid while it is awaited.
template <typename T, typename F>
QCoro::Task<T> RecordRepository::serialised(F operation, bool initFirst)
{
    // Declared first and so destroyed last among the locals, after the turn is released. It is
    // null when no shared pointer owns the repository; the caller must then keep the object alive.
    const std::shared_ptr<RecordRepository> self = weak_from_this().lock();
    // Take the turn at the request, before anything is awaited.
    const meta::Completion<> previous = m_turns->last;
    meta::Completion<> mine;
    // Must happen before the first `co_await`: otherwise two requests could read the same `last`
    // and run side by side.
    m_turns->last = mine;
    auto turns = m_turns;
    struct Release {
        meta::Completion<> turn;
        ~Release() { turn.complete(); }
    } release{mine};
    // The backend is fixed at the request: a change of the setting while this operation waits does
    // not move it to the other one. `release` already exists here, so a throw from `impl` still
    // hands the turn on.
    SimpleRecordRepository &repository = impl();
    // Runs before each operation, not just the first, so a backend's `init` has to bear repeated
    // calls.
    if (initFirst)
        co_await repository.init();
    // A turn is completed by a destructor, on success and on failure alike, so a failed
    // predecessor neither blocks this operation nor passes its exception to it.
    co_await previous;
    if constexpr (std::is_void_v<T>)
        co_await operation(repository);
    else
        co_return co_await operation(repository);
}

// Initialises only the backend of the current mode, and takes no turn.
QCoro::Task<void> RecordRepository::init()
{
    const std::shared_ptr<RecordRepository> self = weak_from_this().lock();
    co_await impl().init();
}

// May create the backend object, but does not initialise it.
std::string RecordRepository::path()
{
    return impl().path();
}

QCoro::Task<void> RecordRepository::checkin(meta::RecordStatePtr state)
{
    // The lambda holds the shared pointer, so the state lives until its turn comes, even if the
    // caller lets go of it.
    return serialised<void>([state](SimpleRecordRepository &r) { return r.checkin(state); });
}

QCoro::Task<meta::RecordStatePtr> RecordRepository::checkout(meta::RecordKey key, StateReader fromJson)
{
    const CheckedOut found = co_await checkoutRow(std::move(key), std::move(fromJson));
    co_return found.state;
}

// Never stored gives a null state with `unreadable` false; text that is no JSON, a reader that
// throws a standard exception and a reader that answers null each give a null state with
// `unreadable` true. Other failures of the backend's checkout reach the caller as exceptions.
QCoro::Task<CheckedOut> RecordRepository::checkoutRow(meta::RecordKey key, StateReader fromJson)
{
    // This lambda is itself a coroutine and uses its captures after suspending, so the closure
    // must outlive the task. The copy held by `serialised` sees to that.
    return serialised<CheckedOut>([key, fromJson](SimpleRecordRepository &r) -> QCoro::Task<CheckedOut> {
        std::optional<Json> json;
        try {
            // Only UnreadableStashRow is caught here: a storage that fails must not look like a
            // damaged row.
            json = co_await r.checkout(key);
        } catch (const UnreadableStashRow &error) {
            meta::consolePrint(error.what());
            co_return CheckedOut{nullptr, true};
        }
        if (!json)
            co_return CheckedOut{};
        try {
            // The reader runs inside the turn, so a slow `fromJson` holds back the operations
            // queued behind it.
            meta::RecordStatePtr state = fromJson(*json);
            if (state)
                co_return CheckedOut{std::move(state), false};
            meta::consolePrint("checkout " + key.storageKey() + ": the stored state does not read");
        } catch (const std::exception &error) {
            meta::consolePrint("checkout " + key.storageKey() + ": the stored state does not read: " +
                               safeErrorText(error));
        }
        co_return CheckedOut{nullptr, true};
    });
}

QCoro::Task<void> RecordRepository::clear(meta::RecordKey key)
{
    return serialised<void>([key](SimpleRecordRepository &r) { return r.clear(key); });
}

QCoro::Task<std::optional<meta::StashItemStatus>> RecordRepository::getStatus(meta::RecordKey key)
{
    // Waits its turn like a write, so it sees the effect of a check-in requested just before.
    return serialised<std::optional<meta::StashItemStatus>>([key](SimpleRecordRepository &r) { return r.getStatus(key); });
}

QCoro::Task<void> RecordRepository::updateTitle(meta::RecordKey key, std::string title)
{
    // The key-value backend reads the whole entry, changes it and writes it back; the turn keeps a
    // check-in from landing in between and being overwritten.
    return serialised<void>([key, title](SimpleRecordRepository &r) { return r.updateTitle(key, title); });
}

QCoro::Task<void> RecordRepository::markSubmitting(meta::RecordKey key)
{
    // Requested after a check-in of the same key, the mark is set on the row that check-in stored.
    // With the simple stash this reaches the base class's empty default.
    return serialised<void>([key](SimpleRecordRepository &r) { return r.markSubmitting(key); });
}

QCoro::Task<void> RecordRepository::unmarkSubmitting(meta::RecordKey key)
{
    return serialised<void>([key](SimpleRecordRepository &r) { return r.unmarkSubmitting(key); });
}

// Takes no turn, so check-ins still queued may be absent from the list. Holds the repository
// itself, because it does not pass through `serialised`.
QCoro::Task<std::vector<StashEntryInfo>> RecordRepository::index(bool isOrderByCreatedAt)
{
    const std::shared_ptr<RecordRepository> self = weak_from_this().lock();
    SimpleRecordRepository &repository = impl();
    co_await repository.init();
    co_return co_await repository.index(isOrderByCreatedAt);
}

// Tests the setting only. SQL mode without a factory passes here and is caught by the casts in
// `offline` and `clearTableFromLocalDB`.
void RecordRepository::requireOfflineData(const std::string &operation) const
{
    if (simpleStashMode())
        notImplemented(operation);
}

// Being a coroutine, it delivers its not-implemented error through the task, not at the call.
// `read` is kept in the frame, so its captures survive the wait for `init`.
template <typename T, typename F>
QCoro::Task<T> RecordRepository::offline(std::string operation, F read)
{
    const std::shared_ptr<RecordRepository> self = weak_from_this().lock();
    // Comes before `impl`, so that simple stash mode fails without a backend being made.
    requireOfflineData(operation);
    // The readers exist on SqlRecordRepository alone. The cast yields null for the simple stash
    // and for a factory that makes some other class, and both end as not implemented.
    auto *sql = dynamic_cast<SqlRecordRepository *>(&impl());
    if (!sql)
        notImplemented(operation);
    co_await sql->init();
    if constexpr (std::is_void_v<T>)
        co_await read(*sql);
    else
        co_return co_await read(*sql);
}

QCoro::Task<std::optional<StashEntryInfo>> RecordRepository::getStashItemByObjectKey(miravolt_api::ObjectKey key,
                                                                                     bool isFromDataTable)
{
    return offline<std::optional<StashEntryInfo>>("getStashItemByObjectKey", [key, isFromDataTable](SqlRecordRepository &r) {
        return r.getStashItemByObjectKey(key, isFromDataTable);
    });
}

QCoro::Task<std::optional<miravolt_api::ObjectHeader>>
RecordRepository::getStashItemObjectHeaderData(miravolt_api::ObjectKey key)
{
    return offline<std::optional<miravolt_api::ObjectHeader>>(
        "getStashItemObjectHeaderData", [key](SqlRecordRepository &r) { return r.getStashItemObjectHeaderData(key); });
}

QCoro::Task<std::optional<miravolt_api::GetDocumentsResult>>
RecordRepository::getStashDocumentList(miravolt_api::ObjectKey key)
{
    return offline<std::optional<miravolt_api::GetDocumentsResult>>(
        "getStashDocumentList", [key](SqlRecordRepository &r) { return r.getStashDocumentList(key); });
}

// Goes through `offline`, so it neither waits for queued stash operations nor holds back later
// ones.
QCoro::Task<bool> RecordRepository::removeStashDocument(miravolt_api::Document document)
{
    return offline<bool>("removeStashDocument",
                         [document](SqlRecordRepository &r) { return r.removeStashDocument(document); });
}

QCoro::Task<std::optional<bool>> RecordRepository::updateStashDocumentDescription(miravolt_api::Document document)
{
    return offline<std::optional<bool>>("updateStashDocumentDescription", [document](SqlRecordRepository &r) {
        return r.updateStashDocumentDescription(document);
    });
}

QCoro::Task<std::optional<miravolt_api::RelateCommand>>
RecordRepository::getRelatedStashItemData(std::string typeParameter, miravolt_api::ObjectKey key)
{
    return offline<std::optional<miravolt_api::RelateCommand>>(
        "getRelatedStashItemData",
        [typeParameter, key](SqlRecordRepository &r) { return r.getRelatedStashItemData(typeParameter, key); });
}

// Answers the JSON itself, not a message, which leaves reading it to the caller.
QCoro::Task<std::optional<Json>>
RecordRepository::getCacheUnmodifiedForLaterCommandStashItemData(std::string typeParameter, miravolt_api::ObjectKey key)
{
    return offline<std::optional<Json>>("getCacheUnmodifiedForLaterCommandStashItemData",
                                        [typeParameter, key](SqlRecordRepository &r) {
                                            return r.getCacheUnmodifiedForLaterCommandStashItemData(typeParameter, key);
                                        });
}

// From here to `getViewFindResultData` the readers only pass their arguments to `offline`. The
// name string serves the not-implemented error alone, so keep it equal to the method's name;
// arguments are captured by value because the database is opened before the lambda runs.
QCoro::Task<std::optional<miravolt_api::AssetTypeEntity>> RecordRepository::getAssetTypeData(std::int32_t id)
{
    return offline<std::optional<miravolt_api::AssetTypeEntity>>("getAssetTypeData", [id](SqlRecordRepository &r) { return r.getAssetTypeData(id); });
}

QCoro::Task<std::vector<miravolt_api::AssetTypeEntity>> RecordRepository::getAssetTypeListData()
{
    return offline<std::vector<miravolt_api::AssetTypeEntity>>("getAssetTypeListData", [](SqlRecordRepository &r) { return r.getAssetTypeListData(); });
}

QCoro::Task<miravolt_api::ObjectHeader> RecordRepository::getHeaderDataFromAssetTypeData(miravolt_api::ObjectKey key)
{
    return offline<miravolt_api::ObjectHeader>("getHeaderDataFromAssetTypeData", [key](SqlRecordRepository &r) { return r.getHeaderDataFromAssetTypeData(key); });
}

QCoro::Task<std::vector<miravolt_api::ObjectHeader>> RecordRepository::getHeaderListData(miravolt_api::ObjectKey key)
{
    return offline<std::vector<miravolt_api::ObjectHeader>>("getHeaderListData", [key](SqlRecordRepository &r) { return r.getHeaderListData(key); });
}

QCoro::Task<std::optional<miravolt_api::ObjectHeader>> RecordRepository::getHeaderDataByObjectKey(miravolt_api::ObjectKey key)
{
    return offline<std::optional<miravolt_api::ObjectHeader>>("getHeaderDataByObjectKey", [key](SqlRecordRepository &r) { return r.getHeaderDataByObjectKey(key); });
}

QCoro::Task<miravolt_api::GetCodeListsResult> RecordRepository::getCodeItemListData(CodeListSelector selector)
{
    return offline<miravolt_api::GetCodeListsResult>("getCodeItemListData", [selector](SqlRecordRepository &r) { return r.getCodeItemListData(selector); });
}

QCoro::Task<std::optional<miravolt_api::AttributeSet>> RecordRepository::getAttributeSetData(std::int32_t id)
{
    return offline<std::optional<miravolt_api::AttributeSet>>("getAttributeSetData", [id](SqlRecordRepository &r) { return r.getAttributeSetData(id); });
}

QCoro::Task<miravolt_api::GetAttributeSetFieldNamesResponse> RecordRepository::getAttributeSetFieldsData()
{
    return offline<miravolt_api::GetAttributeSetFieldNamesResponse>("getAttributeSetFieldsData", [](SqlRecordRepository &r) { return r.getAttributeSetFieldsData(); });
}

QCoro::Task<miravolt_api::Enumeration> RecordRepository::getEnumerationDataByType(miravolt_api::EnumerationType type)
{
    return offline<miravolt_api::Enumeration>("getEnumerationDataByType", [type](SqlRecordRepository &r) { return r.getEnumerationDataByType(type); });
}

QCoro::Task<miravolt_api::ContractorEntity> RecordRepository::getContractorDataByObjectKey(miravolt_api::ObjectKey key)
{
    return offline<miravolt_api::ContractorEntity>("getContractorDataByObjectKey", [key](SqlRecordRepository &r) { return r.getContractorDataByObjectKey(key); });
}

QCoro::Task<std::optional<miravolt_api::ListFiltersResult>> RecordRepository::getViewFilterData(std::string context)
{
    return offline<std::optional<miravolt_api::ListFiltersResult>>("getViewFilterData", [context](SqlRecordRepository &r) { return r.getViewFilterData(context); });
}

// The result comes as the base message type, so the caller has to find out the concrete type
// before reading fields.
QCoro::Task<std::shared_ptr<const google::protobuf::Message>> RecordRepository::getMapViewInfoData(std::int32_t mapViewId, bool isMapBaseLayerInfo, bool isMapViewInfo)
{
    return offline<std::shared_ptr<const google::protobuf::Message>>("getMapViewInfoData", [mapViewId, isMapBaseLayerInfo, isMapViewInfo](SqlRecordRepository &r) { return r.getMapViewInfoData(mapViewId, isMapBaseLayerInfo, isMapViewInfo); });
}

QCoro::Task<std::optional<std::int32_t>> RecordRepository::getStdActionIdFromDefectObjectKey(miravolt_api::ObjectKey key)
{
    return offline<std::optional<std::int32_t>>("getStdActionIdFromDefectObjectKey", [key](SqlRecordRepository &r) { return r.getStdActionIdFromDefectObjectKey(key); });
}

QCoro::Task<bool> RecordRepository::checkObjectIsAvailableInLocalDB(miravolt_api::ObjectKey key)
{
    return offline<bool>("checkObjectIsAvailableInLocalDB", [key](SqlRecordRepository &r) { return r.checkObjectIsAvailableInLocalDB(key); });
}

QCoro::Task<std::optional<std::string>> RecordRepository::getViewsObjectData(miravolt_api::ObjectKey key)
{
    return offline<std::optional<std::string>>("getViewsObjectData", [key](SqlRecordRepository &r) { return r.getViewsObjectData(key); });
}

QCoro::Task<std::shared_ptr<const google::protobuf::Message>> RecordRepository::getViewFindResultData(miravolt_api::FindQuery query)
{
    return offline<std::shared_ptr<const google::protobuf::Message>>(
        "getViewFindResultData", [query](SqlRecordRepository &r) { return r.getViewFindResultData(query); });
}

QCoro::Task<void> RecordRepository::clearTableFromLocalDB()
{
    // Checked before a turn is taken, so a refused call does not join the queue.
    requireOfflineData("clearTableFromLocalDB");
    const auto operation = [](SimpleRecordRepository &r) -> QCoro::Task<void> {
        // `serialised` hands over the base type, so the cast is made again here. If it fails, the
        // throw happens inside the turn, which is still released.
        auto *sql = dynamic_cast<SqlRecordRepository *>(&r);
        if (!sql)
            notImplemented("clearTableFromLocalDB");
        co_await sql->clearTableFromLocalDB();
    };
    co_await serialised<void>(operation);
}

QCoro::Task<void> RecordRepository::checkInOfflineData(miravolt_api::DownloadOfflineStreamDataResult chunk)
{
    requireOfflineData("checkInOfflineData");
    // Handed on by moves: the copy of a chunk of thousands of rows would cost this thread more
    // than its decoding did.
    const auto data = std::make_shared<miravolt_api::DownloadOfflineStreamDataResult>(std::move(chunk));
    // `serialised` copies the closure, which copies just the pointer and not the chunk. The
    // pointer also allows the move: a chunk captured by value would be const inside this lambda.
    // The move empties the chunk, so the operation can run only once.
    const auto operation = [data](SimpleRecordRepository &r) { return r.checkInOfflineData(std::move(*data)); };
    co_await serialised<void>(operation);
}

QCoro::Task<void> RecordRepository::destroy()
{
    // `current` is the backend chosen at the request. Capturing `this` is sound because
    // `serialised` holds the repository while the lambda runs.
    const auto both = [this](SimpleRecordRepository &current) -> QCoro::Task<void> {
        std::exception_ptr failed;
        try {
            co_await current.destroy();
        } catch (...) {
            // Kept for later, because the other backend must still be tried and `co_await` is not
            // allowed inside a handler.
            failed = std::current_exception();
        }
        // The other mode's file of the connection goes too, made only to be deleted.
        SimpleRecordRepository *other = nullptr;
        // When the simple stash is current, the other one is the SQL backend, which stays null if
        // there is no factory; otherwise the other one is the simple stash.
        if (&current == m_kv.get()) {
            if (!m_sql && sqlFactory())
                m_sql = sqlFactory()(m_name);
            other = m_sql.get();
        } else {
            if (!m_kv)
                m_kv = std::make_unique<KVRecordRepository>(m_name);
            other = m_kv.get();
        }
        try {
            if (other)
                co_await other->destroy();
        } catch (...) {
            // The first failure wins: if both deletions fail, the caller sees the current
            // backend's error and the second is dropped.
            if (!failed)
                failed = std::current_exception();
        }
        if (failed)
            std::rethrow_exception(failed);
    };
    // Not opened first: a file is deleted as it is, also one that would not open.
    co_await serialised<void>(both, false);
}

// `m_storage` is built from `m_name`, so the name has to stay declared before it. A repository
// named "records.db" keeps its stash in "records.db.kv". An empty `writer` selects
// `writeFileAtomically`.
KVRecordRepository::KVRecordRepository(std::string name, FileWriter writer)
    : m_name(std::move(name)),
      m_storage(std::make_unique<FileStorage>(m_name + ".kv", writer ? std::move(writer) : FileWriter(writeFileAtomically),
                                              "The edits stashed in it could not be read; the copy keeps them."))
{
}

// Defined here, where FileStorage is a complete type; the header only declares it, and the unique
// pointer needs the full type to delete it.
KVRecordRepository::~KVRecordRepository() = default;

QCoro::Task<void> KVRecordRepository::init()
{
    co_return;
}

// Shared by `checkout`, `getStatus` and `updateTitle`, so all three raise UnreadableStashRow for a
// damaged text, each with the word "checkout" in the message. An absent key is no error and gives
// nothing.
std::optional<Json> KVRecordRepository::stored(const meta::RecordKey &key)
{
    const std::optional<std::string> text = m_storage->read(key.storageKey());
    if (!text)
        return std::nullopt;
    try {
        return wire::parseJson(*text);
    } catch (const std::exception &error) {
        // The parser's message passes through `safeErrorText` because `checkoutRow` prints this
        // exception's text to the console.
        throw UnreadableStashRow("checkout " + key.storageKey() + ": the stored state does not read: " +
                                 safeErrorText(error));
    }
}

QCoro::Task<void> KVRecordRepository::checkin(meta::RecordStatePtr state)
{
    const meta::RecordKey &key = state->recordKey();
    // Encoded before the storage is touched: a state that cannot be encoded leaves the previous
    // entry as it was. `state` must not be null.
    const std::string text = encodeOrReport(*state);
    // `updateTitle` uses the plain `write` instead. `index` lists entries in the order of
    // `keys()`, so exchanging the two calls can change the order of the list.
    m_storage->writeAtEnd(key.storageKey(), text);
    meta::consolePrint("checkin " + key.storageKey());
    co_return;
}

QCoro::Task<std::optional<Json>> KVRecordRepository::checkout(meta::RecordKey key)
{
    co_return stored(key);
}

QCoro::Task<void> KVRecordRepository::clear(meta::RecordKey key)
{
    m_storage->remove(key.storageKey());
    co_return;
}

QCoro::Task<std::optional<meta::StashItemStatus>> KVRecordRepository::getStatus(meta::RecordKey key)
{
    const std::optional<Json> json = stored(key);
    // The checks must come first: `json` is const, and the const `operator[]` of nlohmann::json
    // requires the key to exist. A text that is JSON but no object also ends here, as `contains`
    // is false for it.
    if (!json || !json->contains("status") || !(*json)["status"].is_string())
        co_return std::nullopt;
    co_return meta::stashItemStatusFromName((*json)["status"].get<std::string>());
}

// Changes the title alone and keeps the other fields in their order. An absent key stays absent;
// no entry is created for it.
QCoro::Task<void> KVRecordRepository::updateTitle(meta::RecordKey key, std::string title)
{
    std::optional<Json> json = stored(key);
    if (!json)
        co_return;
    (*json)["title"] = title;
    // Indented by two spaces, the same form `encodeOrReport` gives a check-in.
    m_storage->write(key.storageKey(), json->dump(2));
}

// The order flag is ignored: entries come in the order of the storage's keys.
QCoro::Task<std::vector<StashEntryInfo>> KVRecordRepository::index(bool)
{
    std::vector<StashEntryInfo> entries;
    for (const std::string &storageKey : m_storage->keys()) {
        const std::optional<std::string> text = m_storage->read(storageKey);
        if (!text)
            continue;
        Json json = wire::parseJson(*text);
        const auto status = json.contains("status") && json["status"].is_string()
                                ? meta::stashItemStatusFromName(json["status"].get<std::string>())
                                : std::nullopt;
        // An entry with a missing or non-text status has an empty optional here, equals neither
        // value and stays in the list.
        if (status == meta::StashItemStatus::Cleared || status == meta::StashItemStatus::CacheUnmodifiedForLater)
            continue;
        if (!json.contains("record"))
            continue;
        // Copies the key up to the top level before `fromJson` runs: {"record": {"recordKey": K}}
        // gains "recordKey": K beside "record". Only this local copy changes; nothing is written
        // back.
        if (!json.contains("recordKey") && json["record"].is_object() && json["record"].contains("recordKey"))
            json["recordKey"] = json["record"]["recordKey"];
        StashEntryInfo entry = StashEntryInfo::fromJson(json);
        // Both conditions are needed: an Object key without a type parameter is listed, and so is
        // a key of another type that has one.
        if (entry.recordKey.type() == meta::RecordType::Object && !entry.recordKey.typeParameter().empty())
            continue;
        entries.push_back(std::move(entry));
    }
    co_return entries;
}

QCoro::Task<void> KVRecordRepository::checkInOfflineData(miravolt_api::DownloadOfflineStreamDataResult)
{
    notImplemented("checkInOfflineData");
    // Never reached, but it makes the function a coroutine, so the error above arrives through the
    // task like the other failures.
    co_return;
}

QCoro::Task<void> KVRecordRepository::destroy()
{
    m_storage->destroy();
    co_return;
}

// Called by the key-value check-in before its write. The state itself is not changed: secrets are
// dropped from the JSON built here.
std::string encodeOrReport(const meta::RecordState &state)
{
    try {
        nlohmann::ordered_json json = state.toJson();
        // A report's tokens stay in memory only.
        dropReportSecrets(json);
        // `dump` throws on text that is not valid UTF-8, so such a state takes the failure path
        // below.
        return json.dump(2);
    } catch (...) {
        const meta::FailurePtr failure = failureOf(std::current_exception());
        // Sent before the throw, so the record error goes out even if the caller discards the
        // exception. Both carry the same failure object.
        meta::sendRecordError(state.recordKey(), failure);
        throw StoreError(failure);
    }
}

// An operation takes precedence over the result: a state having both an operation and an error
// shows the operation's text. "OK" stands for a result without an error and also for no result at
// all.
std::string operationChangeText(const meta::RecordState &state)
{
    std::string detail;
    if (state.op())
        detail = state.op()->toString();
    else if (state.result() && state.result()->error())
        detail = meta::Errors::displayValue(*state.result()->error());
    else
        detail = "OK";
    return state.recordKey().toString() + " -> (" + meta::stashItemStatusText(state.status()) + ", " + detail + ")";
}

} // namespace store
