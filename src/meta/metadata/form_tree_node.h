#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace meta {

// A node of the tree a form expands into: a group of nodes (FormTreeGroup), a field list
// (FormTreeFields) or a placeholder for a referenced form that is missing
// (BadFormCollection). Children are owned by the group that lists them; a node refers to
// its parent without owning it, so the parent must outlive the node's use of it (the tree
// holds them together).
class FormTreeNode : public std::enable_shared_from_this<FormTreeNode> {
public:
    virtual ~FormTreeNode() = default;
    FormTreeNode(const FormTreeNode &) = delete;
    FormTreeNode &operator=(const FormTreeNode &) = delete;

    const std::string &name() const { return m_name; }
    // The node above; none for a root (or once the parent is gone).
    std::shared_ptr<const FormTreeNode> parent() const { return m_parent.lock(); }
    // The id of the form whose document produced the node; empty text when it has none.
    std::string formId() const { return m_formId.value_or(std::string()); }
    // Follows the parent links up to the node without a parent.
    std::shared_ptr<const FormTreeNode> root() const;
    // Every field list and placeholder below and including this node, depth first.
    virtual std::vector<std::shared_ptr<const FormTreeNode>> toFieldLists() const = 0;

protected:
    FormTreeNode(std::string name, const std::shared_ptr<const FormTreeNode> &parent,
                 std::optional<std::string> formId);

private:
    const std::string m_name;
    const std::weak_ptr<const FormTreeNode> m_parent;
    const std::optional<std::string> m_formId;
};

} // namespace meta
