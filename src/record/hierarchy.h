#pragma once

// The client's picture of one tree of objects (assets, asset types, locations, functions,
// organisation units, action categories, attribute sets, resources, document folders, saved
// filters and queries, users, code-list hierarchies), as far as it has been loaded. Its nodes
// are object headers, identified inside the tree by the id text of their key
// (meta::objectKeyIdString); the object type is not part of the id, since one tree holds the
// nodes of one type.
//
// A Hierarchy is immutable: every operation answers a new tree and leaves the old one as it
// was, sharing every entry it did not change. Copies of a Hierarchy are handles on the same
// tree; the one mutable part is the tree's `loading` flag, which every handle sees.

#include "miravolt_software/api_v4/enums.pb.h"

#include <google/protobuf/repeated_ptr_field.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace miravolt_api {
class ObjectHeader;
class ObjectKey;
} // namespace miravolt_api

namespace record {

using HeaderPtr = std::shared_ptr<const miravolt_api::ObjectHeader>;

struct HierarchyEntry;
using HierarchyEntryPtr = std::shared_ptr<const HierarchyEntry>;

// One node of a tree.
struct HierarchyEntry {
    HeaderPtr header;
    // The children in the order they were first added; may still hold ids whose entries were
    // removed.
    std::vector<std::string> childIds;
    // False in every entry this client makes; copied unchanged.
    bool childrenLoaded = false;
    // The node is open in tree views.
    bool expanded = false;

    // A copy with `id` appended unless present.
    HierarchyEntryPtr withChild(const std::string &id) const;
    // A copy without any occurrence of `id`.
    HierarchyEntryPtr dropChild(const std::string &id) const;
    // A copy with `expanded` set to `flag`.
    HierarchyEntryPtr expandState(bool flag) const;

    // "_HierarchyEntry(Asset(3) Inlet Pump 1, parent:2, expanded: false, childIds: [],
    // childrenLoaded: false)".
    std::string toString() const;
};

// The entries of a tree by id text, in insertion order. Immutable once built.
class HierarchyEntries {
public:
    using Item = std::pair<const std::string, HierarchyEntryPtr>;

    HierarchyEntries() = default;
    HierarchyEntries(const HierarchyEntries &other);
    HierarchyEntries &operator=(const HierarchyEntries &other);
    HierarchyEntries(HierarchyEntries &&) noexcept = default;
    HierarchyEntries &operator=(HierarchyEntries &&) noexcept = default;

    std::size_t size() const { return m_order.size(); }
    bool empty() const { return m_order.empty(); }
    // The entry of `id`, or null.
    HierarchyEntryPtr find(const std::string &id) const;
    bool contains(const std::string &id) const { return m_map.contains(id); }
    // Every entry in insertion order.
    const std::vector<const Item *> &ordered() const { return m_order; }

    // Stores `entry` under `id`: a new id goes last, a known id keeps its place.
    void put(const std::string &id, HierarchyEntryPtr entry);
    void reserve(std::size_t count);

private:
    std::unordered_map<std::string, HierarchyEntryPtr> m_map;
    std::vector<const Item *> m_order;
};

class Hierarchy {
public:
    // A tree whose root is a copy of `root` with its key replaced by the root key of the
    // header's type (for code-list hierarchies, which have no root key by type, by
    // objectKeyValue of the header's key). Not loading.
    Hierarchy(const miravolt_api::ObjectHeader &root, HierarchyEntries entries, bool complete);
    // The root alone: no entries, not complete.
    static Hierarchy empty(const miravolt_api::ObjectHeader &root);

    const miravolt_api::ObjectHeader &root() const;
    const HeaderPtr &rootPtr() const;
    // The tree holds all of the hierarchy: the server said so at the last merge, or the tree
    // came from the offline copy.
    bool complete() const;
    const HierarchyEntries &entries() const;

    // True while the store loads this tree. Shared by every handle on the tree.
    bool loading() const;
    void setLoading(bool loading) const;
    // Whether both handles are on the very same tree.
    bool isSameObject(const Hierarchy &other) const { return m_state == other.m_state; }

