#pragma once

// The offline copy of the record services read from the record store's local database.

#include "record/offline_data.h"

namespace record {

// Reads through store::recordStore(). Where the store has no offline copy (the simple stash)
// the answers are those of an empty copy.
class StoreOfflineData final : public OfflineData {
public:
    // The stored header of a standard item or master action built from its list, when it has a
    // name; else the first stored header (stashed headers included) of the key.
    QCoro::Task<std::optional<miravolt_api::ObjectHeader>> loadOfflineObjectHeader(miravolt_api::ObjectKey key) override;
    QCoro::Task<std::vector<miravolt_api::CodeList>> getCodeFieldListFromLocalDB(OfflineCodeListSelector selector) override;
    QCoro::Task<std::optional<miravolt_api::AttributeSet>> getAttributeSetData(std::int32_t id) override;
    QCoro::Task<meta::Result<std::map<miravolt_api::ObjectType, std::vector<std::string>>>>
    loadAttributeSetFieldNamesFromLocalDB() override;
    QCoro::Task<std::optional<std::string>> getLocalObjectData(miravolt_api::ObjectKey key) override;
    QCoro::Task<std::optional<miravolt_api::AssetTypeEntity>> getAssetTypeList(std::int32_t id) override;
    QCoro::Task<std::optional<miravolt_api::ContractorEntity>> getContractorDataByObjectKey(
        miravolt_api::ObjectKey key) override;
    QCoro::Task<std::shared_ptr<const google::protobuf::Message>> getViewFindResultData(miravolt_api::FindQuery query) override;
    QCoro::Task<std::optional<miravolt_api::GetDocumentsResult>> getStashDocumentList(miravolt_api::ObjectKey key) override;
    QCoro::Task<std::optional<store::StashEntryInfo>> getStashItemByObjectKey(miravolt_api::ObjectKey key) override;
    QCoro::Task<std::optional<miravolt_api::ObjectHeader>> getStashItemObjectHeaderData(miravolt_api::ObjectKey key) override;
    QCoro::Task<std::optional<nlohmann::ordered_json>> getCacheUnmodifiedForLaterCommandStashItemData(
        std::string typeParameter, miravolt_api::ObjectKey parent) override;
};

// Makes the record store's offline copy the one in force (the program calls it at start-up).
void installStoreOfflineData();

} // namespace record
