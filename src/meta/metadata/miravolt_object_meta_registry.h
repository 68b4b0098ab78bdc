#pragma once

#include "meta/metadata/miravolt_object_meta.h"

#include <memory>
#include <unordered_map>
#include <vector>

namespace meta {

// The object metadata of every loaded type, in load order. Owns the metadata and sets
// their back references; it never moves once built.
class MiravoltObjectMetaRegistry {
public:
    // A later metadata of a type already present replaces the earlier one.
    explicit MiravoltObjectMetaRegistry(std::vector<std::unique_ptr<MiravoltObjectMeta>> metas);
    MiravoltObjectMetaRegistry(const MiravoltObjectMetaRegistry &) = delete;
    MiravoltObjectMetaRegistry &operator=(const MiravoltObjectMetaRegistry &) = delete;

    // The metadata of a type; none when it was not loaded.
    const MiravoltObjectMeta *find(miravolt_api::ObjectType objectType) const;
    // The loaded types in load order.
    std::vector<miravolt_api::ObjectType> objectTypes() const;

private:
    std::vector<std::unique_ptr<MiravoltObjectMeta>> m_metas;
    std::unordered_map<int, const MiravoltObjectMeta *> m_byType;
};

} // namespace meta
