#include "record/hierarchy.h"

#include "meta/keys/object_key.h"
#include "meta/log/console.h"

#include "miravolt_software/api_v4/shared_types.pb.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <algorithm>
#include <unordered_set>

namespace record {

using miravolt_api::ObjectHeader;
using miravolt_api::ObjectKey;

namespace {

const char *boolText(bool flag) { return flag ? "true" : "false"; }

// The placeholder of a parent named by `child` before its own header was merged: a header of
// the child's parent key, whose own parent is the root key when the child's type has one.
std::shared_ptr<HierarchyEntry> parentPlaceholderOf(const ObjectHeader &child)
{
    auto header = std::make_shared<ObjectHeader>();
    *header->mutable_objectkey() = child.parentkey();
    if (const std::optional<ObjectKey> root = meta::rootObjectKeyForType(child.objectkey().objecttype()))
        *header->mutable_parentkey() = *root;
    auto entry = std::make_shared<HierarchyEntry>();
    entry->header = std::move(header);
    return entry;
}

// The new entries of one merge. An entry made or copied during the merge belongs to it alone
// and is changed in place; an entry of the old tree is copied once, at its first change.
class MergeBuilder {
public:
    MergeBuilder(const HierarchyEntries &old, std::size_t expected) : m_old(old)
    {
        m_index.reserve(expected);
        m_slots.reserve(expected);
    }

    struct Slot {
        std::string id;
        std::shared_ptr<HierarchyEntry> entry;
        // The children's ids, kept beside a long list so that adding one stays cheap.
        std::unique_ptr<std::unordered_set<std::string>> childSet;
    };

    Slot *find(const std::string &id)
    {
        const auto found = m_index.find(id);
        return found == m_index.end() ? nullptr : &m_slots[found->second];
    }

    // The slot of `id`, made from `entry` (copied, so the merge may change it) when it has none.
    Slot &put(const std::string &id, const HierarchyEntry &entry)
    {
        if (Slot *slot = find(id)) {
            *slot->entry = entry;
            slot->childSet.reset();
            return *slot;
        }
        return add(id, std::make_shared<HierarchyEntry>(entry));
    }

    Slot &add(const std::string &id, std::shared_ptr<HierarchyEntry> entry)
    {
        m_index.emplace(id, m_slots.size());
        m_slots.push_back(Slot{id, std::move(entry), nullptr});
        return m_slots.back();
    }

    // The slot of `id` in this merge, else one copied from the old tree's entry; null when
    // neither has one.
    Slot *take(const std::string &id)
    {
        if (Slot *slot = find(id))
            return slot;
        const HierarchyEntryPtr old = m_old.find(id);
        if (!old)
            return nullptr;
        return &add(id, std::make_shared<HierarchyEntry>(*old));
    }

    static void addChild(Slot &slot, const std::string &child)
    {
        std::vector<std::string> &ids = slot.entry->childIds;
        if (!slot.childSet && ids.size() >= 16)
            slot.childSet = std::make_unique<std::unordered_set<std::string>>(ids.begin(), ids.end());
        if (slot.childSet) {
            if (slot.childSet->insert(child).second)
                ids.push_back(child);
            return;
        }
        if (std::find(ids.begin(), ids.end(), child) == ids.end())
            ids.push_back(child);
    }

    static void dropChild(Slot &slot, const std::string &child)
    {
        std::vector<std::string> &ids = slot.entry->childIds;
        ids.erase(std::remove(ids.begin(), ids.end(), child), ids.end());
        if (slot.childSet)
            slot.childSet->erase(child);
    }

