#pragma once

// The one way to the local storage of a server database connection: the stash of record
// states and the offline copy. Two implementations: the SQL database of the connection, and
// the simple stash (record states as JSON texts in a key-value file). Every operation that
// changes or reads a stash row runs one at a time, in the order of the requests.

#include "store/stash_entry.h"

#include "meta/records/record_state.h"
#include "meta/results/failure.h"
#include "miravolt_software/api_v4/enums.pb.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <QCoroTask>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

// The messages these declarations name; the files that use them include their headers.
namespace miravolt_api {
class AssetTypeEntity;
class AttributeSet;
class ContractorEntity;
class Document;
class DownloadOfflineStreamDataResult;
class Enumeration;
class FindQuery;
class GetAttributeSetFieldNamesResponse;
class GetCodeListsResult;
class GetDocumentsResult;
class ListFiltersResult;
class ObjectHeader;
class RelateCommand;
} // namespace miravolt_api
namespace google::protobuf {
class Message;
} // namespace google::protobuf
class QByteArray;
class QString;

namespace store {

// A failure raised through a coroutine: the record store sends its failure on.
class StoreError : public std::runtime_error {
public:
    explicit StoreError(meta::FailurePtr failure);
    const meta::FailurePtr &failure() const { return m_failure; }

private:
    meta::FailurePtr m_failure;
};

// The failure of a caught exception: a StoreError's own, else Err::coerce.
meta::FailurePtr failureOf(std::exception_ptr caught);

// Reads a stored state of the wanted kind from its JSON.
using StateReader = std::function<meta::RecordStatePtr(const nlohmann::ordered_json &)>;

// Raised by a checkout that finds a stored state whose text does not read.
class UnreadableStashRow : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a checkout found: the state; or nothing, and whether that is because the stored state
// (a row is there) does not read, its text or its reader failing.
struct CheckedOut {
    meta::RecordStatePtr state;
    bool unreadable = false;
};

// The stash operations both implementations provide.
class SimpleRecordRepository {
public:
    virtual ~SimpleRecordRepository() = default;

    virtual QCoro::Task<void> init() = 0;
    virtual std::string path() const = 0;
    virtual QCoro::Task<void> checkin(meta::RecordStatePtr state) = 0;
    // The stored state's JSON; nothing when the key was never stored. UnreadableStashRow when
    // the stored text is no JSON.
    virtual QCoro::Task<std::optional<nlohmann::ordered_json>> checkout(meta::RecordKey key) = 0;
    virtual QCoro::Task<void> clear(meta::RecordKey key) = 0;
    virtual QCoro::Task<std::optional<meta::StashItemStatus>> getStatus(meta::RecordKey key) = 0;
    virtual QCoro::Task<void> updateTitle(meta::RecordKey key, std::string title) = 0;
    // Marks the stored row of `key` as being sent to the server, committed before the call
    // goes out, so that a later run knows the server may hold it already. The mark goes with
    // the next check-in or clear of the key. Nothing to mark in the simple stash (its entries
    // are never sent by a run).
    virtual QCoro::Task<void> markSubmitting(meta::RecordKey key)
    {
        static_cast<void>(key);
        co_return;
    }
    // Takes the mark off the row of `key` again: its sending ended without an outcome to store
    // (a stashed command that was not sent and stays as it was).
    virtual QCoro::Task<void> unmarkSubmitting(meta::RecordKey key)
    {
        static_cast<void>(key);
        co_return;
    }
    virtual QCoro::Task<std::vector<StashEntryInfo>> index(bool isOrderByCreatedAt) = 0;
    virtual QCoro::Task<void> checkInOfflineData(miravolt_api::DownloadOfflineStreamDataResult chunk) = 0;
    virtual QCoro::Task<void> destroy() = 0;
};

class SqlRecordRepository;
// What a code list is looked up by: its name, its id, or nothing (any list).
using CodeListSelector = std::variant<std::monostate, std::string, std::int32_t>;

// The facade the record store holds. Held by a shared pointer, each operation keeps it alive
// until the operation has ended: the store lets go of it when the session's database takes
// over, while a page may still be reading the stash through it.
class RecordRepository : public std::enable_shared_from_this<RecordRepository> {
public:
    using Factory = std::function<std::unique_ptr<SimpleRecordRepository>(const std::string &name)>;

    // `name`: the database file name of the connection ("records.db" without one).
    explicit RecordRepository(std::string name);
    ~RecordRepository();

    // The factory of the SQL implementation (by default SqlRecordRepository); answers the one
    // it replaces. Without one, the simple stash serves both modes.
    static Factory setSqlRepositoryFactory(Factory factory);

    const std::string &name() const { return m_name; }
    QCoro::Task<void> init();
    std::string path();

