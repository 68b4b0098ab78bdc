#include "record/hierarchy_list_view.h"

#include "meta/keys/object_key.h"

#include "miravolt_software/api_v4/shared_types.pb.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <QString>

#include <algorithm>
#include <optional>
#include <unordered_set>

namespace record {

using miravolt_api::ObjectHeader;
using miravolt_api::ObjectKey;

struct HierarchyListView::Lists {
    std::optional<std::vector<HeaderPtr>> tree;
    std::optional<std::vector<HeaderPtr>> branch;
};

namespace {

// A name as the sibling orders compare it: lower-cased.
std::string lowerName(const std::string &name)
{
    if (std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        return QString::fromStdString(name).toLower().toStdString();
    std::string out = name;
    for (char &c : out) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return out;
}

bool isFolder(const ObjectHeader &header)
{
    const std::string &value = header.objectkey().stringvalue();
    return !value.empty() && value.back() == '/';
}

struct SortKey {
    std::int32_t order;
    bool notFolder;
    std::string name;
    HeaderPtr header;
};

// Sorts the headers by Order, then (in tree order) folders first, then by name ignoring case;
// equal headers keep their child order.
void sortSiblings(std::vector<HeaderPtr> &headers, bool foldersFirst)
{
    std::vector<SortKey> keys;
    keys.reserve(headers.size());
    for (HeaderPtr &h : headers)
        keys.push_back(SortKey{h->order(), foldersFirst && !isFolder(*h), lowerName(h->objectname()), std::move(h)});
    std::stable_sort(keys.begin(), keys.end(), [](const SortKey &a, const SortKey &b) {
        if (a.order != b.order)
            return a.order < b.order;
        if (a.notFolder != b.notFolder)
            return !a.notFolder;
        return a.name < b.name;
    });
    for (std::size_t i = 0; i < keys.size(); ++i)
        headers[i] = std::move(keys[i].header);
}

} // namespace

HierarchyListView::HierarchyListView(Hierarchy hierarchy, HeaderPtr focus, std::shared_ptr<Lists> lists)
    : m_hierarchy(std::move(hierarchy)), m_focus(std::move(focus)), m_lists(std::move(lists))
{
    if (!m_focus)
        m_focus = m_hierarchy.rootPtr();
}

HierarchyListView::HierarchyListView(Hierarchy hierarchy, HeaderPtr focus)
    : HierarchyListView(std::move(hierarchy), std::move(focus), std::make_shared<Lists>())
{
}

HierarchyListView::HierarchyListView(Hierarchy hierarchy, const ObjectHeader &focus)
    : HierarchyListView(std::move(hierarchy), std::make_shared<const ObjectHeader>(focus))
{
}

const std::vector<HeaderPtr> &HierarchyListView::treeView() const
{
    if (m_lists->tree)
        return *m_lists->tree;
    std::vector<HeaderPtr> rows;
    rows.reserve(m_hierarchy.entries().size() + 1);
    // Depth first without recursion; a node reached twice (parent links that loop) is shown once.
    std::unordered_set<std::string> shown;
    std::vector<HeaderPtr> pending{m_hierarchy.rootPtr()};
    while (!pending.empty()) {
        HeaderPtr node = std::move(pending.back());
        pending.pop_back();
        if (const std::optional<std::string> id = hierarchyIdOf(node->objectkey()); id && !shown.insert(*id).second)
            continue;
        rows.push_back(node);
        if (!m_hierarchy.isExpanded(node->objectkey()))
            continue;
        std::vector<HeaderPtr> children = childrenOf(*node);
        children.erase(std::remove_if(children.begin(), children.end(),
                                      [](const HeaderPtr &child) { return meta::isRootObjectKey(child->objectkey()); }),
                       children.end());
        sortSiblings(children, true);
        pending.insert(pending.end(), std::make_move_iterator(children.rbegin()),
                       std::make_move_iterator(children.rend()));
    }
    m_lists->tree = std::move(rows);
    return *m_lists->tree;
}

const std::vector<HeaderPtr> &HierarchyListView::branchViewForFocus() const
{
    if (!m_lists->branch)
        m_lists->branch = branchOf(*m_focus);
    return *m_lists->branch;
}

std::vector<HeaderPtr> HierarchyListView::branchOf(const ObjectHeader &header) const
{
    const bool root = meta::isRootObjectKey(header.objectkey());
    std::vector<HeaderPtr> rows = ancestorsOf(header);
    HeaderPtr self = m_hierarchy.get(header.objectkey());
    rows.push_back(self ? self : std::make_shared<const ObjectHeader>(header));
    std::vector<HeaderPtr> children = childrenOf(header);
    if (root)
        children.erase(std::remove_if(children.begin(), children.end(),
                                      [](const HeaderPtr &child) { return meta::isRootObjectKey(child->objectkey()); }),
                       children.end());
    sortSiblings(children, false);
    rows.insert(rows.end(), children.begin(), children.end());
    if (root)
        rows.erase(std::remove_if(rows.begin(), rows.end(),
                                  [](const HeaderPtr &row) { return meta::isRootObjectKey(row->objectkey()); }),
                   rows.end());
    return rows;
}

std::vector<HeaderPtr> HierarchyListView::ancestorsOf(const ObjectHeader &header) const
{
    if (meta::isRootObjectKey(header.objectkey()))
        return {};
    std::vector<HeaderPtr> ancestors;
    std::unordered_set<std::string> met{meta::objectKeyString(header.objectkey())};
    HeaderPtr node = m_hierarchy.get(header.parentkey());
    while (node && met.insert(meta::objectKeyString(node->objectkey())).second) {
        ancestors.push_back(node);
        node = m_hierarchy.get(node->parentkey());
    }
    std::reverse(ancestors.begin(), ancestors.end());
    return ancestors;
}

std::vector<HeaderPtr> HierarchyListView::childrenOf(const ObjectHeader &header) const
{
    std::optional<std::vector<HeaderPtr>> children = m_hierarchy.childrenOf(header);
    return children ? std::move(*children) : std::vector<HeaderPtr>();
}

bool HierarchyListView::canExpand(const ObjectHeader &header) const
{
    return m_hierarchy.get(header.objectkey()) &&
           (meta::isRootObjectKey(header.objectkey()) || !ancestorsOf(header).empty());
}

bool HierarchyListView::areAncestorsExpanded(const ObjectHeader &header) const
{
    for (const HeaderPtr &ancestor : ancestorsOf(header)) {
        if (!m_hierarchy.isExpanded(ancestor->objectkey()))
            return false;
    }
    return true;
}

HierarchyListView HierarchyListView::changeFocus(const ObjectHeader &header) const
{
    return HierarchyListView(m_hierarchy, header);
}

HierarchyListView HierarchyListView::expandAncestors(const ObjectHeader &header) const
{
    if (!canExpand(header))
        return *this;
    std::vector<std::pair<std::string, bool>> flags;
    for (const HeaderPtr &ancestor : ancestorsOf(header)) {
        if (const std::optional<std::string> id = hierarchyIdOf(ancestor->objectkey()))
            flags.emplace_back(*id, true);
    }
    return HierarchyListView(m_hierarchy.withExpansion(flags), header);
}

HierarchyListView HierarchyListView::expand(const ObjectHeader &header) const
{
    if (!canExpand(header))
        return *this;
    if (!areAncestorsExpanded(header))
        return expandAncestors(header);
    return HierarchyListView(m_hierarchy.markAsExpanded(header.objectkey()), header);
}

HierarchyListView HierarchyListView::collapse(const ObjectHeader &header, bool collapseChildren) const
{
    if (!canExpand(header))
        return *this;
    if (!collapseChildren)
        return HierarchyListView(m_hierarchy.markAsCollapsed(header.objectkey()), header);
    std::vector<ObjectKey> keys{header.objectkey()};
    for (const HeaderPtr &child : childrenOf(header))
        keys.push_back(child->objectkey());
    return HierarchyListView(m_hierarchy.collapseListed(keys), header);
}

HierarchyListView HierarchyListView::applyExistingExpandedState(const Hierarchy &newHierarchy) const
{
    const miravolt_api::ObjectType type = newHierarchy.objectType();
    std::vector<std::pair<std::string, bool>> flags;
    flags.reserve(m_hierarchy.entries().size());
    // Ids of a tree of the same type are the same text; another type's are read as its keys.
    const bool sameType = type == m_hierarchy.objectType();
    for (const HierarchyEntries::Item *item : m_hierarchy.entries().ordered()) {
        if (sameType) {
            flags.emplace_back(item->first, item->second->expanded);
            continue;
        }
        const std::optional<ObjectKey> key = meta::objectKeyFromString(type, item->first);
        if (!key)
            continue;
        if (std::optional<std::string> id = hierarchyIdOf(*key))
            flags.emplace_back(std::move(*id), item->second->expanded);
    }
    return updateHierarchy(newHierarchy.withExpansion(flags));
}

HierarchyListView HierarchyListView::updateHierarchy(const Hierarchy &newHierarchy) const
{
    HeaderPtr focus = newHierarchy.get(m_focus->objectkey());
    return HierarchyListView(newHierarchy, focus ? focus : newHierarchy.rootPtr());
}

} // namespace record
