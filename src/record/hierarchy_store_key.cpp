#include "record/hierarchy_store_key.h"

#include "miravolt_software/api_v4/value.pb.h"

namespace record {

HierarchyStoreKey HierarchyStoreKey::fromObjectKey(const miravolt_api::ObjectKey &key)
{
    HierarchyStoreKey out{key.objecttype(), std::nullopt};
    if (key.objecttype() == miravolt_api::ObjectType_Hierarchy)
        out.id = key.int32value();
    return out;
}

std::string HierarchyStoreKey::toString() const
{
    const std::string &type = miravolt_api::ObjectType_Name(objectType);
    return "HierarchyStoreKey(" + (type.empty() ? std::to_string(int(objectType)) : type) + ", " +
           (id ? std::to_string(*id) : std::string("null")) + ")";
}

std::size_t HierarchyStoreKeyHash::operator()(const HierarchyStoreKey &key) const noexcept
{
    const std::size_t type = std::hash<int>()(int(key.objectType));
    const std::size_t id = key.id ? std::hash<std::int32_t>()(*key.id) : std::size_t(0x9e3779b97f4a7c15ULL);
    return type ^ (id + 0x9e3779b97f4a7c15ULL + (type << 6) + (type >> 2));
}

} // namespace record
