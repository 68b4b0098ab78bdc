#pragma once

#include "meta/metadata/miravolt_attribute.h"

#include <google/protobuf/message.h>

#include <memory>

namespace meta {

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

private:
    std::shared_ptr<const google::protobuf::Message> m_owner;
    std::shared_ptr<const MiravoltAttribute> m_attribute;
    std::shared_ptr<const google::protobuf::Message> m_attributeSetField;
};

} // namespace meta
