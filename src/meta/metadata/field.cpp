#include "meta/metadata/field.h"

#include "miravolt_software/api_v4/value.pb.h"

#include "meta/metadata/meta_error.h"

namespace meta {

Field::Field(std::shared_ptr<const MiravoltAttribute> attribute,
             std::shared_ptr<const google::protobuf::Message> owner,
             std::shared_ptr<const google::protobuf::Message> attributeSetField)
    : m_owner(std::move(owner)), m_attribute(std::move(attribute)), m_attributeSetField(std::move(attributeSetField))
{
    if (!m_attribute)
        throw MetaError("a field needs an attribute");
    if (!m_owner) {
        auto key = std::make_shared<miravolt_api::ObjectKey>();
        key->set_objecttype(m_attribute->objectType());
        m_owner = std::move(key);
    }
}

} // namespace meta
