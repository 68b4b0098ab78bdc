/*
 * Builds an object type's attributes from its document and answers look-ups by path. The
 * attributes hold a look-up that goes through a shared holder to this metadata, then to its
 * registry, then to the metadata of the requested type. Until both the holder and the registry
 * pointer are set, such a look-up yields null.
 */
#include "meta/metadata/miravolt_object_meta.h"

#include "meta/metadata/load_meta.h"
#include "meta/metadata/miravolt_object_meta_registry.h"
#include "meta/metadata/object_type_names.h"

namespace meta {

MiravoltObjectMeta::MiravoltObjectMeta(miravolt_api::ObjectType objectType,
                                       std::vector<std::shared_ptr<const ObjectAttribute>> attributes)
    : m_objectType(objectType), m_attributes(std::move(attributes))
{
    // try_emplace keeps the first index for a repeated path, which matches the front-to-back scan
    // in getAttribute.
    for (std::size_t i = 0; i < m_attributes.size(); ++i)
        m_firstByPath.try_emplace(m_attributes[i]->path(), i);
}

MiravoltObjectMeta::~MiravoltObjectMeta()
{
    // The look-ups share the holder and may outlive this object, so the pointer inside is cleared,
    // not just released.
    if (m_lookupHolder)
        *m_lookupHolder = nullptr;
}

QString MiravoltObjectMeta::assetPath(miravolt_api::ObjectType objectType)
{
    return QStringLiteral("lib/meta/objects/")
           + QString::fromStdString(objectTypeName(objectType, {.snakeCase = true})) + QStringLiteral(".yaml");
}

QCoro::Task<std::unique_ptr<MiravoltObjectMeta>> MiravoltObjectMeta::load(miravolt_api::ObjectType objectType,
                                                                         AssetBundle bundle)
{
    const nlohmann::ordered_json document = co_await loadMeta(bundle, assetPath(objectType));
    co_return objectMetaFromDocument(objectType, document);
}

std::unique_ptr<MiravoltObjectMeta> objectMetaFromDocument(miravolt_api::ObjectType objectType,
                                                           const nlohmann::ordered_json &document)
{
    const ObjectMetaData data = ObjectMetaData::fromMap(document);
    // The attributes are built before the metadata that owns them; their look-up reaches it
    // through this holder, filled in below and emptied when the metadata goes.
    auto owner = std::make_shared<const MiravoltObjectMeta *>(nullptr);
    // The lambda copies the shared pointer, not the address in it, so it sees the value stored
    // later. A call made while the attributes are being constructed gets null.
    const AttributeLookup lookup = [owner](miravolt_api::ObjectType type, const std::string &path) {
        return *owner ? (*owner)->lookup(type, path) : nullptr;
    };
    std::vector<std::shared_ptr<const ObjectAttribute>> attributes;
    attributes.reserve(data.attributes.size());
    for (const ObjectAttributeData &attribute : data.attributes)
        attributes.push_back(std::make_shared<ObjectAttribute>(lookup, attribute, objectType));
    auto meta = std::make_unique<MiravoltObjectMeta>(objectType, std::move(attributes));
    *owner = meta.get();
    // The lambdas keep their own shares, so this one can be moved. Returning the unique_ptr leaves
    // the object at the address stored in the holder.
    meta->m_lookupHolder = std::move(owner);
    return meta;
}

std::shared_ptr<const ObjectAttribute> MiravoltObjectMeta::getAttribute(const std::string &path,
                                                                        bool isFromSearchOrFilter) const
{
    if (!isFromSearchOrFilter) {
        const auto it = m_firstByPath.find(path);
        return it == m_firstByPath.end() ? nullptr : m_attributes[it->second];
    }
    // The index knows paths only, so parameters need a scan. Document order decides, not the kind
    // of match: if attribute 0 has parameter "x" and attribute 1 has path "x", this returns 0,
    // while the indexed branch returns 1.
    for (const auto &attribute : m_attributes)
        if (attribute->path() == path || attribute->parameter() == path)
            return attribute;
    return nullptr;
}

std::shared_ptr<const ObjectAttribute> MiravoltObjectMeta::lookup(miravolt_api::ObjectType objectType,
                                                                  const std::string &path) const
{
    if (!m_registry)
        return nullptr;
    const MiravoltObjectMeta *meta = m_registry->find(objectType);
    return meta ? meta->getAttribute(path) : nullptr;
}

} // namespace meta
