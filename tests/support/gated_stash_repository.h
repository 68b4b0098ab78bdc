#pragma once

// A stash in memory for tests of the record store and of what writes through it: its
// check-ins can be held at gates, it records what it was asked, and it keeps the "being sent"
// mark of a row as the SQL stash does (set by markSubmitting, gone with the next check-in or
// clear of the row). Install it as the store's SQL implementation with
// store::RecordRepository::setSqlRepositoryFactory.

#include "store/record_repository.h"

#include "meta/runtime/async.h"

#include "miravolt_software/api_v4/offline_data.pb.h"

#include <nlohmann/json.hpp>

#include <deque>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace testing_support {

class GatedStashRepository final : public store::SimpleRecordRepository {
public:
    using Json = nlohmann::ordered_json;

    std::map<std::string, Json> rows;
    // Storage keys of the rows marked as being sent.
    std::set<std::string> marked;
    std::vector<std::string> log;
    // Each check-in takes the first gate, if any, and waits for it.
    std::deque<meta::Completion<>> gates;
    bool failClear = false;
    int failNext = 0;
    // The flag the index gives every entry.
    bool offline = true;

    QCoro::Task<void> init() override { co_return; }
    std::string path() const override { return "gated"; }
    QCoro::Task<void> checkin(meta::RecordStatePtr state) override
    {
        if (!gates.empty()) {
            const meta::Completion<> gate = gates.front();
            gates.pop_front();
            co_await gate;
        }
        if (failNext > 0) {
            --failNext;
            throw std::runtime_error("disk full");
        }
        const std::string key = state->recordKey().storageKey();
        log.push_back("checkin " + std::to_string(state->i()));
        rows[key] = state->toJson();
        marked.erase(key);
    }
    QCoro::Task<std::optional<Json>> checkout(meta::RecordKey key) override
    {
        const auto found = rows.find(key.storageKey());
        if (found == rows.end())
            co_return std::nullopt;
        co_return std::optional<Json>(found->second);
    }
    QCoro::Task<void> clear(meta::RecordKey key) override
    {
        if (failClear)
            throw std::runtime_error("disk gone");
        log.push_back("clear " + key.storageKey());
        rows.erase(key.storageKey());
        marked.erase(key.storageKey());
        co_return;
    }
    QCoro::Task<std::optional<meta::StashItemStatus>> getStatus(meta::RecordKey) override { co_return std::nullopt; }
    QCoro::Task<void> updateTitle(meta::RecordKey, std::string) override { co_return; }
    QCoro::Task<void> markSubmitting(meta::RecordKey key) override
    {
        log.push_back("mark " + key.storageKey());
        if (rows.contains(key.storageKey()))
            marked.insert(key.storageKey());
        co_return;
    }
    // The rows that are neither cached copies nor cleared, in storage-key order.
    QCoro::Task<std::vector<store::StashEntryInfo>> index(bool) override
    {
        std::vector<store::StashEntryInfo> entries;
        for (const auto &[key, row] : rows) {
            Json json = row;
            const std::string status = json.value("status", std::string());
            if (status == "CacheUnmodifiedForLater" || status == "Cleared")
                continue;
            if (!json.contains("recordKey") && json.contains("record") && json["record"].contains("recordKey"))
                json["recordKey"] = json["record"]["recordKey"];
            store::StashEntryInfo entry = store::StashEntryInfo::fromJson(json);
            entry.isDataOffline = offline;
            if (marked.contains(key))
                entry.opStatus = meta::StashItemOperationStatus::Submitting;
            entries.push_back(std::move(entry));
        }
        co_return entries;
    }
    QCoro::Task<void> checkInOfflineData(miravolt_api::DownloadOfflineStreamDataResult) override { co_return; }
    QCoro::Task<void> destroy() override
    {
        log.push_back("destroy");
        rows.clear();
        marked.clear();
        co_return;
    }
};

// While it lives, every record repository's SQL implementation is a GatedStashRepository;
// `last()` is the one made last (a repository makes its stash at its first operation).
class ScopedGatedStash {
public:
    ScopedGatedStash()
        : m_previous(store::RecordRepository::setSqlRepositoryFactory([this](const std::string &) {
              auto repository = std::make_unique<GatedStashRepository>();
              m_last = repository.get();
              return repository;
          }))
    {
    }
    ~ScopedGatedStash() { store::RecordRepository::setSqlRepositoryFactory(std::move(m_previous)); }
    ScopedGatedStash(const ScopedGatedStash &) = delete;
    ScopedGatedStash &operator=(const ScopedGatedStash &) = delete;

    GatedStashRepository &last() const
    {
        if (!m_last)
            throw std::logic_error("no stash made yet: initialise the store's repository first");
        return *m_last;
    }

private:
    GatedStashRepository *m_last = nullptr;
    store::RecordRepository::Factory m_previous;
};

} // namespace testing_support
