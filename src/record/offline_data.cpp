#include "record/offline_data.h"

#include "api/session/session_dependencies.h"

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

class EmptyOfflineData final : public OfflineData {
public:
    QCoro::Task<std::optional<miravolt_api::ObjectHeader>> loadOfflineObjectHeader(miravolt_api::ObjectKey) override
    {
        co_return std::nullopt;
    }

    QCoro::Task<std::vector<miravolt_api::CodeList>> getCodeFieldListFromLocalDB(OfflineCodeListSelector) override
    {
        co_return std::vector<miravolt_api::CodeList>();
    }

    QCoro::Task<std::optional<miravolt_api::AttributeSet>> getAttributeSetData(std::int32_t) override
    {
        co_return std::nullopt;
    }

    QCoro::Task<meta::Result<std::map<miravolt_api::ObjectType, std::vector<std::string>>>>
    loadAttributeSetFieldNamesFromLocalDB() override
    {
        co_return meta::Result<std::map<miravolt_api::ObjectType, std::vector<std::string>>>::success({});
    }

    QCoro::Task<std::optional<std::string>> getLocalObjectData(miravolt_api::ObjectKey) override
    {
        co_return std::nullopt;
    }

    QCoro::Task<std::optional<miravolt_api::AssetTypeEntity>> getAssetTypeList(std::int32_t) override
    {
        co_return std::nullopt;
    }

    QCoro::Task<std::optional<miravolt_api::ContractorEntity>> getContractorDataByObjectKey(
        miravolt_api::ObjectKey) override
    {
        co_return std::nullopt;
    }

    QCoro::Task<std::shared_ptr<const google::protobuf::Message>> getViewFindResultData(miravolt_api::FindQuery) override
    {
        co_return std::shared_ptr<const google::protobuf::Message>();
    }

    QCoro::Task<std::optional<miravolt_api::GetDocumentsResult>> getStashDocumentList(miravolt_api::ObjectKey) override
    {
        co_return std::nullopt;
    }
};

OfflineData *g_installed = nullptr;

} // namespace

QCoro::Task<std::optional<store::StashEntryInfo>> OfflineData::getStashItemByObjectKey(miravolt_api::ObjectKey)
{
    co_return std::nullopt;
}

QCoro::Task<std::optional<miravolt_api::ObjectHeader>> OfflineData::getStashItemObjectHeaderData(miravolt_api::ObjectKey)
{
    co_return std::nullopt;
}

QCoro::Task<std::optional<nlohmann::ordered_json>> OfflineData::getCacheUnmodifiedForLaterCommandStashItemData(
    std::string, miravolt_api::ObjectKey)
{
    co_return std::nullopt;
}

bool offlineModeActive()
{
    const auto &active = api::SessionDependencies::current().offlineModeActive;
    return active && active();
}

OfflineData &offlineData()
{
    static EmptyOfflineData empty;
    return g_installed ? *g_installed : empty;
}

OfflineData *installOfflineData(OfflineData *data)
{
    OfflineData *previous = g_installed;
    g_installed = data;
    return previous;
}

} // namespace record
