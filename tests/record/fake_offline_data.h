/*
 * Stands in for the local database behind record::OfflineData, answering reads from public
 * containers that a test fills directly. Constructing one installs it in place of the current
 * offline data, and destroying it puts the former one back, so code under test reaches it without
 * being handed a reference. Most look-ups go by the key's text, such as "Asset(12)", and an absent
 * entry usually comes back as an empty optional. Code list reads and stash reads are also
 * recorded, so a test can check how often the store was asked.
 */
#pragma once

#include "meta/keys/object_key.h"
#include "record/offline_data.h"

#include "miravolt_software/api_v4/asset_type.pb.h"
#include "miravolt_software/api_v4/contractor.pb.h"
#include "miravolt_software/api_v4/documents.pb.h"
#include "miravolt_software/api_v4/enums.pb.h"
#include "miravolt_software/api_v4/knowledgebase.pb.h"
#include "miravolt_software/api_v4/shared_types.pb.h"
#include "miravolt_software/api_v4/value.pb.h"
#include "miravolt_software/api_v4/view.pb.h"

#include <map>
#include <string>
#include <vector>

namespace record_testing {

// An offline copy held in memory; installed for its lifetime.
class FakeOfflineData final : public record::OfflineData {
public:
    // m_previous is declared last, so the containers already exist when its initializer installs
    // this object. Keep it last if members are added.
    FakeOfflineData() : m_previous(record::installOfflineData(this)) {}
    // Runs before the containers are destroyed, so the former store is back in place first. Nested
    // fakes must end in reverse order of creation, or an outdated pointer would be installed.
    ~FakeOfflineData() override { record::installOfflineData(m_previous); }

    std::vector<miravolt_api::ObjectHeader> headers;
    std::vector<miravolt_api::CodeList> codeLists;
    // Selectors in the order they were asked for, including those that matched no list.
    std::vector<record::OfflineCodeListSelector> codeListReads;

    QCoro::Task<std::optional<miravolt_api::ObjectHeader>> loadOfflineObjectHeader(miravolt_api::ObjectKey key) override
    {
        for (const auto &candidate : headers) {
            // Compares the serialized bytes, so two keys differ when one has a member set that the
            // other leaves unset, even if both read as 0.
            if (candidate.objectkey().SerializeAsString() == key.SerializeAsString())
                co_return candidate;
        }
        co_return std::nullopt;
    }

    QCoro::Task<std::vector<miravolt_api::CodeList>> getCodeFieldListFromLocalDB(
        record::OfflineCodeListSelector selector) override
    {
        // Recorded before the search, so a read without a result counts too.
        codeListReads.push_back(selector);
        std::vector<miravolt_api::CodeList> out;
        for (const auto &list : codeLists) {
            // Either an id match or a name match is enough, and a list matching both is added
            // once. A selector with neither yields an empty result.
            if ((selector.listId && list.codelistid() == *selector.listId) ||
                (selector.name && list.codelistname().value() == *selector.name))
                out.push_back(list);
        }
        co_return out;
    }

    std::map<std::int32_t, miravolt_api::AttributeSet> attributeSets;
    std::map<miravolt_api::ObjectType, std::vector<std::string>> attributeFieldNames;

    QCoro::Task<std::optional<miravolt_api::AttributeSet>> getAttributeSetData(std::int32_t id) override
    {
        const auto found = attributeSets.find(id);
        if (found == attributeSets.end())
            co_return std::nullopt;
        co_return found->second;
    }

    QCoro::Task<meta::Result<std::map<miravolt_api::ObjectType, std::vector<std::string>>>>
    loadAttributeSetFieldNamesFromLocalDB() override
    {
        // An empty map is still a success here; this fake does not produce a failed read of the
        // field names.
        co_return meta::Result<std::map<miravolt_api::ObjectType, std::vector<std::string>>>::success(
            attributeFieldNames);
    }

    // Details by the key's text ("Asset(12)").
    std::map<std::string, std::string> details;
    std::map<std::int32_t, miravolt_api::AssetTypeEntity> assetTypes;
    // Contractors by id; `contractorListStored` false makes the store give no answer.
    std::map<std::int32_t, miravolt_api::ContractorEntity> contractors;
    // Tells "no contractor list stored" apart from "list stored, contractor not in it", which
    // getContractorDataByObjectKey answers differently.
    bool contractorListStored = true;
    // Document lists by the key's text, read through getViewFindResultData; addedDocuments below
    // is read separately through getStashDocumentList.
    std::map<std::string, miravolt_api::GetDocumentsResult> storedDocuments;
    std::map<std::string, miravolt_api::GetDocumentsResult> addedDocuments;

