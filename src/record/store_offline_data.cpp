#include "record/store_offline_data.h"

#include "store/offline_shared.h"
#include "store/record_store.h"

#include "meta/results/err.h"

#include "miravolt_software/api_v4/asset_type.pb.h"
#include "miravolt_software/api_v4/contractor.pb.h"
#include "miravolt_software/api_v4/documents.pb.h"
#include "miravolt_software/api_v4/enums.pb.h"
#include "miravolt_software/api_v4/knowledgebase.pb.h"
#include "miravolt_software/api_v4/shared_types.pb.h"
#include "miravolt_software/api_v4/value.pb.h"
#include "miravolt_software/api_v4/view.pb.h"

namespace record {

namespace {

// Runs `read`; a store without an offline copy (a StoreError) answers `empty`.
template <typename T, typename F>
QCoro::Task<T> orEmpty(F read, T empty)
{
    try {
        co_return co_await read();
    } catch (const store::StoreError &) {
    }
    co_return empty;
}

} // namespace

QCoro::Task<std::optional<miravolt_api::ObjectHeader>> StoreOfflineData::loadOfflineObjectHeader(miravolt_api::ObjectKey key)
{
    const auto read = [key] { return store::loadOfflineObjectHeader(key); };
    co_return co_await orEmpty<std::optional<miravolt_api::ObjectHeader>>(read, std::nullopt);
}

QCoro::Task<std::vector<miravolt_api::CodeList>> StoreOfflineData::getCodeFieldListFromLocalDB(OfflineCodeListSelector selector)
{
    store::CodeListSelector lookup;
    if (selector.codeId)
        lookup = *selector.codeId;
    else if (selector.listId)
        lookup = *selector.listId;
    else if (selector.name)
        lookup = *selector.name;
    using Lists = std::vector<miravolt_api::CodeList>;
    const auto read = [lookup] { return store::getCodeFieldListFromLocalDB(lookup); };
    // No stored list of that name or id is an empty answer here.
    co_return co_await orEmpty<Lists>(read, Lists());
}

QCoro::Task<std::optional<miravolt_api::AttributeSet>> StoreOfflineData::getAttributeSetData(std::int32_t id)
{
    const auto read = [id] { return store::recordStore().getAttributeSetData(id); };
    co_return co_await orEmpty<std::optional<miravolt_api::AttributeSet>>(read, std::nullopt);
}

QCoro::Task<meta::Result<std::map<miravolt_api::ObjectType, std::vector<std::string>>>>
StoreOfflineData::loadAttributeSetFieldNamesFromLocalDB()
{
    return store::loadAttributeSetFieldNamesFromLocalDB();
}

QCoro::Task<std::optional<std::string>> StoreOfflineData::getLocalObjectData(miravolt_api::ObjectKey key)
{
    const auto read = [key] { return store::recordStore().getLocalObjectData(key); };
    co_return co_await orEmpty<std::optional<std::string>>(read, std::nullopt);
}

QCoro::Task<std::optional<miravolt_api::AssetTypeEntity>> StoreOfflineData::getAssetTypeList(std::int32_t id)
{
    const auto read = [id] { return store::recordStore().getAssetTypeList(id); };
    co_return co_await orEmpty<std::optional<miravolt_api::AssetTypeEntity>>(read, std::nullopt);
}

QCoro::Task<std::optional<miravolt_api::ContractorEntity>>
StoreOfflineData::getContractorDataByObjectKey(miravolt_api::ObjectKey key)
{
    using Contractor = std::optional<miravolt_api::ContractorEntity>;
    const auto read = [key]() -> QCoro::Task<Contractor> {
        co_return co_await store::recordStore().getContractorDataByObjectKey(key);
    };
    co_return co_await orEmpty<Contractor>(read, std::nullopt);
}

QCoro::Task<std::shared_ptr<const google::protobuf::Message>> StoreOfflineData::getViewFindResultData(miravolt_api::FindQuery query)
{
    using Answer = std::shared_ptr<const google::protobuf::Message>;
    const auto read = [query] { return store::recordStore().getViewFindResultData(query); };
    co_return co_await orEmpty<Answer>(read, Answer());
}

QCoro::Task<std::optional<miravolt_api::GetDocumentsResult>>
StoreOfflineData::getStashDocumentList(miravolt_api::ObjectKey key)
{
    const auto read = [key] { return store::recordStore().getStashDocumentList(key); };
    co_return co_await orEmpty<std::optional<miravolt_api::GetDocumentsResult>>(read, std::nullopt);
}

QCoro::Task<std::optional<store::StashEntryInfo>> StoreOfflineData::getStashItemByObjectKey(miravolt_api::ObjectKey key)
{
    const auto read = [key] { return store::recordStore().getStashItemByObjectKey(key); };
    co_return co_await orEmpty<std::optional<store::StashEntryInfo>>(read, std::nullopt);
}

QCoro::Task<std::optional<miravolt_api::ObjectHeader>>
StoreOfflineData::getStashItemObjectHeaderData(miravolt_api::ObjectKey key)
{
    const auto read = [key] { return store::recordStore().getStashItemObjectHeaderData(key); };
    co_return co_await orEmpty<std::optional<miravolt_api::ObjectHeader>>(read, std::nullopt);
}

QCoro::Task<std::optional<nlohmann::ordered_json>>
StoreOfflineData::getCacheUnmodifiedForLaterCommandStashItemData(std::string typeParameter, miravolt_api::ObjectKey parent)
{
    const auto read = [typeParameter, parent] {
        return store::recordStore().getCacheUnmodifiedForLaterCommandStashItemData(typeParameter, parent);
    };
    co_return co_await orEmpty<std::optional<nlohmann::ordered_json>>(read, std::nullopt);
}

void installStoreOfflineData()
{
    static StoreOfflineData data;
    installOfflineData(&data);
}

} // namespace record
