#pragma once

// A Hierarchy seen from one focused node, flattened into the rows tree browsers show: the tree
// view (every visible node, depth first, for the wide layout) and the branch view (the focus's
// ancestors, the focus and its children, for the narrow layout). Expanding, collapsing and
// moving the focus each answer a new view; a view never changes once its lists are made, and
// they are made at most once, on first read. Copies of a view share those lists.

#include "record/hierarchy.h"

#include <memory>
#include <vector>

namespace record {

class HierarchyListView {
public:
    HierarchyListView(Hierarchy hierarchy, HeaderPtr focus);
    HierarchyListView(Hierarchy hierarchy, const miravolt_api::ObjectHeader &focus);

    const Hierarchy &hierarchy() const { return m_hierarchy; }
    // The focused node; it may be made up from keys alone when its node is not loaded yet.
    const miravolt_api::ObjectHeader &focus() const { return *m_focus; }
    const HeaderPtr &focusPtr() const { return m_focus; }
    // Whether both are the very same view (a copy of it, not an equal one).
    bool isSameView(const HierarchyListView &other) const { return m_lists == other.m_lists; }

    // The root, then, under every expanded node, its children in tree order (Order, folders
    // before other nodes, then names ignoring case), each flattened in turn.
    const std::vector<HeaderPtr> &treeView() const;
    // branchOf the focus.
    const std::vector<HeaderPtr> &branchViewForFocus() const;

    // The ancestors (root first), the node and its children in branch order (Order where either
    // has one, then names ignoring case). A root lists only its children.
    std::vector<HeaderPtr> branchOf(const miravolt_api::ObjectHeader &header) const;
    // Root first, direct parent last; empty for a root. The walk ends at the first key met twice.
    std::vector<HeaderPtr> ancestorsOf(const miravolt_api::ObjectHeader &header) const;
    std::vector<HeaderPtr> childrenOf(const miravolt_api::ObjectHeader &header) const;

    // The tree holds the node, and it is a root or has ancestors.
    bool canExpand(const miravolt_api::ObjectHeader &header) const;
    // Every ancestor has an expanded entry.
    bool areAncestorsExpanded(const miravolt_api::ObjectHeader &header) const;

    HierarchyListView changeFocus(const miravolt_api::ObjectHeader &header) const;
    // Opens the node and focuses it; under a collapsed ancestor it opens the ancestors instead
    // and leaves the node's own flag.
    HierarchyListView expand(const miravolt_api::ObjectHeader &header) const;
    // Closes the node (and with `collapseChildren` its direct children) and focuses it.
    HierarchyListView collapse(const miravolt_api::ObjectHeader &header, bool collapseChildren = false) const;
    HierarchyListView expandAncestors(const miravolt_api::ObjectHeader &header) const;

    // The new tree with this view's expansion of every node it knows, in one copy.
    HierarchyListView applyExistingExpandedState(const Hierarchy &newHierarchy) const;
    // A view on the new tree focused on the same node, or on its root when the node is gone.
    HierarchyListView updateHierarchy(const Hierarchy &newHierarchy) const;

private:
    struct Lists;
    HierarchyListView(Hierarchy hierarchy, HeaderPtr focus, std::shared_ptr<Lists> lists);

    Hierarchy m_hierarchy;
    HeaderPtr m_focus;
    std::shared_ptr<Lists> m_lists;
};

} // namespace record
