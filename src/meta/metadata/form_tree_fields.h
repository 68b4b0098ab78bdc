#pragma once

#include "meta/metadata/field.h"
#include "meta/metadata/form_tree_node.h"

namespace meta {

// A node made from a field list; its items are ready fields.
class FormTreeFields final : public FormTreeNode {
public:
    FormTreeFields(std::string name, const std::shared_ptr<const FormTreeNode> &parent,
                   std::optional<std::string> formId, std::optional<std::string> tabId, std::vector<Field> fields);

    const std::optional<std::string> &tabId() const { return m_tabId; }
    const std::vector<Field> &items() const { return m_fields; }

    // A copy with the name, form id and tab id, without parent and items.
    std::shared_ptr<FormTreeFields> clone() const;

    std::vector<std::shared_ptr<const FormTreeNode>> toFieldLists() const override { return {shared_from_this()}; }

private:
    const std::optional<std::string> m_tabId;
    const std::vector<Field> m_fields;
};

} // namespace meta
