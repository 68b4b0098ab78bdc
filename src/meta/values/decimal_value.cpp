/*
 * Turns loosely typed input into an exact wire Decimal and compares such values after rounding.
 * coercedPayload picks the conversion by the input's type, and both coerceOrNull and equalsValue
 * go through it, so a value equals exactly what its coerced form would equal. The helpers above
 * the class work on optionals: a failed conversion becomes a null payload, which isUnset reports
 * as unset.
 */
#include "meta/values/decimal_value.h"

#include "meta/values/api_decimal.h"

namespace meta {

namespace {

using Decimal = miravolt_api::Decimal;

std::shared_ptr<const Decimal> shared(std::optional<Decimal> decimal)
{
    return decimal ? std::make_shared<const Decimal>(std::move(*decimal)) : nullptr;
}

// The comparison form of a Decimal, without sharing it: absent for nothing and empty ones.
std::optional<Decimal> normalised(const Decimal *payload)
{
    if (!payload)
        return std::nullopt;
    const auto number = ApiDecimal::toDouble(*payload);
    if (!number)
        return std::nullopt;
    // The round trip through double does the rounding. When fromDouble gives nothing, the original
    // is kept, so such a number is still compared by its own fields rather than counted as absent.
    if (auto rounded = ApiDecimal::fromDouble(*number))
        return rounded;
    return *payload;
}

bool sameDecimal(const std::optional<Decimal> &a, const std::optional<Decimal> &b)
{
    if (!a || !b)
        return a.has_value() == b.has_value();
    // Presence is compared along with the numbers, so an unset numerator differs from one
    // explicitly set to 0.
    return a->has_numerator() == b->has_numerator() && a->numerator() == b->numerator()
        && a->has_signpow() == b->has_signpow() && a->signpow() == b->signpow();
}

} // namespace

DecimalValue::DecimalValue(std::shared_ptr<const Decimal> value, std::optional<ValueAttributes> attributes)
    : ValueOf(std::move(value), miravolt_api::ValueType_Decimal, ValueClass::value, attributes)
{
}

std::shared_ptr<const DecimalValue> DecimalValue::updated(std::shared_ptr<const Decimal> value) const
{
    return std::make_shared<const DecimalValue>(std::move(value), attributes());
}

DecimalValue::Stored DecimalValue::coercedPayload(const LooseValue &input) const
{
    if (const auto *wrapper = wireMessageOf<miravolt_api::DecimalValue>(input)) {
        // Three cases: a wrapper without a value gives nothing, one around an empty Decimal gives
        // zero, and any other is copied unchanged.
        if (!wrapper->has_value())
            return nullptr;
        if (ApiDecimal::isEmpty(wrapper->value()))
            return shared(ApiDecimal::fromInt(0));
        return std::make_shared<const Decimal>(wrapper->value());
    }
    if (const auto *exact = std::get_if<ExactDecimal>(&input))
        return shared(ApiDecimal::fromDecimal(*exact));
    if (const auto *integer = std::get_if<std::int64_t>(&input))
        return shared(ApiDecimal::fromInt(*integer));
    // Empty text and text that does not parse both give a null payload.
    if (const auto *text = std::get_if<std::string>(&input))
        return text->empty() ? nullptr : shared(ApiDecimal::tryParse(*text));
    if (const auto *number = std::get_if<double>(&input))
        return shared(ApiDecimal::fromDouble(*number));
    if (const auto *any = wireMessageOf<miravolt_api::AnyValue>(input)) {
        if (any->has_decimalvalue())
            return std::make_shared<const Decimal>(any->decimalvalue());
        if (any->has_ndecimalvalue())
            return std::make_shared<const Decimal>(any->ndecimalvalue().value());
    }
    // The common rule; the update of a Decimal cannot fail.
    setCoerceFailed(false);
    // The outer optional says whether the input was of a matching kind; the payload inside it may
    // itself be null.
    if (auto payload = asPayload(input))
        return *payload;
    return nullptr;
}

ValuePtr DecimalValue::coerceOrNull(const LooseValue &input) const { return updated(coercedPayload(input)); }

bool DecimalValue::equalsValue(const LooseValue &other) const
{
    // The same as the common rule, without making the coerced value.
    const Stored coerced = coercedPayload(other);
    return sameDecimal(normalised(value().get()), normalised(coerced.get()));
}

DecimalValue::Stored DecimalValue::normaliseValueForEquality(const Stored &payload) const
{
    return shared(normalised(payload.get()));
}

bool DecimalValue::isUnset() const { return !value() || ApiDecimal::isEmpty(*value()); }

std::string DecimalValue::formattedValue() const
{
    return value() ? ApiDecimal::toFormattedString(*value()) : std::string();
}

} // namespace meta
