/*
 * Builds attribute-set values around a shared, constant message, so a changed set means a new
 * object rather than an edit.
 */
#include "meta/values/attribute_set_value.h"

namespace meta {

AttributeSetValue::AttributeSetValue(std::shared_ptr<const miravolt_api::AttributeSet> value, std::optional<ValueAttributes> attributes)
    : ValueOf(std::move(value), miravolt_api::ValueType_AttributeSet, ValueClass::value, attributes)
{
}

std::shared_ptr<const AttributeSetValue> AttributeSetValue::updated(std::shared_ptr<const miravolt_api::AttributeSet> value) const
{
    // Carries this value's attributes over; only the message is replaced.
    return std::make_shared<const AttributeSetValue>(std::move(value), attributes());
}

} // namespace meta
