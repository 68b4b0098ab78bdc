#pragma once

// What the hierarchy store names a cached tree by: the object type and, for code-list
// hierarchies (ObjectType_Hierarchy), the hierarchy's id. Every tree of any other type is one
// tree of that type, whatever node a key names.

#include "miravolt_software/api_v4/enums.pb.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace miravolt_api {
class ObjectKey;
}

namespace record {

struct HierarchyStoreKey {
    miravolt_api::ObjectType objectType = miravolt_api::ObjectType_None;
    std::optional<std::int32_t> id;

    // The key's type and, for ObjectType_Hierarchy only, its integer id.
    static HierarchyStoreKey fromObjectKey(const miravolt_api::ObjectKey &key);

    // "HierarchyStoreKey(ObjectType_Asset, null)", "HierarchyStoreKey(ObjectType_Hierarchy, -4)".
    std::string toString() const;

    friend bool operator==(const HierarchyStoreKey &, const HierarchyStoreKey &) = default;
};

struct HierarchyStoreKeyHash {
    std::size_t operator()(const HierarchyStoreKey &key) const noexcept;
};

} // namespace record

template <>
struct std::hash<record::HierarchyStoreKey> : record::HierarchyStoreKeyHash {};
