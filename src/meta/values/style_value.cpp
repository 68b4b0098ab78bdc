/*
 * Wraps display styles as values, sending each non-null payload through StyleExtensions::validCopy
 * on construction, so an update, which constructs a new value, is repaired as well.
 */
#include "meta/values/style_value.h"

#include "meta/values/style_extensions.h"

namespace meta {

namespace {
std::shared_ptr<const miravolt_api::Style> validStyle(const std::shared_ptr<const miravolt_api::Style> &style)
{
    // Null stays null, so a value without a style remains unset.
    return style ? std::make_shared<const miravolt_api::Style>(StyleExtensions::validCopy(*style)) : nullptr;
}
} // namespace

StyleValue::StyleValue(std::shared_ptr<const miravolt_api::Style> value, std::optional<ValueAttributes> attributes)
    : ValueOf(validStyle(value), miravolt_api::ValueType_Style, ValueClass::value, attributes)
{
}

std::shared_ptr<const StyleValue> StyleValue::updated(std::shared_ptr<const miravolt_api::Style> value) const
{
    return std::make_shared<const StyleValue>(std::move(value), attributes());
}

} // namespace meta
