#pragma once

// The global cache and loader of hierarchies. It loads one branch of a tree at a time, from
// the API server (ViewService.ListHierarchyNodes) or, in offline mode, from the offline copy,
// merges it into the cached record::Hierarchy of the tree's record::HierarchyStoreKey and keeps
// beside each tree the list view of the browser that shows it. Widget-free.
//
// The store tells its listeners only after api::clearHierarchies, record::clearHierarchy, a
// successful refresh and trigger(); loads change the cache without telling anyone, their
// callers use the answer or their callbacks.
//
// Loads of one key may overlap: each answer is merged into the tree cached when it arrives,
// and the tree stays `loading` until the last of them has ended. A load whose key was cleared
// while it ran answers its tree but leaves the cache alone.

#include "meta/keys/record_key.h"
#include "meta/results/failure.h"
#include "meta/results/result.h"
#include "meta/runtime/store.h"
#include "record/hierarchy.h"
#include "record/hierarchy_list_view.h"
#include "record/hierarchy_store_key.h"

#include "miravolt_software/api_v4/shared_types.pb.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace explorers {

// A cached tree and the failure of its last load.
struct CachedHierarchy {
    record::Hierarchy hierarchy;
    meta::FailurePtr error;
};

struct HierarchyLoadOptions {
    bool includeSiblings = true;
    bool includeInactiveItems = false;
};

struct LoadByKeyOptions {
    HierarchyLoadOptions loadOptions;
    // Drop the cached nodes this load does not touch.
    bool purgeExisting = true;
    // Ask for document files as well as folders.
    bool includeFiles = false;
};

struct LoadHierarchyParameters {
    // Names the tree (its type, and for code-list hierarchies the id); the root of a new tree.
    miravolt_api::ObjectKey objectKey;
    // The node whose branch is loaded.
    miravolt_api::ObjectKey nodeKey;
    bool includeSiblings = true;
    bool purgeExisting = true;
    // Called with nodeKey once the load has ended, whatever its outcome.
    std::function<void(const miravolt_api::ObjectKey &)> onLoaded;
    bool includeFiles = false;
    bool includeInactiveItems = false;
};

struct MoveHierarchyParameters {
    miravolt_api::ObjectKey objectKey;
    miravolt_api::ObjectKey newParentKey;
    // Called with objectKey once the moved node's branch is loaded again.
    std::function<void(const miravolt_api::ObjectKey &)> onMoved;
};

struct RefreshOptions {
    // Drop the tree and its list view first.
    bool clear = false;
    std::function<void(const miravolt_api::ObjectKey &)> onLoaded;
};

class HierarchyStore final : public meta::StoreBase {
    Q_OBJECT

public:
    // Answers api::clearHierarchies and record::clearHierarchy.
    HierarchyStore();
    ~HierarchyStore() override;

    // The store in force: the run's, made on first use, or the one a test installed.
    static HierarchyStore &instance();

    // Loads the branch of `nodeKey` (the tree's root when it is an empty key) into the tree of
    // `key`: the tree with its new nodes, or the failure (also kept as the entry's error). A
    // root whose answer holds no nodes fails with not_found "No <Type>s available". A complete
    // tree is always loaded again from its root.
    QCoro::Task<meta::Result<record::Hierarchy>> loadByKey(record::HierarchyStoreKey key, miravolt_api::ObjectKey objectKey,
                                                          miravolt_api::ObjectKey nodeKey, LoadByKeyOptions options = {});
    // loadByKey of the key's store key with the parameters' options; then onLoaded.
    QCoro::Task<void> loadHierarchyNode(LoadHierarchyParameters parameters);
    // loadByKey with the default options (purging, no files).
    QCoro::Task<meta::Result<record::Hierarchy>> load(miravolt_api::ObjectKey objectKey, miravolt_api::ObjectKey nodeKey);
    // loadByKey with the defaults; on success onLoaded and the listeners are told.
    QCoro::Task<void> refresh(miravolt_api::ObjectKey objectKey, miravolt_api::ObjectKey nodeKey, RefreshOptions options = {});
    // Moves the node in the cached tree and loads its branch again; nothing (onMoved not
    // called) when no tree is cached for it.
    QCoro::Task<void> moveHierarchyNode(MoveHierarchyParameters parameters);
    // Drops the child from its parent in the cached tree and loads the parent's branch again;
    // nothing when no tree is cached for it.
    QCoro::Task<void> dropHierarchyNodeChild(miravolt_api::ObjectKey childKey, miravolt_api::ObjectKey parentKey);
    // The nodes of the offline copy for `node` merged into `hierarchy` (complete), stored under
    // `key`. A local store that cannot be read fails, and the tree is stored with that failure.
    QCoro::Task<meta::Result<record::Hierarchy>> fetchListHierarchyNodesFromLocalDBByKey(
        record::HierarchyStoreKey key, miravolt_api::ObjectKey node, record::Hierarchy hierarchy, bool purgeExisting);

