/*
 * Makes empty copies of a group node and flattens the tree below a group into one list.
 */
#include "meta/metadata/form_tree_group.h"

namespace meta {

FormTreeGroup::FormTreeGroup(std::string name, const std::shared_ptr<const FormTreeNode> &parent,
                             std::optional<std::string> formId)
    : FormTreeNode(std::move(name), parent, std::move(formId))
{
}

std::shared_ptr<FormTreeGroup> FormTreeGroup::clone(const std::shared_ptr<const FormTreeNode> &parent) const
{
    const std::string id = formId();
    return std::make_shared<FormTreeGroup>(name(), parent, id.empty() ? std::nullopt : std::optional(id));
}

std::vector<std::shared_ptr<const FormTreeNode>> FormTreeGroup::toFieldLists() const
{
    // Only listed items are visited, not retained nodes. A group holding list A and a group of
    // lists B and C gives A, B, C.
    std::vector<std::shared_ptr<const FormTreeNode>> lists;
    for (const auto &item : m_items) {
        auto below = item->toFieldLists();
        lists.insert(lists.end(), std::make_move_iterator(below.begin()), std::make_move_iterator(below.end()));
    }
    return lists;
}

} // namespace meta
