#pragma once

#include "meta/metadata/miravolt_attribute.h"
#include "meta/values/value.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <google/protobuf/message.h>

#include <memory>
#include <optional>
#include <string>

namespace meta {

class FormAttribute;
class ObjectAttribute;

// One field of a form, a record view or a list column: the attribute it shows, the object
// it belongs to and, for fields of attribute sets, the attribute-set entry it shows.
class Field {
public:
    // Without an owner the field belongs to a new ObjectKey holding only the attribute's
    // object type.
    explicit Field(std::shared_ptr<const MiravoltAttribute> attribute,
                   std::shared_ptr<const google::protobuf::Message> owner = {},
                   std::shared_ptr<const google::protobuf::Message> attributeSetField = {});

    const std::shared_ptr<const google::protobuf::Message> &owner() const { return m_owner; }
    const std::shared_ptr<const MiravoltAttribute> &attribute() const { return m_attribute; }
    const std::shared_ptr<const google::protobuf::Message> &attributeSetField() const { return m_attributeSetField; }

    // The field's name in a record: the attribute's path.
    const std::string &name() const { return m_attribute->path(); }

    // The attribute itself when it is an ObjectAttribute, a form attribute's object
    // attribute, the attribute a view column's relation leads to; else none.
    std::shared_ptr<const ObjectAttribute> objectAttribute() const;
    // The attribute when it is a FormAttribute, else none.
    std::shared_ptr<const FormAttribute> formAttribute() const;
    // The object attribute is a primary key, or refers to a foreign object.
    bool isObjectKey() const;
    // A key field: ValueType_Hierarchy when its foreign type is a hierarchy type, else
    // ValueType_ObjectKey. Else a view attribute's value type, the object attribute's, or
    // ValueType_Unknown.
    miravolt_api::ValueType valueType() const;
    // The foreign object type when the foreign attribute is found, else the object
    // attribute's object type; none without an object attribute.
    std::optional<miravolt_api::ObjectType> objectType() const;
    // readObjectKey of the foreign object type; none without one.
    std::optional<miravolt_api::ObjectKey> foreignObjectKey() const;
    // The empty value of the value type for a wire value holding unknownValue, else that
    // empty value coerced from the wire value.
    ValuePtr readValue(const miravolt_api::AnyValue &value) const;

    // "Field(<attribute>)".
    std::string toString() const;

private:
    std::shared_ptr<const google::protobuf::Message> m_owner;
    std::shared_ptr<const MiravoltAttribute> m_attribute;
    std::shared_ptr<const google::protobuf::Message> m_attributeSetField;
};

} // namespace meta
