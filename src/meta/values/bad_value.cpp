/*
 * Builds error values whose attributes are fixed by the constructor, so updated has none to carry
 * over.
 */
#include "meta/values/bad_value.h"

namespace meta {

BadValue::BadValue(std::optional<std::string> reason)
    : ValueOf(std::move(reason), miravolt_api::ValueType_Unknown, ValueClass::error,
        ValueAttributes{.readOnly = true, .required = false})
{
}

std::shared_ptr<const BadValue> BadValue::updated(std::optional<std::string> reason) const
{
    // The fallback text comes in here; the constructor passes a missing reason on unchanged.
    return std::make_shared<const BadValue>(std::move(reason).value_or(std::string("bad value")));
}

} // namespace meta
