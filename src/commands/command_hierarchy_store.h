#pragma once

// What commands that change a hierarchy ask of the client's hierarchy store: reload a cached
// branch, drop or move a node in the cached tree, load a branch with options, find the root of
// a record's hierarchy and tell the store's listeners. The explorers implement it; until they
// install theirs the default prints what it was asked and changes nothing.

#include "meta/keys/record_key.h"

#include "miravolt_software/api_v4/value.pb.h"

#include <QCoroTask>

#include <optional>

namespace commands {

// One branch load: the hierarchy's root key, the branch, and the load's options.
struct HierarchyBranchLoad {
    miravolt_api::ObjectKey hierarchyKey;
    miravolt_api::ObjectKey branchKey;
    bool workstation = false;
    bool purgeExisting = false;
    bool includeFiles = false;
    bool includeInactive = false;
};

class CommandHierarchyStore {
public:
    virtual ~CommandHierarchyStore() = default;

    // Loads the branch under the root again; with `clear` the cached hierarchy of the root and
    // its load error go first. Completes once the branch is stored.
    virtual QCoro::Task<void> refresh(miravolt_api::ObjectKey root, miravolt_api::ObjectKey branch, bool clear = false) = 0;
    // The cached tree of the child's type without the child under `parent`, then its type's
    // root loaded again; nothing when no tree of the type is cached.
    virtual QCoro::Task<void> dropHierarchyNodeChild(miravolt_api::ObjectKey child, miravolt_api::ObjectKey parent) = 0;
    // The node moved under `newParent` in the cached tree, then its type's root loaded again;
    // nothing when no tree of the type is cached.
    virtual QCoro::Task<void> moveHierarchyNode(miravolt_api::ObjectKey node, miravolt_api::ObjectKey newParent) = 0;
    virtual QCoro::Task<void> loadHierarchyNode(HierarchyBranchLoad load) = 0;
    // The key itself for a root (a negative id), else the key of the root of the cached tree
    // holding the key's parent; none when no such tree is cached.
    virtual std::optional<meta::RecordKey> getRootKeyFromRecordKey(const meta::RecordKey &key) const = 0;
    // Tells the store's listeners at once.
    virtual void trigger() = 0;
};

} // namespace commands
