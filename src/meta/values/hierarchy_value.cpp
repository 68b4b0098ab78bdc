/*
 * Holds a hierarchy reference as an ObjectKey and coerces loose input to one. A key found inside
 * an AnyValue is used first; if there is none, the input goes on to the common rule.
 */
#include "meta/values/hierarchy_value.h"

#include "meta/values/key_value.h"

namespace meta {

HierarchyValue::HierarchyValue(std::shared_ptr<const miravolt_api::ObjectKey> value, std::optional<ValueAttributes> attributes)
    : ValueOf(std::move(value), miravolt_api::ValueType_Hierarchy, ValueClass::value, attributes)
{
}

std::shared_ptr<const HierarchyValue> HierarchyValue::updated(std::shared_ptr<const miravolt_api::ObjectKey> value) const
{
    return std::make_shared<const HierarchyValue>(std::move(value), attributes());
}

ValuePtr HierarchyValue::coerceOrNull(const LooseValue &input) const
{
    if (auto key = objectKeyOfAnyValue(input))
        return updated(std::move(key));
    return coerceCommon(input);
}

} // namespace meta
