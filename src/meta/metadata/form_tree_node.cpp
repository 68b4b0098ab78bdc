/*
 * Sets up a node with its weak parent link and walks those links upwards.
 */
#include "meta/metadata/form_tree_node.h"

namespace meta {

FormTreeNode::FormTreeNode(std::string name, const std::shared_ptr<const FormTreeNode> &parent,
                           std::optional<std::string> formId)
    : m_name(std::move(name)), m_parent(parent), m_formId(std::move(formId))
{
}

std::shared_ptr<const FormTreeNode> FormTreeNode::root() const
{
    // The node must be owned by a shared_ptr. The walk also ends where a parent has expired.
    std::shared_ptr<const FormTreeNode> node = shared_from_this();
    while (std::shared_ptr<const FormTreeNode> above = node->parent())
        node = std::move(above);
    return node;
}

} // namespace meta
