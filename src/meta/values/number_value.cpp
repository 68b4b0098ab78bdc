/*
 * Holds an optional double, coerces numbers, wrappers and text into it, and writes it in plain
 * decimal notation. Doubles and wire numbers pass through ApiDecimal::roundDouble on the way in,
 * while parsed text does not. Equality rounds again, so a value read from text compares with
 * rounded ones.
 */
#include "meta/values/number_value.h"

#include "meta/values/api_decimal.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <google/protobuf/wrappers.pb.h>

#include <array>
#include <charconv>
#include <cmath>

namespace meta {

NumberValue::NumberValue(std::optional<double> value, std::optional<ValueAttributes> attributes)
    : ValueOf(value, miravolt_api::ValueType_Number, ValueClass::value, attributes)
{
}

std::shared_ptr<const NumberValue> NumberValue::updated(std::optional<double> value) const
{
    return std::make_shared<const NumberValue>(value, attributes());
}

ValuePtr NumberValue::coerceOrNull(const LooseValue &input) const
{
    if (const auto *number = std::get_if<double>(&input))
        return updated(ApiDecimal::roundDouble(*number));
    if (const auto *wrapper = wireMessageOf<google::protobuf::DoubleValue>(input))
        return updated(ApiDecimal::roundDouble(wrapper->value()));
    if (const auto *text = std::get_if<std::string>(&input)) {
        std::string_view digits(*text);
        // std::from_chars accepts no leading plus, so one is dropped: "+5" reads as 5. In "+-5"
        // the plus stays and makes the parse fail, where dropping it would give -5.
        if (digits.size() > 1 && digits.front() == '+' && digits[1] != '-')
            digits.remove_prefix(1);
        double read = 0;
        const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), read);
        // The entire text must be a number. "12abc" stops early and "1e400" is out of range; both
        // give a NumberValue holding nothing, not a null pointer.
        const bool whole = !digits.empty() && result.ec == std::errc() && result.ptr == digits.data() + digits.size();
        return updated(whole ? std::optional<double>(read) : std::nullopt);
    }
    if (const auto *any = wireMessageOf<miravolt_api::AnyValue>(input)) {
        if (any->has_numbervalue())
            return updated(ApiDecimal::roundDouble(any->numbervalue()));
    }
    return coerceCommon(input);
}

NumberValue::Stored NumberValue::normaliseValueForEquality(const Stored &payload) const
{
    return payload ? ApiDecimal::roundDouble(*payload) : std::nullopt;
}

std::string NumberValue::formattedValue() const
{
    if (!value())
        return {};
    if (const auto decimal = ApiDecimal::fromDouble(*value()))
        return ApiDecimal::toFormattedString(*decimal);
    // An infinity or NaN that gets this far has no decimal digits and shows as empty text.
    if (!std::isfinite(*value()))
        return {};
    // Too large for a Decimal: the whole number as it is.
    std::array<char, 400> buffer{};
    // The largest double has 309 digits in fixed notation, so a whole number with its sign fits
    // the 400 characters.
    const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), *value(),
        std::chars_format::fixed);
    return std::string(buffer.data(), written.ptr);
}

} // namespace meta
