#pragma once

// Attribute sets: which generic attribute columns an object uses, under which captions, in
// which order, bound to which code lists. Loaded per object (online from the knowledge
// base, offline from the offline copy) and paired with the type's attribute column names.

#include "meta/metadata/field.h"
#include "meta/results/result.h"

#include "miravolt_software/api_v4/knowledgebase.pb.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <google/protobuf/message.h>

#include <QCoroTask>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace record {

class AttributeSetKey {
public:
    AttributeSetKey(miravolt_api::ObjectType objectType, miravolt_api::ObjectKey objectKey)
        : m_objectType(objectType), m_objectKey(std::move(objectKey))
    {
    }

    // The key of an entity's attribute set ("AttributeID", unset giving 0); none for a
    // message that is not one of the six entities with attribute sets.
    static std::optional<AttributeSetKey> selectFromMessage(const google::protobuf::Message &message);

    miravolt_api::ObjectType objectType() const { return m_objectType; }
    const miravolt_api::ObjectKey &objectKey() const { return m_objectKey; }
    // An attribute-set key whose id is below 1.
    bool isEmpty() const;
    // "AttributeSetKey(AttributeSet(12))".
    std::string toString() const;
    std::size_t hash() const;

    friend bool operator==(const AttributeSetKey &a, const AttributeSetKey &b);

private:
    miravolt_api::ObjectType m_objectType;
    miravolt_api::ObjectKey m_objectKey;
};

class AttributeSetModel {
public:
    AttributeSetModel(std::vector<std::string> fieldNames, miravolt_api::AttributeSet attributeSet);

    // The set standing for no set: id 0, "<not set>", of `type`.
    static miravolt_api::AttributeSet emptyAttributeSet(miravolt_api::ObjectType type);

    const std::vector<std::string> &fieldNames() const { return m_fieldNames; }
    const miravolt_api::AttributeSet &attributeSet() const { return m_attributeSet; }

    // The set's first field of that name; null when none.
    const miravolt_api::AttributeSetField *getField(const std::string &name) const;
    bool isEmpty() const { return m_attributeSet.attributeid() < 1; }
    // The set governs the field: its object attribute's path is an attribute column.
    bool isApplicable(const meta::Field &field) const;
    // Ungoverned fields are available; a governed one when the set defines it (and, for an
    // attribute of another type than the set's, only a standard action's).
    bool isAvailable(const meta::Field &field) const;
    // The field with the set's caption and code list, or the same field.
    meta::Field modifyField(const meta::Field &field) const;

    // "AttributeSetModel(ObjectType_Asset, 12, 3/20)".
    std::string toString() const;

private:
    std::vector<std::string> m_fieldNames;
    miravolt_api::AttributeSet m_attributeSet;
};

class AttributeSetService {
public:
    // The model of the key's set: the type's attribute column names with the set, or with the
    // empty set when none is found. Nothing is cached.
    static QCoro::Task<meta::Result<AttributeSetModel>> loadAttributeSetModel(AttributeSetKey key);
};

} // namespace record

template <>
struct std::hash<record::AttributeSetKey> {
    std::size_t operator()(const record::AttributeSetKey &key) const noexcept { return key.hash(); }
};
