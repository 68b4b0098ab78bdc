/*
 * Builds an index of object metadata by type over an owned, load-ordered list. The constructor
 * takes over the non-null entries, and look-ups then go through the map while listings follow the
 * list. The map's pointers refer to objects the list owns, so both must change together.
 */
#include "meta/metadata/miravolt_object_meta_registry.h"

namespace meta {

MiravoltObjectMetaRegistry::MiravoltObjectMetaRegistry(std::vector<std::unique_ptr<MiravoltObjectMeta>> metas)
{
    for (auto &meta : metas) {
        if (!meta)
            continue;
        meta->m_registry = this;
        const int key = static_cast<int>(meta->objectType());
        const auto found = m_byType.find(key);
        if (found != m_byType.end()) {
            for (auto &held : m_metas)
                if (held.get() == found->second) {
                    // The pointer is taken before the move empties `meta`. The replacement uses
                    // the old slot, so loading A, B, A lists the second A first.
                    found->second = meta.get();
                    held = std::move(meta);
                    break;
                }
        } else {
            m_byType.emplace(key, meta.get());
            m_metas.push_back(std::move(meta));
        }
    }
}

const MiravoltObjectMeta *MiravoltObjectMetaRegistry::find(miravolt_api::ObjectType objectType) const
{
    const auto it = m_byType.find(static_cast<int>(objectType));
    return it == m_byType.end() ? nullptr : it->second;
}

std::vector<miravolt_api::ObjectType> MiravoltObjectMetaRegistry::objectTypes() const
{
    std::vector<miravolt_api::ObjectType> types;
    for (const auto &meta : m_metas)
        types.push_back(meta->objectType());
    return types;
}

} // namespace meta
