/*
 * Builds field list nodes, whose fields are fixed at construction, and makes copies of them
 * without fields.
 */
#include "meta/metadata/form_tree_fields.h"

namespace meta {

FormTreeFields::FormTreeFields(std::string name, const std::shared_ptr<const FormTreeNode> &parent,
                               std::optional<std::string> formId, std::optional<std::string> tabId,
                               std::vector<Field> fields)
    : FormTreeNode(std::move(name), parent, std::move(formId)), m_tabId(std::move(tabId)), m_fields(std::move(fields))
{
}

std::shared_ptr<FormTreeFields> FormTreeFields::clone() const
{
    // formId() gives empty text for a missing id, so empty text is turned back into no id here.
    const std::string id = formId();
    return std::make_shared<FormTreeFields>(name(), nullptr, id.empty() ? std::nullopt : std::optional(id), m_tabId,
                                            std::vector<Field>());
}

} // namespace meta