    // Stores a tree (and its failure) under `key` and answers the stored entry.
    const CachedHierarchy &updateHierarchyByKey(const record::HierarchyStoreKey &key, record::Hierarchy hierarchy,
                                                meta::FailurePtr error = {});
    // Stores a tree without failure under the key of `type` alone.
    void updateHierarchy(miravolt_api::ObjectType type, record::Hierarchy hierarchy);

    std::optional<CachedHierarchy> getHierarchyByKey(const record::HierarchyStoreKey &key) const;
    std::optional<CachedHierarchy> getHierarchy(const miravolt_api::ObjectKey &key) const;
    bool hasHierarchyByKey(const record::HierarchyStoreKey &key) const;
    bool isLoadingHierarchyByKey(const record::HierarchyStoreKey &key) const;
    bool hasLoadedHierarchyByKey(const record::HierarchyStoreKey &key) const;
    // Every cached tree in the order it was first stored.
    const std::vector<std::pair<record::HierarchyStoreKey, CachedHierarchy>> &hierarchies() const { return m_trees; }

    // The node of `key` in the first cached tree of its type that holds it.
    record::HeaderPtr getNodeByKey(const miravolt_api::ObjectKey &key) const;
    // The root of that tree.
    record::HeaderPtr getRootNodeFromKey(const miravolt_api::ObjectKey &key) const;
    // A code-list hierarchy root (a negative id) itself; else the root key of the cached tree
    // that holds the record's parent; else none.
    std::optional<miravolt_api::ObjectKey> getRootKeyFromRecordKey(const meta::RecordKey &recordKey) const;

    // The list view the browser last left for a key.
    std::optional<record::HierarchyListView> listView(const record::HierarchyStoreKey &key) const;
    // Stores the view and emits listViewChanged (not changed: no tree changed).
    void setListView(const record::HierarchyStoreKey &key, record::HierarchyListView view);

    // Tells the listeners now.
    void trigger();

Q_SIGNALS:
    // Every browser of the key's tree shows the new focus and expansion.
    void listViewChanged(const record::HierarchyStoreKey &key);
    // The last running load of the key's tree has ended (the tree may have changed; changed is
    // not emitted for a load).
    void hierarchyLoaded(const record::HierarchyStoreKey &key);

private:
    struct Arrival;
    QCoro::Task<std::string> rootCaption(miravolt_api::ObjectKey objectKey);
    QCoro::Task<meta::Result<std::vector<miravolt_api::ObjectHeader>>> readLocalHeaders(miravolt_api::ObjectKey node);
    void remove(const record::HierarchyStoreKey &key);
    void clearAll();
    CachedHierarchy *find(const record::HierarchyStoreKey &key);
    const CachedHierarchy *find(const record::HierarchyStoreKey &key) const;

    std::vector<std::pair<record::HierarchyStoreKey, CachedHierarchy>> m_trees;
    std::vector<std::pair<record::HierarchyStoreKey, record::HierarchyListView>> m_listViews;
    // Per key, the loads running on the key's current tree; a clear starts a new generation,
    // and the loads of an older one no longer touch the cache.
    struct Loads {
        record::HierarchyStoreKey key;
        int generation = 0;
        int running = 0;
    };
    std::vector<Loads> m_loads;
    int m_generation = 0;
};

inline HierarchyStore &hierarchyStore()
{
    return HierarchyStore::instance();
}

inline constexpr meta::StoreToken<HierarchyStore> hierarchyStoreToken{&hierarchyStore};

// Installs a fresh store for the lifetime of the object (tests).
class ScopedHierarchyStore {
public:
    ScopedHierarchyStore();
    ~ScopedHierarchyStore();
    ScopedHierarchyStore(const ScopedHierarchyStore &) = delete;
    ScopedHierarchyStore &operator=(const ScopedHierarchyStore &) = delete;

    HierarchyStore &store() const { return *m_store; }

private:
    std::unique_ptr<HierarchyStore> m_store;
    HierarchyStore *m_previous;
};

// Whether a failure's message ends with "was not found or it's location has not been
// configured." (a document location the server does not know); false without a message.
bool isErrDocumentLocationNotFound(const meta::Failure &failure);

} // namespace explorers
