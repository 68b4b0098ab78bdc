/*
 * Holds text for which nothing and the empty string mean the same. Coercion unwraps the protobuf
 * string wrapper and the two string fields of AnyValue before leaving the rest to the common
 * coercion, and the equality and unset checks treat both empty forms alike.
 */
#include "meta/values/string_value.h"

#include "miravolt_software/api_v4/value.pb.h"

#include <google/protobuf/wrappers.pb.h>

namespace meta {

StringValue::StringValue(std::optional<std::string> value, std::optional<ValueAttributes> attributes)
    : ValueOf(std::move(value), miravolt_api::ValueType_String, ValueClass::value, attributes)
{
}

std::shared_ptr<const StringValue> StringValue::updated(std::optional<std::string> value) const
{
    // Nothing is stored as empty text here, so only the constructor can make a value whose payload
    // is absent.
    return std::make_shared<const StringValue>(std::move(value).value_or(std::string()), attributes());
}

ValuePtr StringValue::coerceOrNull(const LooseValue &input) const
{
    if (const auto *wrapper = wireMessageOf<google::protobuf::StringValue>(input))
        return updated(wrapper->value());
    if (const auto *any = wireMessageOf<miravolt_api::AnyValue>(input)) {
        if (any->has_stringvalue())
            return updated(any->stringvalue());
        if (any->has_nstringvalue())
            return updated(any->nstringvalue().value());
    }
    return coerceCommon(input);
}

bool StringValue::equalsValue(const LooseValue &other) const
{
    const std::string own = value().value_or(std::string());
    if (std::holds_alternative<std::monostate>(other))
        return own.empty();
    if (const auto *text = std::get_if<std::string>(&other))
        return own == *text;
    // No conversion takes place: the text "5" does not equal the integer 5.
    return false;
}

bool StringValue::isUnset() const { return !value() || value()->empty(); }

} // namespace meta
