/*
 * Builds integer values tagged with the code-list type and leaves the rest to IntegerValue.
 */
#include "meta/values/code_list_value.h"

namespace meta {

CodeListValue::CodeListValue(std::optional<std::int64_t> value, std::optional<ValueAttributes> attributes)
    : IntegerValue(KindTag{}, value, miravolt_api::ValueType_CodeList, attributes)
{
}

std::shared_ptr<const CodeListValue> CodeListValue::updated(std::optional<std::int64_t> value) const
{
    // Turns nothing into 0, whereas the constructor passes it on as it is.
    return std::make_shared<const CodeListValue>(value.value_or(0), std::nullopt);
}


} // namespace meta
