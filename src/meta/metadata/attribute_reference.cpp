/*
 * Builds the text from the object type's name and the path.
 */
#include "meta/metadata/attribute_reference.h"

#include "meta/metadata/object_type_names.h"

namespace meta {

std::string AttributeReference::toString() const
{
    return "AttributeReference(" + objectTypeName(objectType()) + "," + path() + ")";
}

} // namespace meta