    // Merges loaded headers in one pass: a known node keeps its children and its expansion, a
    // node under a new parent leaves the old one's children, a parent named before it was
    // loaded gets a placeholder. With `purgeExisting` the tree keeps only the listed nodes, their
    // parents and the parents they left. Headers whose key or parent key holds no value are
    // left out.
    Hierarchy updateAll(const std::vector<miravolt_api::ObjectHeader> &headers, bool complete,
                        bool purgeExisting) const;
    Hierarchy updateAll(const google::protobuf::RepeatedPtrField<miravolt_api::ObjectHeader> &headers, bool complete,
                        bool purgeExisting) const;
    // Without the listed nodes and all their descendants; not complete. The parents keep the
    // ids in their children, which childrenOf skips. A tree without entries answers itself.
    Hierarchy removeAll(const std::vector<miravolt_api::ObjectHeader> &headers) const;
    // The node's id moved from its parent's children to the new parent's; the node's own header
    // keeps its parent key until a reload. Not complete.
    Hierarchy moveChild(const miravolt_api::ObjectKey &objectKey, const miravolt_api::ObjectKey &newParentKey) const;
    // The child's id removed from the parent's children. Not complete.
    Hierarchy dropChild(const miravolt_api::ObjectKey &parentKey, const miravolt_api::ObjectKey &childKey) const;

    // Expansion changes; `complete` is carried over.
    Hierarchy markAsExpanded(const miravolt_api::ObjectKey &key) const;
    Hierarchy markAsCollapsed(const miravolt_api::ObjectKey &key) const;
    Hierarchy expandAll() const;
    Hierarchy collapseListed(const std::vector<miravolt_api::ObjectKey> &keys) const;
    // Every listed id that has an entry set to its flag, in one copy of the entries.
    Hierarchy withExpansion(const std::vector<std::pair<std::string, bool>> &flags) const;

    // The tree cut down to one node and its children (integer ids only, whatever the types):
    // the entries whose parent's id or own id is the node's, or whose id is the root's.
    // Complete.
    Hierarchy attributeSetHierarchyForField(const miravolt_api::ObjectHeader &node) const;

    // The header of a key: the root for a root key (for code-list hierarchies only the root's
    // own key), else the entry's header, else null.
    HeaderPtr get(const miravolt_api::ObjectKey &key) const;
    HierarchyEntryPtr getEntry(const std::string &id) const;
    bool isExpanded(const miravolt_api::ObjectKey &key) const;
    // The headers of the entry's children that have entries, in child order; none when the
    // header has no entry.
    std::optional<std::vector<HeaderPtr>> childrenOf(const miravolt_api::ObjectHeader &header) const;
    // A copy of the entries in their order.
    std::vector<std::pair<std::string, HierarchyEntryPtr>> allEntries() const;
    // The type of the root's key.
    miravolt_api::ObjectType objectType() const;
    // The number of entries; 1 when there are none.
    std::size_t length() const;

    // A key of the key's type holding only its string value when it has one, else only its
    // integer id.
    static miravolt_api::ObjectKey objectKeyValue(const miravolt_api::ObjectKey &key);

    // "Hierarchy(Asset(0), complete? false, entries = 3)".
    std::string toString() const;

private:
    struct State;
    explicit Hierarchy(std::shared_ptr<State> state);
    Hierarchy withEntries(HierarchyEntries entries, bool complete) const;
    template <typename Headers>
    Hierarchy merged(const Headers &headers, bool complete, bool purgeExisting) const;

    std::shared_ptr<State> m_state;
};

// The operations on a header that need its tree.
struct ObjectHeaderExtensions {
    static bool isExpanded(const miravolt_api::ObjectHeader &header, const Hierarchy &hierarchy);
    // The number of steps up to a root key: 0 for the root and for a node the tree lacks, 1
    // for a top-level node. Parent links that loop end at the first repeated id.
    static int calculateDepth(const miravolt_api::ObjectHeader &header, const Hierarchy &hierarchy);
    // The node is in the tree and none of its children is shown (shouldHideItem false).
    static bool isLeaf(const miravolt_api::ObjectHeader &header, const Hierarchy &hierarchy);
    // An organisation unit whose Status is "Removed".
    static bool shouldHideItem(const miravolt_api::ObjectHeader &header);
};

// The id text of a key inside a tree (meta::objectKeyIdString); none for a key without value.
std::optional<std::string> hierarchyIdOf(const miravolt_api::ObjectKey &key);
// Whether two keys name the same object: the same type and the same value.
bool sameObjectKey(const miravolt_api::ObjectKey &a, const miravolt_api::ObjectKey &b);

} // namespace record