    QCoro::Task<void> checkin(meta::RecordStatePtr state);
    // Null when nothing is stored, or when the stored state does not read (printed).
    QCoro::Task<meta::RecordStatePtr> checkout(meta::RecordKey key, StateReader fromJson);
    // The same, telling a stored state that does not read (its text, or `fromJson` throwing or
    // answering null) from no stored state.
    QCoro::Task<CheckedOut> checkoutRow(meta::RecordKey key, StateReader fromJson);
    QCoro::Task<void> clear(meta::RecordKey key);
    QCoro::Task<std::optional<meta::StashItemStatus>> getStatus(meta::RecordKey key);
    QCoro::Task<void> updateTitle(meta::RecordKey key, std::string title);
    QCoro::Task<void> markSubmitting(meta::RecordKey key);
    QCoro::Task<void> unmarkSubmitting(meta::RecordKey key);
    QCoro::Task<std::vector<StashEntryInfo>> index(bool isOrderByCreatedAt = false);
    // Not in simple stash mode: fails with a not-implemented error there.
    QCoro::Task<void> checkInOfflineData(miravolt_api::DownloadOfflineStreamDataResult chunk);
    // Deletes the connection's stash and offline copy in both modes' files (the database and
    // the simple stash's file), whichever this run used; raises the first failure after both
    // were tried.
    QCoro::Task<void> destroy();

    // Throws a StoreError holding a not-implemented Err in simple stash mode: the offline
    // copy lives only in the SQL database.
    void requireOfflineData(const std::string &operation) const;

    // Readers of the SQL database, not serialised; each fails with a not-implemented error in
    // simple stash mode before the file is touched. See SqlRecordRepository.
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
    // The readers of the offline copy (SqlRecordRepository).
    QCoro::Task<std::optional<miravolt_api::AssetTypeEntity>> getAssetTypeData(std::int32_t id);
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
    QCoro::Task<std::optional<std::string>> getViewsObjectData(miravolt_api::ObjectKey key);
    // Through the serialised turn: every operation asked before it ends first, every later one
    // finds the new file.
    QCoro::Task<void> clearTableFromLocalDB();
    QCoro::Task<std::shared_ptr<const google::protobuf::Message>> getViewFindResultData(miravolt_api::FindQuery query);

    // Whether every serialised operation requested so far has ended.
    bool idle() const;

private:
    // The implementation of the current mode, made on first need.
    SimpleRecordRepository &impl();
    // Runs `operation` after every serialised operation requested before it, the
    // implementation initialised first unless `initFirst` is false.
    template <typename T, typename F>
    QCoro::Task<T> serialised(F operation, bool initFirst = true);
    // Runs the reader `read` of the SQL database, opened first (not in simple stash mode).
    template <typename T, typename F>
    QCoro::Task<T> offline(std::string operation, F read);

    std::string m_name;
    std::unique_ptr<SimpleRecordRepository> m_sql;
    std::unique_ptr<SimpleRecordRepository> m_kv;
    std::shared_ptr<struct RepositoryTurns> m_turns;
};

// The simple stash: every state's JSON (indented by two spaces) under its record key's
// storage key, in the key-value file named after the database file with ".kv" appended, so
// that the two modes never share a file. A check-in is one replacing write of the file (a
// temporary file renamed over it), so a failed one leaves the previous entry readable.
class KVRecordRepository final : public SimpleRecordRepository {
public:
    // Writes whole files through `writer` (by default store::writeFileAtomically).
    explicit KVRecordRepository(std::string name,
                                std::function<bool(const QString &path, const QByteArray &bytes, QString &error)> writer = {});
    ~KVRecordRepository() override;

    QCoro::Task<void> init() override;
    std::string path() const override { return m_name; }
    QCoro::Task<void> checkin(meta::RecordStatePtr state) override;
    QCoro::Task<std::optional<nlohmann::ordered_json>> checkout(meta::RecordKey key) override;
    QCoro::Task<void> clear(meta::RecordKey key) override;
    QCoro::Task<std::optional<meta::StashItemStatus>> getStatus(meta::RecordKey key) override;
    QCoro::Task<void> updateTitle(meta::RecordKey key, std::string title) override;
    QCoro::Task<std::vector<StashEntryInfo>> index(bool isOrderByCreatedAt) override;
    QCoro::Task<void> checkInOfflineData(miravolt_api::DownloadOfflineStreamDataResult chunk) override;
    QCoro::Task<void> destroy() override;

private:
    std::optional<nlohmann::ordered_json> stored(const meta::RecordKey &key);

    std::string m_name;
    std::unique_ptr<class FileStorage> m_storage;
};

// The stored text of a state: its JSON indented by two spaces. A state that cannot be written
// is sent as a record error of its key and raised as a StoreError.
std::string encodeOrReport(const meta::RecordState &state);

// The console form of a change of a state's operation: "RecordKey(<storage key>) ->
// (<status text>, <operation text, or the failure's display text, or OK>)".
std::string operationChangeText(const meta::RecordState &state);

} // namespace store
