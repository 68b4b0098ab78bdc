/*
 * Specialises IntegerValue for enumeration members: a wire member is reduced to its number, and
 * other input takes the integer route, which comes back through updatedStored to build this type.
 */
#include "meta/values/enumeration_value.h"

namespace meta {

EnumerationValue::EnumerationValue(std::optional<std::int64_t> value, std::optional<ValueAttributes> attributes)
    : IntegerValue(KindTag{}, value, miravolt_api::ValueType_Enumeration, attributes)
{
}

std::shared_ptr<const EnumerationValue> EnumerationValue::updated(std::optional<std::int64_t> value) const
{
    // Unreadable text therefore coerces to 0, not to an absent number.
    return std::make_shared<const EnumerationValue>(value.value_or(0), std::nullopt);
}

ValuePtr EnumerationValue::coerceOrNull(const LooseValue &input) const
{
    if (const auto *member = std::get_if<WireEnumValue>(&input))
        return updated(member->number());
    return IntegerValue::coerceOrNull(input);
}

} // namespace meta
