#pragma once

#include "meta/metadata/form_tree_node.h"

namespace meta {

// A node made from a group list or a sub-group list; its items are nodes.
class FormTreeGroup final : public FormTreeNode {
public:
    FormTreeGroup(std::string name, const std::shared_ptr<const FormTreeNode> &parent = {},
                  std::optional<std::string> formId = {});

    // A copy of the items; changing it does not change the group.
    std::vector<std::shared_ptr<const FormTreeNode>> items() const { return m_items; }

    // A new group with the same name and form id, no items and the given parent. The copy
    // is owned by whoever keeps it (a builder keeps it with `retain`).
    std::shared_ptr<FormTreeGroup> clone(const std::shared_ptr<const FormTreeNode> &parent = {}) const;

    std::vector<std::shared_ptr<const FormTreeNode>> toFieldLists() const override;

    // While building: adds a child, or keeps a node (such as a copy of this group that
    // children point to) alive as long as this group without listing it.
    void append(std::shared_ptr<const FormTreeNode> item) { m_items.push_back(std::move(item)); }
    void retain(std::shared_ptr<const FormTreeNode> node) { m_retained.push_back(std::move(node)); }

private:
    std::vector<std::shared_ptr<const FormTreeNode>> m_items;
    std::vector<std::shared_ptr<const FormTreeNode>> m_retained;
};

} // namespace meta
