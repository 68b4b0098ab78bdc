/*
 * Fixes the field list at construction, since it is const afterwards; a clone therefore starts
 * with an empty list and no longer carries the reason for the failure.
 */
#include "meta/metadata/bad_form_collection.h"

namespace meta {

BadFormCollection::BadFormCollection(std::string name, const std::shared_ptr<const FormTreeNode> &parent,
                                     std::optional<std::string> formId, std::vector<Field> fields)
    : FormTreeNode(std::move(name), parent, std::move(formId)), m_fields(std::move(fields))
{
}

std::shared_ptr<BadFormCollection> BadFormCollection::clone() const
{
    return std::make_shared<BadFormCollection>(name(), nullptr, std::nullopt, std::vector<Field>());
}

} // namespace meta