    std::vector<Slot> &slots() { return m_slots; }

private:
    const HierarchyEntries &m_old;
    std::unordered_map<std::string, std::size_t> m_index;
    std::vector<Slot> m_slots;
};

} // namespace

// Entries.

HierarchyEntryPtr HierarchyEntry::withChild(const std::string &id) const
{
    auto copy = std::make_shared<HierarchyEntry>(*this);
    if (std::find(copy->childIds.begin(), copy->childIds.end(), id) == copy->childIds.end())
        copy->childIds.push_back(id);
    return copy;
}

HierarchyEntryPtr HierarchyEntry::dropChild(const std::string &id) const
{
    auto copy = std::make_shared<HierarchyEntry>(*this);
    copy->childIds.erase(std::remove(copy->childIds.begin(), copy->childIds.end(), id), copy->childIds.end());
    return copy;
}

HierarchyEntryPtr HierarchyEntry::expandState(bool flag) const
{
    auto copy = std::make_shared<HierarchyEntry>(*this);
    copy->expanded = flag;
    return copy;
}

std::string HierarchyEntry::toString() const
{
    std::string children;
    for (const std::string &id : childIds)
        children += (children.empty() ? "" : ",") + id;
    const ObjectHeader &h = header ? *header : ObjectHeader::default_instance();
    return "_HierarchyEntry(" + meta::objectKeyString(h.objectkey()) + " " + h.objectname() +
           ", parent:" + hierarchyIdOf(h.parentkey()).value_or("null") + ", expanded: " + boolText(expanded) +
           ", childIds: [" + children + "], childrenLoaded: " + boolText(childrenLoaded) + ")";
}

HierarchyEntries::HierarchyEntries(const HierarchyEntries &other)
{
    *this = other;
}

HierarchyEntries &HierarchyEntries::operator=(const HierarchyEntries &other)
{
    if (this == &other)
        return *this;
    m_map.clear();
    m_order.clear();
    reserve(other.size());
    for (const Item *item : other.m_order)
        put(item->first, item->second);
    return *this;
}

HierarchyEntryPtr HierarchyEntries::find(const std::string &id) const
{
    const auto found = m_map.find(id);
    return found == m_map.end() ? nullptr : found->second;
}

void HierarchyEntries::put(const std::string &id, HierarchyEntryPtr entry)
{
    const auto [at, inserted] = m_map.try_emplace(id, entry);
    if (inserted)
        m_order.push_back(&*at);
    else
        at->second = std::move(entry);
}

void HierarchyEntries::reserve(std::size_t count)
{
    m_map.reserve(count);
    m_order.reserve(count);
}

// The tree.

struct Hierarchy::State {
    HeaderPtr root;
    HierarchyEntries entries;
    bool complete = false;
    mutable bool loading = false;
};

namespace {

ObjectKey rootKeyOf(const ObjectKey &key)
{
    if (const std::optional<ObjectKey> root = meta::rootObjectKeyForType(key.objecttype()))
        return *root;
    return Hierarchy::objectKeyValue(key);
}

} // namespace

Hierarchy::Hierarchy(std::shared_ptr<State> state) : m_state(std::move(state)) {}

Hierarchy::Hierarchy(const ObjectHeader &root, HierarchyEntries entries, bool complete)
    : m_state(std::make_shared<State>())
{
    auto header = std::make_shared<ObjectHeader>(root);
    *header->mutable_objectkey() = rootKeyOf(root.objectkey());
    m_state->root = std::move(header);
    m_state->entries = std::move(entries);
    m_state->complete = complete;
}

Hierarchy Hierarchy::empty(const ObjectHeader &root)
{
    return Hierarchy(root, HierarchyEntries(), false);
}

Hierarchy Hierarchy::withEntries(HierarchyEntries entries, bool complete) const
{
    auto state = std::make_shared<State>();
    state->root = m_state->root;
    state->entries = std::move(entries);
    state->complete = complete;
    return Hierarchy(std::move(state));
}

const ObjectHeader &Hierarchy::root() const { return *m_state->root; }
const HeaderPtr &Hierarchy::rootPtr() const { return m_state->root; }
bool Hierarchy::complete() const { return m_state->complete; }
const HierarchyEntries &Hierarchy::entries() const { return m_state->entries; }
bool Hierarchy::loading() const { return m_state->loading; }
void Hierarchy::setLoading(bool loading) const { m_state->loading = loading; }

template <typename Headers>
Hierarchy Hierarchy::merged(const Headers &headers, bool complete, bool purgeExisting) const
{
    const HierarchyEntries &old = m_state->entries;
    // Every header and about as many parents.
    MergeBuilder merge(old, std::size_t(headers.size()) + 1);
    // The ids this merge changed; the old entries without one are kept unless purged.
    std::unordered_set<std::string> touched;
    if (!purgeExisting)
        touched.reserve(std::size_t(headers.size()) * 2);
    int skipped = 0;
    for (const ObjectHeader &h : headers) {
        const std::optional<std::string> id = hierarchyIdOf(h.objectkey());
        const std::optional<std::string> parentId = hierarchyIdOf(h.parentkey());
        if (!id || !parentId) {
            ++skipped;
            continue;
        }
        if (!purgeExisting)
            touched.insert(*id);
        const HierarchyEntryPtr previous = old.find(*id);
        // A node under a new parent leaves the old parent's children.
        if (previous && previous->header) {
            const std::optional<std::string> oldParent = hierarchyIdOf(previous->header->parentkey());
            if (oldParent && *oldParent != *parentId) {
                if (MergeBuilder::Slot *slot = merge.take(*oldParent))
                    MergeBuilder::dropChild(*slot, *id);
                if (!purgeExisting)
                    touched.insert(*oldParent);
            }
        }
        auto header = std::make_shared<const ObjectHeader>(h);
        if (MergeBuilder::Slot *slot = merge.find(*id))
            slot->entry->header = header;
        else if (previous)
            merge.put(*id, *previous).entry->header = header;
        else
            merge.add(*id, std::make_shared<HierarchyEntry>(HierarchyEntry{header, {}, false, false}));
        // The parent lists the node among its children.
        if (!purgeExisting)
            touched.insert(*parentId);
        MergeBuilder::Slot *parent = merge.take(*parentId);
        if (!parent)
            parent = &merge.add(*parentId, parentPlaceholderOf(h));
        MergeBuilder::addChild(*parent, *id);
    }
    if (skipped > 0)
        meta::consolePrint("hierarchy: " + std::to_string(skipped) + " headers without a key or parent key left out");

    HierarchyEntries entries;
    entries.reserve(merge.slots().size() + (purgeExisting ? 0 : old.size()));
    for (MergeBuilder::Slot &slot : merge.slots())
        entries.put(slot.id, std::move(slot.entry));
    if (!purgeExisting) {
        for (const HierarchyEntries::Item *item : old.ordered()) {
            if (!touched.contains(item->first))
                entries.put(item->first, item->second);
        }
    }
    return withEntries(std::move(entries), complete);
}

Hierarchy Hierarchy::updateAll(const std::vector<ObjectHeader> &headers, bool complete, bool purgeExisting) const
{
    return merged(headers, complete, purgeExisting);
}

Hierarchy Hierarchy::updateAll(const google::protobuf::RepeatedPtrField<ObjectHeader> &headers, bool complete,
                               bool purgeExisting) const
{
    return merged(headers, complete, purgeExisting);
}

Hierarchy Hierarchy::removeAll(const std::vector<ObjectHeader> &headers) const
{
    if (m_state->entries.empty())
        return *this;
    setLoading(true);
    std::unordered_set<std::string> removed;
    for (const ObjectHeader &h : headers) {
        if (const std::optional<std::string> id = hierarchyIdOf(h.objectkey()))
            removed.insert(*id);
    }
    // Each listed node's descendants; an id met before ends its walk, so parent links that
    // loop end too.
    for (const ObjectHeader &h : headers) {
        const std::optional<std::string> id = hierarchyIdOf(h.objectkey());
        const HierarchyEntryPtr start = id ? m_state->entries.find(*id) : nullptr;
        if (!start)
            continue;
        std::vector<std::string> pending(start->childIds.rbegin(), start->childIds.rend());
        while (!pending.empty()) {
            const std::string child = std::move(pending.back());
            pending.pop_back();
            if (!removed.insert(child).second)
                continue;
            if (const HierarchyEntryPtr entry = m_state->entries.find(child))
                pending.insert(pending.end(), entry->childIds.rbegin(), entry->childIds.rend());
        }
    }
    HierarchyEntries kept;
    kept.reserve(m_state->entries.size());
    for (const HierarchyEntries::Item *item : m_state->entries.ordered()) {
        if (!removed.contains(item->first))
            kept.put(item->first, item->second);
    }
    setLoading(false);
    return withEntries(std::move(kept), false);
}

namespace {

// The entries with the entry of `parentId` changed by `change`; unchanged when it has none.
template <typename Change>
HierarchyEntries withParentChanged(const HierarchyEntries &entries, const std::optional<std::string> &parentId,
                                   Change change)
{
    HierarchyEntries copy = entries;
    if (parentId) {
        if (const HierarchyEntryPtr parent = copy.find(*parentId))
            copy.put(*parentId, change(*parent));
    }
    return copy;
}

} // namespace

Hierarchy Hierarchy::dropChild(const ObjectKey &parentKey, const ObjectKey &childKey) const
{
    const std::optional<std::string> child = hierarchyIdOf(childKey);
    return withEntries(withParentChanged(m_state->entries, hierarchyIdOf(parentKey),
                                         [&child](const HierarchyEntry &parent) {
                                             return child ? parent.dropChild(*child)
                                                          : std::make_shared<HierarchyEntry>(parent);
                                         }),
                       false);
}

Hierarchy Hierarchy::moveChild(const ObjectKey &objectKey, const ObjectKey &newParentKey) const
{
    setLoading(true);
    const std::optional<std::string> id = hierarchyIdOf(objectKey);
    const HierarchyEntryPtr node = id ? m_state->entries.find(*id) : nullptr;
    setLoading(false);
    if (!node)
        return withEntries(m_state->entries, m_state->complete);
    const Hierarchy dropped = dropChild(node->header->parentkey(), objectKey);
    return dropped.withEntries(withParentChanged(dropped.entries(), hierarchyIdOf(newParentKey),
                                                 [&id](const HierarchyEntry &parent) { return parent.withChild(*id); }),
                               false);
}

Hierarchy Hierarchy::withExpansion(const std::vector<std::pair<std::string, bool>> &flags) const
{
    HierarchyEntries copy = m_state->entries;
    for (const auto &[id, flag] : flags) {
        const HierarchyEntryPtr entry = copy.find(id);
        if (entry && entry->expanded != flag)
            copy.put(id, entry->expandState(flag));
    }
    return withEntries(std::move(copy), m_state->complete);
}

Hierarchy Hierarchy::markAsExpanded(const ObjectKey &key) const
{
    const std::optional<std::string> id = hierarchyIdOf(key);
    return withExpansion(id ? std::vector<std::pair<std::string, bool>>{{*id, true}}
                            : std::vector<std::pair<std::string, bool>>{});
}

Hierarchy Hierarchy::markAsCollapsed(const ObjectKey &key) const
{
    const std::optional<std::string> id = hierarchyIdOf(key);
    return withExpansion(id ? std::vector<std::pair<std::string, bool>>{{*id, false}}
                            : std::vector<std::pair<std::string, bool>>{});
}

Hierarchy Hierarchy::expandAll() const
{
    setLoading(true);
    std::vector<std::pair<std::string, bool>> flags;
    flags.reserve(m_state->entries.size());
    for (const HierarchyEntries::Item *item : m_state->entries.ordered())
        flags.emplace_back(item->first, true);
    Hierarchy expanded = withExpansion(flags);
    setLoading(false);
    return expanded;
}

Hierarchy Hierarchy::collapseListed(const std::vector<ObjectKey> &keys) const
{
    std::vector<std::pair<std::string, bool>> flags;
    for (const ObjectKey &key : keys) {
        if (const std::optional<std::string> id = hierarchyIdOf(key))
            flags.emplace_back(*id, false);
    }
    return withExpansion(flags);
}

Hierarchy Hierarchy::attributeSetHierarchyForField(const ObjectHeader &node) const
{
    const std::int32_t nodeId = node.objectkey().int32value();
    const std::int32_t rootId = root().objectkey().int32value();
    HierarchyEntries kept;
    for (const HierarchyEntries::Item *item : m_state->entries.ordered()) {
        const ObjectHeader &h = *item->second->header;
        if (h.parentkey().int32value() == nodeId || h.objectkey().int32value() == nodeId ||
            h.objectkey().int32value() == rootId)
            kept.put(item->first, item->second);
    }
    return withEntries(std::move(kept), true);
}

HeaderPtr Hierarchy::get(const ObjectKey &key) const
{
    if (key.objecttype() == miravolt_api::ObjectType_Hierarchy) {
        if (meta::isRootObjectKey(key) && sameObjectKey(key, root().objectkey()))
            return m_state->root;
    } else if (meta::isRootObjectKey(key)) {
        return m_state->root;
    }
    const std::optional<std::string> id = hierarchyIdOf(key);
    const HierarchyEntryPtr entry = id ? m_state->entries.find(*id) : nullptr;
    return entry ? entry->header : nullptr;
}

HierarchyEntryPtr Hierarchy::getEntry(const std::string &id) const
{
    return m_state->entries.find(id);
}

bool Hierarchy::isExpanded(const ObjectKey &key) const
{
    const std::optional<std::string> id = hierarchyIdOf(key);
    const HierarchyEntryPtr entry = id ? m_state->entries.find(*id) : nullptr;
    return entry && entry->expanded;
}

std::optional<std::vector<HeaderPtr>> Hierarchy::childrenOf(const ObjectHeader &header) const
{
    const std::optional<std::string> id = hierarchyIdOf(header.objectkey());
    const HierarchyEntryPtr entry = id ? m_state->entries.find(*id) : nullptr;
    if (!entry)
        return std::nullopt;
    std::vector<HeaderPtr> children;
    children.reserve(entry->childIds.size());
    for (const std::string &child : entry->childIds) {
        if (const HierarchyEntryPtr found = m_state->entries.find(child))
            children.push_back(found->header);
    }
    return children;
}

std::vector<std::pair<std::string, HierarchyEntryPtr>> Hierarchy::allEntries() const
{
    std::vector<std::pair<std::string, HierarchyEntryPtr>> out;
    out.reserve(m_state->entries.size());
    for (const HierarchyEntries::Item *item : m_state->entries.ordered())
        out.emplace_back(item->first, item->second);
    return out;
}

miravolt_api::ObjectType Hierarchy::objectType() const { return root().objectkey().objecttype(); }

std::size_t Hierarchy::length() const { return m_state->entries.empty() ? 1 : m_state->entries.size(); }

ObjectKey Hierarchy::objectKeyValue(const ObjectKey &key)
{
    ObjectKey out;
    out.set_objecttype(key.objecttype());
    if (key.has_stringvalue())
        out.set_stringvalue(key.stringvalue());
    else
        out.set_int32value(key.int32value());
    return out;
}

std::string Hierarchy::toString() const
{
    return "Hierarchy(" + meta::objectKeyString(root().objectkey()) + ", complete? " + boolText(complete()) +
           ", entries = " + std::to_string(m_state->entries.size()) + ")";
}

// Header operations.

bool ObjectHeaderExtensions::isExpanded(const ObjectHeader &header, const Hierarchy &hierarchy)
{
    return hierarchy.isExpanded(header.objectkey());
}

int ObjectHeaderExtensions::calculateDepth(const ObjectHeader &header, const Hierarchy &hierarchy)
{
    int depth = 0;
    std::unordered_set<std::string> seen;
    HeaderPtr node = hierarchy.get(header.objectkey());
    while (node && !meta::isRootObjectKey(node->objectkey())) {
        const std::optional<std::string> id = hierarchyIdOf(node->objectkey());
        if (id && !seen.insert(*id).second)
            break;
        node = hierarchy.get(node->parentkey());
        ++depth;
    }
    return depth;
}

bool ObjectHeaderExtensions::isLeaf(const ObjectHeader &header, const Hierarchy &hierarchy)
{
    if (!hierarchy.get(header.objectkey()))
        return false;
    const std::optional<std::vector<HeaderPtr>> children = hierarchy.childrenOf(header);
    if (!children)
        return true;
    return std::none_of(children->begin(), children->end(),
                        [](const HeaderPtr &child) { return !shouldHideItem(*child); });
}

bool ObjectHeaderExtensions::shouldHideItem(const ObjectHeader &header)
{
    return header.objectkey().objecttype() == miravolt_api::ObjectType_OrganisationUnit &&
           header.status() == "Removed";
}

std::optional<std::string> hierarchyIdOf(const ObjectKey &key)
{
    return meta::objectKeyIdString(key);
}

bool sameObjectKey(const ObjectKey &a, const ObjectKey &b)
{
    return meta::sameObjectKey(a, b);
}

} // namespace record
