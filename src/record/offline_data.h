#pragma once

// The reads of the offline copy that the record services make while offline mode is active.
// The record store implements them over its SQLite tables; until it is installed, the
// default answers nothing, as an empty offline copy would.

#include "miravolt_software/api_v4/enums.pb.h"
#include "miravolt_software/api_v4/value.pb.h"

#include "meta/results/result.h"
#include "store/stash_entry.h"

#include <nlohmann/json.hpp>

#include <QCoroTask>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The messages these declarations name; the files that use them include their headers.
namespace miravolt_api {
class AssetTypeEntity;
class AttributeSet;
class CodeList;
class ContractorEntity;
class FindQuery;
class GetDocumentsResult;
class ObjectHeader;
} // namespace miravolt_api

namespace record {

// What the code lists of the offline copy are looked up by: the first that is set wins,
// in the order code id, list id, name.
struct OfflineCodeListSelector {
    std::optional<std::int32_t> codeId;
    std::optional<std::int32_t> listId;
    std::optional<std::string> name;
};

class OfflineData {
public:
    virtual ~OfflineData() = default;

    // The object's header built from the offline copy, or nothing.
    virtual QCoro::Task<std::optional<miravolt_api::ObjectHeader>> loadOfflineObjectHeader(
        miravolt_api::ObjectKey key) = 0;
    // The code lists the offline copy holds for the selector (possibly none).
    virtual QCoro::Task<std::vector<miravolt_api::CodeList>> getCodeFieldListFromLocalDB(
        OfflineCodeListSelector selector) = 0;
    // The attribute set stored with that id, or nothing.
    virtual QCoro::Task<std::optional<miravolt_api::AttributeSet>> getAttributeSetData(std::int32_t id) = 0;
    // The attribute column names of every object type stored with the offline data.
    virtual QCoro::Task<meta::Result<std::map<miravolt_api::ObjectType, std::vector<std::string>>>>
    loadAttributeSetFieldNamesFromLocalDB() = 0;
    // The object's stored details: the field-number JSON of its entity message, or nothing.
    virtual QCoro::Task<std::optional<std::string>> getLocalObjectData(miravolt_api::ObjectKey key) = 0;
    // The stored asset type of that id, or nothing.
    virtual QCoro::Task<std::optional<miravolt_api::AssetTypeEntity>> getAssetTypeList(std::int32_t id) = 0;
    // The contractor of the key from the offline "Contractors" list (an empty entity when the
    // list has no row of that id); nothing when the store gives no answer.
    virtual QCoro::Task<std::optional<miravolt_api::ContractorEntity>> getContractorDataByObjectKey(
        miravolt_api::ObjectKey key) = 0;
    // The offline find result of the query's context (for "DocumentList" the object's stored
    // GetDocumentsResult), or nothing.
    virtual QCoro::Task<std::shared_ptr<const google::protobuf::Message>> getViewFindResultData(
        miravolt_api::FindQuery query) = 0;
    // The documents added to the object while offline, or nothing.
    virtual QCoro::Task<std::optional<miravolt_api::GetDocumentsResult>> getStashDocumentList(
        miravolt_api::ObjectKey key) = 0;
    // The stash entry of a record by its object key (a new object's parent and creating
    // command are in its record key), or nothing. The default holds no entry.
    virtual QCoro::Task<std::optional<store::StashEntryInfo>> getStashItemByObjectKey(miravolt_api::ObjectKey key);
    // The header kept with the stash item of a new object's key, or nothing. The default
    // holds none.
    virtual QCoro::Task<std::optional<miravolt_api::ObjectHeader>> getStashItemObjectHeaderData(miravolt_api::ObjectKey key);
    // The message a creating command kept for `parent` (the JSON map of its field numbers), or
    // nothing. The default holds none.
    virtual QCoro::Task<std::optional<nlohmann::ordered_json>> getCacheUnmodifiedForLaterCommandStashItemData(
        std::string typeParameter, miravolt_api::ObjectKey parent);
};

// Whether offline mode is active (the session dependencies' test; never by default).
bool offlineModeActive();

// The offline copy in force: the one installed, else one that holds nothing.
OfflineData &offlineData();
// Installs `data` (null: the empty default) and answers the one installed before. The
// installer keeps ownership.
OfflineData *installOfflineData(OfflineData *data);

} // namespace record
