#pragma once

// A cached hierarchy for the commands' tests: a tree of child → parent ids of one type, and a
// hierarchy store that answers it and records the loads, refreshes, triggers and removals it is
// asked for into an event list (the loads and moves complete at once and call back).

#include "commands/command_hierarchy_store.h"

#include "meta/keys/object_key.h"

#include "miravolt_software/api_v4/shared_types.pb.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace command_testing {

inline std::string keyText(const miravolt_api::ObjectKey &key)
{
    return meta::objectKeyString(key);
}

// The events of a fake command store without the recording send's own ("title …", "state …"):
// what a command did to keep the client's caches in step.
inline std::vector<std::string> upkeepEvents(const std::vector<std::string> &events)
{
    std::vector<std::string> out;
    for (const std::string &event : events)
        if (!event.starts_with("title ") && !event.starts_with("state "))
            out.push_back(event);
    return out;
}

// A cached asset tree of child → parent ids.
class ParentTree final : public commands::Hierarchy {
public:
    explicit ParentTree(std::map<int, int> parents) : m_parents(std::move(parents)) {}
    std::optional<miravolt_api::ObjectHeader> get(const miravolt_api::ObjectKey &key) const override
    {
        const auto found = m_parents.find(key.int32value());
        if (found == m_parents.end())
            return std::nullopt;
        miravolt_api::ObjectHeader header;
        *header.mutable_objectkey() = key;
        *header.mutable_parentkey() = meta::objectKeyFor(key.objecttype(), {.id = found->second});
        return header;
    }
    commands::HierarchyPtr dropChild(const miravolt_api::ObjectKey &, const miravolt_api::ObjectKey &) const override { return nullptr; }
    commands::HierarchyPtr removeAll(const std::vector<miravolt_api::ObjectHeader> &) const override { return nullptr; }

private:
    std::map<int, int> m_parents;
};

// Answers the tree for the assets it holds; records the loads (which complete at once) into
// the command store's events.
class TreeStore final : public commands::CommandHierarchyStore {
public:
    TreeStore(std::vector<std::string> &events, std::map<int, int> parents)
        : m_events(events), m_tree(std::make_shared<ParentTree>(parents)), m_parents(std::move(parents))
    {
    }
    std::vector<std::pair<record::HierarchyStoreKey, commands::CachedHierarchy>> hierarchies() const override { return {}; }
    std::optional<commands::CachedHierarchy> getHierarchy(const miravolt_api::ObjectKey &key) const override
    {
        if (!m_parents.contains(key.int32value()))
            return std::nullopt;
        return commands::CachedHierarchy{.hierarchy = m_tree};
    }
    // With a `root`, the tree is cached under every key.
    std::optional<commands::CachedHierarchy> getHierarchyByKey(const record::HierarchyStoreKey &) const override
    {
        if (!root)
            return std::nullopt;
        return commands::CachedHierarchy{.hierarchy = m_tree};
    }
    // Answers `root`; records the question when `recordRootQuestions` is set.
    std::optional<meta::RecordKey> getRootKeyFromRecordKey(const meta::RecordKey &key) const override
    {
        if (recordRootQuestions)
            m_events.push_back("root of " + key.toString());
        return root;
    }
    QCoro::Task<void> refresh(miravolt_api::ObjectKey root, miravolt_api::ObjectKey branch, bool clear,
                              std::function<void(const miravolt_api::ObjectKey &)> onLoaded) override
    {
        m_events.push_back("refresh " + keyText(root) + " " + keyText(branch) + (clear ? " clear" : ""));
        if (onLoaded)
            onLoaded(branch);
        co_return;
    }
    QCoro::Task<void> loadHierarchyNode(commands::LoadHierarchyParameters p) override
    {
        m_events.push_back("load " + keyText(p.objectKey) + " " + keyText(p.nodeKey) + (p.workstation ? " workstation" : "") +
                           (p.purgeExisting ? " purge" : "") + (p.includeFiles ? " files" : "") +
                           (p.includeInactive ? " inactive" : "") + (p.nodes.empty() ? "" : " nodes"));
        if (p.onLoaded)
            p.onLoaded(p.nodeKey);
        co_return;
    }
    QCoro::Task<void> moveHierarchyNode(commands::MoveHierarchyParameters p) override
    {
        m_events.push_back("move " + keyText(p.objectKey) + " under " + keyText(p.newParentKey));
        if (p.onMoved)
            p.onMoved(p.objectKey);
        co_return;
    }
    QCoro::Task<void> dropHierarchyNodeChild(miravolt_api::ObjectKey child, miravolt_api::ObjectKey parent) override
    {
        m_events.push_back("drop " + keyText(child) + " from " + keyText(parent));
        co_return;
    }
    void updateHierarchyByKey(const record::HierarchyStoreKey &key, commands::HierarchyPtr, meta::FailurePtr) override
    {
        m_events.push_back("update " + key.toString());
    }
    void trigger() override { m_events.push_back("trigger"); }
    QCoro::Task<void> removeDeletedFilter(int filterId) override
    {
        m_events.push_back("removeDeletedFilter " + std::to_string(filterId));
        co_return;
    }

    // The root getRootKeyFromRecordKey answers; none by default.
    std::optional<meta::RecordKey> root;
    bool recordRootQuestions = false;

private:
    std::vector<std::string> &m_events;
    commands::HierarchyPtr m_tree;
    std::map<int, int> m_parents;
};

} // namespace command_testing
