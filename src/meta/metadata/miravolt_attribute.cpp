/*
 * Stores the identity of an attribute and combines its object type and path into one hash.
 */
#include "meta/metadata/miravolt_attribute.h"

namespace meta {

MiravoltAttribute::MiravoltAttribute(miravolt_api::ObjectType objectType, std::string path,
                                     std::optional<std::string> parameter)
    : m_objectType(objectType), m_path(std::move(path)), m_parameter(std::move(parameter))
{
}

std::size_t MiravoltAttribute::hash() const
{
    // The parameter stays out, as in operator==, so equal attributes hash alike.
    const std::size_t type = std::hash<int>()(static_cast<int>(m_objectType));
    return type ^ (std::hash<std::string>()(m_path) + 0x9e3779b97f4a7c15ULL + (type << 6) + (type >> 2));
}

} // namespace meta
