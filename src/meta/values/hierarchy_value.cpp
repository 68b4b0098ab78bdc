#include "meta/values/hierarchy_value.h"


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
    // hierarchyValue and nHierarchyValue are not read.
    if (const auto *any = wireMessageOf<miravolt_api::AnyValue>(input)) {
        if (any->has_nobjectkeyvalue())
            return updated(std::make_shared<const miravolt_api::ObjectKey>(any->nobjectkeyvalue().value()));
        if (any->has_objectkeyvalue())
            return updated(std::make_shared<const miravolt_api::ObjectKey>(any->objectkeyvalue()));
    }
    return coerceCommon(input);
}

} // namespace meta
