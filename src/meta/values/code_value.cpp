/*
 * Builds integer values tagged with the code type and counts 0 as unset.
 */
#include "meta/values/code_value.h"

namespace meta {

CodeValue::CodeValue(std::optional<std::int64_t> value, std::optional<ValueAttributes> attributes)
    : IntegerValue(KindTag{}, value, miravolt_api::ValueType_Code, attributes)
{
}

std::shared_ptr<const CodeValue> CodeValue::updated(std::optional<std::int64_t> value) const
{
    return std::make_shared<const CodeValue>(value.value_or(0), std::nullopt);
}

// The missing case is tested first because dereferencing an empty optional is undefined.
bool CodeValue::isUnset() const { return !value() || *value() == 0; }

} // namespace meta
