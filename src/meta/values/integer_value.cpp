/*
 * Converts wrappers, text and AnyValue messages to an optional 64-bit integer. Results are built
 * through the virtual updatedStored, so a derived type such as EnumerationValue gets its own kind
 * back.
 */
#include "meta/values/integer_value.h"

#include "miravolt_software/api_v4/value.pb.h"

#include <google/protobuf/wrappers.pb.h>

#include <charconv>
#include <stdexcept>

namespace meta {

namespace {

// Decimal text with an optional sign, as a 64-bit integer.
std::optional<std::int64_t> parseIntegerText(std::string_view text)
{
    // from_chars accepts a minus but no plus, so one leading plus is removed: +5 reads as 5, while
    // a lone plus or ++5 gives nothing.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty() || text.front() == '+')
        return std::nullopt;
    std::int64_t read = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), read);
    // The whole text must be used, so 12x gives nothing, as does a number beyond 64 bits.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size())
        return std::nullopt;
    return read;
}

} // namespace

IntegerValue::IntegerValue(std::optional<std::int64_t> value, miravolt_api::ValueType valueType,
    std::optional<ValueAttributes> attributes)
    : ValueOf(value, valueType, ValueClass::value, attributes)
{
    if (valueType != miravolt_api::ValueType_Int32 && valueType != miravolt_api::ValueType_Int64)
        throw std::invalid_argument("IntegerValue: the value type must be Int32 or Int64");
}

// The tag selects the constructor without the type check, which derived kinds need because the
// public one throws for their value type.
IntegerValue::IntegerValue(KindTag, std::optional<std::int64_t> value, miravolt_api::ValueType valueType,
    std::optional<ValueAttributes> attributes)
    : ValueOf(value, valueType, ValueClass::value, attributes)
{
}

std::shared_ptr<const IntegerValue> IntegerValue::updated(std::optional<std::int64_t> value) const
{
    // Passing valueType on keeps an Int32 value an Int32.
    return std::make_shared<const IntegerValue>(value, valueType(), attributes());
}

ValuePtr IntegerValue::coerceOrNull(const LooseValue &input) const
{
    if (const auto *wrapper = wireMessageOf<google::protobuf::Int32Value>(input))
        return updatedStored(wrapper->value());
    // Text is settled here: unreadable text becomes an absent number and does not reach the common
    // rule.
    if (const auto *text = std::get_if<std::string>(&input))
        return updatedStored(parseIntegerText(*text));
    if (const auto *any = wireMessageOf<miravolt_api::AnyValue>(input)) {
        if (any->has_int32value())
            return updatedStored(any->int32value());
        if (any->has_nint32value())
            return updatedStored(any->nint32value().value());
    }
    return coerceCommon(input);
}

} // namespace meta
