#pragma once

#include "meta/metadata/asset_bundle.h"
#include "meta/metadata/object_attribute.h"

#include <QString>

#include <QCoroTask>

#include <memory>
#include <unordered_map>
#include <vector>

namespace meta {

class MiravoltObjectMetaRegistry;

// The loaded metadata of one object type: its attributes in document order.
class MiravoltObjectMeta {
public:
    MiravoltObjectMeta(miravolt_api::ObjectType objectType, std::vector<std::shared_ptr<const ObjectAttribute>> attributes);
    MiravoltObjectMeta(const MiravoltObjectMeta &) = delete;
    MiravoltObjectMeta &operator=(const MiravoltObjectMeta &) = delete;
    ~MiravoltObjectMeta();

    // "lib/meta/objects/<type name in snake case>.yaml".
    static QString assetPath(miravolt_api::ObjectType objectType);

    // Reads and parses the type's object document. Each attribute resolves others through
    // `lookup` of the metadata built here, which works once a registry holds it. Fails
    // with MetaError when the document is not an object document.
    static QCoro::Task<std::unique_ptr<MiravoltObjectMeta>> load(miravolt_api::ObjectType objectType,
                                                                AssetBundle bundle);

    miravolt_api::ObjectType objectType() const { return m_objectType; }
    const std::vector<std::shared_ptr<const ObjectAttribute>> &attributes() const { return m_attributes; }
    // The registry that holds this metadata; none before one does.
    const MiravoltObjectMetaRegistry *registry() const { return m_registry; }

    // The first attribute in document order whose path equals `path` or, with
    // `isFromSearchOrFilter`, whose parameter does; none when nothing matches.
    std::shared_ptr<const ObjectAttribute> getAttribute(const std::string &path, bool isFromSearchOrFilter = false) const;

    // The attribute of any type in the registry that holds this metadata, by path alone.
    std::shared_ptr<const ObjectAttribute> lookup(miravolt_api::ObjectType objectType, const std::string &path) const;

private:
    friend class MiravoltObjectMetaRegistry;
    friend std::unique_ptr<MiravoltObjectMeta> objectMetaFromDocument(miravolt_api::ObjectType,
                                                                      const nlohmann::ordered_json &);

    const miravolt_api::ObjectType m_objectType;
    const std::vector<std::shared_ptr<const ObjectAttribute>> m_attributes;
    // First attribute index by path, so that look-ups need not walk the list.
    std::unordered_map<std::string, std::size_t> m_firstByPath;
    const MiravoltObjectMetaRegistry *m_registry = nullptr;
    // What this metadata's attributes reach it through; emptied when it goes, so that an
    // attribute kept beyond it finds nothing instead of a freed object.
    std::shared_ptr<const MiravoltObjectMeta *> m_lookupHolder;
};

} // namespace meta