    QCoro::Task<std::optional<std::string>> getLocalObjectData(miravolt_api::ObjectKey key) override
    {
        const auto found = details.find(meta::objectKeyString(key));
        if (found == details.end())
            co_return std::nullopt;
        co_return found->second;
    }

    QCoro::Task<std::optional<miravolt_api::AssetTypeEntity>> getAssetTypeList(std::int32_t id) override
    {
        const auto found = assetTypes.find(id);
        if (found == assetTypes.end())
            co_return std::nullopt;
        co_return found->second;
    }

    QCoro::Task<std::optional<miravolt_api::ContractorEntity>> getContractorDataByObjectKey(
        miravolt_api::ObjectKey key) override
    {
        // With the flag off the answer is an empty optional, even if the contractor is in the map.
        if (!contractorListStored)
            co_return std::nullopt;
        // Looks at the key's int32 value alone; the object type of the key plays no part.
        const auto found = contractors.find(key.int32value());
        // An unknown id gives a default ContractorEntity rather than an empty optional, so a
        // caller cannot take a filled optional as proof that the contractor was found.
        co_return found == contractors.end() ? miravolt_api::ContractorEntity() : found->second;
    }

    QCoro::Task<std::shared_ptr<const google::protobuf::Message>> getViewFindResultData(
        miravolt_api::FindQuery query) override
    {
        const auto found = storedDocuments.find(meta::objectKeyString(query.parameterobjectkey()));
        // Answers the "DocumentList" context alone. Any other context gets a null pointer, even
        // when documents are stored for the same parent key.
        if (query.context() != "DocumentList" || found == storedDocuments.end())
            co_return std::shared_ptr<const google::protobuf::Message>();
        // Hands out a copy behind a base Message pointer, so the caller has to cast to
        // GetDocumentsResult, and later edits to the map do not reach it.
        co_return std::make_shared<const miravolt_api::GetDocumentsResult>(found->second);
    }

    QCoro::Task<std::optional<miravolt_api::GetDocumentsResult>> getStashDocumentList(miravolt_api::ObjectKey key) override
    {
        const auto found = addedDocuments.find(meta::objectKeyString(key));
        if (found == addedDocuments.end())
            co_return std::nullopt;
        co_return found->second;
    }

    // Stash entries by the key's text; every read of one is counted.
    std::map<std::string, store::StashEntryInfo> stashEntries;
    int stashReads = 0;
    // Cached command messages by "<command id> <parent key text>".
    std::map<std::string, nlohmann::ordered_json> cachedCommands;

    QCoro::Task<std::optional<store::StashEntryInfo>> getStashItemByObjectKey(miravolt_api::ObjectKey key) override
    {
        // Counted before the look-up, so misses count as well. Reads of stashHeaders leave the
        // counter alone.
        ++stashReads;
        const auto found = stashEntries.find(meta::objectKeyString(key));
        if (found == stashEntries.end())
            co_return std::nullopt;
        const store::StashEntryInfo entry = found->second;
        co_return entry;
    }

    // Headers kept with the stash items of new objects, by the key's text.
    std::map<std::string, miravolt_api::ObjectHeader> stashHeaders;

    QCoro::Task<std::optional<miravolt_api::ObjectHeader>> getStashItemObjectHeaderData(miravolt_api::ObjectKey key) override
    {
        const auto found = stashHeaders.find(meta::objectKeyString(key));
        if (found == stashHeaders.end())
            co_return std::nullopt;
        const miravolt_api::ObjectHeader header = found->second;
        co_return header;
    }

    QCoro::Task<std::optional<nlohmann::ordered_json>> getCacheUnmodifiedForLaterCommandStashItemData(
        std::string typeParameter, miravolt_api::ObjectKey parent) override
    {
        // The two parts are joined by one space: type parameter "5" with parent Asset 12 looks up
        // "5 Asset(12)". Test entries must be stored under exactly that text.
        const auto found = cachedCommands.find(typeParameter + " " + meta::objectKeyString(parent));
        if (found == cachedCommands.end())
            co_return std::nullopt;
        const nlohmann::ordered_json cached = found->second;
        co_return cached;
    }

private:
    // Not owned; it has to outlive this fake, since the destructor installs it again.
    record::OfflineData *m_previous;
};

} // namespace record_testing
