#pragma once

// What commands that change a hierarchy ask of the client's hierarchy store: its cached trees
// (in the store's order) and their entries by key, a branch reloaded, a node dropped or moved in
// a cached tree, a branch loaded with options, the root of a record's hierarchy, a tree stored,
// the store's listeners told, a deleted filter's node taken out of the cached trees. The
// explorers implement it; until they install theirs the default prints what it was asked and
// changes nothing.

#include "meta/keys/record_key.h"
#include "meta/results/failure.h"

#include "record/current_object.h"

#include "miravolt_software/api_v4/value.pb.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace miravolt_api {
class ObjectHeader;
}

namespace commands {

// A cached tree as commands read and change it: immutable, each change answers a new tree.
class Hierarchy {
public:
    virtual ~Hierarchy() = default;

    // The header of the key's node (the root header for the root key); none when the tree
    // does not hold it.
    virtual std::optional<miravolt_api::ObjectHeader> get(const miravolt_api::ObjectKey &key) const = 0;
    // The tree with `child` taken out of the children of `parent`.
    virtual std::shared_ptr<const Hierarchy> dropChild(const miravolt_api::ObjectKey &parent,
                                                       const miravolt_api::ObjectKey &child) const = 0;
    // The tree without the listed nodes and all their descendants.
    virtual std::shared_ptr<const Hierarchy> removeAll(const std::vector<miravolt_api::ObjectHeader> &nodes) const = 0;
};

using HierarchyPtr = std::shared_ptr<const Hierarchy>;

// A cached tree and the failure of its last load.
struct CachedHierarchy {
    HierarchyPtr hierarchy;
    meta::FailurePtr error;
};

// One branch load, in this order: the hierarchy's root key, the branch, the workstation
// layout's flag (ask for the branch's siblings too), drop cached nodes the load does not touch,
// called with the branch key once loaded, document files as well as folders, a list of nodes
// (empty in every delete), inactive items too.
struct LoadHierarchyParameters {
    miravolt_api::ObjectKey objectKey;
    miravolt_api::ObjectKey nodeKey;
    bool workstation = false;
    bool purgeExisting = false;
    std::function<void(const miravolt_api::ObjectKey &nodeKey)> onLoaded;
    bool includeFiles = false;
    std::vector<miravolt_api::ObjectKey> nodes;
    bool includeInactive = false;
};

// A node moved under a new parent; `onMoved` is called with the node's key after the reload.
struct MoveHierarchyParameters {
    miravolt_api::ObjectKey objectKey;
    miravolt_api::ObjectKey newParentKey;
    std::function<void(const miravolt_api::ObjectKey &objectKey)> onMoved;
};

class CommandHierarchyStore {
public:
    virtual ~CommandHierarchyStore() = default;

    // The cached trees, in the store's order.
    virtual std::vector<std::pair<record::HierarchyStoreKey, CachedHierarchy>> hierarchies() const = 0;
    // The cached entry of the key's tree (its type, and the id of a code-list hierarchy).
    virtual std::optional<CachedHierarchy> getHierarchy(const miravolt_api::ObjectKey &key) const = 0;
    virtual std::optional<CachedHierarchy> getHierarchyByKey(const record::HierarchyStoreKey &key) const = 0;
    // The key itself for a root (a negative id), else the key of the root of the cached tree
    // holding the key's parent; none when no such tree is cached.
    virtual std::optional<meta::RecordKey> getRootKeyFromRecordKey(const meta::RecordKey &key) const = 0;

    // Loads the branch under the root again; with `clear` the cached tree of the root and its
    // load error go first. When the load gives a tree, stores it, calls `onLoaded` with the
    // branch key and tells the listeners; completes then.
    virtual QCoro::Task<void> refresh(miravolt_api::ObjectKey root, miravolt_api::ObjectKey branch, bool clear = false,
                                      std::function<void(const miravolt_api::ObjectKey &branch)> onLoaded = {}) = 0;
    // Loads the branch with the parameters' options, then calls their `onLoaded`.
    virtual QCoro::Task<void> loadHierarchyNode(LoadHierarchyParameters parameters) = 0;
    // The node moved in the cached tree, its type's root loaded again, then `onMoved`; nothing
    // when no tree of the type is cached.
    virtual QCoro::Task<void> moveHierarchyNode(MoveHierarchyParameters parameters) = 0;
    // The cached tree of the child's type without the child under `parent`, then its type's
    // root loaded again; nothing when no tree of the type is cached.
    virtual QCoro::Task<void> dropHierarchyNodeChild(miravolt_api::ObjectKey child, miravolt_api::ObjectKey parent) = 0;
    // Stores the tree (and its error) under the key.
    virtual void updateHierarchyByKey(const record::HierarchyStoreKey &key, HierarchyPtr hierarchy,
                                      meta::FailurePtr error = nullptr) = 0;
    // Tells the store's listeners at once.
    virtual void trigger() = 0;
    // The first node of the cached trees, in the store's order, that names the filter: its tree
    // stored without it and its descendants, its parent's branch reloaded and then made the
    // hierarchy focus; nothing when no node names it.
    virtual QCoro::Task<void> removeDeletedFilter(int filterId) = 0;
};

} // namespace commands
