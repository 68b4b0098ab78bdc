/*
 * Answers questions about a form field by first finding the object attribute behind whatever
 * attribute the field holds. isObjectKey, valueType, objectType and foreignObjectKey all start
 * from objectAttribute(), and readValue builds on valueType(). A new attribute class that wraps an
 * object attribute therefore has to be added to objectAttribute(), or its fields count as having
 * none.
 */
#include "meta/metadata/field.h"

#include "miravolt_software/api_v4/value.pb.h"

#include "meta/metadata/form_attribute.h"
#include "meta/metadata/meta_error.h"
#include "meta/metadata/object_attribute.h"
#include "meta/metadata/record_column_view_attribute.h"
#include "meta/metadata/view_attribute.h"
#include "meta/keys/object_key.h"
#include "meta/json/value_json.h"

namespace meta {

Field::Field(std::shared_ptr<const MiravoltAttribute> attribute,
             std::shared_ptr<const google::protobuf::Message> owner,
             std::shared_ptr<const google::protobuf::Message> attributeSetField)
    : m_owner(std::move(owner)), m_attribute(std::move(attribute)), m_attributeSetField(std::move(attributeSetField))
{
    // Must come before the owner is filled in, which reads the attribute's type; name(),
    // valueType() and toString() also use the pointer without a test.
    if (!m_attribute)
        throw MetaError("a field needs an attribute");
    if (!m_owner) {
        auto key = std::make_shared<miravolt_api::ObjectKey>();
        key->set_objecttype(m_attribute->objectType());
        m_owner = std::move(key);
    }
}

std::shared_ptr<const ObjectAttribute> Field::objectAttribute() const
{
    if (auto object = std::dynamic_pointer_cast<const ObjectAttribute>(m_attribute))
        return object;
    if (auto form = std::dynamic_pointer_cast<const FormAttribute>(m_attribute))
        return form->objectAttribute();
    if (auto column = std::dynamic_pointer_cast<const RecordColumnViewAttribute>(m_attribute))
        return column->objectAttribute();
    return nullptr;
}

std::shared_ptr<const FormAttribute> Field::formAttribute() const
{
    return std::dynamic_pointer_cast<const FormAttribute>(m_attribute);
}

bool Field::isObjectKey() const
{
    const auto object = objectAttribute();
    return object && (object->metadata().primaryKey || object->hasForeignObject());
}

miravolt_api::ValueType Field::valueType() const
{
    const auto object = objectAttribute();
    // Keys are decided first, so a view attribute's own value type is not used for a key. A true
    // isObjectKey() also means that object is not null.
    if (isObjectKey())
        return isHierarchyType(object->foreignObjectType()) ? miravolt_api::ValueType_Hierarchy
                                                            : miravolt_api::ValueType_ObjectKey;
    if (const auto *view = dynamic_cast<const ViewAttribute *>(m_attribute.get()))
        return view->valueType();
    if (object)
        return object->valueType();
    return miravolt_api::ValueType_Unknown;
}

std::optional<miravolt_api::ObjectType> Field::objectType() const
{
    const auto object = objectAttribute();
    if (!object)
        return std::nullopt;
    // The foreign type counts only if the foreign attribute can be found; otherwise the field
    // reports the type that owns it. foreignObjectKey() does not make this lookup.
    if (object->canHaveForeignObject() && object->foreignObjectAttribute())
        return object->foreignObjectType();
    return object->objectType();
}

std::optional<miravolt_api::ObjectKey> Field::foreignObjectKey() const
{
    const auto object = objectAttribute();
    if (!object || !object->canHaveForeignObject())
        return std::nullopt;
    return readObjectKey(object->foreignObjectType());
}

ValuePtr Field::readValue(const miravolt_api::AnyValue &value) const
{
    const ValuePtr empty = makeValue(valueType());
    // Only an explicit unknownValue stops here; a wire value with nothing set goes on to the
    // coercion.
    if (value.AnyvalueOneof_case() == miravolt_api::AnyValue::kUnknownValue)
        return empty;
    // The wire value is copied into a shared message, so the coercion does not hold on to the
    // caller's reference.
    return empty->coerceOrNull(WireMessage(std::make_shared<const miravolt_api::AnyValue>(value)));
}

std::string Field::toString() const
{
    return "Field(" + m_attribute->toString() + ")";
}

} // namespace meta
