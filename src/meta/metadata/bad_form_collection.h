#pragma once

#include "meta/metadata/field.h"
#include "meta/metadata/form_tree_node.h"

namespace meta {

// The placeholder of a referenced form that cannot be expanded: named after the form id,
// holding one field whose attribute is a BadAttribute with the reason.
class BadFormCollection final : public FormTreeNode {
public:
    BadFormCollection(std::string name, const std::shared_ptr<const FormTreeNode> &parent,
                      std::optional<std::string> formId, std::vector<Field> fields);

    const std::vector<Field> &items() const { return m_fields; }

    // A copy with the name only: no parent, form id or items.
    std::shared_ptr<BadFormCollection> clone() const;

    std::vector<std::shared_ptr<const FormTreeNode>> toFieldLists() const override { return {shared_from_this()}; }

private:
    const std::vector<Field> m_fields;
};

} // namespace meta
