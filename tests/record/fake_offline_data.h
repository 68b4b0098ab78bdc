#pragma once

#include "record/offline_data.h"

#include <map>
#include <string>
#include <vector>

namespace record_testing {

// An offline copy held in memory; installed for its lifetime.
class FakeOfflineData final : public record::OfflineData {
public:
    FakeOfflineData() : m_previous(record::installOfflineData(this)) {}
    ~FakeOfflineData() override { record::installOfflineData(m_previous); }

    std::vector<miravolt_api::ObjectHeader> headers;
    std::vector<miravolt_api::CodeList> codeLists;
    std::vector<record::OfflineCodeListSelector> codeListReads;

    QCoro::Task<std::optional<miravolt_api::ObjectHeader>> loadOfflineObjectHeader(miravolt_api::ObjectKey key) override
    {
        for (const auto &candidate : headers) {
            if (candidate.objectkey().SerializeAsString() == key.SerializeAsString())
                co_return candidate;
        }
        co_return std::nullopt;
    }

    QCoro::Task<std::vector<miravolt_api::CodeList>> getCodeFieldListFromLocalDB(
        record::OfflineCodeListSelector selector) override
    {
        codeListReads.push_back(selector);
        std::vector<miravolt_api::CodeList> out;
        for (const auto &list : codeLists) {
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
        co_return meta::Result<std::map<miravolt_api::ObjectType, std::vector<std::string>>>::success(
            attributeFieldNames);
    }

private:
    record::OfflineData *m_previous;
};

} // namespace record_testing
