/*
 * Treats two object keys as equal when their serialized protobuf bytes match.
 */
#include "lists/selection_controller.h"

namespace lists {

bool sameSelectionItem(const miravolt_api::ObjectKey &a, const miravolt_api::ObjectKey &b)
{
    return a.SerializeAsString() == b.SerializeAsString();
}

} // namespace lists
